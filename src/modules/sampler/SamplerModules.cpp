/*
 * Gives the factory a creator that builds a KtSampler from the type id, display name, rate and
 * parent in the creation arguments.
 */
#include "modules/sampler/SamplerModules.h"

#include "engine/graph/DspModuleFactory.h"
#include "modules/sampler/KtSampler.h"

void registerSamplerModules (DspModuleFactory& factory)
{
    factory.registerClass (
        "KtSampler",
        [] (const ModuleCreateArgs& args) -> std::unique_ptr<ADspModule>
        { return std::make_unique<KtSampler> (args.typeId(), args.displayName(), args.rate(), args.parent); });
}
