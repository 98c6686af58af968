// The confirmation of the preset controller's delete and overwrite buttons: a press asks in the
// container's message box, and only OK presses the button.

#include "surface/PluginKnobView.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/ADspModule.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/ADspParam.h"
#include "engine/presets/CmPreset.h"
#include "engine/presets/CmPresetBank.h"
#include "engine/presets/PresetControl.h"
#include "platform/Log.h"
#include "surface/PluginUserMessage.h"
#include "surface/PluginViewContainer.h"

namespace
{
// Compared with the selected bank's name in confirm(), so the name alone marks a bank as the
// factory one.
const juce::String factoryBankName ("Factory Presets");

/** What a confirmation is about: the selected bank or the current preset, by address and name. */
struct Subject
{
    // Used only for comparison and never dereferenced, because the item may be gone by the time
    // the question is answered.
    const void* item = nullptr;
    juce::String name;
};

// A null at any step of the way to the root gives null, which the two lookups below turn into an
// empty Subject.
PresetControl* presetControlOf (ADspParam& param)
{
    auto* owner = param.getOwner();
    auto* root = owner != nullptr ? dynamic_cast<CompoundModule*> (owner->getRoot()) : nullptr;
    return root != nullptr ? dynamic_cast<PresetControl*> (root->findPresetControl()) : nullptr;
}

Subject selectedBankOf (const PresetControl* control)
{
    CmPresetBank* bank = nullptr;
    int index = -1;

    if (control == nullptr || !control->getSelectedBank (bank, index))
        return {};

    return {bank, bank->getName()};
}

Subject currentPresetOf (const PresetControl* control)
{
    CmPreset* preset = nullptr;
    int index = -1;

    if (control == nullptr || !control->getCurrentPreset (preset, index))
        return {};

    return {preset, preset->getName()};
}
} // namespace

// The factory bank is refused first, then a missing subject, and only then is the question asked.
// The preset buttons also test the selected bank for the factory name, although their subject is
// the current preset.
void PluginKnobView::confirm()
{
    if (param == nullptr || !(isDeleteBank || isDeletePreset || isOverwritePreset))
        return;

    if (container == nullptr)
    {
        platform::log ("Control surface: the \"" + param->getName() + "\" button has no container to ask in");
        return;
    }

    auto* control = presetControlOf (*param);
    const auto bank = selectedBankOf (control);
    const auto preset = currentPresetOf (control);
    const bool factoryBank = bank.name == factoryBankName;
    auto& box = container->getMessageBox();

    // The question's subject: the selected bank for the bank's button, the current preset otherwise.
    const auto subject = isDeleteBank ? bank : preset;
    // Captured by the callback, so that the later check looks up the same kind of item as the
    // question named.
    const bool forBank = isDeleteBank;
    juce::String title, text;

    if (isDeleteBank)
    {
        if (factoryBank)
            return box.showMessage ("Factory Bank", "You cannot delete the factory bank!");

        if (bank.item == nullptr)
            return box.showMessage ("No bank loaded", "Please highlight a bank first!");

        title = "About to permanently delete bank!";
        text = "Really delete the selected\nbank and all its presets?\n\nThis action cannot be undone!";
    }
    else if (isDeletePreset)
    {
        if (factoryBank)
            return box.showMessage ("Factory Bank", "You cannot modify the factory bank!");

        if (preset.item == nullptr)
            return box.showMessage ("No preset loaded", "Please highlight a preset first!");

        title = "About to permanently delete preset!";
        text = "Really delete the selected preset?\n\nThis action cannot be undone!";
    }
    else
    {
        if (factoryBank)
            return box.showMessage ("Factory Bank", "Factory presets cannot be modified!\n\nGo to another bank, then "
                                                    "click 'New' to save your current settings as a new preset.");

        if (preset.item == nullptr)
            return box.showMessage ("No preset loaded", "Please highlight a preset first!");

        title = "Overwrite preset?";
        text = "Overwrite the selected preset\nwith the current settings?";
    }

    // The question can outlast the view, so the callback holds a SafePointer instead of this.
    const SafePointer<PluginKnobView> alive (this);

    box.askQuestion (title, text,
                     [alive, subject, forBank] (int answer)
                     {
                         // Any answer but 1 changes nothing. The parameter is tested too, since it
                         // may have been dropped while the question was open.
                         if (answer != 1 || alive == nullptr || alive->param == nullptr)
                             return;

                         // OK acts on what was asked about, or on nothing.
                         auto* controlNow = presetControlOf (*alive->param);
                         const auto now = forBank ? selectedBankOf (controlNow) : currentPresetOf (controlNow);

                         // Address and name must both match: a new item can take the address of a
                         // deleted one, and two items can share a name. If the question was about
                         // one preset and another has been selected since, the addresses differ
                         // and the button is not pressed.
                         if (now.item != subject.item || now.name != subject.name)
                         {
                             const auto what = forBank ? "The bank '" + subject.name + "' is no longer selected."
                                                       : "The preset '" + subject.name + "' is no longer selected.";
                             platform::log ("Control surface: " + what + " Nothing was changed.");

                             if (alive->container != nullptr)
                                 alive->container->getMessageBox().showMessage ("Selection changed",
                                                                                what + "\n\nNothing was changed.");
                             return;
                         }

                         alive->pressConfirmed();
                     });
}

// Plays a full press by reporting 1 and then 0, with the delete-enable parameter, where there is
// one, at its maximum before each report.
void PluginKnobView::pressConfirmed()
{
    const SafePointer<PluginKnobView> alive (this);

    // The lambda uses this, so it may run only while the view exists: once at the start, and again
    // only after a report has returned true.
    auto raiseGuard = [this]
    {
        if (deleteEnableParam != nullptr)
            deleteEnableParam->setValue (deleteEnableParam->getMax(), ChangeCode::valueChanged);
    };

    raiseGuard();
    value = 1.0f;

    if (!reportValueChanged())
        return;

    // Raised again so that the release is also reported with the guard up, whatever the listeners
    // of the press did to it.
    raiseGuard();
    value = 0.0f;

    if (!reportValueChanged())
        return;

    // Disarmed again, so that no later value from a script, MIDI or automation deletes unasked.
    if (deleteEnableParam != nullptr)
        deleteEnableParam->setValue (deleteEnableParam->getMin(), ChangeCode::valueChanged);

    // Lowering the guard can run listeners as well, so the view is checked once more before it
    // repaints.
    if (alive != nullptr)
        repaint();
}
