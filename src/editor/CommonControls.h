#pragma once

#include "dmx/universe/TapTempo.h"
#include "surface/PluginKnobController.h"
#include "surface/PluginViewContainer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ADspParamListener;
class CompoundModule;

/**
    The fixed column at the right of the editor, the controls that matter in every tab: the logo,
    the grand master ("Master"), the master speed ("Speed") with its "Tap" button, the fade-time
    override (a toggle and the "Fade Time" slider), the audio input gain of sound-to-light
    ("Audio", 0 to 200 %), and the "Remote control" and "Manage media" buttons.

    Rows from the top of the content area (the panel less an 8-pixel margin), below the logo band:
    "Master"; "Tap" and "Speed"; the fade toggle and "Fade Time"; "Audio"; the two buttons. The
    first four rows share what the logo leaves equally, the buttons take the rest.

    Tap tempo: a tap closer than 150 ms to the last is ignored; after a pause of more than 1500 ms
    (and on the first tap) a tap starts a new sequence, which re-syncs the oscillators of the DMX
    universe and of the video effects without changing the tempo; later taps average their
    tempos (60000 / interval) into the tempo, held within 60 to 360 bpm, which goes to the
    engine's host record. The state belongs to the panel, so it starts again with every editor.

    Fade override: while it is on, preset changes fade over the "Fade Time" slider's time; when it
    goes off, the fade time that was in effect before comes back. The DMX engine's MIDI control
    switches the same override; the panel's 250 ms timer makes its controls follow it, the
    slider and the audio gain too.

    Message thread only.
*/
class CommonControls : public PluginViewContainer, public juce::Slider::Listener
{
public:
    /** The margin around the content and between the rows. */
    static constexpr float margin = 8.0f;

    /** The "Fade Time" slider's range, step and mid point, seconds. */
    static constexpr double maximumFadeTime = 30.0;
    static constexpr double fadeTimeStep = 0.01;
    static constexpr double fadeTimeMidPoint = 5.0;

    /** The embedded image of the logo. */
    static constexpr const char* logoResourceName = "lumoralogo_png";

    /** A millisecond counter that may wrap (compared by unsigned subtraction). */
    using Clock = std::function<std::uint32_t()>;

    /** The panel, its logo loaded; its controls come with bindControls(). */
    CommonControls();
    ~CommonControls() override;

    /**
        Binds the panel to the engine's root: the "Master Speed" and "Grand Master" knobs, captioned
        "Speed" and "Master", with the gesture hook and the held-control listener (both not owned;
        may be null), then the fade, audio and button controls. Lays the panel out. Only the first
        call does anything.
    */
    void bindControls (CompoundModule& root, ADspParamListener* hook, HeldControlListener* heldListener);

    bool isBound() const noexcept { return bound; }

    /** The knob controllers, for the main view's refresh and poll (empty before binding). */
    std::vector<PluginController*> getControllers() const;

    /** One tap at the panel's clock: the Tap button's press and the learned tap key. */
    void tapTempo();

    /** Makes the panel read its tap times from the clock (the millisecond counter by default). */
    void setClock (Clock clockToUse);

    double getTapTempo() const noexcept { return taps.getTempo(); }
    double getTapCount() const noexcept { return taps.getCount(); }

    /** Switches the fade override to the toggle's state, with the slider's time, as a click does. */
    void applyFadeOverride();

    /** Switches the fade override over, as the learned key does, and shows it. */
    void toggleFadeOverride();

    /**
        Switches the engine's fade override on (with the fade time in seconds) or off, restoring the
        fade time in effect before it went on. Nothing when it is already so. Any thread but the
        audio thread.
    */
    static void switchFadeOverride (bool on, float seconds);

    /** What the "Remote control" and "Manage media" buttons open; nothing while empty. */
    std::function<void()> onRemoteControl;
    std::function<void()> onManageMedia;

    //==============================================================================
    juce::TextButton& getTapButton() noexcept { return tapButton; }
    juce::TextButton& getFadeToggle() noexcept { return fadeToggle; }
    juce::TextButton& getRemoteButton() noexcept { return remoteButton; }
    juce::TextButton& getMediaButton() noexcept { return mediaButton; }
    juce::Slider& getFadeSlider() noexcept { return fadeSlider; }
    juce::Slider& getAudioSlider() noexcept { return audioSlider; }
    PluginKnobController* getMasterSpeedControl() const noexcept { return masterSpeedControl.get(); }
    PluginKnobController* getGrandMasterControl() const noexcept { return grandMasterControl.get(); }
    const juce::Image& getLogo() const noexcept { return logo; }

    //==============================================================================
    void resized() override;
    void paint (juce::Graphics& g) override;
    void buttonClicked (juce::Button* button) override;
    void buttonStateChanged (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;

    /** The LED's work, then the controls follow the override, its time and the audio gain. */
    void timerCallback() override;

private:
    void showFadeOverride (bool on);

    bool bound = false;
    std::unique_ptr<PluginKnobController> masterSpeedControl, grandMasterControl;
    juce::TextButton tapButton{"Tap"};
    juce::TextButton fadeToggle{"off"};
    juce::TextButton remoteButton{"Remote\ncontrol"};
    juce::TextButton mediaButton{"Manage\nmedia"};
    juce::Slider fadeSlider;
    juce::Slider audioSlider;
    juce::Image logo;
    float logoAspect = 0.0f;

    Clock clock;
    TapTempo taps;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommonControls)
};
