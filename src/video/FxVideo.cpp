/*
 * Mirrors a rectangle held outside the layer: the constructor copies it in through a reader
 * function, and later edits of the layer's tree go back through a writer.
 */
#include "video/FxVideo.h"

#include "video/FxEnvironment.h"

FxVideo::FxVideo() : FxShape (projectedAreaLayer, "FxVideo", "Projected Area")
{
    loadProjectedArea();
}

std::unique_ptr<FxShape> FxVideo::clone() const
{
    return std::make_unique<FxVideo>();
}

void FxVideo::loadProjectedArea()
{
    auto* reader = fx::projectedAreaReader.load();
    std::array<float, 4> fromUniverse{};

    // Without a reader, or when it fails, the default area of 0.1, 0.1, 0.8, 0.8 stays.
    if (reader == nullptr || !reader (fromUniverse))
        return;

    for (auto& side : fromUniverse)
        if (!std::isfinite (side))
            side = 0.0f;

    // Set before setBounds, so a tree change made there compares equal in valueTreePropertyChanged
    // and is not written back.
    area = fromUniverse;
    setBounds (area[0], area[1], area[2], area[3]);
    refreshCachedValues();
}

void FxVideo::valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property)
{
    if (changedTree != tree)
        return;

    auto* writer = fx::projectedAreaWriter.load();
    auto* reader = fx::projectedAreaReader.load();
    std::array<float, 4> current{};

    // The values read here go unused; the call only tests that the rectangle is available.
    if (writer == nullptr || reader == nullptr || !reader (current))
        return;

    static const std::array<juce::Identifier, 4> sides{"x", "y", "w", "h"};

    for (size_t k = 0; k < sides.size(); ++k)
    {
        if (property != sides[k])
            continue;

        const auto value = (float) fx::readNumber (tree.getProperty (property), (double) area[k]);

        if (value != area[k])
        {
            area[k] = value;
            writer (area);
        }
    }
}
