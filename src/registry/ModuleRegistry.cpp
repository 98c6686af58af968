/*
 * Hands the module classes of the libraries above the engine to a DspModuleFactory, with one
 * register call per library. The overload without arguments does the same for the process-wide
 * factory, behind a static flag.
 */
#include "registry/ModuleRegistry.h"

#include "dmx/modules/DmxModules.h"
#include "engine/graph/DspModuleFactory.h"
#include "modules/analysis/AnalysisModules.h"
#include "modules/controls/ControlModules.h"
#include "modules/dynamics/DynamicsModules.h"
#include "modules/modulation/ModulationModules.h"
#include "modules/processing/ProcessingModules.h"
#include "modules/recording/RecordingModules.h"
#include "modules/routing/RoutingModules.h"
#include "modules/sampler/SamplerModules.h"
#include "modules/signal/SignalModules.h"

void registerModuleClasses (DspModuleFactory& factory)
{
    registerProcessingModules (factory);
    registerControlModules (factory);
    registerRoutingModules (factory);
    registerDynamicsModules (factory);
    registerModulationModules (factory);
    registerDmxModules (factory);
    registerSignalModules (factory);
    registerRecordingModules (factory);
    registerAnalysisModules (factory);
    registerSamplerModules (factory);
}

void registerModuleClasses()
{
    // A function-local static: registered once per process, however many instances start.
    [[maybe_unused]] static const bool registered = []
    {
        // C++ guards the initialisation of the static, so a second thread arriving meanwhile waits
        // here until registration has finished. Nothing called from here may call this overload
        // again.
        registerModuleClasses (DspModuleFactory::getInstance());
        return true;
    }();
}
