#pragma once

#include "video/FxShape.h"

/**
    The "Projected Area": a layer that is never drawn and marks which part of the output image the
    projector window shows. Its rectangle belongs to the first DMX universe (fx::projectedAreaReader
    and fx::projectedAreaWriter); the layer mirrors it and writes changes of "x", "y", "w", "h" back.
    Every top-level scene holds exactly one, as its last layer, and never writes it to XML.
    Type 4, tree type "FxVideo".
*/
class FxVideo : public FxShape
{
public:
    FxVideo();

    /** A new projected area, which reads the universe's rectangle again. */
    std::unique_ptr<FxShape> clone() const override;

    /** Draws nothing. */
    void render (juce::Graphics&, bool) override {}

    /** Copies the universe's rectangle into the layer (and its tree) when a universe exists. */
    void loadProjectedArea();

    /** Writes a changed "x", "y", "w" or "h" to the universe's rectangle (and asks for it to be
        saved); replaces the layer base's listener. */
    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property) override;

    /** The layer's copy of the rectangle. */
    const std::array<float, 4>& getArea() const noexcept { return area; }

private:
    std::array<float, 4> area{0.1f, 0.1f, 0.8f, 0.8f};
};
