#include "gui/XErrors.h"
#include "registry/ModuleRegistry.h"

#include <benchmark/benchmark.h>

int main (int argc, char** argv)
{
    // The benchmarks build their modules through the engine's factory, as the plug-in does.
    registerModuleClasses();

    // The renderer's and the editor's windows raise X errors under a display without a window
    // manager; as in a desktop host they are logged, not the end of the run.
    const gui::ScopedTolerantXErrors xErrors;

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
