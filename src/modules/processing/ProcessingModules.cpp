#include "modules/processing/ProcessingModules.h"

#include "engine/DspModuleFactory.h"

void registerProcessingModules (DspModuleFactory& factory)
{
    juce::ignoreUnused (factory);
}
