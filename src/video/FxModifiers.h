#pragma once

#include "video/FxModifier.h"

#include <juce_graphics/juce_graphics.h>

class FxShape;

/** A fixed rotation ("rotation", whole turns) and a continuous spin ("speed", signed). */
class FxRotator : public FxModifier
{
public:
    FxRotator();
    void createProperties() override;

    /**
        Advances the spin by one draw (speed x master speed, squared with its sign, scaled to the
        render rate) and wraps it into 0 .. 2 pi; returns spin + rotation x 2 pi, in radians.
    */
    float advanceAngle() noexcept;

    float getSpinAngle() const noexcept { return spinAngle; }

    std::unique_ptr<FxProperty> rotation, speed;

private:
    float spinAngle = 0.0f;
};

/** Horizontal and vertical scrolling of the layer's content, wrapping round at the edges. */
class FxScroller : public FxModifier
{
public:
    /** The scroller of a layer (not owned; the layer owns the scroller). */
    explicit FxScroller (FxShape& owningLayer);
    void createProperties() override;

    /**
        Advances the offsets and draws the layer's content once, twice or four times (translated
        copies that tile the layer rectangle), each rotated by angle about the rectangle's centre.
    */
    void draw (juce::Graphics& g, float px, float py, float pw, float ph, float angle, bool isOutput);

    float getOffsetH() const noexcept { return offsetH; }
    float getOffsetV() const noexcept { return offsetV; }

    std::unique_ptr<FxProperty> speedh, speedv, hreverse, vreverse;

private:
    FxShape& layer;
    float offsetH = 0.0f, offsetV = 0.0f;
};

/** The two-colour gradient the drawn layers fill with. */
class FxColour : public FxModifier
{
public:
    FxColour();
    void createProperties() override;

    /** Sets colour A's and colour B's hue and saturation from the colours, and their alpha from
        the colours' alpha bytes; the colours' brightness is dropped. */
    void setColours (juce::Colour a, juce::Colour b);

    /** Colour A or B as the gradient uses it, before the layer alpha (current values). */
    juce::Colour getColourA() const noexcept;
    juce::Colour getColourB() const noexcept;

    /** Makes the gradient over the rectangle, with the layer alpha in its colours, the fill of g. */
    void applyGradientFill (juce::Graphics& g, int x, int y, int w, int h, float alpha) const;

    /** The gradient that applyGradientFill() sets. */
    juce::ColourGradient makeGradient (int x, int y, int w, int h, float alpha) const;

    std::unique_ptr<FxProperty> col1h, col1s, col1v, col2h, col2s, col2v, colRepeat, colBlur, colStype;
};

/** A trails amount, kept and animated with the layer; nothing draws it. */
class FxTrails : public FxModifier
{
public:
    FxTrails();
    void createProperties() override;

    std::unique_ptr<FxProperty> trails;
};

/** The rectangle (x, y, w, h) rotated by -angle about its centre. */
juce::Path rotatedRectanglePath (float x, float y, float w, float h, float angle);
