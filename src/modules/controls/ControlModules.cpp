/*
 * Hands the factory a creator function for the X-Y pad; no pad is built until that function is
 * called.
 */
#include "modules/controls/ControlModules.h"

#include "engine/graph/DspModuleFactory.h"
#include "modules/controls/XYControl.h"

void registerControlModules (DspModuleFactory& factory)
{
    // Each call returns a new module owned by the caller.
    factory.registerClass ("XYControl",
                           [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
                           { return std::make_unique<XYControl> (a.typeId(), a.displayName(), a.rate(), a.parent); });
}
