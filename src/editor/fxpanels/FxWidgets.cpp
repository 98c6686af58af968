/*
 * Provides the titled panel, the property-bound bar, the choice bar and the label from which the
 * effect editors are built. A bar shows its starting value without notifying; later changes reach
 * its own listener, which writes the property's base value under the scene lock. Pressing a bar
 * also makes its property the current one, and a timer keeps the trigger and oscillator icons in
 * step with that property. A bar holds its property by bare pointer but checks a weak reference to
 * the owner before use, so it may outlive the layer.
 */
#include "editor/fxpanels/FxWidgets.h"

#include "editor/look/GuiColours.h"
#include "editor/look/OrvixLookAndFeel.h"
#include "engine/files/EmbeddedResources.h"
#include "platform/Locks.h"
#include "platform/NumberText.h"
#include "video/FxEnvironment.h"
#include "video/FxProperty.h"

#include <cmath>

namespace
{
namespace fx_widgets_detail
{
// Gives a null image when the resource is missing or empty; drawIcon skips such an image, so a bar
// then just lacks its icon.
juce::Image loadIcon (const char* name)
{
    int size = 0;

    if (const auto* data = findEmbeddedResource (name, size); data != nullptr && size > 0)
        return juce::ImageFileFormat::loadFrom (data, (size_t) size);

    return {};
}

/** The icons' box, and the opacity they are drawn at. */
constexpr int iconSize = 18;
constexpr float iconOpacity = 0.7f;

void drawIcon (juce::Graphics& g, const juce::Image& image, int x, int y)
{
    if (image.isValid())
        g.drawImageWithin (image, x, y, iconSize, iconSize, juce::RectanglePlacement::centred);
}

/** The double a float stands for as written ("0.001f" is 0.001), so that steps of the range snap
    to the values their texts name rather than to multiples of the float's binary value. */
double asWritten (float value)
{
    // Falls back to the plain widened float if the text does not parse.
    return platform::parseDouble (platform::formatFloat (value)).value_or ((double) value);
}

/** Text typed into a slider without its trailing percent sign and blanks. */
juce::String withoutPercentSign (const juce::String& text)
{
    // " 50 % " becomes "50 %", then "50 " and finally "50". Only one percent sign is dropped; a
    // second stays and is left to the number parser.
    auto trimmed = text.trim();

    if (trimmed.endsWithChar ('%'))
        trimmed = trimmed.dropLastCharacters (1).trimEnd();

    return trimmed;
}
} // namespace fx_widgets_detail
} // namespace

//==============================================================================
FxPanel::FxPanel (const juce::String& titleText, int heightOfTitle)
    : juce::Component (titleText), titleHeight (heightOfTitle)
{
    addAndMakeVisible (content);

    // With an empty text no title component exists, and resized() gives its height to the content.
    if (titleText.isNotEmpty())
    {
        title = std::make_unique<FxTitle> (titleText);
        addAndMakeVisible (*title);
    }
}

FxPanel::~FxPanel() = default;

void FxPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int innerWidth = juce::jmax (0, w - 2 * margin);

    if (title != nullptr)
    {
        // The title is served first, then the gap, then the content. With a height of 20 and a
        // title height of 36, the title gets 20 and both others 0.
        const int t = juce::jmin (h, titleHeight);
        title->setBounds (margin, 0, innerWidth, t);
        const int gap = juce::jmin (h - t, margin);
        content.setBounds (margin, t + gap, innerWidth, h - t - gap);
    }
    else
    {
        content.setBounds (margin, 0, innerWidth, h);
    }
}

//==============================================================================
FxSlider::FxSlider (FxProperty* property, const juce::String& name, bool isHorizontal, float minimumValue,
                    float maximumValue, float interval, float initialValue, bool hue)
    : sliderName (name), boundProperty (property), propertyOwner (property != nullptr ? property->getOwner() : nullptr),
      horizontal (isHorizontal), minimum (minimumValue), maximum (maximumValue), fullScaleValue (maximumValue)
{
    using namespace fx_widgets_detail;

    setSliderStyle (horizontal ? LinearBar : LinearBarVertical);
    // The bar listens to itself; this is how a move by the user reaches sliderValueChanged and the
    // property.
    addListener (this);
    setName (name);
    // The range has to be set before the value, since setValue limits and snaps to the range in
    // force at the time.
    setRange (asWritten (minimum), asWritten (maximum), asWritten (interval));
    // Showing the layer's value is no edit: the property hears of the value only when it changes.
    setValue (asWritten (initialValue), juce::dontSendNotification);
    // A press must not make the value jump to the mouse: clicking a bar is also how its property
    // is chosen, and that should leave the value alone.
    setSliderSnapsToMousePosition (false);

    if (hue)
        setColour (backgroundColourId, juce::Colour (OrvixLookAndFeel::hueBarColour));

    speaker = loadIcon ("speaker_png");
    speakerShadow = loadIcon ("speakershadow_png");
    oscillate = loadIcon ("oscillate_png");
    oscillateShadow = loadIcon ("oscillateshadow_png");

    // Reads the state once now, so the first paint has the right icons without waiting for the
    // timer.
    refreshIcons();
    startTimer (iconPeriodMs);
}

FxSlider::~FxSlider()
{
    stopTimer();
    removeListener (this);
}

void FxSlider::setFullScaleValue (float value)
{
    fullScaleValue = value;
    updateText();
}

void FxSlider::setShowsPercent (bool shouldShowPercent)
{
    showsPercent = shouldShowPercent;
    updateText();
}

// Returns the property only while its owner lives. Code in this class should reach the property
// through here and not through boundProperty, which may dangle once the layer is gone.
FxProperty* FxSlider::getProperty() const noexcept
{
    return propertyOwner != nullptr ? boundProperty : nullptr;
}

void FxSlider::refreshIcons()
{
    const auto* property = getProperty();

    if (property == nullptr)
        return;

    const bool trigger = property->getTriggerBand() > 0;
    const bool oscillator = property->getOscType() > 0;

    // Repaints only when one of the two states changed, as this runs on every timer tick of every
    // bar.
    if (trigger != triggerShown || oscillator != oscillatorShown)
    {
        triggerShown = trigger;
        oscillatorShown = oscillator;
        repaint();
    }
}

void FxSlider::timerCallback()
{
    refreshIcons();
}

void FxSlider::sliderValueChanged (juce::Slider*)
{
    if (auto* property = getProperty())
    {
        const juce::ScopedLock sceneEdit (platform::sceneLock());
        property->setBaseValue ((float) getValue());
    }
}

// Makes the property current before the base class handles the press, so a change that follows
// from it already finds the right current property. A bar without a property leaves the current
// one as it was.
void FxSlider::mouseDown (const juce::MouseEvent& e)
{
    if (auto* property = getProperty())
        fx::currentFxProperty.store (property);

    juce::Slider::mouseDown (e);
}

void FxSlider::paint (juce::Graphics& g)
{
    using namespace fx_widgets_detail;

    juce::Slider::paint (g);

    if (!triggerShown && !oscillatorShown)
        return;

    const int cx = getWidth() / 2;
    const int cy = getHeight() / 2;
    // Restores the opacity when paint() ends.
    const juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (iconOpacity);

    if (triggerShown && oscillatorShown)
    {
        // Each shadow is drawn first, one pixel right of and below its icon. The pair spans from
        // cx - 20 to cx + 20 with 4 pixels between the two 18-pixel boxes; a single icon starts at
        // cx - 9 and is thus centred.
        drawIcon (g, oscillateShadow, cx - 19, cy - 8);
        drawIcon (g, oscillate, cx - 20, cy - 9);
        drawIcon (g, speakerShadow, cx + 3, cy - 8);
        drawIcon (g, speaker, cx + 2, cy - 9);
    }
    else
    {
        drawIcon (g, triggerShown ? speakerShadow : oscillateShadow, cx - 8, cy - 8);
        drawIcon (g, triggerShown ? speaker : oscillate, cx - 9, cy - 9);
    }
}

void FxSlider::resized()
{
    juce::Slider::resized();
    // As the bar does not snap to the mouse, this is the drag distance that covers the whole
    // range. Using the bar's length makes the value keep pace with the mouse, while the minimum
    // keeps short bars from being too touchy.
    setMouseDragSensitivity (juce::jmax (minimumDragLength, horizontal ? getWidth() : getHeight()));
}

// The number of decimals follows from the range's interval: a step of 0.01 gives two, a step of 1
// none.
juce::String FxSlider::plainText (double value)
{
    const int decimals = getNumDecimalPlacesToDisplay();

    if (decimals > 0)
        return platform::formatFixed (value, decimals);

    return platform::formatInt (juce::roundToInt (value));
}

juce::String FxSlider::getTextFromValue (double value)
{
    // The percentage is measured from the minimum to the full-scale value, which need not be the
    // maximum. With a minimum of 0 and a full scale of 2, the value 0.5 reads "25.0%"; values
    // above full scale read more than 100%.
    const double span = fx_widgets_detail::asWritten (fullScaleValue) - fx_widgets_detail::asWritten (minimum);

    // A full-scale value equal to the minimum gives no percentage: the plain number instead.
    if (showsPercent && std::isfinite (span) && span != 0.0)
        return platform::formatFixed ((value - fx_widgets_detail::asWritten (minimum)) * 100.0 / span, 1) + "%";

    return plainText (value);
}

// The reverse of getTextFromValue: for a range from 0 with full scale 2, "25%" gives 0 + 2 * 25 *
// 0.01 = 0.5, and so does "25" without the sign. Text that is no number keeps the present value.
double FxSlider::getValueFromText (const juce::String& text)
{
    const auto number = platform::parseDouble (fx_widgets_detail::withoutPercentSign (text));

    if (!number.has_value())
        return getValue();

    const double start = fx_widgets_detail::asWritten (minimum);
    const double span = fx_widgets_detail::asWritten (fullScaleValue) - start;

    if (showsPercent && std::isfinite (span) && span != 0.0)
        return start + span * *number * 0.01;

    return *number;
}

//==============================================================================
FxEnumSlider::FxEnumSlider (FxProperty* property, const juce::String& name, bool isHorizontal,
                            const std::vector<juce::String>& choiceNames, int initialIndex)
    : FxSlider (property, name, isHorizontal, 0.0f, 1.0f, 1.0f, 0.0f, false), names (choiceNames)
{
    const int count = (int) names.size();
    // The maximum is at least 1, so that a list of one name or none still gives a range with some
    // length.
    setRange (0.0, (double) juce::jmax (1, count - 1), 1.0);
    setTextBoxIsEditable (false);

    // An index outside the list is ignored and the bar stays at 0, its first choice.
    if (initialIndex >= 0 && initialIndex < count)
        setValue ((double) initialIndex, juce::dontSendNotification);

    // Also refreshes the text: the base constructor ran before this class's getTextFromValue could
    // be reached, so its text was a number and not a name.
    setShowsPercent (false);
}

void FxEnumSlider::mouseUp (const juce::MouseEvent& e)
{
    // A press that hardly moved counts as a click and steps to the next choice; a longer drag has
    // already set the value. With five names, 4 steps to 5, which is past the last index, and so
    // returns to 0.
    if (juce::roundToInt (e.getDistanceFromDragStart()) < clickDistance)
    {
        double next = getValue() + 1.0;

        if (next > (double) ((int) names.size() - 1))
            next = 0.0;

        // Listeners are told later on the message thread, not from inside this mouse handler.
        setValue (next, juce::sendNotificationAsync);
    }

    FxSlider::mouseUp (e);
}

juce::String FxEnumSlider::getTextFromValue (double value)
{
    const int index = (int) value;

    if (index >= 0 && index < (int) names.size())
        return names[(size_t) index];

    return {};
}

// Takes the first exact match, case included; unknown text falls back to choice 0.
double FxEnumSlider::getValueFromText (const juce::String& text)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == text)
            return (double) i;

    return 0.0;
}

//==============================================================================
RoundedLbl::RoundedLbl (const juce::String& text) : juce::Label (text, text)
{
    // The label's own background and outline are cleared so that drawLabel adds just the text over
    // the rounded box filled in paint().
    setColour (backgroundColourId, juce::Colours::transparentBlack);
    setColour (outlineColourId, juce::Colours::transparentBlack);
}

void RoundedLbl::paint (juce::Graphics& g)
{
    g.setColour (guiAccentColour());
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerSize);
    getLookAndFeel().drawLabel (g, *this);
}

//==============================================================================
namespace fxpanels
{
float baseValueOf (const FxProperty* property)
{
    return property != nullptr ? property->getBaseValue() : 0.0f;
}

// A null property gives choice 0. The index is not checked against any list here; FxEnumSlider's
// constructor does that.
int choiceIndexOf (const FxProperty* property)
{
    return fx::truncateToInt ((double) baseValueOf (property));
}

int gapWithin (int roomLeft) noexcept
{
    // A full margin where it fits, less where the room is short, and 0 for a negative rest, so
    // layout code can subtract the gap without going below zero.
    return juce::jlimit (0, FxPanel::margin, roomLeft);
}

const std::vector<juce::String>& onOffChoices()
{
    static const std::vector<juce::String> choices{juce::String(), juce::String()};
    return choices;
}

void addControls (juce::Component& content, std::initializer_list<juce::Component*> controls)
{
    // The content does not take ownership; the caller keeps the controls alive.
    for (auto* control : controls)
        content.addAndMakeVisible (*control);
}

// Puts the value 1 at the middle of the bar and, where percentages are shown for a minimum of 0,
// makes it read 100%. The bar's range must already be set and contain 1 between its ends, because
// the skew is worked out from it.
void makeNaturalSizeBar (FxSlider& bar)
{
    bar.setFullScaleValue (1.0f);
    bar.setSkewFactorFromMidPoint (1.0);
}
} // namespace fxpanels
