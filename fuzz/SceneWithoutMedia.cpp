// The scene fuzzer reads scenes without the layers that open the files a scene names: their tags
// read as unknown layers here.

#include "video/FxLayerRegistry.h"

std::vector<std::pair<juce::String, FxLayerTypes::Factory>> FxLayerTypes::mediaTypes()
{
    return {};
}
