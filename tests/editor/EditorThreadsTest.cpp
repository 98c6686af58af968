// The editor of the real processor open while the processor plays on a thread of its own, as a
// host's audio thread does: MIDI notes arrive with every block (the MIDI monitor posts their texts
// to the remote display), DMX channels oscillate, and on this thread, the message thread, a knob is
// dragged and a choice stepped while the main view's timer refreshes their controllers.
// Meant for the ThreadSanitizer build (label threads); every build checks that the controls move
// their parameters, that the note texts reach the remote display, and that audio keeps passing.

#include "FindModule.h"
#include "PlayingThread.h"
#include "editor/OrvixV2View.h"
#include "editor/PanelLayout.h"
#include "gui/GuiTest.h"
#include "gui/MainView.h"
#include "plugin/PluginProcessor.h"

#include "dmx/modules/DmxChannelParam.h"
#include "dmx/universe/DmxUniverse.h"
#include "engine/core/ChangeCodes.h"
#include "engine/core/Observer.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/EnumParam.h"
#include "engine/params/ParamTweaks.h"
#include "engine/presets/PresetControl.h"
#include "platform/DialogService.h"
#include "platform/ScriptedDialogService.h"
#include "platform/Settings.h"
#include "surface/PluginEnumController.h"
#include "surface/PluginKnobController.h"
#include "surface/PluginRemoteDisplayView.h"
#include "surface/PluginViewContainer.h"

#include <atomic>

namespace lumora::test
{
namespace
{
/** A choice of the engine to step: not a DMX channel (a click does not step those), not a preset
    controller's choice (stepping it would load presets), with at least three entries. */
EnumParam* findChoice (CompoundModule& compound)
{
    for (auto* child : compound.getChildren())
    {
        for (auto* param : child->getParams())
        {
            auto* choice = dynamic_cast<EnumParam*> (param);

            if (choice != nullptr && dynamic_cast<DmxChannelParam*> (param) == nullptr && choice->getNumItems() >= 3 &&
                dynamic_cast<PresetControl*> (child) == nullptr)
                return choice;
        }

        if (auto* nested = dynamic_cast<CompoundModule*> (child))
            if (auto* found = findChoice (*nested))
                return found;
    }

    return nullptr;
}

/** Counts the value changes of what it observes, on the notifying thread. */
class ChangeCounter : public Observer
{
public:
    void update (Observable*, int code) override
    {
        if (code == ChangeCode::valueChanged)
            changes.fetch_add (1, std::memory_order_relaxed);
    }

    std::atomic<int> changes{0};
};

class EditorThreadsTest : public GuiTest
{
protected:
    EditorThreadsTest()
    {
        folders.setVariable ("LUMORA_INSTALL_DIR", LUMORA_FACTORY_SHOW_DIR);
        releaseSettings();
    }

    ~EditorThreadsTest() override
    {
        processor.reset();

        if (previousService != nullptr)
            platform::setDialogService (std::move (previousService));

        releaseSettings();
    }

    std::unique_ptr<PluginAudioProcessor> processor;
    std::unique_ptr<platform::DialogService> previousService;
};

//==============================================================================
TEST_F (EditorThreadsTest, ControlsMoveAndNoteTextsShowWhileAudioPlaysAndChannelsOscillate)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;

    processor = std::make_unique<PluginAudioProcessor>();
    auto* engine = processor->getEngine();
    ASSERT_NE (engine, nullptr);
    previousService = platform::setDialogService (std::make_unique<platform::ScriptedDialogService>());

    setSetting ("width", 1200);
    setSetting ("height", 700);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    auto* view = dynamic_cast<OrvixV2View*> (gui::getCurrentMainView());
    ASSERT_NE (view, nullptr);
    ASSERT_NE (view->getPanelTree(), nullptr);
    PluginRemoteDisplayView* display = nullptr;
    for (auto* child : view->getPanelTree()->getHorPanel().getPrefsAndStatusPanel().getChildren())
        if (auto* d = dynamic_cast<PluginRemoteDisplayView*> (child))
            display = d;

    ASSERT_NE (display, nullptr) << "the status strip shows the remote display";

    auto* universe = findModule<DmxUniverse> (*engine);
    ASSERT_NE (universe, nullptr);
    auto* choice = findChoice (*engine);

    // The knob's parameter is one the remote display lists, so holding it shows its value there.
    auto* record = engine->getTextViewTweak();
    ASSERT_NE (record, nullptr);
    ADspParam* heldParam = nullptr;
    juce::StringArray listed;
    for (auto* param : record->getParams())
    {
        listed.add (param->getName());

        if (heldParam == nullptr && dynamic_cast<EnumParam*> (param) == nullptr && param->getMax() > param->getMin())
            heldParam = param;
    }

    ASSERT_NE (heldParam, nullptr) << listed.joinIntoString (", ");
    ASSERT_NE (choice, nullptr);
    SCOPED_TRACE ("knob on " + heldParam->getName() + ", choice " + choice->getName());

    // The controls on a surface in the device panel: a knob dragged, a choice stepped, and a knob
    // on an oscillating channel that is only refreshed while the audio thread computes it.
    PluginViewContainer surface ({}, false, false, 400, 300);
    surface.attachToEngine (*engine);
    view->getPanelTree()->getHorPanel().getDevicePanel().addAndMakeVisible (surface);

    PluginKnobController knob (surface, *heldParam, view);
    PluginEnumController stepper (surface, *choice, view);
    PluginKnobController follower (surface, *universe->getChannelParam (0), view);
    knob.getView()->setBounds (10, 10, 40, 300);
    stepper.getView()->setBounds (60, 10, 40, 40);
    follower.getView()->setBounds (110, 10, 40, 40);

    for (auto* controller : {(PluginKnobController*) &knob, (PluginKnobController*) &stepper, &follower})
    {
        controller->setHeldControlListener (view);
        view->addController (controller);
    }

    processor->setPlayConfigDetails (2, 2, rate, block);
    processor->prepareToPlay (rate, block);

    // Channels 1..8 oscillate, so the DMX computation runs with every block.
    for (int channel = 0; channel < 8; ++channel)
    {
        universe->setOscType (channel, 1);
        universe->setOscAmount (channel, 1.0f);
    }

    // Told on the audio thread of the oscillating channel's changes.
    ChangeCounter oscillations;
    universe->getChannelParam (0)->addObserver (&oscillations);

    // Notes on channel 1, which chooses no preset; a short rest between blocks.
    PlayingThread audio (
        *processor, block, rate,
        [] (int k, juce::MidiBuffer& midi)
        {
            const int note = 48 + k % 24;
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, note), block / 2);
        },
        std::chrono::microseconds (500));

    const float heldBefore = heldParam->getValue();
    const int choiceBefore = choice->getIndex (true, false);
    int steps = 0;
    bool heldShown = false;
    bool noteShown = false;
    auto& knobView = *knob.getView();
    auto& stepView = *stepper.getView();

    // About a second and a half: the knob dragged up and down in small moves, the choice stepped
    // every so often, with the message loop (the view's and the processor's timers) between.
    for (int i = 0; i < 75; ++i)
    {
        const float y = 150.0f - (float) (i % 25) * 5.0f;

        if (i % 25 == 0)
            mouseDown (knobView, {20.0f, 150.0f});

        mouseDrag (knobView, {20.0f, 150.0f}, {20.0f, y});
        heldShown = heldShown || display->getShownText().contains (heldParam->getText (false));

        if (i % 25 == 24)
            mouseUp (knobView, {20.0f, 150.0f}, {20.0f, y});

        if (i % 10 == 5)
        {
            click (stepView, {10.0f, 10.0f});
            ++steps;
        }

        runMessageLoop (20);
        noteShown = noteShown || display->getTimedText().startsWith ("Note ");
    }

    audio.stop();
    universe->getChannelParam (0)->removeObserver (&oscillations);
    runMessageLoop (50);
    noteShown = noteShown || display->getTimedText().startsWith ("Note ");

    EXPECT_GT (audio.getBlocks(), 50);
    EXPECT_GT (audio.getLoudest(), 0.0f) << "audio passes";
    EXPECT_NE (heldParam->getValue(), heldBefore) << "the drag moved the knob's parameter";
    EXPECT_EQ (choice->getIndex (true, false), (choiceBefore + steps) % choice->getNumItems())
        << "each click stepped the choice";
    EXPECT_GT (oscillations.changes.load(), 0) << "the oscillating channel was computed on the audio thread";
    EXPECT_FALSE (heldParam->getGroupEditMark());
    EXPECT_FALSE (choice->getGroupEditMark());
    EXPECT_TRUE (noteShown) << display->getTimedText();
    EXPECT_TRUE (heldShown) << display->getShownText();

    savePng (snapshot (*editor), "editor-threads");

    for (auto* controller : {(PluginKnobController*) &knob, (PluginKnobController*) &stepper, &follower})
        view->removeController (controller);

    processor->releaseResources();
}
} // namespace
} // namespace lumora::test
