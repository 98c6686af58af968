/*
 * Ties class names to constructors so that the module factory can build the lighting modules by
 * name, and installs the show configuration hooks.
 */
#include "dmx/modules/DmxModules.h"

#include "dmx/config/DmxConfig.h"
#include "dmx/modules/DmxChannelModule.h"
#include "dmx/output/GlobalDmx.h"
#include "dmx/sequencing/DmxSequencingModules.h"
#include "dmx/universe/DmxUniverse.h"
#include "engine/graph/DspModuleFactory.h"

namespace
{
// Each registration stores a lambda that unpacks the creation arguments, so Module needs a
// constructor taking type id, name, rate and parent in this order.
template <typename Module> void registerRateParent (DspModuleFactory& factory, const char* className)
{
    factory.registerClass (className,
                           [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
                           { return std::make_unique<Module> (a.typeId(), a.displayName(), a.rate(), a.parent); });
}
} // namespace

void registerDmxModules (DspModuleFactory& factory)
{
    registerRateParent<DmxChannel> (factory, "DmxChannel");
    registerRateParent<GlobalDmx> (factory, "GlobalDmx");
    registerRateParent<DmxUniverse> (factory, "DmxUniverse");
    registerDmxSequencingModules (factory);

    // Loading a show reads its DmxConfig.xml into the universe, and the universe can save it.
    installDmxConfigHooks();
}
