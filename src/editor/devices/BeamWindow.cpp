/*
 * Shows the beam settings of the selected fixture heads in a floating window and turns the user's
 * edits into changes on those heads. A load decides which rows are visible, stacks them and puts
 * the incoming numbers on the controls without raising a change. From then on a slider or button
 * callback stores the new number in values, raises the matching flag in changes and tells the
 * owner, which reads both through applyTo(). The loading flag keeps a load from being taken for an
 * edit, and laying keeps a resize from restarting the layout that caused it.
 */
#include "editor/devices/BeamWindow.h"

#include "dmx/fixtures/DmxFixtures.h"
#include "editor/GuiColours.h"
#include "editor/devices/DeviceIcon.h"
#include "video/FxFrames.h"

#include <algorithm>

namespace
{
namespace beam_window_detail
{
constexpr juce::uint32 hueBackground = 0xFFFF0000;

// Only a head with all three channels counts. describeLight() applies the same test before it
// takes the colour from the channels, so hue and saturation have no effect on such a head.
bool hasRgb (const DmxFixtureHead& head)
{
    return head.red != nullptr && head.green != nullptr && head.blue != nullptr;
}
} // namespace beam_window_detail
} // namespace

//==============================================================================
BeamWindow::BeamWindow (BeamWindowOwner& ownerToUse)
    : juce::DialogWindow ("Beam properties", guiBaseColour(), true, true), owner (ownerToUse)
{
    setName ("Beam properties");
    setUsingNativeTitleBar (false);
    setTitleBarButtonsRequired (juce::DocumentWindow::closeButton, false);
    setTitleBarHeight (titleBarHeight);
    setAlwaysOnTop (true);

    content = new juce::Component ("Beam properties content");
    setContentOwned (content, false);

    distance = &addSlider ("Distance", 2.0, 0.001);
    // Puts 0.1 at the middle of the travel, so half of the slider covers 0 to 0.1 and the other
    // half 0.1 to 2. The value is a share of the panel's width: 0.1 on a panel 800 pixels wide is
    // a beam of 80 pixels.
    distance->setSkewFactorFromMidPoint (0.1);
    beamWidth = &addSlider ("Beam Width", 360.0, 1.0);
    panRange = &addSlider ("Pan Range", 1080.0, 1.0);
    panReverse = &addToggle ("Pan Reverse", "Reverse");
    tiltRange = &addSlider ("Tilt Range", 1080.0, 1.0);
    tiltReverse = &addToggle ("Tilt Reverse", "Reverse");
    orientX = &addSlider ("Orient X", 360.0, 1.0);
    orientY = &addSlider ("Orient Y", 360.0, 1.0);
    orientZ = &addSlider ("Orient Z", 360.0, 1.0);
    movingHead = &addToggle ("Moving head", "Moving head");
    scanner = &addToggle ("Scanner", "Scanner");
    direction = &addSlider ("Direction", 360.0, 1.0);
    hue = &addSlider ("Hue", 1.0, 0.01);
    hue->setColour (juce::Slider::backgroundColourId, juce::Colour (beam_window_detail::hueBackground));
    // layoutRows() takes a non-null saturation as the sign that the controls exist, so this one
    // has to stay the last to be created.
    saturation = &addSlider ("Saturation", 1.0, 0.01);

    direction->setValue (180.0, juce::dontSendNotification);
    beamWidth->setValue (30.0, juce::dontSendNotification);
    hue->setValue (0.17, juce::dontSendNotification);
    saturation->setValue (0.2, juce::dontSendNotification);

    // Runs resized() and with it layoutRows(), which replaces the height at once. All nine rows
    // are still visible here, so it becomes 10 + 9 * 30 - 4 + 30 = 306.
    setSize (openWidth, openHeight);
}

BeamWindow::~BeamWindow()
{
    for (auto& slider : sliders)
        slider->removeListener (this);

    for (auto& toggle : toggles)
        toggle->removeListener (this);

    // The controls go before the content that holds them.
    sliders.clear();
    toggles.clear();
}

juce::Slider& BeamWindow::addSlider (const juce::String& name, double maximum, double step)
{
    auto slider = std::make_unique<juce::Slider> (juce::Slider::LinearBar, juce::Slider::TextBoxLeft);
    slider->setName (name);
    slider->setRange (0.0, maximum, step);
    slider->setSliderSnapsToMousePosition (false);
    slider->addListener (this);
    content->addAndMakeVisible (*slider);
    // The vector may move its pointers when it grows, but the slider itself stays where it is, so
    // the returned reference and the members set from it remain valid.
    sliders.push_back (std::move (slider));
    return *sliders.back();
}

juce::TextButton& BeamWindow::addToggle (const juce::String& name, const juce::String& text)
{
    auto toggle = std::make_unique<juce::TextButton> (text);
    toggle->setName (name);
    toggle->setClickingTogglesState (true);
    toggle->addListener (this);
    content->addAndMakeVisible (*toggle);
    toggles.push_back (std::move (toggle));
    return *toggles.back();
}

juce::Slider* BeamWindow::findSlider (const juce::String& name) const noexcept
{
    for (auto& slider : sliders)
        if (slider->getName() == name)
            return slider.get();

    return nullptr;
}

juce::TextButton* BeamWindow::findToggle (const juce::String& role) const noexcept
{
    for (auto& toggle : toggles)
        if (toggle->getName() == role)
            return toggle.get();

    return nullptr;
}

//==============================================================================
void BeamWindow::loadValues (bool showColour, bool hasRGB, bool hasPan, bool hasTilt, juce::Colour colour,
                             float distanceValue, float directionValue, float beamWidthValue, float panRangeValue,
                             float tiltRangeValue, float orientXValue, float orientYValue, float orientZValue,
                             bool panRevValue, bool tiltRevValue, bool movingYokeValue)
{
    const bool threeD = fx::beams3D.load (std::memory_order_relaxed);
    const bool moving = hasPan || hasTilt;

    hue->setVisible (showColour);
    saturation->setVisible (showColour);
    // Direction is for static heads only: one pan or tilt channel in the selection hides it.
    // Distance and beam width are not touched here, so those two rows stay visible for each
    // selection.
    direction->setVisible (!moving && (hasRGB || showColour));
    panRange->setVisible (threeD && hasPan);
    panReverse->setVisible (threeD && hasPan);
    tiltRange->setVisible (threeD && hasTilt);
    tiltReverse->setVisible (threeD && hasTilt);

    for (auto* c : {orientX, orientY, orientZ})
        c->setVisible (threeD && moving);

    movingHead->setVisible (threeD && moving);
    scanner->setVisible (threeD && moving);

    layoutRows();

    values.hue = colour.getHue();
    values.saturation = colour.getSaturation();
    values.distance = distanceValue;
    values.direction = directionValue;
    values.beamWidth = beamWidthValue;
    values.panRange = panRangeValue;
    values.tiltRange = tiltRangeValue;
    values.orientX = orientXValue;
    values.orientY = orientYValue;
    values.orientZ = orientZValue;
    values.panRev = panRevValue;
    values.tiltRev = tiltRevValue;
    values.movingYoke = movingYokeValue;

    showValues();
    // Drops flags left over from the previous selection, which applyTo() would otherwise write to
    // the new one.
    changes = {};
}

void BeamWindow::loadSelection (const std::vector<DeviceIcon*>& selection)
{
    if (selection.empty())
        return;

    bool showColour = false, hasRGB = false, hasPan = false, hasTilt = false;

    for (auto* icon : selection)
    {
        const auto& head = *icon->getHead();
        const bool rgb = beam_window_detail::hasRgb (head);

        // A head asks for the colour rows when it lacks RGB and is missing pan or tilt. A plain
        // dimmer does, and so does a head with pan alone; one with both pan and tilt does not.
        if (!(head.pan != nullptr && head.tilt != nullptr) && !rgb)
            showColour = true;

        hasRGB = hasRGB || rgb;
        hasPan = hasPan || head.pan != nullptr;
        hasTilt = hasTilt || head.tilt != nullptr;
    }

    const auto& first = *selection.front();
    loadValues (showColour, hasRGB, hasPan, hasTilt, juce::Colour::fromHSV (first.beamHue, first.beamSat, 1.0f, 1.0f),
                first.beamDist, first.beamDir, first.beamWidth, first.panRange, first.tiltRange, first.orientX,
                first.orientY, first.orientZ, first.panRev, first.tiltRev, first.movingYoke);
}

void BeamWindow::showValues()
{
    const juce::ScopedValueSetter<bool> quiet (loading, true);
    const auto n = juce::dontSendNotification;

    // A slider clips and rounds what it is given, but values keeps the loaded number: a beam width
    // of 30.4 shows as 30, and 30.4 stays in values until the user moves that slider.
    hue->setValue (values.hue, n);
    saturation->setValue (values.saturation, n);
    distance->setValue (values.distance, n);
    direction->setValue (values.direction, n);
    beamWidth->setValue (values.beamWidth, n);
    panRange->setValue (values.panRange, n);
    tiltRange->setValue (values.tiltRange, n);
    orientX->setValue (values.orientX, n);
    orientY->setValue (values.orientY, n);
    orientZ->setValue (values.orientZ, n);
    panReverse->setToggleState (values.panRev, n);
    tiltReverse->setToggleState (values.tiltRev, n);
    movingHead->setToggleState (values.movingYoke, n);
    scanner->setToggleState (!values.movingYoke, n);
}

// Writes only the groups the user touched, so icons with different settings keep the rest of their
// own. The flags stay set, because the owner calls this for one icon after another and clears them
// at the end.
void BeamWindow::applyTo (DeviceIcon& icon) const
{
    if (changes.colour)
    {
        // The round trip can change the numbers: with saturation 0 the colour is plain white,
        // which reads back as hue 0 whatever the hue slider says.
        const auto c = juce::Colour::fromHSV (values.hue, values.saturation, 1.0f, 1.0f);
        icon.beamHue = c.getHue();
        icon.beamSat = c.getSaturation();
    }

    if (changes.distance)
        icon.beamDist = values.distance;

    if (changes.direction)
        icon.beamDir = values.direction;

    if (changes.beamWidth)
        icon.beamWidth = values.beamWidth;

    // Range and reversal share one flag, so changing the range also gives each icon the reversal
    // shown in the window, and the other way round.
    if (changes.pan)
    {
        icon.panRange = values.panRange;
        icon.panRev = values.panRev;
    }

    if (changes.tilt)
    {
        icon.tiltRange = values.tiltRange;
        icon.tiltRev = values.tiltRev;
    }

    if (changes.orientX)
        icon.orientX = values.orientX;

    if (changes.orientY)
        icon.orientY = values.orientY;

    if (changes.orientZ)
        icon.orientZ = values.orientZ;

    if (changes.movingHead)
        icon.movingYoke = true;

    if (changes.scanner)
        icon.movingYoke = false;

    icon.writeBeamToHead();
}

//==============================================================================
void BeamWindow::sliderValueChanged (juce::Slider* slider)
{
    if (loading)
        return;

    const auto value = (float) slider->getValue();

    if (slider == hue)
    {
        values.hue = value;
        changes.colour = true;
    }
    else if (slider == saturation)
    {
        values.saturation = value;
        changes.colour = true;
    }
    else if (slider == distance)
    {
        values.distance = value;
        changes.distance = true;
    }
    else if (slider == direction)
    {
        values.direction = value;
        changes.direction = true;
    }
    else if (slider == beamWidth)
    {
        values.beamWidth = value;
        changes.beamWidth = true;
    }
    else if (slider == panRange)
    {
        values.panRange = value;
        changes.pan = true;
    }
    else if (slider == tiltRange)
    {
        values.tiltRange = value;
        changes.tilt = true;
    }
    else if (slider == orientX)
    {
        values.orientX = value;
        changes.orientX = true;
    }
    else if (slider == orientY)
    {
        values.orientY = value;
        changes.orientY = true;
    }
    else if (slider == orientZ)
    {
        values.orientZ = value;
        changes.orientZ = true;
    }
    else
    {
        return;
    }

    // The value and its flag must be set by now, as the owner reads both through applyTo().
    owner.applyBeamWindowChanges();
}

void BeamWindow::buttonClicked (juce::Button* button)
{
    if (loading)
        return;

    if (button == panReverse)
    {
        values.panRev = panReverse->getToggleState();
        changes.pan = true;
    }
    else if (button == tiltReverse)
    {
        values.tiltRev = tiltReverse->getToggleState();
        changes.tilt = true;
    }
    else if (button == movingHead || button == scanner)
    {
        // The two buttons act as a pair. A click on a lit "Moving head" first turns it off,
        // movingYoke still becomes true, and the two calls below light it again, so exactly one of
        // them is on.
        values.movingYoke = button == movingHead;

        if (values.movingYoke)
            changes.movingHead = true;
        else
            changes.scanner = true;

        movingHead->setToggleState (values.movingYoke, juce::dontSendNotification);
        scanner->setToggleState (!values.movingYoke, juce::dontSendNotification);
    }
    else
    {
        return;
    }

    owner.applyBeamWindowChanges();
}

void BeamWindow::closeButtonPressed()
{
    // The owner deletes this window in the call, so no member may be touched after it.
    owner.toggleBeamWindow();
}

bool BeamWindow::escapeKeyPressed()
{
    // The owner deletes the window: not while the key is still being delivered to it.
    juce::MessageManager::callAsync (
        [window = juce::Component::SafePointer<BeamWindow> (this)]
        {
            if (window != nullptr)
                window->closeButtonPressed();
        });

    return true;
}

//==============================================================================
void BeamWindow::resized()
{
    juce::DialogWindow::resized();
    layoutRows();
}

void BeamWindow::layoutRows()
{
    // The window lays itself out while its content is being set, before the controls exist.
    if (laying || saturation == nullptr)
        return;

    // The setSize() at the end calls resized(), which comes back here; the flag ends that second
    // call at the check above.
    const juce::ScopedValueSetter<bool> once (laying, true);

    const int width = getWidth() > 20 ? getWidth() - 2 * margin : 0;
    int top = margin;
    bool lastWasYoke = false;

    auto nextRow = [&] (bool yokeRow)
    {
        top += rowHeight + rowGap;
        lastWasYoke = yokeRow;
    };

    for (auto* single : {hue, saturation, direction, distance, beamWidth})
    {
        if (!single->isVisible())
            continue;

        single->setBounds (margin, top, width, rowHeight);
        nextRow (false);
    }

    // The slider gets 70 percent and the button the rest after the gap, so both end at the right
    // margin: a width of 200 gives 140 and 56.
    const int rangeWidth = (int) (0.7 * width);

    for (auto [range, reverse] : {std::pair{panRange, panReverse}, std::pair{tiltRange, tiltReverse}})
    {
        if (!range->isVisible())
            continue;

        range->setBounds (margin, top, rangeWidth, rowHeight);
        reverse->setBounds (margin + rangeWidth + rowGap, top, std::max (0, width - rangeWidth - rowGap), rowHeight);
        nextRow (false);
    }

    if (orientX->isVisible())
    {
        // loadValues() switches the three orientation sliders together, so the first one speaks
        // for all. The last takes what the division leaves: 330 gives 107, 107 and 108.
        const int third = (width - 2 * rowGap) / 3;
        orientX->setBounds (margin, top, third, rowHeight);
        orientY->setBounds (margin + third + rowGap, top, third, rowHeight);
        const int lastLeft = margin + 2 * (third + rowGap);
        orientZ->setBounds (lastLeft, top, std::max (0, margin + width - lastLeft), rowHeight);
        nextRow (false);
    }

    if (movingHead->isVisible())
    {
        const int halfWidth = (width - rowGap) / 2;
        movingHead->setBounds (margin, top, halfWidth, rowHeight);
        const int right = margin + halfWidth + rowGap;
        scanner->setBounds (right, top, std::max (0, margin + width - right), rowHeight);
        nextRow (true);
    }

    // The next row would start at top; the yoke row, always last, adds no gap below it.
    const int end = lastWasYoke ? top - rowGap : top;
    // The height counts the title bar while the rows are placed below it, so bottomSpace has to
    // cover titleBarHeight too. Three single rows end at 10 + 3 * 30 = 100, which makes the window
    // 130 high.
    setSize (getWidth(), end + bottomSpace);
}
