// The knob, choice and X-Y controllers on real engine parameters in a real root compound: gestures
// to the parameter and the host hook, refresh by polling (nothing allocated or repainted when
// nothing changed), the design text's label placement, boxed layouts, choice stepping, radio
// groups, picking by position, and the X-Y pad.

#include "../support/AllocationCounter.h"
#include "SurfaceTestSupport.h"
#include "gui/GuiTest.h"

#include "editor/look/GuiColours.h"
#include "engine/files/EmbeddedResources.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/ADspParamListener.h"
#include "engine/params/EnumParam.h"
#include "engine/params/ParamTweaks.h"
#include "modules/controls/XYControl.h"
#include "surface/PluginEnumController.h"
#include "surface/PluginKnobController.h"
#include "surface/PluginLabelView.h"
#include "surface/PluginViewContainer.h"
#include "surface/XYController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace lumora::test
{
namespace
{
// controlsTypeId() leaves this id out when it looks for one to take over, because the pad tests
// need the real XYControl behind it.
constexpr int xyControlTypeId = 11005;

/** A module with the parameters the controllers are tested with. */
class ControlsModule : public ADspModule
{
public:
    // Tests reach the parameters through the public pointers, which are valid only while this
    // module lives. Tempo runs from 60 to 300 and starts at 120, so a knob shows it as (120 - 60)
    // / 240 = 0.25.
    ControlsModule (int typeId, ADspModule* parent) : ADspModule (typeId, "Controls", 48000.0, parent)
    {
        // Static, so the tables of names last for the whole run and outlive any parameter built
        // from them.
        static const char* const modes[] = {"Slow", "Medium", "Fast"};
        static const char* const onOff[] = {"Off", "On"};
        static const char* const four[] = {"One", "Two", "Three", "Four"};
        addParam (tempo = new ADspParam (this, "Tempo", 60.0f, 300.0f, 120.0f, false, false));
        addParam (mode = new EnumParam (this, "Mode", modes, 3));
        addParam (radioA = new EnumParam (this, "Radio A", onOff, 2));
        addParam (radioB = new EnumParam (this, "Radio B", onOff, 2));
        addParam (radioC = new EnumParam (this, "Radio C", onOff, 2));
        addParam (pick = new EnumParam (this, "Pick", four, 4));
        // Both names come from the controller's own constants, so this pair stays the one it
        // treats as exclusive even if the texts change.
        addParam (blackout =
                      new ADspParam (this, PluginKnobController::exclusiveFirstName, 0.0f, 1.0f, 0.0f, false, false));
        addParam (fullOn =
                      new ADspParam (this, PluginKnobController::exclusiveSecondName, 0.0f, 1.0f, 0.0f, false, false));
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    ADspParam* tempo = nullptr;
    EnumParam* mode = nullptr;
    EnumParam* radioA = nullptr;
    EnumParam* radioB = nullptr;
    EnumParam* radioC = nullptr;
    EnumParam* pick = nullptr;
    ADspParam* blackout = nullptr;
    ADspParam* fullOn = nullptr;
};

/** A table id that the tests stand their module in for. */
int controlsTypeId()
{
    // Takes the first row that is neither the root compound nor the X-Y control, since the tests
    // need both of those as they are. With no such row the result is -1, which SetUp() rejects.
    for (const auto& row : DspModuleFactory::getTypeTable())
        if (row.typeId != CompoundModule::typeId && row.typeId != xyControlTypeId && row.typeId > 0)
            return row.typeId;

    return -1;
}

/** What the host hook was told, with the parameter's value at that moment. */
class RecordingHook : public ADspParamListener
{
public:
    struct Call
    {
        std::string what;
        ADspParam* param;
        float value;
    };

    // The value is copied at the time of the call. That lets a test show that the parameter
    // already had its new value when the host was told, which reading it after the gesture could
    // not prove.
    void beginGesture (ADspParam* param) override { calls.push_back ({"begin", param, param->getValue()}); }
    void parameterChanged (ADspParam* param) override { calls.push_back ({"changed", param, param->getValue()}); }
    void endGesture (ADspParam* param) override { calls.push_back ({"end", param, param->getValue()}); }

    // Drops parameter and value, so that a whole gesture can be compared with a short list such as
    // begin, changed, end.
    std::vector<std::string> kinds() const
    {
        std::vector<std::string> result;

        for (const auto& call : calls)
            result.push_back (call.what);

        return result;
    }

    std::vector<Call> calls;
};

class RecordingHeldListener : public HeldControlListener
{
public:
    void heldControlChanged (ADspParam& param, const juce::String& text) override
    {
        // Name and text are joined into one string, so a single comparison checks both which
        // control was reported and what was shown for it.
        changes.push_back (param.getName() + "=" + text);
    }

    std::vector<juce::String> changes;
};

/** Counts its paints: a transparent component over the whole container repaints with any view under it. */
class PaintProbe : public juce::Component
{
public:
    PaintProbe()
    {
        // The probe covers the whole container, so it lets the mouse through to the views below
        // it.
        setInterceptsMouseClicks (false, false);
        setOpaque (false);
    }

    void paint (juce::Graphics&) override { ++paints; }

    int paints = 0;
};

// As an array the bounds can be compared with the tables' plain lists of numbers in one step, in
// the order x, y, width, height.
std::array<int, 4> boundsOf (const juce::Component& c)
{
    return {c.getX(), c.getY(), c.getWidth(), c.getHeight()};
}

class ControllersTest : public GuiTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (folders.isValid());
        setDesignText ({});
        typeId = controlsTypeId();
        ASSERT_GT (typeId, 0);
        // From here on addModule (typeId) builds a ControlsModule through the normal factory path.
        // The replacement has to come before the root adds the module, or the cast below would
        // give null.
        ASSERT_TRUE (DspModuleFactory::getInstance().replaceCreator (
            typeId, [] (const ModuleCreateArgs& args)
            { return std::make_unique<ControlsModule> (args.typeId(), args.parent); }));

        root = std::make_unique<CompoundModule> (CompoundModule::typeId, "Lumora", 44100, nullptr, true);
        module = dynamic_cast<ControlsModule*> (root->addModule (typeId, {}));
        ASSERT_NE (module, nullptr);
        container = std::make_unique<PluginViewContainer> (juce::String(), false, false, 400, 300);
        container->attachToEngine (*root);
    }

    void TearDown() override
    {
        // The container goes before the root, because its views refer to parameters that the
        // root's modules own. Controllers are locals of the test bodies and are already gone by
        // now.
        container.reset();
        root.reset();
        setDesignText ({});
    }

    int typeId = -1;
    std::unique_ptr<CompoundModule> root;
    ControlsModule* module = nullptr;
    std::unique_ptr<PluginViewContainer> container;
    RecordingHook hook;
};

//==============================================================================
TEST_F (ControllersTest, ADragOnAKnobMovesItsParameterAndTellsTheHost)
{
    RecordingObserver observer;
    module->tempo->addObserver (&observer);
    // The constructor puts the views into the container and takes the present value from the
    // parameter, so the knob is right before any refresh().
    PluginKnobController controller (*container, *module->tempo, &hook);
    RecordingHeldListener held;
    controller.setHeldControlListener (&held);
    auto& view = *controller.getView();

    EXPECT_FLOAT_EQ (view.getValue(), 0.25f) << "60..300 at 120";
    ASSERT_NE (controller.getValueLabel(), nullptr);
    EXPECT_EQ (controller.getValueLabel()->getText(), module->tempo->getCurrentText (false));

    // 75 pixels up is a quarter of the 300-pixel drag: 0.5 of the range.
    mouseDown (view, {5, 100});
    EXPECT_TRUE (module->tempo->getGroupEditMark()) << "held while pressed";
    // Upwards is more: the 75 pixels add 0.25 to the 0.25 it had, and 60 + 0.5 * 240 = 180. The
    // value label follows during the drag, without waiting for a refresh.
    mouseDrag (view, {5, 100}, {5, 25});
    EXPECT_FLOAT_EQ (module->tempo->getValue(), 180.0f);
    EXPECT_EQ (observer.codes().back(), ChangeCode::valueChanged);
    EXPECT_EQ (controller.getValueLabel()->getText(), module->tempo->getCurrentText (false));
    mouseUp (view, {5, 100}, {5, 25});
    EXPECT_FALSE (module->tempo->getGroupEditMark());

    // The press begins the gesture, the one drag step changes the value and the release ends it. A
    // host needs this bracket to tell where one user edit starts and stops, so the order matters
    // as much as the calls.
    EXPECT_EQ (hook.kinds(), (std::vector<std::string>{"begin", "changed", "end"}));
    EXPECT_FLOAT_EQ (hook.calls[1].value, 180.0f) << "the host gets the new value";
    ASSERT_EQ (held.changes.size(), 1u);
    EXPECT_EQ (held.changes[0], "Tempo=" + module->tempo->getText (false));

    // A right-button press begins and ends a gesture and changes nothing.
    hook.calls.clear();
    mouseDown (view, {5, 5}, rightButton);
    mouseUp (view, {5, 5}, {5, 5}, rightButton);
    EXPECT_EQ (hook.kinds(), (std::vector<std::string>{"begin", "end"}));
    EXPECT_FLOAT_EQ (module->tempo->getValue(), 180.0f);

    // The observer is a local, while the parameter lives until TearDown().
    module->tempo->removeObserver (&observer);
}

TEST_F (ControllersTest, AChangeElsewhereShowsWithinOneRefreshAndAnIdleRefreshDoesNothing)
{
    PluginKnobController controller (*container, *module->tempo, &hook);
    PluginEnumController choice (*container, *module->mode, &hook);
    // Given a size of its own so that a repaint of the choice would reach the probe as well.
    choice.getView()->setBounds (100, 100, 40, 40);
    auto& view = *controller.getView();
    auto& valueLabel = *controller.getValueLabel();
    PaintProbe probe;
    container->addAndMakeVisible (probe);
    probe.setBounds (container->getLocalBounds());
    // Only a component on the desktop is painted. The wait after it lets the first paints finish,
    // so that they are not counted later.
    ASSERT_TRUE (showOnDesktop (*container, {50, 50, 400, 300}));
    runMessageLoop (200);

    // Automation moves the parameter: one refresh shows it in the view and the label.
    module->tempo->setValue (240.0f, ChangeCode::valueChanged);
    probe.paints = 0;
    controller.refresh();
    EXPECT_FLOAT_EQ (view.getValue(), 0.75f);
    EXPECT_EQ (valueLabel.getText(), module->tempo->getCurrentText (false));
    runMessageLoopUntil ([&] { return probe.paints > 0; }, 2000);
    EXPECT_GT (probe.paints, 0);

    // Nothing changed: no allocation, no repaint.
    runMessageLoop (100);
    probe.paints = 0;
    {
        // The block ends before the message loop runs again, so only the refresh calls are
        // counted. Refreshing is polling, done over and over for each control, which is why an
        // idle round must cost neither memory nor a repaint.
        AllocationCounter allocations;

        for (int i = 0; i < 10; ++i)
        {
            controller.refresh();
            choice.refresh();
        }

        EXPECT_EQ (allocations.count(), 0u);
    }
    // A repaint asked for by one of the refreshes would arrive only now, so checking the counter
    // without this wait would prove nothing.
    runMessageLoop (200);
    EXPECT_EQ (probe.paints, 0);

    // While the user holds the knob, automation does not move it; the first refresh after does.
    mouseDown (view, {5, 50});
    module->tempo->setValue (60.0f, ChangeCode::valueChanged);
    controller.refresh();
    EXPECT_FLOAT_EQ (view.getValue(), 0.75f);
    mouseUp (view, {5, 50}, {5, 50});
    controller.refresh();
    EXPECT_FLOAT_EQ (view.getValue(), 0.0f);

    // Inactive: the value label hides.
    module->tempo->setActive (false);
    controller.refresh();
    EXPECT_FALSE (valueLabel.isVisible());
    module->tempo->setActive (true);
    controller.refresh();
    EXPECT_TRUE (valueLabel.isVisible());

    container->removeFromDesktop();
}

TEST_F (ControllersTest, AHiddenControllerCatchesUpWhenShownAndACaptionStays)
{
    PluginKnobController controller (*container, *module->tempo, &hook);
    // The caption differs from the parameter's name, so the last check can tell that catching up
    // did not write "Tempo" over it.
    controller.setLabelText ("BPM");
    controller.setVisible (false);
    EXPECT_FALSE (controller.getView()->isVisible());
    EXPECT_FALSE (controller.getNameLabel()->isVisible());

    module->tempo->setValue (300.0f, ChangeCode::valueChanged);
    controller.refresh();
    // The view still shows the 0.25 for 120, although the parameter is at 300. The change is
    // picked up by the first refresh after the controller is shown again, which gives 1.0.
    EXPECT_FLOAT_EQ (controller.getView()->getValue(), 0.25f) << "hidden: not refreshed";

    controller.setVisible (true);
    controller.refresh();
    EXPECT_FLOAT_EQ (controller.getView()->getValue(), 1.0f);
    EXPECT_EQ (controller.getNameLabel()->getText(), "BPM");
}

TEST_F (ControllersTest, LabelsArePlacedByTheDesignText)
{
    struct Case
    {
        const char* what;
        const char* controlPrefs;
        std::array<int, 4> view, name, value;
    };

    // For a view 40 wide and 30 high, the name is twice as wide (80), starts half a width to the
    // left (-20) and sits 15 above. The value is 6 wider (46), starts at -3 and sits just below,
    // at 30. A given value offset keeps those 3 pixels: 2 - 3 = -1. An offset of 0 cannot be told
    // from a missing one.
    const Case cases[] = {
        {"no CONTROLPREFS: 10 x 10 knob without image path is 0 x 0",
         "",
         {0, 0, 0, 0},
         {0, -15, 0, 15},
         {-3, 0, 6, 15}},
        {"defaults",
         R"(<CONTROLPREFS name="Tempo" w="40" h="30"/>)",
         {0, 0, 40, 30},
         {-20, -15, 80, 15},
         {-3, 30, 46, 15}},
        {"zero means default",
         R"(<CONTROLPREFS name="Tempo" w="40" h="30" nameOffsetX="0" nameOffsetY="0"/>)",
         {0, 0, 40, 30},
         {-20, -15, 80, 15},
         {-3, 30, 46, 15}},
        {"given",
         R"(<CONTROLPREFS name="Tempo" w="40" h="30" nameOffsetX="5" nameOffsetY="-30" valOffsetX="2" valOffsetY="50"/>)",
         {0, 0, 40, 30},
         {5, -30, 80, 15},
         {-1, 50, 46, 15}},
    };

    for (const auto& c : cases)
    {
        // The text is set before the surface and the controller are built, since the placement is
        // checked right after construction with no refresh or layout call.
        setDesignText (std::string ("<ZARN4PREFS><GUIPREFS>") + c.controlPrefs + "</GUIPREFS></ZARN4PREFS>");
        PluginViewContainer surface ({}, false, false, 400, 300);
        PluginKnobController controller (surface, *module->tempo, nullptr);
        EXPECT_EQ (boundsOf (*controller.getView()), c.view) << c.what;
        EXPECT_EQ (boundsOf (*controller.getNameLabel()), c.name) << c.what;
        ASSERT_NE (controller.getValueLabel(), nullptr);
        EXPECT_EQ (boundsOf (*controller.getValueLabel()), c.value) << c.what;
        EXPECT_EQ (controller.getNameLabel()->getLabel().getFont().getHeight(), 12.0f) << c.what;
    }

    // A move takes the labels along by their offsets and records the place.
    setDesignText (
        R"(<ZARN4PREFS><GUIPREFS fontSize="16" nameColour="FF00FF00"><CONTROLPREFS name="Tempo" w="40" h="30" nameOffsetY="-30"/></GUIPREFS></ZARN4PREFS>)");
    PluginViewContainer surface ({}, false, false, 400, 300);
    PluginKnobController controller (surface, *module->tempo, nullptr);
    EXPECT_EQ (controller.getNameLabel()->getLabel().getFont().getHeight(), 16.0f);
    EXPECT_EQ (controller.getNameLabel()->getLabel().findColour (juce::Label::textColourId), juce::Colour (0xFF00FF00));
    // The labels go to the new place plus their offsets: the name to 100 - 20 = 80 and 200 - 30 =
    // 170, the value to 100 and 200 + 30 = 230. The place is also stored in the root's tweaks for
    // the parameter.
    controller.viewMoved (controller.getView(), 100, 200);
    EXPECT_EQ (boundsOf (*controller.getView()), (std::array<int, 4>{100, 200, 40, 30}));
    EXPECT_EQ (controller.getNameLabel()->getPosition(), juce::Point<int> (80, 170));
    EXPECT_EQ (controller.getValueLabel()->getPosition(), juce::Point<int> (100, 230));
    EXPECT_EQ (root->getParamTweaks (module->tempo)->getX(), 100);
    EXPECT_EQ (root->getParamTweaks (module->tempo)->getY(), 200);
}

TEST_F (ControllersTest, BoxedControlsLayTheirLabelsOverTheView)
{
    struct Case
    {
        int draw;
        std::array<int, 4> name, value;
    };

    // The box is halved and each label is inset by 4 along the split. Style 5 stacks them: halves
    // of 45 leave 37, at 20 + 4 = 24 and 20 + 45 + 4 = 69. Style 4 sets them side by side: halves
    // of 30 leave 22, at 10 + 4 = 14 and 10 + 30 + 4 = 44.
    for (const auto& c : {Case{5, {10, 24, 60, 37}, {10, 69, 60, 37}}, Case{4, {14, 20, 22, 90}, {44, 20, 22, 90}}})
    {
        setDesignText ("<ZARN4PREFS><GUIPREFS><CONTROLPREFS name=\"Tempo\" w=\"60\" h=\"90\" draw=\"" +
                       std::to_string (c.draw) + "\"/></GUIPREFS></ZARN4PREFS>");
        PluginViewContainer surface ({}, false, false, 400, 300);
        PluginKnobController controller (surface, *module->tempo, &hook);
        controller.setBounds ({10, 20, 60, 90});
        EXPECT_EQ (boundsOf (*controller.getView()), (std::array<int, 4>{10, 20, 60, 90})) << c.draw;
        EXPECT_EQ (boundsOf (*controller.getNameLabel()), c.name) << c.draw;
        EXPECT_EQ (boundsOf (*controller.getValueLabel()), c.value) << c.draw;

        // A real press on a label reaches the view under it.
        hook.calls.clear();
        // A real click goes through the windowing system, so the surface must be on the desktop.
        // The condition waits for two hook calls, begin and end, which only the view under the
        // label can cause.
        ASSERT_TRUE (showOnDesktop (surface, {40, 40, 400, 300}));
        EXPECT_TRUE (realClick (*controller.getNameLabel(), {10, 10}, [&] { return hook.calls.size() >= 2; }))
            << c.draw;
        EXPECT_EQ (hook.kinds(), (std::vector<std::string>{"begin", "end"})) << c.draw;
        surface.removeFromDesktop();
    }

    // Other styles are not laid out by a box.
    PluginViewContainer surface ({}, false, false, 400, 300);
    // The text still holds the boxed style from the loop, so it is cleared before the plain
    // controller is built. For such a control setBounds() changes nothing, and viewMoved() is what
    // places it.
    setDesignText ({});
    PluginKnobController plain (surface, *module->tempo, nullptr);
    const auto before = boundsOf (*plain.getView());
    plain.setBounds ({10, 20, 60, 90});
    EXPECT_EQ (boundsOf (*plain.getView()), before);
}

TEST_F (ControllersTest, TypingIntoTheValueLabelSetsTheParameterAsItParses)
{
    PluginKnobController controller (*container, *module->tempo, &hook);
    auto& label = *controller.getValueLabel();

    // The synchronous notification makes the label report the edit before setText() returns, so
    // the parameter can be checked at once. Afterwards the label shows the parameter's own text,
    // not what was typed.
    label.getLabel().setText ("200", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (module->tempo->getValue(), 200.0f);
    EXPECT_EQ (label.getText(), module->tempo->getCurrentText (false));

    label.getLabel().setText ("fast", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (module->tempo->getValue(), 60.0f) << "no number reads as 0, clamped";
    EXPECT_EQ (label.getText(), module->tempo->getCurrentText (false));
}

TEST_F (ControllersTest, TheTwoExclusiveRootParametersExcludeEachOther)
{
    // The rule applies to parameters of the root, so both are published and the pins rebuilt
    // before the controllers exist.
    for (auto* p : {module->blackout, module->fullOn})
        root->getParamTweaks (p)->setPublished (true);

    root->rebuildPins();
    PluginKnobController blackout (*container, *module->blackout, &hook);
    PluginKnobController fullOn (*container, *module->fullOn, &hook);

    module->fullOn->setValue (1.0f, ChangeCode::valueChanged);
    // 300 pixels up is the full travel, from 0 to 1. Reaching the maximum is what sets the other
    // parameter to 0.
    drag (*blackout.getView(), {5, 300}, {5, 0});
    EXPECT_FLOAT_EQ (module->blackout->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (module->fullOn->getValue(), 0.0f);

    // Below the maximum the other stays.
    module->fullOn->setValue (1.0f, ChangeCode::valueChanged);
    // 30 pixels down takes a tenth off, to 0.9. That is a change but not the maximum, so the other
    // parameter keeps the 1 it was just given.
    drag (*blackout.getView(), {5, 0}, {5, 30});
    EXPECT_FLOAT_EQ (module->fullOn->getValue(), 1.0f);

    drag (*fullOn.getView(), {5, 300}, {5, 0});
    EXPECT_FLOAT_EQ (module->blackout->getValue(), 0.0f);
}

TEST_F (ControllersTest, ADroppedParameterIsNeverTouchedAgain)
{
    PluginKnobController knob (*container, *module->tempo, &hook);
    PluginEnumController choice (*container, *module->mode, &hook);
    knob.getView()->setBounds (10, 10, 40, 40);
    choice.getView()->setBounds (60, 10, 40, 40);

    // A press is open on the knob while the engine replaces its modules.
    mouseDown (*knob.getView(), {5, 5});
    // The parameters are gone before dropParam() runs, so dropParam() has to let go of them
    // without reading or writing them, even with a press still open. No other call on the
    // controllers may come between the two.
    root->deleteAllModules();
    module = nullptr;
    knob.dropParam();
    choice.dropParam();
    EXPECT_EQ (knob.getParam(), nullptr);
    EXPECT_EQ (knob.getView()->getParam(), nullptr);
    EXPECT_EQ (choice.getEnumParam(), nullptr);

    // Clears the begin recorded by the open press. The drag, release, click, refreshes and
    // painting that follow then have to leave the list empty, which covers the ways a controller
    // could still reach its old parameter.
    hook.calls.clear();
    mouseDrag (*knob.getView(), {5, 5}, {5, 0});
    mouseUp (*knob.getView(), {5, 5}, {5, 0});
    click (*choice.getView(), {5, 5});
    knob.refresh();
    choice.refresh();
    snapshot (*container);
    EXPECT_TRUE (hook.calls.empty());
}

//==============================================================================
TEST_F (ControllersTest, AClickOnAChoiceStepsItAndADmxStyleOrChoiceBoxDoesNot)
{
    PluginEnumController controller (*container, *module->mode, &hook);
    auto& view = *controller.getView();
    view.setBounds (0, 0, 40, 40);

    struct Case
    {
        int from;
        juce::ModifierKeys mods;
        int to;
    };

    // With three entries a click steps forward and a click with shift steps back, and both wrap: 0
    // back gives 2, and 2 forward gives 0.
    for (const auto& c :
         {Case{1, leftButton, 2}, Case{1, leftWithShift, 0}, Case{0, leftWithShift, 2}, Case{2, leftButton, 0}})
    {
        module->mode->setIndex (c.from, ChangeCode::valueChanged);
        controller.refresh();
        hook.calls.clear();
        click (view, {10, 10}, c.mods);
        EXPECT_EQ (module->mode->getIndex (true, false), c.to) << c.from;
        EXPECT_EQ (hook.kinds(), (std::vector<std::string>{"begin", "changed", "end"})) << c.from;
        EXPECT_FALSE (module->mode->getGroupEditMark());
    }

    // A drag does not step on release.
    module->mode->setIndex (0, ChangeCode::valueChanged);
    controller.refresh();
    // One pixel of movement is enough to make the release the end of a drag and not a click.
    drag (view, {10, 10}, {10, 9});
    EXPECT_EQ (module->mode->getIndex (true, false), 0);

    // A right-button press starts nothing, and its release does nothing either.
    hook.calls.clear();
    mouseDown (view, {10, 10}, rightButton);
    mouseUp (view, {10, 10}, {10, 10}, rightButton);
    EXPECT_TRUE (hook.calls.empty());
    EXPECT_EQ (module->mode->getIndex (true, false), 0);

    // A choice box of a drag type ends its gesture and clears held without stepping.
    setDesignText (
        R"(<ZARN4PREFS><GUIPREFS><CONTROLPREFS name="Mode" w="80" h="20" draw="6"/></GUIPREFS></ZARN4PREFS>)");
    PluginViewContainer surface ({}, false, false, 400, 300);
    PluginEnumController box (surface, *module->mode, &hook);
    hook.calls.clear();
    // The gesture still opens and closes, so the host sees a complete pair, but there is no
    // "changed" between them and the index stays at 0. The held mark must be cleared too, or later
    // refreshes would be blocked.
    click (*box.getView(), {10, 10});
    EXPECT_EQ (hook.kinds(), (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ (module->mode->getIndex (true, false), 0);
    EXPECT_FALSE (module->mode->getGroupEditMark());
}

TEST_F (ControllersTest, AToggleChoiceCyclesThroughItsEntries)
{
    // The control type is set before the controller is built, which takes it over as the view's
    // tag.
    root->setParamControlType (module->pick, ControlType::toggle);
    PluginEnumController controller (*container, *module->pick, &hook);
    auto& view = *controller.getView();
    EXPECT_EQ (view.getTag(), ControlType::toggle);

    // The test does not call refresh() after this, so the step has to start from the parameter's
    // own index: 3 goes to 0, not from the entry shown earlier.
    module->pick->setIndex (3, ChangeCode::valueChanged);
    click (view, {1, 1});
    EXPECT_EQ (module->pick->getIndex (true, false), 0) << "the last entry wraps to the first";
    click (view, {1, 1});
    EXPECT_EQ (module->pick->getIndex (true, false), 1);
}

TEST_F (ControllersTest, TypeFiveChoicesOfOneModuleInOneContainerAreRadioButtons)
{
    for (auto* p : {module->radioA, module->radioB, module->radioC})
    {
        // All three start switched on, a state the group itself would not allow, so that the first
        // click has two others to switch off.
        root->setParamControlType (p, ControlType::noDrag);
        p->setIndex (1, ChangeCode::valueChanged);
    }

    PluginEnumController a (*container, *module->radioA, &hook);
    PluginEnumController b (*container, *module->radioB, &hook);
    PluginEnumController c (*container, *module->radioC, &hook);

    // The clicked button was on already and stays on: a click selects within the group and does
    // not toggle.
    click (*b.getView(), {1, 1});
    EXPECT_EQ (module->radioA->getIndex (true, false), 0);
    EXPECT_EQ (module->radioB->getIndex (true, false), 1);
    EXPECT_EQ (module->radioC->getIndex (true, false), 0);

    click (*c.getView(), {1, 1});
    EXPECT_EQ (module->radioB->getIndex (true, false), 0);
    EXPECT_EQ (module->radioC->getIndex (true, false), 1);

    // A choice in another container is not part of the group.
    PluginViewContainer other ({}, false, false, 100, 100);
    module->radioA->setIndex (1, ChangeCode::valueChanged);
    // radioA now has a view in both containers. The group is made up of the views beside the
    // clicked one, so radioA is switched off because of controller a, not because of this one.
    PluginEnumController elsewhere (other, *module->radioA, &hook);
    a.refresh();
    click (*b.getView(), {1, 1});
    EXPECT_EQ (module->radioA->getIndex (true, false), 0) << "a's view is still in this container";
}

TEST_F (ControllersTest, PickingByPositionIsClampedAndNeedsASize)
{
    struct Case
    {
        int type;
        juce::Point<float> at;
        int entry;
    };

    // The view is 100 x 40 with four entries, so one entry takes 25 pixels across or 10 down. 70 /
    // 25 lies in entry 2 and 39 / 10 in entry 3, while -30 and 500 are held to the first and last
    // entry.
    for (const auto& c : {Case{ControlType::horizontalPick, {70, 5}, 2}, Case{ControlType::horizontalPick, {-30, 5}, 0},
                          Case{ControlType::horizontalPick, {500, 5}, 3}, Case{ControlType::verticalPick, {5, 5}, 0},
                          Case{ControlType::verticalPick, {5, 39}, 3}})
    {
        root->setParamControlType (module->pick, c.type);
        // Starts at entry 1, which none of the cases expects, so a click that picked nothing would
        // be noticed.
        module->pick->setIndex (1, ChangeCode::valueChanged);
        PluginViewContainer surface ({}, false, false, 400, 300);
        PluginEnumController controller (surface, *module->pick, &hook);
        controller.getView()->setBounds (0, 0, 100, 40);
        click (*controller.getView(), c.at);
        EXPECT_EQ (module->pick->getIndex (true, false), c.entry) << c.type << " at " << c.at.toString();
        EXPECT_TRUE (std::isfinite (module->pick->getValue()));
    }

    // Without a size there is nothing to pick: no gesture, no value.
    root->setParamControlType (module->pick, ControlType::horizontalPick);
    module->pick->setIndex (1, ChangeCode::valueChanged);
    PluginViewContainer surface ({}, false, false, 400, 300);
    PluginEnumController controller (surface, *module->pick, &hook);
    // Dividing a position by a width of 0 would give no usable entry, so the click must be turned
    // away before the gesture begins. Otherwise the host would see an edit without a value.
    controller.getView()->setBounds (0, 0, 0, 0);
    hook.calls.clear();
    click (*controller.getView(), {0, 0});
    EXPECT_TRUE (hook.calls.empty());
    EXPECT_EQ (module->pick->getIndex (true, false), 1);
}

//==============================================================================
class XYPadTest : public ControllersTest
{
protected:
    void SetUp() override
    {
        // The base fixture has already attached the container, and the X-Y control is added
        // afterwards. The tests therefore hand the module to XYController themselves.
        ControllersTest::SetUp();
        xy = dynamic_cast<XYControl*> (root->addModule (xyControlTypeId, {}));
        ASSERT_NE (xy, nullptr);
        xParam = xy->findParam ("X Value");
        yParam = xy->findParam ("Y Value");
        ASSERT_NE (xParam, nullptr);
        ASSERT_NE (yParam, nullptr);
    }

    XYControl* xy = nullptr;
    ADspParam* xParam = nullptr;
    ADspParam* yParam = nullptr;
};

TEST_F (XYPadTest, ADragSetsBothParametersRelativeToThePress)
{
    xParam->setValue (0.5f, ChangeCode::valueChanged);
    yParam->setValue (0.5f, ChangeCode::valueChanged);
    XYController controller (*container, *xy, root.get());
    auto& pad = *controller.getView();
    EXPECT_EQ (boundsOf (pad), (std::array<int, 4>{0, 100, 92, 92}));
    EXPECT_EQ (pad.getParentComponent(), container.get());

    RecordingObserver observer;
    xParam->addObserver (&observer);

    // A press alone sends nothing.
    mouseDown (pad, {46, 46});
    mouseUp (pad, {46, 46}, {46, 46});
    EXPECT_TRUE (observer.codes().empty());

    struct Case
    {
        juce::Point<float> to;
        juce::ModifierKeys mods;
        float x, y;
    };

    // The pad is 92 pixels square. 46 to the right adds 46 / 92 = 0.5, and with shift a quarter of
    // that, giving 0.625. Down increases y: 23 / 92 = 0.25 gives 0.75. The last case runs far
    // outside, and both values stop at 0 and 1.
    for (const auto& c : {Case{{92, 46}, leftButton, 1.0f, 0.5f}, Case{{92, 46}, leftWithShift, 0.625f, 0.5f},
                          Case{{46, 69}, leftButton, 0.5f, 0.75f}, Case{{-200, 400}, leftButton, 0.0f, 1.0f}})
    {
        xParam->setValue (0.5f, ChangeCode::valueChanged);
        yParam->setValue (0.5f, ChangeCode::valueChanged);
        // The pad keeps a point of its own from which the next drag starts. Setting only the
        // parameters would leave it where the previous case ended.
        pad.setPoint (0.5f, 0.5f);
        drag (pad, {46, 46}, c.to, c.mods);
        EXPECT_FLOAT_EQ (xParam->getValue(), c.x) << c.to.toString();
        EXPECT_FLOAT_EQ (yParam->getValue(), c.y) << c.to.toString();
    }

    EXPECT_EQ (observer.codes().back(), ChangeCode::valueChanged);
    xParam->removeObserver (&observer);
}

TEST_F (XYPadTest, ThePadStartsAtTheParametersAndAZeroSizeSendsOnlyFiniteValues)
{
    xParam->setValue (0.2f, ChangeCode::valueChanged);
    // Outside the pad's range of 0 to 1 on purpose, to show that the pad starts at its edge and
    // that the next drag sends the held value of 1.
    yParam->setValue (7.0f, ChangeCode::valueChanged);
    XYController controller (*container, *xy, root.get());
    auto& pad = *controller.getView();
    EXPECT_FLOAT_EQ (pad.getPointX(), 0.2f);
    EXPECT_FLOAT_EQ (pad.getPointY(), 1.0f) << "clamped to the pad";

    // The first drag continues from there: no jump.
    drag (pad, {10, 10}, {11, 10});
    EXPECT_NEAR (xParam->getValue(), 0.2f + 1.0f / 92.0f, 1e-6f);
    EXPECT_FLOAT_EQ (yParam->getValue(), 1.0f);

    // At size 0 the movement would be divided by zero. The drag must leave x at the value it had
    // before, since an infinite or undefined number sent to the engine could not be dragged back.
    pad.setSize (0, 0);
    drag (pad, {0, 0}, {30, 30});
    EXPECT_TRUE (std::isfinite (xParam->getValue()));
    EXPECT_TRUE (std::isfinite (yParam->getValue()));
    EXPECT_NEAR (xParam->getValue(), 0.2f + 1.0f / 92.0f, 1e-6f);

    controller.viewMoved (&pad, 30, 40);
    EXPECT_EQ (pad.getPosition(), juce::Point<int> (30, 40));
}

//==============================================================================
TEST_F (XYPadTest, ASurfaceWithKnobChoiceAndPadDrawsThem)
{
    setDesignText (R"(<ZARN4PREFS><DESIGN><BG colour="FF303848"/></DESIGN><GUIPREFS fontSize="12">)"
                   R"(<CONTROLPREFS name="Tempo" w="48" h="48" colour="FFE0A020"/>)"
                   R"(<CONTROLPREFS name="Mode" w="110" h="24" draw="6" colour="FF4080C0" nameOffsetY="-16"/>)"
                   R"(<CONTROLPREFS name="Pick" w="60" h="90" draw="5"/>)"
                   R"(</GUIPREFS></ZARN4PREFS>)");
    PluginViewContainer surface ({}, false, false, 320, 200);
    PluginKnobController knob (surface, *module->tempo, &hook);
    PluginEnumController choice (surface, *module->mode, &hook);
    PluginEnumController boxed (surface, *module->pick, &hook);
    // Set before the pad is built, because it takes its starting point from the parameters at
    // construction.
    xParam->setValue (0.75f, ChangeCode::valueChanged);
    yParam->setValue (0.25f, ChangeCode::valueChanged);
    XYController pad (surface, *xy, root.get());

    // The controls are spread out so that none covers a spot tested below. The boxed choice is
    // placed with setBounds(), which also lays out its labels, and the others with viewMoved().
    knob.viewMoved (knob.getView(), 30, 30);
    choice.viewMoved (choice.getView(), 120, 40);
    boxed.setBounds ({240, 20, 60, 90});
    pad.viewMoved (pad.getView(), 120, 100);

    const auto image = snapshot (surface);
    savePng (image, "controllers-surface");

    // The pad's marker: yellow at the point (0.75, 0.25 of 92 x 92 at (120, 100)).
    EXPECT_TRUE (pixelNear (image, 120 + 69, 100 + 23, juce::Colour (XYView::markerColour), 8));
    // Nothing but the pad's marker is drawn on the pad.
    EXPECT_TRUE (pixelNear (image, 120 + 10, 100 + 80, juce::Colour (0xFF303848), 4));
    // The knob's body, lit near its top-left.
    const auto knobPixel = image.getPixelAt (30 + 24, 30 + 12);
    EXPECT_GT (knobPixel.getRed(), 100);
}

} // namespace
} // namespace lumora::test
