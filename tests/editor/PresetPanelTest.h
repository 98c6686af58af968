#pragma once

// The fixture of the preset panel tests: a processor started on a show of its own ("Stage", three
// banks, Art-Net to loopback), its editor open on the "Perform" tab, the scripted dialog service,
// and helpers that choose rows as the user does and read bank files back with xmllint.

#include "editor/OrvixV2View.h"
#include "editor/PanelLayout.h"
#include "editor/PresetPanel.h"
#include "gui/GuiTest.h"
#include "gui/MainView.h"
#include "plugin/PluginProcessor.h"

#include "ShowFiles.h"
#include "editor/look/GuiColours.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/ADspParam.h"
#include "engine/params/EnumParam.h"
#include "engine/params/StringParam.h"
#include "engine/presets/CmPreset.h"
#include "engine/presets/CmPresetBank.h"
#include "engine/presets/PresetControl.h"
#include "platform/DialogService.h"
#include "platform/ScriptedDialogService.h"
#include "platform/Settings.h"
#include "surface/PluginKnobController.h"
#include "surface/PluginKnobView.h"
#include "surface/PluginUserMessage.h"

#include <cstdio>
#include <optional>

namespace juce
{
/** Lists in failure messages as their items. */
inline void PrintTo (const StringArray& items, std::ostream* os)
{
    *os << "{" << items.joinIntoString (", ").toStdString() << "}";
}
} // namespace juce

namespace lumora::test
{
namespace presetpaneltest
{
using R = juce::Rectangle<int>;

/** Runs a command and returns what it printed on its standard output. */
inline juce::String commandOutput (const juce::String& command)
{
    juce::String output;

    if (auto* pipe = ::popen (command.toRawUTF8(), "r"))
    {
        char buffer[512];
        size_t n = 0;

        while ((n = std::fread (buffer, 1, sizeof (buffer), pipe)) > 0)
            output += juce::String::fromUTF8 (buffer, (int) n);

        ::pclose (pipe);
    }

    return output;
}

/** The preset names of a bank file in their order, as xmllint reads them. */
inline juce::StringArray bankOrder (const juce::File& bankFile)
{
    const auto text = commandOutput ("xmllint --xpath '//Order/Preset/@name' " +
                                     bankFile.getFullPathName().quoted ('\'') + " 2>/dev/null");
    juce::StringArray names;

    for (auto& token : juce::StringArray::fromTokens (text, "\n", ""))
        if (token.trim().startsWith ("name="))
            names.add (token.trim().fromFirstOccurrenceOf ("name=", false, false).unquoted());

    return names;
}

/** The bank's order number in its bank file, as xmllint reads it; -1 when there is none. */
inline int bankOrderNumber (const juce::File& bankFile)
{
    const auto text = commandOutput ("xmllint --xpath 'string(//BankOrder/@val)' " +
                                     bankFile.getFullPathName().quoted ('\'') + " 2>/dev/null");
    return text.trim().isEmpty() ? -1 : text.trim().getIntValue();
}

inline void writePreset (const juce::File& bank, const juce::String& name, std::initializer_list<double> channels)
{
    juce::String text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FenwoldPreset product=\"Lumora\" major=\"2\" minor=\"3\" "
            "patch=\"2\" name=\""
         << name << "\" algoname=\"Lumora\">\n  <Params>\n"
         << "    <Param nm=\"Crossfade\" v=\"0\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/>\n";

    int channel = 1;
    for (auto value : channels)
        text << "    <Param nm=\"" << channel++ << "\" v=\"" << value << "\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/>\n";

    text << "  </Params>\n</FenwoldPreset>\n";
    ASSERT_TRUE (bank.getChildFile (name + ".prt").replaceWithText (text));
}

inline void writeBank (const juce::File& show, const juce::String& name, int order,
                       const std::vector<std::pair<juce::String, std::initializer_list<double>>>& presets)
{
    const auto bank = show.getChildFile (name);
    ASSERT_TRUE (bank.createDirectory());
    juce::String text ("<CmPresetBank><Order>");

    for (auto& [presetName, channels] : presets)
    {
        writePreset (bank, presetName, channels);
        text << "<Preset name=\"" << presetName << "\"/>";
    }

    text << "</Order><Tempo val=\"120\"/><BankOrder val=\"" << order << "\"/></CmPresetBank>";
    ASSERT_TRUE (bank.getChildFile ("bank.xml").replaceWithText (text));
}

class PresetPanelTest : public GuiTest
{
protected:
    PresetPanelTest()
    {
        folders.setVariable ("LUMORA_INSTALL_DIR", LUMORA_FACTORY_SHOW_DIR);
        makeShow();
        releaseSettings();
    }

    ~PresetPanelTest() override
    {
        editor.reset();
        processor.reset();

        if (dialogs != nullptr)
            platform::setDialogService (std::move (previousService));

        releaseSettings();
    }

    /** The show "Stage": "Main" with four presets of channels 1 to 4, "Second" with two presets,
        "Empty" with none; its DMX configuration sends universe 0 to 127.0.0.1. */
    void makeShow()
    {
        writeBank (show(), "Main", 0,
                   {{"Dark", {0.0, 0.0, 0.0, 0.0}},
                    {"Mixed", {1.0, 0.5, 0.0, 1.0}},
                    {"Full", {1.0, 1.0, 1.0, 1.0}},
                    {"Half", {0.5, 0.5, 0.5, 0.5}}});
        writeBank (show(), "Second", 1, {{"One", {0.0}}, {"Two", {1.0}}});
        writeBank (show(), "Empty", 2, {});
        ASSERT_TRUE (writeLoopbackArtNetConfig (show()));
        ASSERT_TRUE (writeSettingsFile (folders.configFolder(), {{"currentShow", "Stage"}}));
    }

    juce::File show() const { return folders.dataFolder().getChildFile ("Shows/Stage"); }

    /** Starts the processor and opens its editor at 1200 × 700. */
    void open()
    {
        processor = std::make_unique<PluginAudioProcessor>();
        ASSERT_NE (processor->getEngine(), nullptr);

        // The live instance installs the JUCE dialogs as it starts: the test's go in after it.
        auto service = std::make_unique<platform::ScriptedDialogService>();
        dialogs = service.get();
        previousService = platform::setDialogService (std::move (service));

        control = dynamic_cast<PresetControl*> (processor->getEngine()->findPresetControl());
        ASSERT_NE (control, nullptr);
        ASSERT_EQ (bankNames(), juce::StringArray ({"Main", "Second", "Empty"}));

        openEditor();
    }

    void openEditor()
    {
        setSetting ("width", 1200);
        setSetting ("height", 700);
        editor.reset (processor->createEditor());
        view = dynamic_cast<OrvixV2View*> (gui::getCurrentMainView());
        ASSERT_NE (view, nullptr);
        panel = view->getPresetPanel();
        ASSERT_NE (panel, nullptr);

        // The "Perform" tab shows the panel.
        view->getPanelTree()->getHorPanel().getPrefsAndStatusPanel().getPrefsPanel().setCurrentTabIndex (2);
        ASSERT_TRUE (panel->isShowing() || panel->isVisible());
        ASSERT_GT (panel->getPresetsList().getHeight(), 100);
    }

    juce::StringArray bankNames() const
    {
        juce::StringArray names;
        for (auto* bank : control->getBankList())
            names.add (bank->getName());
        return names;
    }

    juce::String selectedBankName() const
    {
        CmPresetBank* bank = nullptr;
        int index = -1;
        return control->getSelectedBank (bank, index) ? bank->getName() : juce::String();
    }

    juce::String currentPresetName() const
    {
        CmPreset* preset = nullptr;
        int index = -1;
        return control->getCurrentPreset (preset, index) ? preset->getName() : juce::String();
    }

    /** Clicks a row of one of the panel's lists as the user does. */
    void clickRow (juce::ListBox& list, int row)
    {
        // What the user sees: the panel shows the engine's last change on its timer.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return !panel->isRefreshPending(); }, 3000));
        list.scrollToEnsureRowIsOnscreen (row);
        const auto point = list.getRowPosition (row, true).getCentre();
        auto* rowComponent = list.getComponentAt (point);
        ASSERT_NE (rowComponent, nullptr) << "row " << row;
        ASSERT_NE (rowComponent, &list) << "row " << row;
        click (*rowComponent, rowComponent->getLocalPoint (&list, point).toFloat());
    }

    void chooseBank (const juce::String& name)
    {
        clickRow (panel->getBanksList(), bankNames().indexOf (name));
        ASSERT_EQ (selectedBankName(), name);
    }

    void choosePreset (const juce::String& name)
    {
        CmPresetBank* bank = nullptr;
        int index = -1;
        ASSERT_TRUE (control->getSelectedBank (bank, index));
        int row = -1;

        for (size_t i = 0; i < bank->getPresets().size(); ++i)
            if (bank->getPresets()[i]->getName() == name)
                row = (int) i;

        ASSERT_GE (row, 0) << name;
        clickRow (panel->getPresetsList(), row);

        // The processor's timer applies the chosen preset, which then is the bank's only current one.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return currentPresetName() == name; }, 3000)) << currentPresetName();
    }

    void press (juce::Button& button) { button.triggerClick(), runMessageLoop (0); }

    /** Presses the button synchronously (its click arrives on the message loop otherwise). */
    void pressNow (juce::Button& button) { panel->buttonClicked (&button); }

    /** The text of the last message or question shown, and whether it was a question. */
    juce::String lastDialogText() const
    {
        const auto& records = dialogs->getRecords();
        return records.empty() ? juce::String() : records.back().request.message;
    }

    float deleteEnable() const { return control->findParam ("DeleteEnable")->getValue(); }

    juce::StringArray filesIn (const juce::String& bank) const
    {
        juce::StringArray names;
        for (auto& file : show().getChildFile (bank).findChildFiles (juce::File::findFiles, false))
            names.add (file.getFileName());
        names.sort (false);
        return names;
    }

    std::unique_ptr<PluginAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    OrvixV2View* view = nullptr;
    PresetPanel* panel = nullptr;
    PresetControl* control = nullptr;
    platform::ScriptedDialogService* dialogs = nullptr;

private:
    std::unique_ptr<platform::DialogService> previousService;
};

} // namespace presetpaneltest
} // namespace lumora::test
