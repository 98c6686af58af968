// The video scene reader on arbitrary bytes: whatever the text holds, reading it, writing it back,
// animating it and drawing it must never crash, hang or read out of bounds; the scene always keeps
// exactly one projected area, last; and a scene written and read again writes the same text.

#include "video/FxCompoundShape.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <cstdlib>

namespace
{
void check (bool condition)
{
    if (!condition)
        std::abort();
}

void checkProjectedArea (const FxCompoundShape& scene)
{
    int areas = 0;

    for (int i = 0; i < scene.getNumLayers(); ++i)
        if (scene.getLayer (i)->type == FxShape::projectedAreaLayer)
            ++areas;

    check (areas == 1);
    check (scene.getLayer (scene.getNumLayers() - 1)->type == FxShape::projectedAreaLayer);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = juce::String::createStringFromData (data, (int) size);
    const auto xml = juce::XmlDocument::parse (text);

    if (xml == nullptr)
        return 0;

    const auto* element = FxCompoundShape::findSceneElement (*xml);

    if (element == nullptr)
        element = xml.get();

    const auto scene = FxCompoundShape::makeSceneFromXml (*element);
    checkProjectedArea (*scene);

    const auto written = scene->createSpaceFxXml();
    const auto again = FxCompoundShape::makeSceneFromXml (*written)->createSpaceFxXml();
    check (written->toString() == again->toString());

    // A few frames of both passes, small, so that the fuzzer stays quick.
    juce::Image image (juce::Image::ARGB, 24, 18, true, juce::SoftwareImageType());
    juce::Graphics g (image);

    for (int frame = 0; frame < 2; ++frame)
    {
        scene->updateTrackers (50.0f, 0.5f, 1.0f, 0.25f, 0.0f);
        scene->draw (g, false, 24.0f, 18.0f);
        scene->draw (g, true, 24.0f, 18.0f);
    }

    scene->select (0);
    scene->duplicateSelected();
    scene->moveSelectedToBottom();
    scene->deleteSelected();
    checkProjectedArea (*scene);
    return 0;
}
