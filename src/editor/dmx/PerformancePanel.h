#pragma once

#include "editor/look/ColouredBox.h"
#include "engine/core/Observer.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <vector>

class CmPreset;
class PresetControl;

//==============================================================================
/**
    A button of the performance grid: it holds one preset, named by bank and preset, and shows the
    preset's name. Its index (creation order) is also its MIDI note; each change of its lit state
    (0 empty, 1 assigned, 2 playing) queues that note with the matching velocity on the grid's
    MIDI buffer. Dragging it more than 20 pixels starts a drag described "PerfButton".

    Message thread only.
*/
class PerfButton : public juce::TextButton, public juce::DragAndDropContainer
{
public:
    static constexpr const char* dragDescription = "PerfButton";

    /** A button queueing its notes on midiQueue (not owned). */
    PerfButton (juce::MidiBuffer& midiQueue, int index);

    void setAssignment (const juce::String& bank, const juce::String& preset);
    void assignPreset (const CmPreset& preset);
    void swapWith (PerfButton& other);
    void clear();

    void updateColours();
    void updateLitState();
    void sendOff();
    void sendAssigned();

    bool isAssigned() const noexcept { return bankName.isNotEmpty() && presetName.isNotEmpty(); }
    const juce::String& getBankName() const noexcept { return bankName; }
    const juce::String& getPresetName() const noexcept { return presetName; }
    int getIndex() const noexcept { return index; }
    int getLitState() const noexcept { return litState; }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void lookAndFeelChanged() override;

    /** Queues the button's note with the velocity setting's low byte (at most 127). */
    void queueNote (int velocity);

private:
    juce::String bankName, presetName;
    juce::MidiBuffer& midiQueue;
    const int index;
    int litState = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerfButton)
};

//==============================================================================
/**
    The Perform tab's grid of preset buttons. A click loads the button's preset through the show
    manager; presets are dragged onto buttons from the preset list, buttons onto each other to swap
    them, and out of the grid to clear them. The button of the loaded preset is lit.

    The assignments live in the first DMX universe, which saves them in DmxConfig.xml and fires them
    from MIDI notes; the grid writes its buttons back there at most every 4.1 s after a change,
    and when it goes.

    The grid's notes are queued for a MIDI output the grid has not got, and discarded by each tick.

    Message thread, except update() (any thread), which only sets an atomic flag.
*/
class PerformancePanel : public ColouredBox,
                         public juce::DragAndDropContainer,
                         public juce::DragAndDropTarget,
                         public juce::Timer,
                         public Observer,
                         public juce::Button::Listener
{
public:
    static constexpr int timerIntervalMs = 100;

    /** The ticks between saves of changed assignments. */
    static constexpr int ticksPerSave = 40;

    /** The grid, observing presetControl (may be null). */
    explicit PerformancePanel (PresetControl* presetControl);
    ~PerformancePanel() override;

    /** Deletes and recreates the buttons from the grid settings and the universe's lists. */
    void rebuildButtons();

    void resized() override;
    void timerCallback() override;
    void lookAndFeelChanged() override;

    /** Lights the button of the loaded preset; releases the others. */
    void highlightCurrentPreset();

    /** Turns every lit button off. */
    void releaseAll();

    /** Writes the buttons into the universe's lists and saves DmxConfig.xml, when changed. */
    void saveAssignments();

    /** The index of the first button containing the point (edges included); -1 when none. */
    int buttonAt (juce::Point<int> position) const;

    void buttonClicked (juce::Button* button) override;
    void update (Observable* source, int code) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails&) override {}
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;
    bool shouldDrawDragImageWhenOver() override { return true; }

    int getNumButtons() const noexcept { return (int) buttons.size(); }
    PerfButton& getButton (int index) const { return *buttons[(size_t) index]; }
    const juce::MidiBuffer& getMidiQueue() const noexcept { return midiQueue; }
    bool hasUnsavedAssignments() const noexcept { return assignmentsChanged.load(); }

    /** Receives the queued notes at each tick (empty: they are discarded). */
    std::function<void (const juce::MidiBuffer&)> midiSender;

    bool acceptDrops = true;

private:
    void forgetHoverButton();
    PerfButton* ownButton (juce::Component* component) const;

    PresetControl* presetControl = nullptr;
    std::vector<PerfButton*> buttons; // children of the box, which deletes them
    PerfButton* hoverButton = nullptr;
    std::atomic<bool> assignmentsChanged{false}, presetChanged{false};
    int tickCount = 0;
    juce::MidiBuffer midiQueue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformancePanel)
};
