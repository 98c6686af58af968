/*
 * Turns mouse presses and drags into a value from 0 to 1 and draws that value as a knob, switch,
 * bar, choice box or icon. A press runs from mouseDown() through mouseDrag() to mouseUp(), and
 * each new value is stored first and then handed on through the listener. Listener calls may
 * delete the view, so the helpers that make them guard with a SafePointer and tell their caller
 * whether to go on. Drawing runs from paint(), which compares the current state with what it last
 * drew and calls renderCache() only on a difference. Drags and drawing both work on the position,
 * the value seen through the parameter's curve.
 */
#include "surface/PluginKnobView.h"

#include "engine/files/EmbeddedResources.h"
#include "engine/graph/ADspModule.h"
#include "engine/params/ADspParam.h"
#include "engine/params/EnumParam.h"
#include "platform/Log.h"
#include "surface/PluginObjectListener.h"
#include "editor/look/GuiColours.h"

#include <cmath>

namespace
{
/** The corner radius of the bars and the choice box. */
constexpr float barCorner = 6.0f;

/** The colour of the knob's pointer. */
constexpr juce::uint32 pointerColour = 0xFFD0D0D0;

/** The colour of the pill switch's thumb and of the choice box's text. */
constexpr juce::uint32 lightGrey = 0xFFDDDDDD;

/** Loads a style-7 icon from the embedded resource of the path's file name. */
std::unique_ptr<juce::Drawable> loadIcon (const juce::String& imagePath, juce::Colour colour, int width, int height)
{
    const auto resourceName = resourceNameFromFileName (imagePath);
    int size = 0;
    const auto* data = findEmbeddedResource (resourceName.toRawUTF8(), size);
    std::unique_ptr<juce::Drawable> drawable;

    // A missing resource leaves the drawable null, just as undecodable data does, so the one check
    // below handles both; the data pointer then tells the two log messages apart.
    if (data != nullptr)
        drawable = juce::Drawable::createFromImageData (data, (size_t) size);

    if (drawable == nullptr)
    {
        platform::log ("Control surface: no icon \"" + resourceName + "\" for \"" + imagePath + "\"" +
                       (data == nullptr ? juce::String (" (no such resource)") : juce::String (" (not an image)")));
        return {};
    }

    drawable->replaceColour (juce::Colours::black, colour);
    drawable->setSize (juce::jmax (0, width), juce::jmax (0, height));
    return drawable;
}
} // namespace

// The member drawStyle holds 1 when 0 was passed, so the body tests the argument instead: a
// filmstrip is loaded for a passed 0, but not for a passed 1.
PluginKnobView::PluginKnobView (PluginViewContainer* containerToUse, PluginObjectListener* listenerToUse,
                                ADspParam* paramToUse, const juce::String& imagePath, int x, int y, float initialValue,
                                int drawStyleToUse, int width, int height, int marginToUse, juce::Colour colour)
    : PluginObjectView (listenerToUse), container (containerToUse), param (paramToUse),
      drawStyle (drawStyleToUse == 0 ? knobStyle : drawStyleToUse), styleColour (colour), margin (marginToUse)
{
    if (param != nullptr)
    {
        const auto& name = param->getNameRef();
        isDeleteBank = (name == "DeleteBank");
        isDeletePreset = (name == "DeletePreset");
        isOverwritePreset = (name == "OverwrtPst");

        // The enabling parameter is looked up once, in the module that owns the button's own
        // parameter. It stays null for other buttons and for a parameter without an owner.
        if ((isDeleteBank || isDeletePreset) && param->getOwner() != nullptr)
            deleteEnableParam = param->getOwner()->findParam ("DeleteEnable");

        curve = param->getCurve();
    }

    if (imagePath.isNotEmpty())
    {
        if (drawStyleToUse == iconStyle)
        {
            icon = loadIcon (imagePath, colour, width, height);
        }
        else if (drawStyleToUse == 0)
        {
            images = createImages (imagePath);
            frameCount = images->getNumFrames();
        }

        // An explicit width wins over the image's size, and a negative height then counts as 0.
        // The filmstrip may be asked for its size here because a passed style of 0 has just loaded
        // it.
        if (width > 0)
            setBounds (x, y, width, juce::jmax (0, height));
        else if (drawStyleToUse == 0)
            setBounds (x, y, (int) images->getWidth(), (int) images->getHeight());
        else
            setBounds (x, y, 10, 10);
    }
    else
    {
        setBounds (x, y, juce::jmax (0, width), juce::jmax (0, height));
    }

    value = initialValue;
}

PluginKnobView::~PluginKnobView() = default;

// The gesture flags are left alone, so a press in progress still reports its end to the listener
// on mouseUp(). The curve stays too, so the value keeps its position on screen.
void PluginKnobView::dropParam() noexcept
{
    param = nullptr;
    deleteEnableParam = nullptr;
    heldByPress = false;
}

void PluginKnobView::setLabel (const juce::String& newCaption)
{
    caption = newCaption;
}

//==============================================================================
float PluginKnobView::cubeRoot (float x) noexcept
{
    // For 0 the logarithm is minus infinity and the power brings it back to 0. A negative input
    // gives NaN, which paint() draws as position 0. Example: 0.125 has the logarithm -0.903, a
    // third of that is -0.301, and the result is 0.5.
    return std::pow (10.0f, std::log10 (x) * 0.33333334f);
}

// Must stay the inverse of valueOfPosition(), since a drag converts there and back on every move.
// With curve 1 the value 0.125 sits at position 0.5; curve numbers other than 1 and 2 leave the
// value as it is.
float PluginKnobView::positionOfValue (float v) const noexcept
{
    switch (curve)
    {
        case 1:
            return cubeRoot (v);
        case 2:
            return v * v * v;
        default:
            return v;
    }
}

float PluginKnobView::valueOfPosition (float position) const noexcept
{
    switch (curve)
    {
        case 1:
            return position * position * position;
        case 2:
            return cubeRoot (position);
        default:
            return position;
    }
}

juce::Image PluginKnobView::getCurrentImage()
{
    if (images == nullptr || frameCount <= 0)
        return {};

    // With 4 frames the step is 0.25, so 0.6 drops to 0.5 and is centred at 0.625. Aiming at the
    // middle keeps rounding from tipping the lookup into a neighbouring frame.
    const auto step = 1.0f / (float) frameCount;
    auto centred = value - std::fmod (value, step) + step / 2.0f;

    // The value 1 would land past the end: with 4 frames it becomes 1.125 and is pulled back to
    // 0.875, the middle of the last frame.
    if (centred > 1.0f)
        centred -= step;

    return images->getImageForValue (positionOfValue (centred));
}

//==============================================================================
bool PluginKnobView::acceptsInput() const noexcept
{
    // A view without a parameter depends on its own flag alone, so it can still be pressed.
    return active && (param == nullptr || param->isActive());
}

// The flag is set before the listener is called because the call may delete the view. Nothing is
// returned, so the caller has to check for itself that the view survived.
void PluginKnobView::startGesture()
{
    gestureOpen = true;

    if (listener != nullptr)
        listener->gestureStarted (this);
}

// The press flags are reset before the listener runs, as no member may be touched once the view is
// gone. The parameter's held flag is still set during gestureEnded() and is cleared only
// afterwards.
bool PluginKnobView::endGesture()
{
    gestureOpen = false;
    dragPress = false;
    momentaryPressed = false;
    const SafePointer<PluginKnobView> alive (this);

    if (listener != nullptr)
        listener->gestureEnded (this);

    if (alive == nullptr)
        return false;

    repaint();

    // Only a flag set by this press is cleared. A toggle press never sets it, so a hold marked
    // elsewhere survives that press.
    if (heldByPress)
    {
        heldByPress = false;

        if (param != nullptr)
            param->setGroupEditMark (false);
    }

    return true;
}

void PluginKnobView::holdParam()
{
    if (param != nullptr)
    {
        param->setGroupEditMark (true);
        heldByPress = true;
    }
}

// Callers store the new value before calling this, as the listener is given only the view. Without
// a listener nothing can delete the view here, so the answer is true.
bool PluginKnobView::reportValueChanged()
{
    if (listener == nullptr)
        return true;

    const SafePointer<PluginKnobView> alive (this);
    listener->valueChanged (this);
    return alive != nullptr;
}

//==============================================================================
void PluginKnobView::mouseDown (const juce::MouseEvent& event)
{
    if (!acceptsInput())
        return;

    // Positions are converted to this view's coordinates, whichever component the event was sent
    // to.
    const auto e = event.getEventRelativeTo (this);
    const SafePointer<PluginKnobView> alive (this);

    if (tag != ControlType::confirmation)
    {
        startGesture();

        if (alive == nullptr)
            return;
    }

    // A right press on a view with a parameter has opened its gesture, which mouseUp() closes, but
    // it changes no value. It leaves dragPress unset, so mouseDrag() ignores the moves that
    // follow.
    if (param != nullptr && e.mods.isRightButtonDown())
        return;

    switch (tag)
    {
        case ControlType::confirmation:
            confirm();
            return;

        case ControlType::toggle:
            // Any value above 0 counts as on, so 0.3 flips to 0, not to 1.
            value = (value <= 0.0f) ? 1.0f : 0.0f;

            if (reportValueChanged())
                repaint();

            return;

        case ControlType::momentary:
            // The hold comes before the report, so the listener already finds the parameter held
            // when the value 1 arrives.
            holdParam();
            momentaryPressed = true;
            value = 1.0f;

            if (reportValueChanged())
                repaint();

            return;

        default:
            // Every remaining type lands here, including noDrag, for which mouseDrag() returns
            // early and the press only holds the parameter. The default range and drag length give
            // 1/300 per pixel, so 300 pixels cover the full travel.
            holdParam();
            mouseDownPosition = lastMousePosition = e.getPosition();
            dragValue = value;
            stepPerPixel = (rangeMax - rangeMin) / dragLength;
            dragPress = true;

            if (param != nullptr)
                param->forceValue (param->getValue());

            return;
    }
}

void PluginKnobView::mouseDrag (const juce::MouseEvent& event)
{
    if (tag == ControlType::momentary || tag == ControlType::toggle || tag == ControlType::noDrag ||
        tag == ControlType::confirmation)
        return;

    // Only a drag press moves the value (not a right-button press, nor one the view ignored).
    if (!acceptsInput() || !dragPress)
        return;

    const auto e = event.getEventRelativeTo (this);
    // Up and right both count as positive: 30 pixels up and 15 right make 45, a change of 0.15 at
    // the default step. Moving down and right by equal amounts cancels out.
    const auto pixels = (float) (lastMousePosition.y - e.y) + (float) (e.x - lastMousePosition.x);
    lastMousePosition = e.getPosition();

    auto delta = pixels * stepPerPixel;

    // Shift is read on each move and scales only the pixels since the last one, so pressing it in
    // mid-drag causes no jump. A change of 0.15 becomes 0.03.
    if (e.mods.isShiftDown())
        delta *= 0.2f;

    // The change is added to the position, not the value. With curve 1, a value of 0.125 is at
    // position 0.5; adding 0.1 gives 0.6, which is the value 0.216. Clamping here means that
    // dragging back from an end takes effect at once. The sum starts from dragValue, so a listener
    // that alters the displayed value does not disturb the drag.
    const auto position = juce::jlimit (0.0f, 1.0f, positionOfValue (dragValue) + delta);
    value = dragValue = valueOfPosition (position);

    if (reportValueChanged())
        repaint();
}

void PluginKnobView::mouseUp (const juce::MouseEvent&)
{
    // Confirmation presses open no gesture, and presses the view ignored have none to close. A
    // gesture that was opened is always closed, even when the view or its parameter became
    // inactive during the press, so that the host's gesture and the held flag never stay open
    // (a momentary button then leaves its value as it is, as an inactive control takes no input).
    if (!gestureOpen)
        return;

    // The return to 0 is reported before endGesture(), so the 1 and the 0 of a momentary press
    // fall within the same gesture and while the parameter is still held.
    if (momentaryPressed && acceptsInput())
    {
        momentaryPressed = false;
        value = 0.0f;

        if (!reportValueChanged())
            return;

        repaint();
    }

    endGesture();
}

void PluginKnobView::resized()
{
    // Nothing is rendered here; the next paint() sees the flag and builds an image of the new
    // size.
    resizedFlag = true;
}

//==============================================================================
void PluginKnobView::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    if (w <= 0 || h <= 0)
        return;

    // Values outside 0..1 are drawn as they are; only a position that is no number is drawn as 0.
    auto position = positionOfValue (value);

    // Besides giving the painters a usable number, this keeps the comparison below working: NaN
    // differs from itself, so the cache would be rendered again on every paint.
    if (!std::isfinite (position))
        position = 0.0f;

    if (drawStyle >= knobStyle && drawStyle <= choiceBoxStyle)
    {
        // No parameter counts as inactive here, so such a view is rendered dimmed although
        // acceptsInput() lets it be pressed. A captioned button looks the same either way, as its
        // painter ignores dimming.
        const auto paramActive = param != nullptr && param->isActive();
        const auto paramSelected = param != nullptr && param->isSelected();

        // Styles 1 to 6 must stay consecutive for the range check above. The last painted position
        // starts as NaN, which equals nothing, so the first paint always renders.
        if (resizedFlag || position != lastPaintedPosition || paramActive != lastPaintedActive ||
            paramSelected != lastPaintedSelected || !cache.isValid())
        {
            resizedFlag = false;
            lastPaintedPosition = position;
            lastPaintedActive = paramActive;
            lastPaintedSelected = paramSelected;
            renderCache (position, !paramActive);
        }

        g.drawImageAt (cache, 0, 0);
    }
    else if (drawStyle == iconStyle)
    {
        paintIcon (g, w, h);
    }

    // Drawn over the cached image, not into it, so a change of the view's own selected flag needs
    // no new rendering.
    if (selected)
        paintSelection (g);
}

void PluginKnobView::renderCache (float position, bool dimmed)
{
    const auto w = getWidth();
    const auto h = getHeight();

    // An image of the right size is reused but must be emptied first: the painters use translucent
    // colours, which would otherwise build up over the previous drawing.
    if (cache.getWidth() != w || cache.getHeight() != h)
        cache = juce::Image (juce::Image::ARGB, w, h, true);
    else
        cache.clear (cache.getBounds());

    juce::Graphics g (cache);

    switch (drawStyle)
    {
        case knobStyle:
            paintKnob (g, w, h, position, dimmed);
            break;
        case switchStyle:
            paintSwitch (g, w, h, position, dimmed);
            break;
        case verticalBarStyle:
        case verticalBoxStyle:
            paintBar (g, w, h, position, dimmed, true);
            break;
        case horizontalBarStyle:
            paintBar (g, w, h, position, dimmed, false);
            break;
        case choiceBoxStyle:
            paintChoiceBox (g, w, h, dimmed);
            break;
        default:
            break;
    }
}

void PluginKnobView::paintKnob (juce::Graphics& g, int w, int h, float position, bool dimmed) const
{
    const auto m = (float) margin;
    const auto fw = (float) w;
    const auto fh = (float) h;
    const auto base = dimmed ? styleColour.withAlpha (0.5f) : styleColour;

    g.setGradientFill (juce::ColourGradient (base.withMultipliedBrightness (2.0f), m, m,
                                             base.withMultipliedBrightness (0.5f), fw - 2.0f * m, fh - 2.0f * m,
                                             false));
    g.fillEllipse (m, m, fw - 2.0f * m, fh - 2.0f * m);

    // The pointer turns from -2.6 rad at 0 to +2.6 rad at 1.
    juce::Path pointer;
    // The pointer is built upright, from the top edge down a third of the knob's height, then
    // turned about the view's centre. Position 0.5 gives 0 rad, straight up, and 0.75 gives 1.3
    // rad to the right.
    pointer.addLineSegment ({fw / 2.0f, m, fw / 2.0f, m + (fh - 2.0f * m) / 3.0f}, 0.05f * fw);
    pointer.applyTransform (juce::AffineTransform::rotation (position * 5.2f - 2.6f, fw / 2.0f, fh / 2.0f));

    const auto pointerFill = juce::Colour (pointerColour);
    g.setColour (dimmed ? pointerFill.withAlpha (0.5f) : pointerFill);
    g.fillPath (pointer);
}

void PluginKnobView::paintSwitch (juce::Graphics& g, int w, int h, float position, bool dimmed) const
{
    // The caption alone chooses between the two looks. The button knows only on and off: any
    // position above 0 lights it in the full style colour.
    if (caption.isNotEmpty())
    {
        const auto c1 = position > 0.0f ? styleColour : styleColour.darker (0.4f);
        const auto c2 = c1.darker (0.4f);
        const juce::Rectangle<float> body (1.0f, 1.0f, (float) juce::jmax (w - 2, 0), (float) juce::jmax (h - 2, 0));

        g.setGradientFill (juce::ColourGradient (c1, 0.0f, 0.0f, c2, 0.0f, (float) h, false));
        g.fillRoundedRectangle (body, 3.0f);

        // The outline: each of red, green and blue halved twice.
        g.setColour (juce::Colour ((juce::uint8) (c1.getRed() / 2 / 2), (juce::uint8) (c1.getGreen() / 2 / 2),
                                   (juce::uint8) (c1.getBlue() / 2 / 2), c1.getAlpha()));
        g.drawRoundedRectangle (body, 3.0f, 1.0f);

        g.setColour (guiTextColour());
        g.setFont (juce::Font (12.0f));
        g.drawFittedText (caption, 0, 0, w, h, juce::Justification::centred, 2);
        return;
    }

    // The pill switch: an EnumParam shows the position of its selected entry.
    if (auto* choice = dynamic_cast<EnumParam*> (param))
        position = choice->normalisedForIndex (choice->getIndex (true, false));

    const auto corner = (float) (h / 2);
    g.setColour (styleColour.withMultipliedBrightness (0.5f));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, corner);

    // Brightness runs from a tenth of the style colour at position 0 to all of it at 1, so the
    // track stays visible when off.
    auto track = styleColour.withMultipliedBrightness (position * 0.9f + 0.1f);
    auto thumb = juce::Colour (lightGrey);

    if (dimmed)
    {
        track = track.withAlpha (0.25f);
        thumb = thumb.withAlpha (0.25f);
    }

    g.setColour (track);
    g.fillRoundedRectangle (1.0f, 1.0f, (float) (w - 2), (float) (h - 2), corner);
    g.setColour (thumb);
    // At 40 by 20 pixels the thumb is 18 wide and its left edge goes from 1 to 21, ending one
    // pixel short of the right side. Rounding down keeps it on whole pixels.
    g.fillEllipse (std::floor ((float) (w - h) * position) + 1.0f, 1.0f, (float) (h - 2), (float) (h - 2));
}

void PluginKnobView::paintBar (juce::Graphics& g, int w, int h, float position, bool dimmed, bool vertical) const
{
    const auto fw = (float) w;
    const auto fh = (float) h;
    const juce::Rectangle<float> track (1.0f, 1.0f, fw - 2.0f, fh - 2.0f);
    auto base = guiAccentColour().withAlpha (0.6f);

    if (dimmed)
        base = base.withMultipliedAlpha (0.4f);

    g.setGradientFill (juce::ColourGradient (base, 1.0f, 1.0f, base.brighter (2.0f), fw - 2.0f, fh - 2.0f, false));
    g.fillRoundedRectangle (track, barCorner);

    auto barColour = base.withMultipliedBrightness (1.4f);
    auto handleColour = base.withMultipliedBrightness (1.8f);
    auto innerColour = base.withMultipliedBrightness (0.4f).withAlpha (0.5f);

    // The base was already dimmed, so the bar and handle are dimmed twice: alpha 0.6 becomes 0.24,
    // then 0.096. The inner line had its alpha set afresh to 0.5 and ends at 0.2.
    if (dimmed)
    {
        barColour = barColour.withMultipliedAlpha (0.4f);
        handleColour = handleColour.withMultipliedAlpha (0.4f);
        innerColour = innerColour.withMultipliedAlpha (0.4f);
    }

    juce::Rectangle<float> bar, handle;

    if (vertical)
    {
        // The bar grows upward from the bottom and is 10 pixels high at 0.
        const auto d = (fh - 14.0f) * (1.0f - position);
        bar = {2.0f, 2.0f + d, fw - 4.0f, fh - 4.0f - d};
        handle = {2.0f, 2.0f + d, fw - 4.0f, 10.0f};
    }
    else
    {
        bar = {1.0f, 2.0f, (fw - 14.0f) * position + 10.0f, fh - 4.0f};
        handle = {(fw - 14.0f) * position + 2.0f, 2.0f, 10.0f, fh - 4.0f};
    }

    g.setGradientFill (
        juce::ColourGradient (barColour, 1.0f, 1.0f, barColour.brighter (2.0f), fw - 2.0f, fh - 2.0f, false));
    g.fillRoundedRectangle (bar, barCorner);

    g.setColour (handleColour);
    g.fillRoundedRectangle (handle, barCorner);

    g.setColour (innerColour);
    g.drawRoundedRectangle (track, barCorner, 1.5f);

    // The outline shows the parameter's selection and is part of the cached image, which is why
    // paint() also compares that flag.
    const auto paramSelected = param != nullptr && param->isSelected();
    g.setColour (paramSelected ? base.withMultipliedBrightness (2.0f).withMultipliedSaturation (2.0f) : guiDarkColour());
    g.drawRoundedRectangle (track, barCorner, 2.0f);
}

juce::String PluginKnobView::shortEntryText (const juce::String& entry)
{
    // Entries are often file names.
    return entry.upToFirstOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false);
}

juce::String PluginKnobView::choiceText() const
{
    if (auto* choice = dynamic_cast<EnumParam*> (param))
        return shortEntryText (choice->getSelectedText());

    return param != nullptr ? param->getText (false) : juce::String();
}

void PluginKnobView::paintChoiceBox (juce::Graphics& g, int w, int h, bool dimmed) const
{
    // The arrow's size follows the height, and the text width gives way to it. At a height of 30,
    // d is 6: the text ends 23 pixels from the right edge and the arrow begins about 18 from it.
    const auto d = h / 5;
    const auto fw = (float) w;
    const auto fh = (float) h;
    const juce::Rectangle<float> box (1.0f, 1.0f, fw - 2.0f, fh - 2.0f);

    auto base = styleColour.withAlpha (0.6f);

    if (dimmed)
        base = base.withMultipliedAlpha (0.4f);

    g.setGradientFill (juce::ColourGradient (base, 1.0f, 1.0f, base.brighter (2.0f), fw - 2.0f, fh - 2.0f, false));
    g.fillRoundedRectangle (box, barCorner);

    g.setColour (juce::Colour (lightGrey));
    g.setFont (juce::Font (14.0f));
    g.drawFittedText (choiceText(), 7, 2, w - 24 - d, h - 4, juce::Justification::centredLeft, 1);

    // A triangle pointing down, its corners on a circle of radius d.
    const auto radius = (float) d;
    const auto cx = fw - radius - 7.0f;
    const auto cy = fh / 2.0f - 2.0f;
    juce::Path arrow;

    for (int i = 0; i < 3; ++i)
    {
        // Starting at pi puts the first corner straight below the centre, as the tip. The next
        // two, a third of a turn apart, form the level top edge.
        const auto angle = juce::MathConstants<float>::pi + (float) i * juce::MathConstants<float>::twoPi / 3.0f;
        const juce::Point<float> corner (cx + std::sin (angle) * radius, cy - std::cos (angle) * radius);

        if (i == 0)
            arrow.startNewSubPath (corner);
        else
            arrow.lineTo (corner);
    }

    arrow.closeSubPath();
    // Taken from the base colour, so the arrow and the border fade with the box when dimmed, while
    // the text keeps its full colour.
    g.setColour (base.withMultipliedBrightness (0.2f));
    g.fillPath (arrow);
    g.drawRoundedRectangle (box, barCorner, 2.0f);
}

void PluginKnobView::paintIcon (juce::Graphics& g, int w, int h) const
{
    // The two strengths tell on from off. With curve 1, a value of 0.2 is at position 0.58 but
    // still draws faint, and exactly 0.5 is faint too.
    if (icon == nullptr)
        return;

    // The raw value decides, not the position.
    icon->drawWithin (g, {0.0f, 0.0f, (float) w, (float) h}, juce::RectanglePlacement::centred,
                      value > 0.5f ? 1.0f : 0.6f);
}
