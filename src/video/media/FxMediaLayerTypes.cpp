/*
 * Supplies the layer registry with the text, image and video layers, pairing each type name with a
 * factory.
 */
#include "video/media/FxImage.h"
#include "video/FxLayerRegistry.h"
#include "video/media/FxText.h"
#include "video/media/FxVPX.h"

std::vector<std::pair<juce::String, FxLayerTypes::Factory>> FxLayerTypes::mediaTypes()
{
    // The element pointer is passed on unchecked, so a constructor that may get null must handle
    // it.
    return {{"FxText", [] (const juce::XmlElement* element) -> std::unique_ptr<FxShape>
             { return std::make_unique<FxText> (element); }},
            {"FxImage", [] (const juce::XmlElement* element) -> std::unique_ptr<FxShape>
             { return std::make_unique<FxImage> (element); }},
            {"FxVPX", [] (const juce::XmlElement* element) -> std::unique_ptr<FxShape>
             { return std::make_unique<FxVPX> (element); }}};
}
