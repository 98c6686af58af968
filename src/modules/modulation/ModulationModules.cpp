/*
 * Passes one factory through the five group registrars in turn, so a caller needs a single call;
 * nothing is kept here and no module is created.
 */
#include "modules/modulation/ModulationModules.h"

#include "modules/modulation/MathModules.h"
#include "modules/modulation/Modulators.h"
#include "modules/modulation/NoiseSampleHold.h"
#include "modules/modulation/RangeDisplay.h"
#include "modules/modulation/UserControls.h"

void registerModulationModules (DspModuleFactory& factory)
{
    registerUserControlModules (factory);
    registerRangeDisplay (factory);
    registerMathModules (factory);
    registerModulatorModules (factory);
    registerNoiseSampleHoldModules (factory);
}
