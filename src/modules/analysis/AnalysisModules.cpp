/*
 * Forwards one factory to the three analysis registration functions in turn, so one call registers
 * them together.
 */
#include "modules/analysis/AnalysisModules.h"

#include "modules/analysis/FftModules.h"
#include "modules/analysis/OscilloscopeModule.h"
#include "modules/analysis/PitchDetector.h"

void registerAnalysisModules (DspModuleFactory& factory)
{
    registerFftModules (factory);
    registerOscilloscopeModule (factory);
    registerPitchDetector (factory);
}
