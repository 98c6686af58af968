/*
 * Turns animated property values into what a draw needs: a rotation angle, shifted copies of the
 * layer's content and a two-colour gradient. The spin angle and the scroll offsets are kept
 * between calls and move one step per call, scaled by the shared render rate, so an extra call in
 * the same frame moves them further. The scroller takes an angle and calls back into its layer's
 * render() under that transform. The gradient keeps no state and is rebuilt from the current
 * values each time.
 */
#include "video/FxModifiers.h"

#include "engine/osc/OscillatorSync.h"
#include "video/FxEnvironment.h"
#include "video/FxShape.h"

#include <cmath>

namespace
{
/** 20 / f: the steps are tuned for 20 frames per second; 0 while nothing is drawn. */
double rateScale() noexcept
{
    const int f = fx::renderRate.load (std::memory_order_relaxed);
    return f > 0 ? 20.0 / (double) f : 0.0;
}

/** An alpha byte from a 0..1 value: 0 at or below 0, 255 at or above 1, else rounded. */
int alphaByte (float value) noexcept
{
    // Written as a negated test so that a NaN also gives 0.
    if (!(value > 0.0f))
        return 0;

    if (value >= 1.0f)
        return 255;

    return juce::roundToInt (255.0f * value);
}

// The colour's own brightness stays at 1; the brightness property sets the opacity instead, so
// lowering it fades the shape out rather than darkening it. A brightness of 0.5 gives 128, and a
// layer alpha of 0.5 then makes it 64.
juce::Colour gradientColour (float hue, float saturation, float brightnessAlpha, float layerAlpha) noexcept
{
    const int a = juce::jmin (255, juce::roundToInt ((float) alphaByte (brightnessAlpha) * layerAlpha));
    return juce::Colour (hue, saturation, 1.0f, (juce::uint8) juce::jmax (0, a));
}
} // namespace

//==============================================================================
FxRotator::FxRotator() : FxModifier ("FxRotator")
{
    // Each modifier calls this from its own constructor because the base declares it pure virtual
    // and cannot call it while it is being constructed.
    createProperties();
}

void FxRotator::createProperties()
{
    makeProperty (rotation, "Rotation : Rotate", "rotation", 0.0f, -1.0f, 1.0f);
    makeProperty (speed, "Rotation : Spin", "speed", 0.0f, -1.0f, 1.0f);
}

float FxRotator::advanceAngle() noexcept
{
    const double twoPi = juce::MathConstants<double>::twoPi;
    const double s = (double) speed->getValue() * (double) masterSpeed();
    // Multiplying by the magnitude squares the speed but keeps its sign, which gives finer control
    // near 0. A product of 1 adds 0.25 radians per draw at 20 frames per second and 0.125 at 40,
    // so both turn 5 radians per second.
    double angle = (double) spinAngle + s * std::abs (s) * 0.25 * rateScale();

    if (angle > twoPi || angle < 0.0)
    {
        angle = std::isfinite (angle) ? std::fmod (angle, twoPi) : 0.0;

        // fmod keeps the sign of its first argument, so a backward spin needs one more turn: -0.1
        // becomes about 6.18.
        if (angle < 0.0)
            angle += twoPi;
    }

    // Only the spin is stored; the fixed rotation is added to the result, so changing it never
    // disturbs the spin.
    spinAngle = (float) angle;
    return spinAngle + rotation->getValue() * juce::MathConstants<float>::twoPi;
}

//==============================================================================
FxScroller::FxScroller (FxShape& owningLayer) : FxModifier ("FxScroller"), layer (owningLayer)
{
    createProperties();
}

void FxScroller::createProperties()
{
    makeProperty (speedh, "Scrolling : H", "speedh", 0.0f, 0.0f, 1.0f);
    makeProperty (speedv, "Scrolling : V", "speedv", 0.0f, 0.0f, 1.0f);
    makeProperty (hreverse, "Scrolling : H Dir", "hreverse", 0.0f, 0.0f, 1.0f);
    makeProperty (vreverse, "Scrolling : V Dir", "vreverse", 0.0f, 0.0f, 1.0f);
}

void FxScroller::draw (juce::Graphics& g, float px, float py, float pw, float ph, float angle, bool isOutput)
{
    const double m = (double) masterSpeed();
    const double sh = (double) speedh->getValue() * m;
    const double sv = (double) speedv->getValue() * m;

    const auto advance = [] (float& offset, double speedValue, bool reverse)
    {
        // A stopped axis keeps its offset and carries on from there when its speed returns.
        if (speedValue == 0.0)
            return;

        double next = (double) offset + speedValue * speedValue * (reverse ? -0.1 : 0.1) * rateScale();
        next = fx::wrapUnit (next);
        offset = (float) next;

        // A double just below 1 can round to 1 as a float. After these two steps a moving offset
        // lies above 0 and at most at 1; an offset of 1 draws the same tiling as 0.
        if (offset >= 1.0f)
            offset -= 1.0f;

        if (offset <= 0.0f)
            offset += 1.0f;
    };

    advance (offsetH, sh, hreverse->getValue() != 0.0f);
    advance (offsetV, sv, vreverse->getValue() != 0.0f);

    // Whole-pixel shifts keep the copies one full width or height apart.
    const float dx = std::floor (pw * offsetH);
    const float dy = std::floor (ph * offsetV);
    const float cx = px + pw / 2.0f;
    const float cy = py + ph / 2.0f;
    const auto rotation = juce::AffineTransform::rotation (angle, cx, cy);

    // With both speeds at 0 the stored offsets are ignored and the content is drawn in place,
    // without the clip.
    if (sh == 0.0 && sv == 0.0)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (rotation);
        layer.render (g, isOutput);
        return;
    }

    const auto drawCopy = [&] (float tx, float ty)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (rotation.translated (tx, ty));
        // The clip path is given in the transformed coordinates. It is turned by -angle, so the
        // transform's rotation cancels out and leaves an upright rectangle, shifted by the same
        // amount as the copy. Neighbouring copies therefore meet at their edges without
        // overlapping.
        g.reduceClipRegion (rotatedRectanglePath (px, py, pw, ph, angle));
        layer.render (g, isOutput);
    };

    if (sh != 0.0 && sv == 0.0)
    {
        // With a width of 200 and an offset of 0.25 the copies start 50 to the right and 150 to
        // the left, which together cover the layer's width.
        drawCopy (dx, 0.0f);
        drawCopy (dx - pw, 0.0f);
    }
    else if (sh == 0.0)
    {
        drawCopy (0.0f, dy);
        drawCopy (0.0f, dy - ph);
    }
    else
    {
        drawCopy (dx - pw, dy - ph);
        drawCopy (dx, dy - ph);
        drawCopy (dx - pw, dy);
        drawCopy (dx, dy);
    }
}

juce::Path rotatedRectanglePath (float x, float y, float w, float h, float angle)
{
    juce::Path path;
    path.addRectangle (x, y, w, h);
    path.applyTransform (juce::AffineTransform::rotation (-angle, x + w / 2.0f, y + h / 2.0f));
    return path;
}

//==============================================================================
FxColour::FxColour() : FxModifier ("FxColour")
{
    createProperties();
}

void FxColour::createProperties()
{
    makeProperty (col1h, "Colour : Hue A", "col1h", 0.0f, 0.0f, 1.0f);
    makeProperty (col1s, "Colour : Saturation A", "col1s", 1.0f, 0.0f, 1.0f);
    makeProperty (col1v, "Colour : Brightness A", "col1v", 1.0f, 0.0f, 1.0f);
    makeProperty (col2h, "Colour : Hue B", "col2h", 0.0f, 0.0f, 1.0f);
    makeProperty (col2s, "Colour : Saturation B", "col2s", 1.0f, 0.0f, 1.0f);
    makeProperty (col2v, "Colour : Brightness B", "col2v", 1.0f, 0.0f, 1.0f);
    makeProperty (colRepeat, "Colour : Repeat", "colRepeat", 0.0f, 0.0f, 40.0f);
    makeProperty (colBlur, "Colour : Blur", "colBlur", 0.5f, 0.0f, 1.0f);
    makeProperty (colStype, "Colour : Style", "colStype", 0.0f, 0.0f, 6.0f);
}

void FxColour::setColours (juce::Colour a, juce::Colour b)
{
    col1h->setBaseValue (a.getHue());
    col1s->setBaseValue (a.getSaturation());
    // Alpha goes into the brightness property because that is where gradientColour() takes the
    // opacity from.
    col1v->setBaseValue ((float) a.getAlpha() / 255.0f);
    col2h->setBaseValue (b.getHue());
    col2s->setBaseValue (b.getSaturation());
    col2v->setBaseValue ((float) b.getAlpha() / 255.0f);
}

juce::Colour FxColour::getColourA() const noexcept
{
    return gradientColour (col1h->getValue(), col1s->getValue(), col1v->getValue(), 1.0f);
}

juce::Colour FxColour::getColourB() const noexcept
{
    return gradientColour (col2h->getValue(), col2s->getValue(), col2v->getValue(), 1.0f);
}

juce::ColourGradient FxColour::makeGradient (int x, int y, int w, int h, float alpha) const
{
    const auto a = gradientColour (col1h->getValue(), col1s->getValue(), col1v->getValue(), alpha);
    const auto b = gradientColour (col2h->getValue(), col2s->getValue(), col2v->getValue(), alpha);

    juce::Point<float> first, second;
    bool radial = true;

    // The style is truncated, so an animated 1.9 still selects 1. Styles 0 and 1 are linear, left
    // to right and top to bottom. The others are radial, with the first point as the centre and
    // the second on the rim: 2 starts in the middle, 3 to 6 in a corner and reach the opposite
    // one.
    switch (fx::truncateToInt (colStype->getValue()))
    {
        case 1:
            first = {(float) x, (float) y};
            second = {(float) x, (float) (y + h)};
            radial = false;
            break;
        case 2:
            first = {(float) (x + w / 2), (float) (y + h / 2)};
            second = {(float) x, (float) y};
            break;
        case 3:
            first = {(float) x, (float) y};
            second = {(float) (x + w), (float) (y + h)};
            break;
        case 4:
            first = {(float) (x + w), (float) y};
            second = {(float) x, (float) (y + h)};
            break;
        case 5:
            first = {(float) x, (float) (y + h)};
            second = {(float) (x + w), (float) y};
            break;
        case 6:
            first = {(float) (x + w), (float) (y + h)};
            second = {(float) x, (float) y};
            break;
        default:
            first = {(float) x, (float) y};
            second = {(float) (x + w), (float) y};
            radial = false;
            break;
    }

    juce::ColourGradient gradient;
    gradient.point1 = first;
    gradient.point2 = second;
    gradient.isRadial = radial;

    const float repeat = colRepeat->getValue();
    // A repeat of 0 would divide by zero. The substitute makes the period 100, so the first flat
    // band covers the whole range and the fill is plain colour A.
    const double rep = repeat > 0.0f ? (double) repeat : 0.01;
    const double period = 1.0 / rep;
    // Each colour holds flat for half on either side of its centre. Blur 0 divides the period by
    // 2.1, leaving nearly hard edges; blur 1 divides it by 30, leaving almost pure blending.
    const double stopsPerPeriod = (double) colBlur->getValue() * 27.9 + 2.1;
    const double half = period / stopsPerPeriod;

    // Colours A and B alternate, one per period. Repeat 2 with blur 0 gives a period of 0.5 and a
    // half of about 0.238: A from 0 to 0.238, B from 0.262 to 0.738, A from 0.762 to 1. The loop
    // ends once a band passes 1, so the last stop sits at the end of the gradient.
    for (int k = 0;; ++k)
    {
        const double c = k * period;
        const auto colour = (k % 2) == 0 ? a : b;
        gradient.addColour (juce::jlimit (0.0, 1.0, c - half), colour);
        gradient.addColour (juce::jlimit (0.0, 1.0, c + half), colour);

        if (c + half > 1.0)
            break;
    }

    return gradient;
}

void FxColour::applyGradientFill (juce::Graphics& g, int x, int y, int w, int h, float alpha) const
{
    // The rectangle is in the coordinates of g, so a transform on g turns and shifts the gradient
    // together with the shape.
    g.setGradientFill (makeGradient (x, y, w, h, alpha));
}

//==============================================================================
FxTrails::FxTrails() : FxModifier ("FxTrails")
{
    createProperties();
}

void FxTrails::createProperties()
{
    makeProperty (trails, "Trails : Amount", "trails", 0.0f, 0.0f, 0.98f);
}
