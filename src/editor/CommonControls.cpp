/*
 * Loads the logo, creates the column's controls and keeps them in step with the fade and audio
 * state held in DmxUniverse. The constructor only prepares the logo and the clock; bindControls()
 * must run before layout or the timer do more than the base class's part. Clicks and slider moves
 * write to the shared state, and timerCallback() reads it back, so a change made elsewhere shows
 * up without the panel being told. Values shown that way are set without notification, so they do
 * not come back as user edits.
 */
#include "editor/CommonControls.h"

#include "dmx/universe/DmxUniverse.h"
#include "editor/look/GuiColours.h"
#include "editor/PanelLayout.h"
#include "engine/clock/HostInfo.h"
#include "engine/files/EmbeddedResources.h"
#include "engine/graph/CompoundModule.h"
#include "video/SpaceFx.h"

#include <cmath>
#include <utility>

namespace
{
constexpr int sliderTextBoxWidth = 56;
constexpr int sliderTextBoxHeight = 20;
} // namespace

CommonControls::CommonControls()
    : PluginViewContainer ({}, false, false, 1000, 1000), clock ([] { return juce::Time::getMillisecondCounter(); })
{
    setName (panelNames::commonControls);

    int size = 0;

    if (const auto* data = findEmbeddedResource (logoResourceName, size); data != nullptr && size > 0)
        logo = juce::ImageCache::getFromMemory (data, size);

    // Width over height, so a logo of 400 by 100 gives 4. Zero stands for no usable logo;
    // resized() and paint() test for it before they divide.
    logoAspect = logo.isValid() && logo.getHeight() > 0 ? (float) logo.getWidth() / (float) logo.getHeight() : 0.0f;
}

CommonControls::~CommonControls()
{
    fadeSlider.removeListener (this);
    audioSlider.removeListener (this);
}

void CommonControls::bindControls (CompoundModule& root, ADspParamListener* hook, HeldControlListener* heldListener)
{
    if (bound)
        return;

    // Binding renders the container at the engine's surface size; the layout keeps its own.
    const auto bounds = getBounds();
    attachToEngine (root);
    setBounds (bounds);

    // Either knob may come back null, so later uses test the pointer first.
    masterSpeedControl = createKnobController (*this, "Master Speed", hook);
    grandMasterControl = createKnobController (*this, "Grand Master", hook);

    using Captioned = std::pair<PluginKnobController*, const char*>;

    for (const auto& [control, caption] :
         {Captioned (masterSpeedControl.get(), "Speed"), Captioned (grandMasterControl.get(), "Master")})
    {
        if (control != nullptr)
        {
            control->setLabelText (caption);
            control->setHeldControlListener (heldListener);
        }
    }

    fadeToggle.setClickingTogglesState (true);
    fadeToggle.addListener (this);
    addAndMakeVisible (fadeToggle);

    fadeSlider.setName ("Fade Time");
    fadeSlider.setRange (0.0, maximumFadeTime, fadeTimeStep);
    fadeSlider.setTextValueSuffix ("s");
    fadeSlider.setValue (maximumFadeTime, juce::dontSendNotification);
    // The skew is worked out from the range, so setRange() has to come first. With 5 s as the mid
    // point of 0 to 30 s, the left half of the track covers 0 to 5 s and gives short fades finer
    // control.
    fadeSlider.setSkewFactorFromMidPoint (fadeTimeMidPoint);
    // A drag moves on from the present value instead of jumping to where the mouse went down.
    fadeSlider.setSliderSnapsToMousePosition (false);
    fadeSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, sliderTextBoxWidth, sliderTextBoxHeight);
    fadeSlider.addListener (this);
    fadeSlider.setEnabled (false);
    addAndMakeVisible (fadeSlider);

    audioSlider.setName ("Audio");
    audioSlider.setRange (0.0, 200.0, 1.0);
    audioSlider.setTextValueSuffix ("%");
    // Shown as it is: opening the editor does not write the gain back rounded.
    if (auto* universe = DmxUniverse::getFirstUniverse())
        audioSlider.setValue (universe->getAudioLevel() * 100.0, juce::dontSendNotification);
    audioSlider.setSliderSnapsToMousePosition (false);
    audioSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, sliderTextBoxWidth, sliderTextBoxHeight);
    audioSlider.addListener (this);
    addAndMakeVisible (audioSlider);

    for (auto* button : {&tapButton, &remoteButton, &mediaButton})
    {
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    // Set before the calls below, because timerCallback() and resized() both return early while it
    // is false.
    bound = true;

    // The override may be on already (switched by MIDI while no editor was open).
    showFadeOverride (DmxUniverse::fadeOverride.load());
    // Polls once now, so the fade time and gain are right at once and not only after the first
    // timer tick.
    timerCallback();
    resized();
}

std::vector<PluginController*> CommonControls::getControllers() const
{
    std::vector<PluginController*> controllers;

    for (auto* control : {masterSpeedControl.get(), grandMasterControl.get()})
        if (control != nullptr)
            controllers.push_back (control);

    return controllers;
}

//==============================================================================
void CommonControls::setClock (Clock clockToUse)
{
    // An empty function is ignored, since calling one in tapTempo() would throw.
    if (clockToUse)
        clock = std::move (clockToUse);
}

void CommonControls::tapTempo()
{
    switch (taps.tap (clock()))
    {
        case TapTempo::Result::sequenceStarted:
            if (auto* universe = DmxUniverse::getFirstUniverse())
                universe->resyncOscillators();

            if (auto* fx = SpaceFx::getInstance())
                fx->resyncOscillators();

            break;

        case TapTempo::Result::tempoChanged:
            // Without a root or a host record the new tempo stays in taps alone.
            if (auto* root = getRoot(); root != nullptr && root->getHostInfo() != nullptr)
                root->getHostInfo()->setTempo (taps.getTempo());

            break;

        case TapTempo::Result::ignored:
            break;
    }
}

//==============================================================================
void CommonControls::switchFadeOverride (bool on, float seconds)
{
    // Stored ahead of the flag, so a thread that sees the override switched on also finds its
    // time.
    if (on)
        DmxUniverse::overrideFadeTime.store (seconds);

    // The exchange succeeds only if the flag still holds the opposite state, so a repeated switch
    // stops here. With a fade time of 2 s, switching on with 10 s saves 2 and sets 10; a second
    // switch on that got past this point would save 10, and the 2 s could not be restored.
    bool wasOn = !on;

    if (!DmxUniverse::fadeOverride.compare_exchange_strong (wasOn, on))
        return;

    if (on)
    {
        // The saving has to come before the next line overwrites the fade time.
        DmxUniverse::savedFadeTime.store (DmxUniverse::fadeTime.load());
        DmxUniverse::fadeTime.store (seconds);
    }
    else
    {
        DmxUniverse::fadeTime.store (DmxUniverse::savedFadeTime.load());
    }
}

void CommonControls::applyFadeOverride()
{
    // The button flips its own state before it reports the click, so this already reads the wanted
    // state.
    const bool on = fadeToggle.getToggleState();
    switchFadeOverride (on, (float) fadeSlider.getValue());
    showFadeOverride (on);
}

void CommonControls::toggleFadeOverride()
{
    // Starts from the shared flag and not from the button, which can lag behind it until the next
    // timer tick.
    switchFadeOverride (!DmxUniverse::fadeOverride.load(), (float) fadeSlider.getValue());
    showFadeOverride (DmxUniverse::fadeOverride.load());
}

void CommonControls::showFadeOverride (bool on)
{
    // No notification, or showing the state would arrive in buttonClicked() and switch the
    // override again.
    fadeToggle.setToggleState (on, juce::dontSendNotification);
    fadeToggle.setButtonText (on ? "ON" : "off");
    fadeSlider.setEnabled (on);
}

//==============================================================================
void CommonControls::buttonClicked (juce::Button* button)
{
    // The tap button has no branch here: buttonStateChanged() has already counted its press, and a
    // branch would count each tap twice.
    if (button == &fadeToggle)
    {
        applyFadeOverride();
    }
    else if (button == &remoteButton)
    {
        if (onRemoteControl)
            onRemoteControl();
    }
    else if (button == &mediaButton)
    {
        if (onManageMedia)
            onManageMedia();
    }
}

void CommonControls::buttonStateChanged (juce::Button* button)
{
    // A tap counts when the button goes down, not when it is released.
    if (button == &tapButton && button->getState() == juce::Button::buttonDown)
        tapTempo();
}

void CommonControls::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &fadeSlider)
    {
        const auto seconds = (float) fadeSlider.getValue();
        // Stored even while the override is off; otherwise the next timer tick would find the
        // slider differing from the stored time and move it back.
        DmxUniverse::overrideFadeTime.store (seconds);

        // Only an active override changes the running fade time. The saved time is left alone, so
        // switching off still restores it.
        if (DmxUniverse::fadeOverride.load())
            DmxUniverse::fadeTime.store (seconds);
    }
    else if (slider == &audioSlider)
    {
        if (auto* universe = DmxUniverse::getFirstUniverse())
            universe->setAudioLevel (juce::jlimit (0.0f, 2.0f, (float) audioSlider.getValue() * 0.01f));
    }
}

void CommonControls::timerCallback()
{
    PluginViewContainer::timerCallback();

    if (!bound)
        return;

    // The engine's MIDI control switches the override with its own fade times: only show it here.
    if (const bool on = DmxUniverse::fadeOverride.load(); fadeToggle.getToggleState() != on)
        showFadeOverride (on);

    // The slider snaps to steps of 0.01 s, so a smaller difference is only rounding: a stored
    // 2.504 shows as 2.50 and is left alone. An exact comparison would set the slider again on
    // every tick.
    if (const auto setting = (double) DmxUniverse::overrideFadeTime.load();
        std::abs (fadeSlider.getValue() - setting) > fadeTimeStep)
        fadeSlider.setValue (setting, juce::dontSendNotification);

    if (auto* universe = DmxUniverse::getFirstUniverse())
    {
        // The slider holds whole percents: compare with the gain as the slider would show it.
        const auto shown = juce::jlimit (0.0, 200.0, std::round ((double) universe->getAudioLevel() * 100.0));

        // Both sides are whole numbers, so an exact comparison works: a gain of 0.754 counts as 75
        // and leaves a slider at 75 untouched.
        if (audioSlider.getValue() != shown)
            audioSlider.setValue (shown, juce::dontSendNotification);
    }
}

//==============================================================================
void CommonControls::resized()
{
    PluginViewContainer::resized();

    if (!bound)
        return;

    const int m = (int) margin;
    const int width = juce::jmax (0, getWidth() - 2 * m);
    const int height = juce::jmax (0, getHeight() - 2 * m);
    const int logoBand = logoAspect > 0.0f ? juce::jmin (height, (int) ((float) width / logoAspect + (float) m)) : 0;
    // The four margins are the gaps between the five rows. For a panel of 216 by 620 and a logo
    // aspect of 4, the content is 200 by 604, the logo band 200 / 4 + 8 = 58, and a row (604 - 58
    // - 32) * 0.2, cut to 102.
    const int rowUnit = juce::jmax (0, (int) ((float) (height - logoBand - 4 * m) * 0.2f));

    int y = m + logoBand;
    int remaining = height - logoBand;

    // The next row of at most rowHeight pixels, then the gap after it.
    auto nextRow = [&] (int rowHeight)
    {
        // Each call advances y and remaining, so the calls must follow the order on screen. In a
        // panel that is too short, the later rows shrink to nothing instead of running past the
        // bottom margin.
        const juce::Rectangle<int> row (m, y, width, juce::jmin (remaining, rowHeight));
        remaining -= row.getHeight();
        const int gap = juce::jmin (remaining, m);
        remaining -= gap;
        y += row.getHeight() + gap;
        return row;
    };

    // A row split into a left part of leftWidth pixels, a gap and the rest.
    auto split = [m] (juce::Rectangle<int> row, int leftWidth)
    {
        // The row is a copy that shrinks with each cut, so what is left of it is the right part.
        auto left = row.removeFromLeft (juce::jmin (row.getWidth(), leftWidth));
        row.removeFromLeft (juce::jmin (row.getWidth(), m));
        return std::pair (left, row);
    };

    const auto masterRow = nextRow (rowUnit);
    const auto [tapCell, speedCell] = split (nextRow (rowUnit), width / 4);
    const auto [toggleCell, fadeCell] = split (nextRow (rowUnit), width / 4);
    const auto audioRow = nextRow (rowUnit);
    // Takes all the height left, including what rounding cut from the rows above: 546 - 4 * (102 +
    // 8) = 106 in the example. At a width of 200 the buttons get 96 pixels each, with 8 between
    // them.
    const auto [remoteCell, mediaCell] =
        split (nextRow (remaining), juce::jmin (width, (int) ((float) (width - m) * 0.5f)));

    if (grandMasterControl != nullptr)
        grandMasterControl->setBounds (masterRow);

    if (masterSpeedControl != nullptr)
        masterSpeedControl->setBounds (speedCell);

    tapButton.setBounds (tapCell);
    fadeToggle.setBounds (toggleCell);
    fadeSlider.setBounds (fadeCell);
    audioSlider.setBounds (audioRow);
    remoteButton.setBounds (remoteCell);
    mediaButton.setBounds (mediaCell);
}

void CommonControls::paint (juce::Graphics& g)
{
    g.fillAll (guiBaseColour());

    if (!logo.isValid() || logoAspect <= 0.0f)
        return;

    const int m = (int) margin;
    const int width = getWidth() - 2 * m;
    // Uses the same width and aspect as the logo band in resized(), so the two must change
    // together: the logo spans 8 to 58 and the first row starts at 66.
    g.drawImageWithin (logo, m, m, width, (int) ((float) width / logoAspect), juce::RectanglePlacement::centred, false);
}
