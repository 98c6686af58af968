#pragma once

#include "gui/GuiDialogService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class DmxChannelParam;
class DmxUniverse;
class TweakChannelsPanel;
class TweakEditor;

/** The menu ids of the profile commands, above every profile's id (1 .. number of profiles). */
namespace profileMenuIds
{
inline constexpr int rename = 0x40000001;
inline constexpr int create = 0x40000002;
inline constexpr int duplicate = 0x40000003;
inline constexpr int remove = 0x40000004;
} // namespace profileMenuIds

//==============================================================================
/** The patched channels, one row each: "universe:channel", fixture and function, modifier summary. */
class ParamsList : public juce::ListBox, public juce::ListBoxModel, public juce::ChangeBroadcaster
{
public:
    struct Row
    {
        DmxChannelParam* param = nullptr;
        juce::String text;
        int group = 0;
    };

    ParamsList (TweakChannelsPanel& panel, DmxUniverse* universe);

    void clearRows();
    void addRow (const juce::String& text, DmxChannelParam* param, int group);
    const std::vector<Row>& getRows() const noexcept { return rows; }

    /** The right-hand summary of a channel's entry in the edited profile. */
    juce::String summaryOf (const DmxChannelParam& param) const;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;

private:
    TweakChannelsPanel& panel;
    DmxUniverse* universe;
    std::vector<Row> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamsList)
};

/** Shown in place of an empty list of modified channels. */
class ParamsListMsg : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;
};

//==============================================================================
/**
    The "Modify Channels" panel: the profile row and its commands, the patched channels (following
    the engine's channel selection every 500 ms), the "Only show modified channels" filter, "Save
    changes" / "Discard changes", and the tweak editor of the channels chosen in the list.

    Message thread only. Questions and prompts go through the dialog service; their answers name
    the profile they were about and do nothing when it is no longer current.
*/
class TweakChannelsPanel : public juce::Component, public juce::Button::Listener, private juce::Timer
{
public:
    explicit TweakChannelsPanel (DmxUniverse* universe);
    ~TweakChannelsPanel() override;

    void rebuildList();
    void syncSelection (bool force);
    void listSelectionChanged();
    void selectProfile (const juce::String& name, bool force);
    void updateSaveDiscard();

    /** Asks what to do with an edited profile, then runs next (at once when nothing was edited). */
    void leaveProfilePrompt (std::function<void()> next);

    /** Runs the profile menu's command of that id (as the menu's answer does). */
    void runProfileCommand (int itemId);

    /** The tweak editor changed the edited profile. */
    void tweaksChanged();

    juce::PopupMenu createProfileMenu() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void timerCallback() override;

    ParamsList& getList() const noexcept { return *list; }
    TweakEditor& getEditor() const noexcept { return *editor; }
    ParamsListMsg& getMessage() const noexcept { return *message; }
    juce::TextButton& getProfileButton() const noexcept { return *profileButton; }
    juce::TextButton& getSaveButton() const noexcept { return *saveButton; }
    juce::TextButton& getDiscardButton() const noexcept { return *discardButton; }
    juce::ToggleButton& getFilterToggle() const noexcept { return *filterToggle; }
    const juce::String& getCurrentProfileName() const noexcept { return currentName; }

private:
    void askName (const juce::String& prompt, const juce::String& initial,
                  std::function<void (const juce::String&)> onAccepted);
    void warn (const juce::String& text);
    void saveConfig();

    DmxUniverse* universe;
    bool listDirty = false;
    std::vector<DmxChannelParam*> lastSelection;
    juce::String currentName{"Default"};

    std::unique_ptr<juce::Label> profileLabel;
    std::unique_ptr<juce::TextButton> profileButton, saveButton, discardButton;
    std::unique_ptr<juce::ToggleButton> filterToggle;
    std::unique_ptr<ParamsList> list;
    std::unique_ptr<ParamsListMsg> message;
    std::unique_ptr<TweakEditor> editor;
    gui::ComponentDialogOwner dialogs{*this};

    JUCE_DECLARE_WEAK_REFERENCEABLE (TweakChannelsPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TweakChannelsPanel)
};

//==============================================================================
/** The "Modify Channels" window; at most one exists (current()). Its close button runs the leave
    prompt, then the window goes. */
class ChannelsWindow : public juce::DocumentWindow
{
public:
    explicit ChannelsWindow (DmxUniverse* universe);
    ~ChannelsWindow() override;

    void closeButtonPressed() override;

    TweakChannelsPanel& getPanel() const noexcept { return *panel; }

    /** The open window, or null. */
    static ChannelsWindow* current() noexcept;

    /** Opens the window (or brings the open one to the front). */
    static ChannelsWindow& show (DmxUniverse* universe);

    /** Closes the open window without the prompt (the editor is going). */
    static void closeCurrent();

private:
    TweakChannelsPanel* panel = nullptr; // the window's content, owned by the window

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelsWindow)
};
