/*
 * Passes one factory through the registration function of each routing group in turn, so a further
 * group needs its include and its call added here.
 */
#include "modules/routing/RoutingModules.h"

#include "modules/routing/ChannelConverters.h"
#include "modules/routing/DelayLines.h"
#include "modules/routing/PairJoin.h"
#include "modules/routing/Sidechain.h"
#include "modules/routing/SimpleDelay.h"
#include "modules/routing/Solo.h"

void registerRoutingModules (DspModuleFactory& factory)
{
    registerPairJoinModules (factory);
    registerSoloModule (factory);
    registerChannelConverters (factory);
    registerSidechainModule (factory);
    registerDelayLineModules (factory);
    registerSimpleDelayModule (factory);
}
