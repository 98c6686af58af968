// The main view in the editor of a real processor: its five areas at the window's size, the
// engine's messages routed to the remote display and the message box, gestures relayed to the
// host, the keys it takes, the refresh of registered controllers, and a later instance's notice.

#include "gui/MainView.h"
#include "editor/OrvixV2View.h"
#include "editor/PanelLayout.h"
#include "gui/GuiTest.h"
#include "plugin/HostParameters.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include "dmx/universe/DmxUniverse.h"
#include "editor/look/GuiColours.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/ADspParam.h"
#include "engine/params/IntegerParam.h"
#include "engine/params/ParamTweaks.h"
#include "engine/params/StringParam.h"
#include "engine/presets/ShowManager.h"
#include "platform/DialogService.h"
#include "platform/ScriptedDialogService.h"
#include "platform/Settings.h"
#include "surface/PluginController.h"
#include "surface/PluginRemoteDisplayView.h"
#include "video/media/FxFrames.h"

#include "AllocationCounter.h"

#include <juce_opengl/juce_opengl.h>

#include <cstdlib>
#include <cstring>

namespace lumora::test
{
namespace
{
using R = juce::Rectangle<int>;

/** A remote display that notes what it is asked to show. */
class NotedRemoteDisplay : public juce::Component, public RemoteTextDisplay
{
public:
    void showFlashText (const juce::String& text) override { calls.add ("flash[" + text + "]"); }
    void showTimedText (const juce::String& text) override { calls.add ("timed[" + text + "]"); }
    juce::Component& getStripComponent() override { return *this; }
    void showHeldValue (ADspParam& param) override { calls.add ("held[" + param.getName() + "]"); }

    juce::StringArray calls;
};

/** What the processor tells its host about parameters. */
class HostLog : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.add ("changed " + juce::String (index) + " " + juce::String (value, 2));
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.add ("begin " + juce::String (index));
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.add ("end " + juce::String (index));
    }

    juce::StringArray events;
};

/** A controller that counts the view's calls. */
class CountingController : public PluginController
{
public:
    CountingController() : PluginController (nullptr, nullptr) {}

    void refresh() override { ++refreshes; }
    void poll() override { ++polls; }
    void setBounds (juce::Rectangle<int>) override {}

    int refreshes = 0, polls = 0;
};

class MainViewTest : public GuiTest
{
protected:
    MainViewTest()
    {
        folders.setVariable ("LUMORA_INSTALL_DIR", LUMORA_FACTORY_SHOW_DIR);
        releaseSettings();
    }

    ~MainViewTest() override
    {
        processor.reset();

        if (dialogs != nullptr)
            platform::setDialogService (std::move (previousService));

        releaseSettings();
    }

    /** The first instance's editor, open at the size given through the settings. */
    std::unique_ptr<juce::AudioProcessorEditor> openEditor (int width, int height)
    {
        if (processor == nullptr)
        {
            processor = std::make_unique<PluginAudioProcessor>();

            // The live instance installs the JUCE dialogs as it starts: the test's go in after it.
            auto service = std::make_unique<platform::ScriptedDialogService>();
            dialogs = service.get();
            previousService = platform::setDialogService (std::move (service));
        }

        setSetting ("width", width);
        setSetting ("height", height);
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        view = dynamic_cast<OrvixV2View*> (gui::getCurrentMainView());
        return editor;
    }

    static juce::Component* find (juce::Component& root, const juce::String& name)
    {
        if (root.getName() == name)
            return &root;

        for (auto* child : root.getChildren())
            if (auto* found = find (*child, name))
                return found;

        return nullptr;
    }

    /** The named component's bounds in the view's coordinates. */
    R area (const juce::String& name) const
    {
        auto* c = find (*view, name);
        return c == nullptr ? R() : view->getLocalArea (c->getParentComponent(), c->getBounds());
    }

    /** Posts the text as the engine does, on the root's message parameter. */
    void post (const juce::String& text) { processor->getEngine()->getMessageParam()->setText (text, true); }

    std::unique_ptr<PluginAudioProcessor> processor;
    OrvixV2View* view = nullptr;
    platform::ScriptedDialogService* dialogs = nullptr;

private:
    std::unique_ptr<platform::DialogService> previousService;
};

//==============================================================================
TEST_F (MainViewTest, TheEditorShowsTheFiveAreasAtItsSize)
{
    struct Case
    {
        int width, height;
        int columnWidth, deviceWidth;
    };

    // The top row keeps 400 px at both heights (half of 700 is below it); see the panel tests for
    // the shares. At 800 × 600 the minimum sizes do not fit: the common controls and the last
    // 56 px of the bottom area lie beyond the window, which clips them.
    const Case cases[] = {{1200, 700, 483, 505}, {800, 600, 400, 400}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        auto editor = openEditor (c.width, c.height);
        ASSERT_NE (view, nullptr);
        ASSERT_TRUE (view->isInitialised());
        EXPECT_EQ (view->getBounds(), R (0, 0, c.width, c.height));
        EXPECT_EQ (ShowManager::instance().getEditorHooks(), view);

        const int deviceX = c.columnWidth + 6;
        EXPECT_EQ (area ("PrefsPanel"), R (0, 0, c.columnWidth, 360));
        EXPECT_EQ (area ("PrefsAndStatusPanel"), R (0, 0, c.columnWidth, 400));
        EXPECT_EQ (area (panelNames::devicePanel), R (deviceX, 0, c.deviceWidth, 400));
        EXPECT_EQ (area (panelNames::commonControls), R (deviceX + c.deviceWidth + 6, 0, 200, 400));
        EXPECT_EQ (area ("BottomPanel"), R (0, 406, c.width, juce::jmax (250, c.height - 406)));

        const auto image = snapshot (*editor);
        savePng (image, "main-view-" + juce::String (c.width) + "x" + juce::String (c.height));

        // The status strip in the dark shade, the split bars' gaps in the accent colour.
        EXPECT_TRUE (pixelNear (image, 200, 385, guiDarkColour()));
        EXPECT_TRUE (pixelNear (image, 300, 403, guiAccentColour(), 40));

        editor.reset();
        EXPECT_EQ (gui::getCurrentMainView(), nullptr);
        EXPECT_EQ (ShowManager::instance().getEditorHooks(), nullptr);
    }
}

TEST_F (MainViewTest, FlashAndTimeoutTextsGoToTheRemoteDisplayAndPlainTextsToAMessageBox)
{
    auto editor = openEditor (1200, 700);
    ASSERT_NE (view, nullptr);

    NotedRemoteDisplay remote;
    auto& status = view->getPanelTree()->getHorPanel().getPrefsAndStatusPanel();
    status.addAndMakeVisible (remote);
    view->setRemoteDisplay (&remote);
    EXPECT_EQ (remote.getBounds(), R (0, 360, 483, 40));

    // Whatever the handler's status binding posted at start-up is out of the way.
    runMessageLoop (50);

    struct Case
    {
        juce::StringArray posted;
        juce::StringArray remoteCalls;
        juce::StringArray boxes;
    };

    const Case cases[] = {
        {{"Flash:Hello"}, {"flash[Hello]"}, {}},
        {{"Flash:"}, {"flash[]"}, {}},
        {{"Timeout:USB connected!"}, {"flash[]", "timed[USB connected!]"}, {}},
        {{"Bank saved Flash:now"}, {}, {"Message: Bank saved Flash:now"}},
        // Two status texts in one cycle: only the second.
        {{"Flash:one", "Flash:two"}, {"flash[two]"}, {}},
        // An error followed by a monitor text in one cycle: both are shown.
        {{"Disk full", "Timeout:Note 60:100 (Ch 1)"}, {"flash[]", "timed[Note 60:100 (Ch 1)]"}, {"Message: Disk full"}},
        {{"Timeout:CC 7:64 (Ch 2)", "Cannot open"}, {"flash[]", "timed[CC 7:64 (Ch 2)]"}, {"Message: Cannot open"}},
        // Two plain texts: the last.
        {{"first", "second"}, {}, {"Message: second"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.posted.joinIntoString (" | "));
        remote.calls.clear();
        const int boxes = dialogs->getRecords().size();

        for (const auto& text : c.posted)
            post (text);

        runMessageLoop (30);
        EXPECT_EQ (remote.calls, c.remoteCalls);

        juce::StringArray shown;
        for (size_t i = (size_t) boxes; i < dialogs->getRecords().size(); ++i)
        {
            const auto& request = dialogs->getRecords()[i].request;
            EXPECT_EQ (request.icon, platform::DialogIcon::warning);
            shown.add (request.title + ": " + request.message);
        }

        EXPECT_EQ (shown, c.boxes);
    }

    // A split dragged re-places the strip across the foot of the column.
    auto& bar = view->getPanelTree()->getHorPanel().getBar();
    drag (bar, {3.0f, 100.0f}, {53.0f, 100.0f});
    EXPECT_EQ (remote.getBounds(), R (0, 360, 533, 40));

    // Without a remote display, status texts are dropped; plain texts still show.
    view->setRemoteDisplay (nullptr);
    remote.calls.clear();
    const int boxes = dialogs->getRecords().size();
    post ("Flash:gone");
    runMessageLoop (30);
    post ("Still here");
    runMessageLoop (30);
    EXPECT_TRUE (remote.calls.isEmpty());
    ASSERT_EQ ((int) dialogs->getRecords().size(), boxes + 1);
    EXPECT_EQ (dialogs->getRecords().back().request.message, "Still here");
}

TEST_F (MainViewTest, TheStatusStripShowsTheRecordsRemoteDisplayWithMessagesAndHeldValues)
{
    auto editor = openEditor (1200, 700);
    ASSERT_NE (view, nullptr);

    auto* record = processor->getEngine()->getTextViewTweak();
    ASSERT_NE (record, nullptr);
    ASSERT_TRUE (record->isPublished());
    ASSERT_FALSE (record->getParams().empty());

    auto& status = view->getPanelTree()->getHorPanel().getPrefsAndStatusPanel();
    PluginRemoteDisplayView* display = nullptr;
    for (auto* child : status.getChildren())
        if (auto* d = dynamic_cast<PluginRemoteDisplayView*> (child))
            display = d;

    ASSERT_NE (display, nullptr);
    EXPECT_EQ (display->getBounds(), R (0, 360, 483, 40));

    runMessageLoop (50);
    post ("Timeout:Note 60:100 (Ch 1)");
    runMessageLoop (30);
    EXPECT_EQ (display->getTimedText(), "Note 60:100 (Ch 1)");

    // A control the user holds: its parameter's value, through the view's held-control listener.
    auto& held = *record->getParams().front();
    view->heldControlChanged (held, held.getText (false));
    EXPECT_TRUE (display->getShownText().contains (held.getText (false))) << display->getShownText();
}

TEST_F (MainViewTest, GesturesReachTheHostParameter)
{
    auto editor = openEditor (1200, 700);
    ASSERT_NE (view, nullptr);

    auto* host = processor->getHostParameters();
    ASSERT_NE (host, nullptr);
    ASSERT_GT (host->getNumParameters(), 3);

    HostLog log;
    processor->addListener (&log);

    const int index = 2;
    auto* param = host->getEngineParam (index);
    ASSERT_NE (param, nullptr);

    const float minimum = param->getMin();
    const float maximum = param->getMax();
    view->beginGesture (param);
    param->setValue (minimum + 0.25f * (maximum - minimum), 2);
    view->parameterChanged (param);
    view->endGesture (param);

    processor->removeListener (&log);

    const auto i = juce::String (index);
    EXPECT_EQ (log.events, juce::StringArray ("begin " + i, "changed " + i + " 0.25", "end " + i));
}

TEST_F (MainViewTest, PressingTheUniversesMacrosOpensTheMenuInsteadOfTellingTheHost)
{
    auto editor = openEditor (1200, 700);
    ASSERT_NE (view, nullptr);

    auto* universe = DmxUniverse::getFirstUniverse();
    ASSERT_NE (universe, nullptr);
    auto* macros = universe->getMacrosParam();
    ASSERT_NE (macros, nullptr);

    int opened = 0;
    view->onMacrosPressed = [&] { ++opened; };

    // A stand-in host behind the view: is the change forwarded?
    struct Forwarded : ADspParamListener
    {
        void parameterChanged (ADspParam* p) override { params.push_back (p); }
        std::vector<ADspParam*> params;
    } forwarded;

    OrvixV2View probe (processor->getEngine(), &forwarded, true);
    probe.onMacrosPressed = view->onMacrosPressed;

    struct Case
    {
        float value;
        bool opens;
    };

    for (const auto& c : {Case{1.0f, true}, Case{0.5f, true}, Case{0.49f, false}, Case{0.0f, false}})
    {
        SCOPED_TRACE (c.value);
        opened = 0;
        forwarded.params.clear();
        macros->setValue (c.value, 2);
        probe.parameterChanged (macros);
        EXPECT_EQ (opened, c.opens ? 1 : 0);
        EXPECT_EQ (forwarded.params.size(), c.opens ? 0u : 1u);
    }

    macros->setValue (0.0f, 2);
}

TEST_F (MainViewTest, ShortcutsAreTakenAsTheirTableSays)
{
    auto editor = openEditor (1200, 700);
    ASSERT_NE (view, nullptr);
    ASSERT_TRUE (showOnDesktop (*editor, {0, 0, 1200, 700}));

    struct Case
    {
        juce::KeyPress key;
        bool taken;
    };

    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const Case cases[] = {
        {juce::KeyPress ('S', ctrl, 0), true},
        {juce::KeyPress ('S', ctrl | juce::ModifierKeys::shiftModifier, 0), true},
        {juce::KeyPress ('N', ctrl, 0), true},
        {juce::KeyPress ('S', 0, 's'), false},
        {juce::KeyPress ('N', 0, 'n'), false},
        {juce::KeyPress (juce::KeyPress::upKey), true},
        {juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0), true},
        {juce::KeyPress (juce::KeyPress::leftKey), false},
        {juce::KeyPress ('A', ctrl, 0), false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        // Through the window, from the focused component up to the view's key listener.
        EXPECT_EQ (pressKey (*editor, c.key), c.taken);
    }
}

TEST_F (MainViewTest, AnEditorClosedWhileItsOpenGLContextStartsLeavesTheRendererDrawing)
{
    if (const char* setting = std::getenv ("LUMORA_EDITOR_GL"); setting != nullptr && std::strcmp (setting, "0") == 0)
        GTEST_SKIP() << "OpenGL is switched off (LUMORA_EDITOR_GL=0)";

    // The processor's FX renderer draws its frames on JUCE's one OpenGL render thread, where the
    // editor's context is made too: as when a host closes the editor at once, the editor goes
    // while its context's first frame waits for this (the message) thread. The renderer's next
    // frames show whether the deleted context was left current on the render thread.
    auto& frames = fx::renderedFrames();

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        auto editor = openEditor (1200, 700);
        ASSERT_NE (view, nullptr);
        ASSERT_TRUE (view->isDrawnThroughOpenGL()) << "the test's Xvfb has no GLX";

        // On the desktop, as a host shows it, without running the message loop: the context is
        // attached and made on the render thread while this thread holds back its first frame.
        editor->addToDesktop (0);
        editor->setVisible (true);
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        juce::OpenGLContext* context = nullptr;

        while ((context == nullptr || context->getRawContext() == nullptr) &&
               juce::Time::getMillisecondCounter() < deadline)
        {
            context = juce::OpenGLContext::getContextAttachedTo (*view);
            juce::Thread::sleep (1);
        }

        ASSERT_NE (context, nullptr);
        ASSERT_NE (context->getRawContext(), nullptr);
        editor.reset();

        const int drawn = frames.outputFrameCount.load();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return frames.outputFrameCount.load() >= drawn + 3; }, 20000));
    }
}

TEST_F (MainViewTest, ALearnedKeyFiresOncePerPress)
{
    auto editor = openEditor (1200, 700);
    ASSERT_NE (view, nullptr);
    ASSERT_TRUE (showOnDesktop (*editor, {0, 0, 1200, 700}));

    auto& keys = DmxUniverse::keyDescriptions();
    const auto saved = keys;
    keys.midiFadeOn = juce::KeyPress (juce::KeyPress::F7Key).getTextDescription();
    DmxUniverse::fadeOverride = false;

    // The learned key toggles the fade override: on with the first press, off with the second;
    // a release toggles nothing.
    for (const bool expected : {true, false, true})
    {
        SCOPED_TRACE (expected);
        ASSERT_TRUE (realKey ("F7"));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return DmxUniverse::fadeOverride.load() == expected; }));
        runMessageLoop (100);
        EXPECT_EQ (DmxUniverse::fadeOverride.load(), expected);
    }

    // Another key does nothing.
    ASSERT_TRUE (realKey ("F8"));
    runMessageLoop (100);
    EXPECT_TRUE (DmxUniverse::fadeOverride.load());

    DmxUniverse::fadeOverride = false;
    keys = saved;
}

TEST_F (MainViewTest, RegisteredControllersAreRefreshedEveryTickAndPolledEveryFifth)
{
    auto editor = openEditor (1200, 700);
    ASSERT_NE (view, nullptr);

    CountingController shown, hidden;
    hidden.setVisible (false);
    view->addController (&shown);
    view->addController (&shown);
    view->addController (&hidden);

    const int before = view->getPollCounter();
    for (int i = 0; i < 10 - before; ++i)
        view->timerCallback();

    EXPECT_EQ (shown.refreshes, 10 - before);
    EXPECT_EQ (shown.polls, 2);
    EXPECT_EQ (hidden.refreshes, 0);
    EXPECT_EQ (hidden.polls, 0);

    // Ticks over controllers with nothing to show touch no heap, the polling tick included.
    const auto activity = countHeapActivity (
        [&]
        {
            for (int i = 0; i < OrvixV2View::pollEvery; ++i)
                view->timerCallback();
        });
    EXPECT_TRUE (activity.isNone()) << activity.allocations << " allocations";

    // And on the view's own timer.
    const int refreshes = shown.refreshes;
    EXPECT_TRUE (runMessageLoopUntil ([&] { return shown.refreshes >= refreshes + 6 && shown.polls >= 3; }));

    view->removeController (&shown);
    view->removeController (&hidden);
    const int last = shown.refreshes;
    runMessageLoop (250);
    EXPECT_EQ (shown.refreshes, last);
}

TEST_F (MainViewTest, ALaterInstanceShowsOnlyTheNotice)
{
    processor = std::make_unique<PluginAudioProcessor>();
    auto second = std::make_unique<PluginAudioProcessor>();

    setSetting ("width", 1200);
    setSetting ("height", 700);
    std::unique_ptr<juce::AudioProcessorEditor> editor (second->createEditor());
    auto* notice = dynamic_cast<OrvixV2View*> (gui::getCurrentMainView());
    ASSERT_NE (notice, nullptr);

    EXPECT_EQ (notice->getPanelTree(), nullptr);
    ASSERT_NE (notice->getNotice(), nullptr);
    EXPECT_EQ (notice->getNotice()->getText(), juce::String (OrvixV2View::alreadyRunningText));
    EXPECT_EQ (notice->getNotice()->getBounds(), R (0, 0, 1200, 700));
    EXPECT_NE (ShowManager::instance().getEditorHooks(), notice);

    // Keys go past it.
    EXPECT_FALSE (pressKey (*notice, juce::KeyPress ('S', juce::ModifierKeys::ctrlModifier, 0)));

    // Its refresh requests do nothing.
    refreshEditorViews (true);

    savePng (snapshot (*editor), "main-view-later-instance");
}
} // namespace
} // namespace lumora::test
