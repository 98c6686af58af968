/*
 * Gives the module factory a creation function for each of the two lighting sequencing modules,
 * under the class names it looks them up by.
 */
#include "dmx/sequencing/DmxSequencingModules.h"

#include "dmx/sequencing/DmxScript.h"
#include "dmx/sequencing/DmxSequencer.h"
#include "engine/graph/DspModuleFactory.h"

void registerDmxSequencingModules (DspModuleFactory& factory)
{
    // The last argument is passed on as the step count, which the constructor ignores.
    factory.registerClass (
        "DmxSequencer",
        [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
        { return std::make_unique<DmxSequencer> (a.typeId(), a.displayName(), a.rate(), a.parent, a.extra()); });

    factory.registerClass ("DmxScript",
                           [] (const ModuleCreateArgs& a) -> std::unique_ptr<ADspModule>
                           { return std::make_unique<DmxScript> (a.typeId(), a.displayName(), a.rate(), a.parent); });
}
