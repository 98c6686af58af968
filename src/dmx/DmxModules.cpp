/*
 * Registers three DMX module classes with the factory under fixed class names, then installs the
 * hooks for the show's configuration.
 */
#include "dmx/DmxModules.h"

#include "dmx/DmxChannelModule.h"
#include "dmx/DmxConfig.h"
#include "dmx/DmxUniverse.h"
#include "dmx/GlobalDmx.h"
#include "engine/DspModuleFactory.h"

namespace
{
// Works for a Module whose constructor takes type id, display name, rate and parent, in that
// order.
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

    // Loading a show reads its DmxConfig.xml into the universe, and the universe can save it.
    installDmxConfigHooks();
}
