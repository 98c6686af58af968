#pragma once

#include "engine/core/SpscQueue.h"
#include "gui/GuiDialogService.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ADspParam;
class CompoundModule;
class DmxChannelParam;

//==============================================================================
/**
    One learnable row of the "Remote Control" dialog: a show control or a DMX channel.

    A row bound to a parameter keeps its MIDI assignment in the parameter (the engine drives the
    parameter from it) and in the same-named record of the root's current preset. A row without a
    parameter keeps channel and controller in the settings under its id + "Ch" and id + "Cc" (the
    controller byte as a signed 8-bit number: a note n is n - 128, -1 none), which the DMX universe
    reads when learning ends. Rows with keys keep the key's text description under id + "Key".

    The assignment byte pair: channel 1..16; controller byte 0..127 a controller, 128 + n note n,
    255 none.

    Message thread only.
*/
struct Thing
{
    CompoundModule* root = nullptr;
    ADspParam* param = nullptr;
    DmxChannelParam* channel = nullptr; // the same parameter when the row is a DMX channel
    juce::String name;
    juce::String id;
    bool allowsKey = false;

    /** The caption; a patched DMX channel adds its function and fixture: "7 (Pan Spot 1)". */
    juce::String getDisplayName() const;

    /** "Key F5 | Note 36 (ch10)", "CC 7 (ch1)" or empty with nothing learned. */
    juce::String getAssignmentText() const;

    /** Records a MIDI assignment; false when the row held it already. */
    bool assignMidi (std::uint8_t channelByte, std::uint8_t ccByte);

    /** Records the key's description; false when the row takes no keys or held it already. */
    bool assignKey (const juce::String& description);

    /** Removes the row's MIDI assignment and its key; false when there was nothing to remove. */
    bool clearAssignment();

    /** The settings key of the row's channel, controller or key. */
    juce::String settingsKey (const char* suffix) const { return id + suffix; }
};

//==============================================================================
/**
    The list of learnable rows: a list box that is its own model. It is filled once, before
    learning starts, and never changes after; several rows may be selected at once.
*/
class ThingsList : public juce::ListBox, public juce::ListBoxModel
{
public:
    ThingsList();

    /** Appends a row bound to a parameter (param may be a DMX channel). */
    void addParam (CompoundModule* root, const juce::String& name, ADspParam* param, const juce::String& id,
                   bool allowsKey);

    /** Appends a row without a parameter. */
    void addControl (CompoundModule* root, const juce::String& name, const juce::String& id, bool allowsKey);

    /** Appends the rows and refreshes the content once. */
    void addThings (std::vector<Thing> rows);

    /** The selected rows in ascending order. */
    std::vector<Thing*> getSelectedThings();

    Thing& getThing (int row) { return things[(size_t) row]; }

    int getNumRows() override { return (int) things.size(); }
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;

private:
    std::vector<Thing> things;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThingsList)
};

//==============================================================================
/**
    The content of the "Remote Control" dialog: a header saying the panel is listening, the list of
    learnable rows and the "Clear..." button. While it is attached, every MIDI block the processor
    receives comes to the panel instead of the engine; each selected row learns the last note-on or
    controller, and a key pressed while the panel has the focus is learned by the selected rows that
    take keys.

    Threads: the hook (learnMidi()) runs on the audio thread and only copies the block's note-ons
    (velocity above 0) and controllers into a fixed single-producer queue; the panel's 250 ms timer
    drains it and assigns on the message thread, then saves the DMX configuration and repaints when
    something changed. Destruction drains the queue, switches the hook off, and reloads the learned
    controls that the DMX universe and the editor's key handler read.

    Message thread, except learnMidi().
*/
class MidiLearnPanel : public juce::Component,
                       public juce::Timer,
                       public juce::KeyListener,
                       public juce::Button::Listener
{
public:
    /** Installs a MIDI hook in the processor, or clears it with an empty function. */
    using HookInstaller = std::function<void (std::function<void (juce::MidiBuffer&)>)>;

    /** One note-on or controller taken from a block: channel 1..16 and the controller byte. */
    struct LearnEvent
    {
        std::uint8_t channel = 0;
        std::uint8_t ccByte = 0;
    };

    /** The events the hook can hold between two timer ticks; more are dropped. */
    static constexpr std::size_t queueCapacity = 1024;
    using LearnQueue = SpscQueue<LearnEvent, queueCapacity>;

    static constexpr int timerIntervalMs = 250;

    /** The texts the panel shows and says. */
    static constexpr const char* listeningText = "- Listening for MIDI or keyboard presses -";
    static constexpr const char* hintText =
        "Select one or more controls below, then transmit some MIDI data or press a key.";
    static constexpr const char* selectFirstText = "Select something in the list first.";
    static constexpr const char* confirmClearText = "Really clear assignments for the selected controls?";

    MidiLearnPanel();
    ~MidiLearnPanel() override;

    /** Fills the list from the root and installs the hook through the installer. */
    void attach (HookInstaller installer, CompoundModule& rootToUse);

    /** Appends the learnable rows (nothing without a root); enables multiple selection. */
    void fillList();

    /** The hook: queues the block's note-ons and controllers. Audio thread; allocates nothing. */
    void learnMidi (const juce::MidiBuffer& midi) noexcept;

    /** Assigns the queued events to the selected rows. Message thread. */
    void drainQueue();

    /** Learns the key for the selected rows that take keys; consumes every key. */
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;

    /** Clears the selected rows after confirmation. */
    void buttonClicked (juce::Button* button) override;

    /** Drains the queue; saves and repaints after a change. */
    void timerCallback() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    ThingsList& getList() noexcept { return *list; }
    juce::TextButton& getClearButton() noexcept { return *forgetButton; }
    bool hasPendingChange() const noexcept { return changed.load(); }

    /** The number of DMX configuration saves the panel has made (and how many failed). */
    int getNumSaves() const noexcept { return numSaves; }
    int getNumFailedSaves() const noexcept { return numFailedSaves; }

private:
    void saveIfChanged (bool tellUser);

    CompoundModule* root = nullptr;
    HookInstaller installHook;
    std::atomic<bool> changed{false};

    std::unique_ptr<ThingsList> list;
    std::unique_ptr<juce::TextButton> forgetButton;
    std::unique_ptr<juce::Label> listeningLabel;
    std::unique_ptr<juce::Label> hintLabel;

    std::unique_ptr<LearnQueue> queue;
    std::atomic<int> droppedEvents{0};
    int numSaves = 0, numFailedSaves = 0;

    gui::ComponentDialogOwner dialogs{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnPanel)
};
