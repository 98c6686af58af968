/*
 * Gathers the registration of the processing module families into one call, which hands the same
 * factory to each family's own register function in turn.
 */
#include "modules/processing/ProcessingModules.h"

#include "engine/graph/DspModuleFactory.h"
#include "modules/processing/AllPassComb.h"
#include "modules/processing/Crossover3Module.h"
#include "modules/processing/EqFilter.h"
#include "modules/processing/FilterModules.h"
#include "modules/processing/GainModules.h"
#include "modules/processing/LimiterModule.h"
#include "modules/processing/Mixers.h"
#include "modules/processing/MoogModule.h"
#include "modules/processing/Saturate.h"

// The header only forward-declares the factory, so callers need none of the module headers
// included here.
void registerProcessingModules (DspModuleFactory& factory)
{
    registerGainModules (factory);
    registerMixerModules (factory);
    registerLimiterModules (factory);
    registerCrossoverModules (factory);
    registerFilterModules (factory);
    registerMoogModule (factory);
    registerEqModules (factory);
    registerSaturateModule (factory);
    registerAllPassCombModules (factory);
}
