#include "registry/ModuleRegistry.h"

#include <benchmark/benchmark.h>

int main (int argc, char** argv)
{
    // The benchmarks build their modules through the engine's factory, as the plug-in does.
    registerModuleClasses();

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
