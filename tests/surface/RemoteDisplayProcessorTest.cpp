// The remote display of the plug-in's own engine: the built-in algorithm's text-view record, the
// factory show's presets chosen as a host chooses them, and a MIDI note played into the processor
// and shown as the editor hands the processor's notice on.

#include "surface/PluginRemoteDisplayView.h"

#include "engine/graph/CompoundModule.h"
#include "engine/params/ParamTweaks.h"
#include "engine/params/StringParam.h"
#include "platform/Settings.h"
#include "plugin/PluginProcessor.h"

#include "gui/GuiTest.h"

namespace lumora::test
{
namespace
{
class RemoteDisplayProcessorTest : public GuiTest
{
protected:
    RemoteDisplayProcessorTest()
    {
        folders.setVariable ("LUMORA_INSTALL_DIR", LUMORA_FACTORY_SHOW_DIR);
        releaseSettings();
        processor = std::make_unique<PluginAudioProcessor>();
    }

    ~RemoteDisplayProcessorTest() override
    {
        processor.reset();
        releaseSettings();
    }

    int programNamed (const juce::String& name) const
    {
        for (int i = 0; i < processor->getNumPrograms(); ++i)
            if (processor->getProgramName (i) == name)
                return i;

        return -1;
    }

    /** The editor's routing of the engine's message line: "Flash:" and "Timeout:" texts without
        their prefix. */
    static void route (PluginRemoteDisplayView& display, const juce::String& message)
    {
        if (message.startsWith ("Flash:"))
            display.showFlashText (message.substring (6));
        else if (message.startsWith ("Timeout:"))
            display.showTimedText (message.substring (8));
    }

    std::unique_ptr<PluginAudioProcessor> processor;
};

TEST_F (RemoteDisplayProcessorTest, PresetsHeldControlsAndNotesOfThePlugIn)
{
    auto* engine = processor->getEngine();
    ASSERT_NE (engine, nullptr);
    auto* record = engine->getTextViewTweak();
    ASSERT_NE (record, nullptr);
    processor->setPlayConfigDetails (2, 2, 44100.0, 256);
    processor->prepareToPlay (44100.0, 256);

    PluginRemoteDisplayView display (*record);
    EXPECT_EQ (display.getBounds(), juce::Rectangle<int> (0, 0, 100, 100));

    // A program chosen by the host loads its preset: its name becomes the main line.
    const int full = programNamed ("Full");
    ASSERT_GE (full, 0);
    processor->setCurrentProgram (full);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return display.getMainText() == "Full"; })) << display.getMainText();

    // A held control of the record shows its value and marks the line.
    ADspParam* held = nullptr;

    for (auto* param : record->getParams())
        if (!param->isOutputChannel() && param->getName() != "Preset" && param->getName() != "Bank" &&
            param->getName() != "Trim")
            held = param;

    ASSERT_NE (held, nullptr);
    display.showHeldValue (*held);
    EXPECT_TRUE (display.getShownText().endsWith (": " + held->getText (false))) << display.getShownText();
    EXPECT_EQ (display.getMainText(), "Full *");

    // A note played through the host.
    auto* message = engine->getMessageParam();
    ASSERT_NE (message, nullptr);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    processor->processBlock (buffer, midi);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return message->getRawText().startsWith ("Timeout:Note"); }))
        << message->getRawText();

    route (display, message->getRawText());
    EXPECT_EQ (display.getShownText(), "Note 60:100 (Ch 1)");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return display.getTimedText().isEmpty(); }));
    EXPECT_EQ (display.getShownText(), "Full *");
}

} // namespace
} // namespace lumora::test
