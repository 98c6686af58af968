#pragma once

#include "design/RemoteDisplayDesign.h"
#include "surface/PluginObjectView.h"

#include <cstddef>

class ADspParam;
class TextViewTweak;

/**
    The remote display: one line of text that tells at a glance what the show is doing. Of three
    sources it shows the first that is not empty:
    - the flash text (showFlashText()): kept until the next flash text replaces or clears it, or a
      timed text clears it; a flash text "TUNER <offset> <note>" draws the tuner instead;
    - the timed text (showTimedText(), showHeldValue(), a change of the bank or preset): cleared
      1500 ms after it was set;
    - the main line: the name of the current preset, followed by " *" once a control was changed
      since that preset was loaded; before the first preset change, the design's caption or nothing.

    The display never observes engine parameters. It finds "Preset" and "Bank" in the text-view
    record's list and compares their change counts on its own 100 ms timer; the controllers hand it
    the changes of the controls the user holds (showHeldValue()). It keeps pointers only to the
    record's "Preset" and "Bank", and reads one only after finding it still in the record's list at
    the place it was found: the compound empties the list in the same message-thread call in which
    it destroys the parameters, so a destroyed parameter is never read. A poll that finds nothing
    changed allocates and repaints nothing.

    Placed and captioned by the design text's REMOTEDISP element (RemoteDisplayDesign.h). It has no
    listener, so in design mode it can be selected but not moved.

    Message thread only.
*/
class PluginRemoteDisplayView : public PluginObjectView, private juce::MultiTimer
{
public:
    /** How long a timed text stays up. */
    static constexpr int timedTextMilliseconds = 1500;

    /** How often "Preset" and "Bank" are compared with what was last seen. */
    static constexpr int pollMilliseconds = 100;

    /** The colour of the text and of the tuner's note. */
    static constexpr juce::uint32 textColour = 0xFF00FF00;

    /** The tuner's square for the offset found, and the others. */
    static constexpr juce::uint32 tunerLitColour = 0xFFFFFF00;
    static constexpr juce::uint32 tunerDarkColour = 0xFF555555;

    /** The text's font height and the tuner note's. */
    static constexpr float textHeight = 16.0f;
    static constexpr float tunerNoteHeight = 20.0f;

    /** The display of the text-view record (not owned; it must outlive the view), placed and
        captioned by the REMOTEDISP element of the process-wide design text. */
    explicit PluginRemoteDisplayView (TextViewTweak& textView);

    /** The display of the text-view record, placed and captioned as the settings say. */
    PluginRemoteDisplayView (TextViewTweak& textView, const design::RemoteDisplay& settings);

    ~PluginRemoteDisplayView() override;

    /** Replaces the flash text; an empty text clears it. */
    void showFlashText (const juce::String& text);

    /** Clears the flash text and shows the text for 1500 ms (restarted by every timed text). */
    void showTimedText (const juce::String& text);

    /**
        A control the user holds has changed its parameter: when the parameter is listed in the
        text-view record, shows its label (its name when the label is blank), ": " and its value for
        1500 ms, with " | DMX <value> | Ch <channel in its universe>" for a DMX channel, and marks
        the main line with " *" (not for "Trim", "Preset" or "Bank"). A "Preset" sets the main line
        to its text. While the parameter's root applies a preset, only "Preset" is shown.
    */
    void showHeldValue (ADspParam& param);

    /**
        Compares "Preset" and "Bank" with what was last seen (the timer calls it): a changed preset
        becomes the main line and shows for 1500 ms, a changed bank shows for 1500 ms. The first
        look after the display is made (or after the record's list was rebuilt) only notes the
        state.
    */
    void pollPresetAndBank();

    const juce::String& getFlashText() const noexcept { return flashText; }
    const juce::String& getTimedText() const noexcept { return timedText; }
    const juce::String& getMainText() const noexcept { return mainText; }

    /** The text the display shows: the first non-empty of the flash, timed and main texts. */
    const juce::String& getShownText() const noexcept;

    /** The main line's caption under showlastpreset="1": "Signature preset" in a plug-in, "Last
        settings loaded" in a standalone application. */
    static juce::String captionText();

    /** The font of the text: the default sans-serif typeface, bold, 16 high. */
    static juce::Font textFont();

    void paint (juce::Graphics& g) override;

private:
    enum TimerIds
    {
        pollTimer,
        timedTextTimer
    };

    /** A parameter of the record's list found by name, where it was found and its last count. */
    struct Watched
    {
        const char* name;
        ADspParam* param = nullptr;
        std::size_t index = 0;
        int changeCount = 0;
        /** The list's size and storage when the name was last looked for in vain. */
        std::size_t searchedSize = 0;
        const void* searchedData = nullptr;
    };

    void timerCallback (int timerId) override;

    /** Whether the watched parameter is still in the record's list where it was found; when not,
        looks for it again and notes its count. A found parameter may then be read. */
    bool stillListed (Watched& watched);

    bool isListed (const ADspParam& param) const noexcept;

    void setTimedText (const juce::String& text);
    void paintTuner (juce::Graphics& g) const;

    TextViewTweak& textView;
    juce::String flashText, timedText, mainText;
    Watched preset{"Preset"};
    Watched bank{"Bank"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginRemoteDisplayView)
};
