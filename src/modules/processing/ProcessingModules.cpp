#include "modules/processing/ProcessingModules.h"

#include "engine/graph/DspModuleFactory.h"
#include "modules/processing/Crossover3Module.h"
#include "modules/processing/GainModules.h"
#include "modules/processing/LimiterModule.h"
#include "modules/processing/Mixers.h"

void registerProcessingModules (DspModuleFactory& factory)
{
    registerGainModules (factory);
    registerMixerModules (factory);
    registerLimiterModules (factory);
    registerCrossoverModules (factory);
}
