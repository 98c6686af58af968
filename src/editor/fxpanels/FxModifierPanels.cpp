/*
 * Builds and lays out the editors of a rotation, a scrolling and a two-colour fill. The rotation
 * and scrolling panels listen to nothing: their bars are handed the modifier's properties, and the
 * panels only place them. The colour panel holds two colour editors of three bars each and is the
 * outer listener of all six, besides its own repeat, blur and style controls. A change to one of
 * these makes it read them all and write the modifier under the scene lock. Between bars and
 * modifier a colour travels with its brightness in the alpha byte.
 */
#include "editor/fxpanels/FxModifierPanels.h"

#include "editor/look/GuiColours.h"
#include "platform/Locks.h"
#include "video/FxModifiers.h"
#include "video/FxProperty.h"

namespace
{
namespace fx_modifier_panels_detail
{
constexpr int modifierTitleHeight = 22;

/** The gradient styles of the fill, by index. */
const std::vector<juce::String>& styleNames()
{
    // Built on the first call and kept. The order matters: the style control starts at an index
    // into this list.
    static const std::vector<juce::String> names{"Vert", "Hor", "Circle", "TL", "TR", "BL", "BR"};
    return names;
}

/** The alpha byte that holds a brightness: 0 at or below 0, 255 at or above 1. */
juce::uint8 alphaOfBrightness (double brightness)
{
    // The ends are cut off before the conversion because a byte would wrap: 1.2 gives 306, which
    // would be stored as 50. Within the range, 0.25 gives 63.75 and so 64.
    if (brightness <= 0.0)
        return 0;

    if (brightness >= 1.0)
        return 255;

    return (juce::uint8) juce::roundToInt (brightness * 255.0);
}

} // namespace fx_modifier_panels_detail
} // namespace

using namespace fx_modifier_panels_detail;
using fxpanels::baseValueOf;
using fxpanels::choiceIndexOf;

//==============================================================================
FxRotatorPanel::FxRotatorPanel (FxRotator& rotator)
    : FxPanel ("Effects", modifierTitleHeight), modifier (&rotator),
      rotate (rotator.rotation.get(), "Rotate", true, -1.0f, 1.0f, 0.0001f, baseValueOf (rotator.rotation.get()),
              false),
      spin (rotator.speed.get(), "Spin", true, -1.0f, 1.0f, 0.001f, baseValueOf (rotator.speed.get()), false)
{
    getContent().addAndMakeVisible (rotate);
    getContent().addAndMakeVisible (spin);
}

void FxRotatorPanel::resized()
{
    FxPanel::resized();
    const int w = getContent().getWidth();
    const int h = getContent().getHeight();
    // Half of the height after 5 pixels for the gap: 105 gives 50. Below 5 the result would be
    // negative or zero, so it is held at 0. The lower bar takes what is left, odd pixel included.
    const int r = juce::jmax (0, juce::jmin (h, (h - 5) / 2));
    const int g = fxpanels::gapWithin (h - r);

    rotate.setBounds (0, 0, w, r);
    spin.setBounds (0, r + g, w, h - r - g);
}

//==============================================================================
FxScrollerPanel::FxScrollerPanel (FxScroller& scroller)
    : FxPanel ({}, modifierTitleHeight), modifier (&scroller),
      horizontal (scroller.speedh.get(), "H", true, 0.0f, 1.0f, 0.001f, baseValueOf (scroller.speedh.get()), false),
      vertical (scroller.speedv.get(), "V", true, 0.0f, 1.0f, 0.001f, baseValueOf (scroller.speedv.get()), false),
      horizontalReverse (scroller.hreverse.get(), "Reverse", true, fxpanels::onOffChoices(),
                         choiceIndexOf (scroller.hreverse.get())),
      verticalReverse (scroller.vreverse.get(), "Reverse", true, fxpanels::onOffChoices(),
                       choiceIndexOf (scroller.vreverse.get()))
{
    getContent().addAndMakeVisible (horizontal);
    getContent().addAndMakeVisible (horizontalReverse);
    getContent().addAndMakeVisible (vertical);
    getContent().addAndMakeVisible (verticalReverse);
}

void FxScrollerPanel::resized()
{
    FxPanel::resized();
    const int w = getContent().getWidth();
    const int h = getContent().getHeight();
    // Each row gives a quarter of the width to its "Reverse" switch, on the left, and the rest
    // after the gap to the speed bar: at 400 wide the switch gets 100.
    const int q = juce::jmin (w, w / 4);
    const int r = juce::jmax (0, juce::jmin (h, (h - 5) / 2));
    const int gx = fxpanels::gapWithin (w - q);
    const int gy = fxpanels::gapWithin (h - r);

    horizontalReverse.setBounds (0, 0, q, r);
    horizontal.setBounds (q + gx, 0, w - q - gx, r);
    verticalReverse.setBounds (0, r + gy, q, h - r - gy);
    vertical.setBounds (q + gx, r + gy, w - q - gx, h - r - gy);
}

//==============================================================================
FxColourEditor::FxColourEditor (juce::Slider::Listener* outerListener, juce::Colour startingColour, FxProperty* hue,
                                FxProperty* saturation, FxProperty* brightness)
    : colour (startingColour), outer (outerListener),
      hueBar (hue, "Hue", true, 0.0f, 1.0f, 0.001f, baseValueOf (hue), true),
      saturationBar (saturation, "Saturation", true, 0.0f, 1.0f, 0.001f, baseValueOf (saturation), false),
      brightnessBar (brightness, "Brightness", true, 0.0f, 1.0f, 0.001f, baseValueOf (brightness), false)
{
    // The outer listener is optional; the editor itself always listens, to keep the swatch in step
    // with the bars.
    for (auto* bar : {&hueBar, &saturationBar, &brightnessBar})
    {
        if (outer != nullptr)
            bar->addListener (outer);

        bar->addListener (this);
        addAndMakeVisible (*bar);
    }

    addAndMakeVisible (swatch);
    // Clicks on the swatch go through to the editor, which also draws it: paint() uses the
    // swatch's bounds.
    swatch.setInterceptsMouseClicks (false, false);
}

FxColourEditor::~FxColourEditor()
{
    for (auto* bar : {&hueBar, &saturationBar, &brightnessBar})
    {
        bar->removeListener (this);

        if (outer != nullptr)
            bar->removeListener (outer);
    }
}

// Full value goes into the colour and the brightness into alpha, so a bar at 0 brightness still
// leaves hue and saturation readable. As a plain black they would be lost. Hue 0, saturation 1 and
// brightness 0.25 give pure red with alpha 64.
juce::Colour FxColourEditor::editorColour (float hue, float saturation, float brightness)
{
    return juce::Colour (hue, saturation, 1.0f, alphaOfBrightness ((double) brightness));
}

juce::Colour FxColourEditor::colourFromBars() const
{
    return editorColour ((float) hueBar.getValue(), (float) saturationBar.getValue(), (float) brightnessBar.getValue());
}

// Turns the stored form back into a visible, opaque colour by using alpha as the brightness: pure
// red with alpha 64 is shown as a dark red of 64, 0, 0.
juce::Colour FxColourEditor::getSwatchColour() const
{
    const auto opaque = colour.withAlpha ((juce::uint8) 255);
    return juce::Colour (opaque.getHue(), opaque.getSaturation(), (float) colour.getAlpha() / 255.0f, 1.0f);
}

// Updates the swatch only. Writing to the modifier is left to the outer listener.
void FxColourEditor::sliderValueChanged (juce::Slider*)
{
    colour = colourFromBars();
    repaint();
}

void FxColourEditor::paint (juce::Graphics& g)
{
    const auto area = swatch.getBounds().toFloat();

    g.setColour (getSwatchColour());
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (guiDarkColour());
    // The 2 pixel line is centred on the edge, so it reaches 1 pixel outside the swatch, within
    // the margin that resized() leaves.
    g.drawRoundedRectangle (area, 6.0f, 2.0f);
}

void FxColourEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // The swatch column is a sixth of the width, with a margin of 2 on each side: at 300 wide the
    // column is 50 and the swatch spans 252 to 298.
    const int s = juce::jmin (w, w / 6);
    swatch.setBounds (w - s + 2, 2, juce::jmax (0, s - 4), juce::jmax (0, h - 4));

    const int barWidth = w - s - fxpanels::gapWithin (w - s);
    // Three equal rows after 10 pixels for two gaps: a height of 100 gives rows of 30. Under 10
    // the rows are 0 high, never negative.
    const int row = juce::jmax (0, (h - 10) / 3);
    int y = 0;

    for (auto* bar : {&hueBar, &saturationBar, &brightnessBar})
    {
        const int barHeight = juce::jmax (0, juce::jmin (h - y, row));
        bar->setBounds (0, y, barWidth, barHeight);
        y += barHeight;
        y += fxpanels::gapWithin (h - y);
    }
}

//==============================================================================
FxColourPanel::FxColourPanel (FxColour& colourModifier)
    : FxPanel ("Colour", modifierTitleHeight), modifier (&colourModifier), modifierAlive (&colourModifier),
      editorA (this,
               FxColourEditor::editorColour (baseValueOf (colourModifier.col1h.get()),
                                             baseValueOf (colourModifier.col1s.get()),
                                             baseValueOf (colourModifier.col1v.get())),
               colourModifier.col1h.get(), colourModifier.col1s.get(), colourModifier.col1v.get()),
      editorB (this,
               FxColourEditor::editorColour (baseValueOf (colourModifier.col2h.get()),
                                             baseValueOf (colourModifier.col2s.get()),
                                             baseValueOf (colourModifier.col2v.get())),
               colourModifier.col2h.get(), colourModifier.col2s.get(), colourModifier.col2v.get()),
      repeat (colourModifier.colRepeat.get(), "Repeat", false, 0.0f, 40.0f, 0.001f,
              baseValueOf (colourModifier.colRepeat.get()), false),
      style (colourModifier.colStype.get(), "Style", false, styleNames(),
             choiceIndexOf (colourModifier.colStype.get())),
      blur (colourModifier.colBlur.get(), "Blur", false, 0.0f, 1.0f, 0.001f, baseValueOf (colourModifier.colBlur.get()),
            false)
{
    // Repeat runs from 0 to 40, so it is not a fraction to show as a percentage.
    repeat.setShowsPercent (false);
    // Puts 0.1 at the middle of the bar for finer control of small blurs: a quarter of the way
    // along is about 0.01, and the upper half covers 0.1 to 1.
    blur.setSkewFactorFromMidPoint (0.1);

    for (auto* control : {(juce::Component*) &editorA, (juce::Component*) &editorB, (juce::Component*) &style,
                          (juce::Component*) &repeat, (juce::Component*) &blur})
        getContent().addAndMakeVisible (*control);

    // The bars inside the two editors already report here, through the outer listener given to
    // them. These three are joined last, when every control that sliderValueChanged() reads
    // exists.
    repeat.addListener (this);
    blur.addListener (this);
    style.addListener (this);
}

// Only the panel's own controls are released here; each colour editor releases its bars in its own
// destructor.
FxColourPanel::~FxColourPanel()
{
    repeat.removeListener (this);
    blur.removeListener (this);
    style.removeListener (this);
}

void FxColourPanel::sliderValueChanged (juce::Slider*)
{
    // The plain pointer can't tell that the modifier has been deleted, while the weak reference
    // turns null. It must be tested before the pointer is used.
    if (modifierAlive == nullptr)
        return;

    // Read from the bars, not from the editors' stored colours, so the result doesn't depend on
    // which listener of a moved bar is called first.
    const auto a = editorA.colourFromBars();
    const auto b = editorB.colourFromBars();

    const juce::ScopedLock sceneEdit (platform::sceneLock());
    // All values are written whichever control moved, and under one lock, so code holding the
    // scene lock doesn't meet a half-written set.
    modifier->setColours (a, b);
    modifier->colRepeat->setBaseValue ((float) repeat.getValue());
    modifier->colBlur->setBaseValue ((float) blur.getValue());
    modifier->colStype->setBaseValue ((float) style.getValue());
}

void FxColourPanel::resized()
{
    FxPanel::resized();
    const int w = getContent().getWidth();
    const int h = getContent().getHeight();
    // The left column, an eighth of the width, stacks style, repeat and blur. At 400 wide it is
    // 50.
    const int q = juce::jmin (w, w / 8);
    const int r = juce::jmax (0, (h - 10) / 3);

    int y = 0;
    const int styleHeight = juce::jmax (0, juce::jmin (h, r));
    style.setBounds (0, y, q, styleHeight);
    y += styleHeight;
    y += fxpanels::gapWithin (h - y);
    const int repeatHeight = juce::jmax (0, juce::jmin (h - y, r));
    repeat.setBounds (0, y, q, repeatHeight);
    y += repeatHeight;
    y += fxpanels::gapWithin (h - y);
    // Blur takes the remaining height, including the pixels lost when dividing by three.
    blur.setBounds (0, y, q, juce::jmax (0, h - y));

    const int e = fxpanels::gapWithin (w - q);
    const int editorWidth = w - q - e;
    // The two colour editors share the right side, one above the other; the lower one gets the odd
    // pixel.
    const int t = juce::jmax (0, juce::jmin (h, (h - 5) / 2));
    const int g = fxpanels::gapWithin (h - t);
    editorA.setBounds (q + e, 0, editorWidth, t);
    editorB.setBounds (q + e, t + g, editorWidth, h - t - g);
}
