#pragma once

#include "editor/look/FxTitle.h"
#include "editor/look/IcButton.h"
#include "editor/OrvixBanksList.h"
#include "editor/look/OrvixButton.h"
#include "editor/OrvixPresetsList.h"
#include "platform/DialogOwner.h"
#include "surface/PluginViewContainer.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class ADspParamListener;
class CompoundModule;
class HeldControlListener;
class PluginController;
class PluginEnumController;
class PluginKnobController;
class PresetControl;

/**
    The panel of the "Perform" tab: the banks of the current show and the presets of the selected
    bank side by side, the commands that create, rename, overwrite, delete, sort and step through
    them, and three controls bound to engine parameters: the bank autoplay interval, the bank tempo
    and the crossfade time. Every command goes through the engine's preset controller; the panel
    stores nothing about banks or presets.

    Questions and name prompts go through the dialog service and are answered later. Each one
    remembers the bank or preset it asked about (its address and name): when the answer comes, it
    acts on that one only while it is still the selected bank or the current preset under the same
    name; otherwise it changes nothing and says so. The panel's dialogs close with it.

    The panel refreshes itself at the end of each command and, on its 250 ms timer, after the
    preset controller reported a change (from any thread: only a flag is set there).

    Message thread, except update().
*/
class PresetPanel : public PluginViewContainer
{
public:
    /** Texts of the panel's messages. */
    static constexpr const char* selectBankFirstText = "Please select a bank first.";
    static constexpr const char* selectPresetFirstText = "Please select a preset first.";

    /** The panel of the engine whose root is given (may be null: the lists stay empty and the
        commands do nothing). */
    explicit PresetPanel (CompoundModule* root);
    ~PresetPanel() override;

    /**
        Makes the three controls ("Autoplay", "Bank\nTempo", "Fade"), their gestures going to the
        listener and their held values to the held-control listener (either may be null). Once.
    */
    void bindControls (ADspParamListener* gestureListener, HeldControlListener* heldListener = nullptr);

    /** The controllers made by bindControls(), for the main view to refresh (owned by the panel). */
    std::vector<PluginController*> getControllers() const;

    /** Brings both lists and the two knobs up to date. */
    void refresh();

    /** The "Save" command: asks, then overwrites the current preset with the running settings. */
    void saveCurrentPreset();

    /** The preset "New" command: asks for a name, then makes a preset of the running settings. */
    void createPreset();

    /**
        The name check of the four naming commands: refuses an empty name, one with any of
        / \ : * ? " < > |, and one with a character outside 7-bit ASCII, each with an "Error" box.
    */
    bool validateName (const juce::String& name);

    //==============================================================================
    void buttonClicked (juce::Button* button) override;
    void update (Observable* source, int code) override;
    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Takes the titles' text colour from the GUI colours again and repaints. */
    void lookAndFeelChanged() override;

    //==============================================================================
    PresetControl* getPresetControl() const noexcept { return presetControl; }
    OrvixBanksList& getBanksList() const noexcept { return *banksList; }
    OrvixPresetsList& getPresetsList() const noexcept { return *presetsList; }
    FxTitle& getBanksTitle() const noexcept { return *banksTitle; }
    FxTitle& getPresetsTitle() const noexcept { return *presetsTitle; }

    IcButton& getNextBankButton() const noexcept { return *nextBankButton; }
    IcButton& getPrevBankButton() const noexcept { return *prevBankButton; }
    IcButton& getNextPresetButton() const noexcept { return *nextPresetButton; }
    IcButton& getPrevPresetButton() const noexcept { return *prevPresetButton; }

    juce::TextButton& getNewBankButton() const noexcept { return *newBankButton; }
    juce::TextButton& getRenameBankButton() const noexcept { return *renameBankButton; }
    juce::TextButton& getDeleteBankButton() const noexcept { return *deleteBankButton; }
    juce::TextButton& getNewPresetButton() const noexcept { return *newPresetButton; }
    juce::TextButton& getRenamePresetButton() const noexcept { return *renamePresetButton; }
    juce::TextButton& getSaveButton() const noexcept { return *saveButton; }
    juce::TextButton& getDeletePresetButton() const noexcept { return *deletePresetButton; }
    juce::TextButton& getSortButton() const noexcept { return *sortButton; }

    PluginEnumController* getAutoplayControl() const noexcept { return autoplayControl.get(); }
    PluginKnobController* getBankTempoControl() const noexcept { return bankTempoControl.get(); }
    PluginKnobController* getFadeControl() const noexcept { return fadeControl.get(); }

    /** The four arrows and the eight text buttons, in the order they were made. */
    std::array<juce::Button*, 12> getButtons() const;

    /** Whether the preset controller reported a change that the timer has not shown yet. */
    bool isRefreshPending() const noexcept { return refreshPending.load(); }

private:
    /** A bank or preset as a question found it: what it is and what it was called. */
    struct Subject
    {
        const void* item = nullptr;
        juce::String name;
        int presetCount = 0;
    };

    Subject selectedBank() const;
    Subject currentPreset() const;
    bool isStillSelectedBank (const Subject& bank) const;
    bool isStillCurrentPreset (const Subject& preset) const;
    void showGone (const juce::String& what, const juce::String& name);
    void showWarning (const juce::String& title, const juce::String& text);

    void newBank();
    void renameBank();
    void deleteBank();
    void deleteBankConfirmed (const Subject& bank);
    void renamePreset();
    void deletePreset();
    void askName (const juce::String& prompt, const juce::String& initialText,
                  std::function<void (const juce::String&)> onAccepted);
    void scrollBankRowIntoView (int row);

    // Owned here, children of the panel; declared in the order they are built.
    std::unique_ptr<FxTitle> banksTitle, presetsTitle;
    std::unique_ptr<OrvixPresetsList> presetsList;
    std::unique_ptr<OrvixBanksList> banksList;
    PresetControl* presetControl = nullptr;
    std::unique_ptr<IcButton> nextBankButton, prevBankButton, nextPresetButton, prevPresetButton;
    std::unique_ptr<OrvixButton> newBankButton, renameBankButton, deleteBankButton, newPresetButton, renamePresetButton,
        saveButton, deletePresetButton, sortButton;
    std::atomic<bool> refreshPending{false};
    std::unique_ptr<PluginEnumController> autoplayControl;
    std::unique_ptr<PluginKnobController> bankTempoControl, fadeControl;

    // The panel's questions and prompts; closed, unanswered, before the panel goes.
    platform::DialogOwner dialogs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetPanel)
};
