// The control-surface container: views, design mode (mouse, arrow keys, drag and drop), the reset
// corner, the links to the engine, the selection's settings, the USB LED and the message box's parent.

#include "surface/PluginKnobView.h"
#include "surface/PluginUserMessage.h"
#include "surface/PluginViewContainer.h"

#include "dmx/modules/DmxChannelParam.h"
#include "dmx/output/DmxHandler.h"
#include "dmx/output/GlobalDmx.h"
#include "dmx/universe/DmxUniverse.h"
#include "engine/core/ChangeCodes.h"
#include "engine/files/EmbeddedResources.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/EnumParam.h"
#include "engine/params/ParamTweaks.h"
#include "gui/MainView.h"
#include "modules/controls/XYControl.h"
#include "platform/Log.h"
#include "platform/ScriptedDialogService.h"

#include "SurfaceTestSupport.h"
#include "gui/GuiTest.h"

namespace lumora::test
{
namespace
{
// The id the tests hand to addModule() to get an XYControl. The result is cast with dynamic_cast,
// so an id that builds another type shows up as a null pointer, which the fixture's SetUp()
// asserts against.
constexpr int xyControlTypeId = 11005;

/** A mouse drag on the component: pressed at the first point, now at the second. */
juce::MouseEvent dragAt (juce::Component& component, juce::Point<float> down, juce::Point<float> now)
{
    // One time stamp serves as both the event time and the press time. The last argument marks the
    // mouse as dragged even when both points are equal, so a container that ignores a drag without
    // movement has to compare the points and cannot go by that flag.
    const auto time = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), now, leftButton,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                             time, down, time, 1, true);
}

/** Moves the views it is asked to move, and records the requests. */
class MovingListener : public PluginObjectListener
{
public:
    struct Move
    {
        PluginObjectView* view;
        juce::Point<int> to;
    };

    void valueChanged (juce::Component*) override {}

    // The container only asks for a move; the position changes here. Without the
    // setTopLeftPosition() call the requests would still be recorded, but a run of arrow keys
    // would start from the same place each time instead of adding up.
    void viewMoved (PluginObjectView* view, int x, int y) override
    {
        moves.push_back ({view, {x, y}});
        view->setTopLeftPosition (x, y);
    }

    std::vector<Move> moves;
};

/** A plain view at the bounds, reporting to the listener. */
std::unique_ptr<PluginObjectView> viewAt (juce::Rectangle<int> bounds, PluginObjectListener* listener)
{
    // Tests that need the view after handing it over call release() on the result and wrap the raw
    // pointer again for addView(). The container then owns the view and the raw pointer is good
    // for as long as it stays there.
    auto view = std::make_unique<PluginObjectView> (listener);
    view->setBounds (bounds);
    return view;
}

// Base of the container tests. The design text and the current main view are global, so both are
// reset around the test body; a value left behind would change the background or the message box's
// parent in the next test.
class ContainerTest : public GuiTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (folders.isValid());
        setDesignText ({});
    }

    void TearDown() override
    {
        // One test registers a component that lives on its own stack, so the pointer must be
        // cleared before another container looks for a main view.
        gui::setCurrentMainView (nullptr);
        setDesignText ({});
    }
};

//==============================================================================
TEST_F (ContainerTest, TakesItsSizeFromItsImageOrTheDefaultAndOwnsItsViews)
{
    // The first flag picks the preset design and the second asks for the USB LED, as the later
    // tests show. With both off and no image path, only the given 800 x 600 decides the bounds.
    PluginViewContainer plain ({}, false, false, 800, 600);
    EXPECT_EQ (plain.getBounds(), juce::Rectangle<int> (0, 0, 800, 600));
    EXPECT_TRUE (plain.isActive());
    EXPECT_FALSE (plain.getBackground().isValid()) << "no design text, no design";
    EXPECT_EQ (plain.getLed(), nullptr);

    // An image path gives the image's size (the LED image is 21 x 23).
    PluginViewContainer imaged (PluginViewContainer::ledOnImageName, false, false, 800, 600);
    EXPECT_EQ (imaged.getBounds(), juce::Rectangle<int> (0, 0, 21, 23));

    // Added views are visible children on top, in order; a removed one is handed back.
    MovingListener listener;
    auto first = viewAt ({10, 10, 20, 20}, &listener);
    auto second = viewAt ({40, 10, 20, 20}, &listener);
    auto* firstView = first.get();
    auto* secondView = second.get();
    // Hidden on purpose: the visibility check below then proves that addView() shows the view,
    // rather than finding it visible from the start.
    firstView->setVisible (false);
    plain.addView (std::move (first));
    plain.addView (std::move (second));

    EXPECT_EQ (plain.getViews(), (std::vector<PluginObjectView*>{firstView, secondView}));
    EXPECT_TRUE (firstView->isVisible());
    EXPECT_EQ (firstView->getParentComponent(), &plain);
    // JUCE draws children in index order, so the last index means the view added last lies on top.
    EXPECT_EQ (plain.getIndexOfChildComponent (secondView), plain.getNumChildComponents() - 1);

    // Ownership comes back in this pointer, which keeps the view alive. The checks below, and the
    // second removeView() call with the same address, therefore still work on a living object.
    auto removed = plain.removeView (firstView);
    EXPECT_EQ (removed.get(), firstView);
    EXPECT_EQ (firstView->getParentComponent(), nullptr);
    EXPECT_EQ (plain.getViews(), (std::vector<PluginObjectView*>{secondView}));
    EXPECT_EQ (plain.removeView (firstView), nullptr) << "not in the list any more";
}

TEST_F (ContainerTest, ABmpPathIsRefusedWithAMessageAndTheContainerIsBuilt)
{
    // The dialog service takes ownership through the unique_ptr, and the raw pointer is kept to
    // read the records. It may be used only until the previous service is put back at the end of
    // the test.
    auto* service = new platform::ScriptedDialogService();
    auto previous = platform::setDialogService (std::unique_ptr<platform::DialogService> (service));

    {
        PluginViewContainer container ("panels/back.bmp", false, false, 300, 200);
        EXPECT_EQ (container.getBounds(), juce::Rectangle<int> (0, 0, 300, 200));
    }

    PluginViewContainer capitals ("panels/back.BMP", false, false, 300, 200); // the test is exact

    // One record for two containers: "back.bmp" adds it and "back.BMP" adds none. The first
    // container still got the 300 x 200 it was given, so a refused image falls back to the default
    // size instead of stopping construction.
    ASSERT_EQ (service->getRecords().size(), 1u);
    const auto& request = service->getRecords()[0].request;
    EXPECT_EQ (request.title, "Oops");
    EXPECT_EQ (request.message, "Trying to open a bmp. Use only pngs!");
    EXPECT_FALSE (service->getRecords()[0].isQuestion);

    platform::setDialogService (std::move (previous));
}

TEST_F (ContainerTest, TheMessageBoxIsShownOverTheMainViewOrElseOverTheContainer)
{
    {
        // No main view is registered at this point, since the fixture starts without one, so the
        // box falls back to the container. It has its parent as soon as the constructor returns
        // but stays hidden until there is a message.
        PluginViewContainer container ({}, false, false, 400, 300);
        EXPECT_EQ (container.getMessageBox().getParentComponent(), &container);
        EXPECT_FALSE (container.getMessageBox().isVisible());
    }

    juce::Component mainView;
    // Registered before the next container is built, because the box's parent is checked straight
    // after construction.
    gui::setCurrentMainView (&mainView);

    {
        PluginViewContainer container ({}, false, false, 400, 300);
        EXPECT_EQ (container.getMessageBox().getParentComponent(), &mainView);
        EXPECT_FALSE (container.getMessageBox().isVisible());
        EXPECT_EQ (mainView.getNumChildComponents(), 1);
    }

    EXPECT_EQ (mainView.getNumChildComponents(), 0) << "the box goes with its container";
}

//==============================================================================
TEST_F (ContainerTest, DesignModeSelectsEveryViewUnderThePressAndDragsTheLastOne)
{
    PluginViewContainer container ({}, false, false, 400, 300);
    container.setVisible (true); // hit-tests look at visible components only
    MovingListener listener;
    // The first two views overlap in x 230 to 259 and y 130 to 159, so a press at (240, 140) hits
    // both. The third covers x 10 to 29 and y 200 to 219, well away from that press.
    auto* lower = viewAt ({200, 100, 60, 60}, &listener).release();
    auto* upper = viewAt ({230, 130, 60, 60}, &listener).release();
    auto* apart = viewAt ({10, 200, 20, 20}, &listener).release();
    container.addView (std::unique_ptr<PluginObjectView> (lower));
    container.addView (std::unique_ptr<PluginObjectView> (upper));
    container.addView (std::unique_ptr<PluginObjectView> (apart));

    // Active: a press selects nothing, and the views take their own clicks.
    container.mouseDown (mouseAt (container, 240.0f, 140.0f));
    EXPECT_FALSE (lower->isSelected());
    EXPECT_EQ (container.getDraggedView(), nullptr);
    EXPECT_TRUE (upper->isActive());
    EXPECT_EQ (container.getComponentAt (240, 140), upper);

    // Design mode: clicks fall through the views to the container.
    container.setActive (false);
    EXPECT_FALSE (lower->isActive());
    EXPECT_FALSE (upper->isActive());
    EXPECT_EQ (container.getComponentAt (240, 140), &container);

    container.mouseDown (mouseAt (container, 240.0f, 140.0f));
    EXPECT_TRUE (lower->isSelected());
    EXPECT_TRUE (upper->isSelected());
    EXPECT_FALSE (apart->isSelected());
    EXPECT_EQ (container.getDraggedView(), upper) << "the later one in the list";

    // A drag that has not moved does nothing; then the view's top-left corner follows the pointer.
    container.mouseDrag (dragAt (container, {240.0f, 140.0f}, {240.0f, 140.0f}));
    EXPECT_TRUE (listener.moves.empty());
    // The fraction is dropped, not rounded: 250.7 gives 250 and 161.2 gives 161. The corner goes
    // to the pointer itself, although the press was 10 pixels inside the view, so the grab offset
    // is not kept.
    container.mouseDrag (dragAt (container, {240.0f, 140.0f}, {250.7f, 161.2f}));
    ASSERT_EQ (listener.moves.size(), 1u);
    EXPECT_EQ (listener.moves[0].view, upper);
    EXPECT_EQ (listener.moves[0].to, juce::Point<int> (250, 161));

    // Views selected before stay selected.
    container.mouseDown (mouseAt (container, 15.0f, 205.0f));
    EXPECT_TRUE (apart->isSelected());
    EXPECT_TRUE (upper->isSelected());
    EXPECT_EQ (container.getDraggedView(), apart);

    // A view without a listener is not moved.
    auto* deaf = viewAt ({300, 20, 30, 30}, nullptr).release();
    container.addView (std::unique_ptr<PluginObjectView> (deaf));
    // This view joined after the container had entered design mode, so the test puts it in the
    // same state as the others by hand.
    deaf->setActive (false);
    container.mouseDown (mouseAt (container, 310.0f, 30.0f));
    EXPECT_EQ (container.getDraggedView(), deaf);
    listener.moves.clear();
    container.mouseDrag (dragAt (container, {310.0f, 30.0f}, {350.0f, 60.0f}));
    // The view was selected and dragged like the others, yet stays at (300, 20). The container
    // does not set positions itself, so a view with no listener to carry out the move keeps its
    // place.
    EXPECT_EQ (deaf->getPosition(), juce::Point<int> (300, 20));

    // Out of design mode the drag moves nothing.
    container.setActive (true);
    container.mouseDrag (dragAt (container, {15.0f, 205.0f}, {100.0f, 100.0f}));
    EXPECT_TRUE (listener.moves.empty());
}

TEST_F (ContainerTest, ArrowKeysMoveTheLastPressedViewByOnePixel)
{
    PluginViewContainer container ({}, false, false, 400, 300);
    MovingListener listener;
    auto* view = viewAt ({200, 100, 40, 40}, &listener).release();
    container.addView (std::unique_ptr<PluginObjectView> (view));

    // Nothing pressed yet: the keys are not taken.
    EXPECT_FALSE (container.keyPressed (juce::KeyPress (juce::KeyPress::leftKey), &container));
    EXPECT_TRUE (listener.moves.empty());

    container.setActive (false);
    // Only a press in design mode makes a view the dragged one, so the mode is switched off for
    // the press and back on afterwards. The arrow keys below then work from that remembered view.
    container.mouseDown (mouseAt (container, 210.0f, 110.0f));
    container.setActive (true); // the last pressed view stays movable after design mode

    struct Case
    {
        int key;
        juce::Point<int> to;
    };

    // The positions build on each other from (200, 100): left gives 199, up gives 99, right and
    // down lead back to the start, and the second down ends at (200, 101). Changing one entry
    // therefore changes the expected value of those after it.
    const Case cases[] = {
        {juce::KeyPress::leftKey, {199, 100}}, {juce::KeyPress::upKey, {199, 99}},
        {juce::KeyPress::rightKey, {200, 99}}, {juce::KeyPress::downKey, {200, 100}},
        {juce::KeyPress::downKey, {200, 101}},
    };

    for (const auto& c : cases)
    {
        EXPECT_TRUE (container.keyPressed (juce::KeyPress (c.key), &container)) << c.key;
        EXPECT_EQ (view->getPosition(), c.to) << c.key;
    }

    EXPECT_FALSE (container.keyPressed (juce::KeyPress ('a'), &container));
    EXPECT_FALSE (container.keyPressed (juce::KeyPress (juce::KeyPress::returnKey), &container));
    // Still five moves after the letter and the return key, so keys that were not taken had no
    // side effect either.
    EXPECT_EQ (listener.moves.size(), std::size (cases));

    // A removed view is no longer the dragged one: the keys are free again.
    auto removed = container.removeView (view);
    EXPECT_EQ (container.getDraggedView(), nullptr);
    EXPECT_FALSE (container.keyPressed (juce::KeyPress (juce::KeyPress::leftKey), &container));
}

TEST_F (ContainerTest, ADroppedViewIsCentredOnTheDropPoint)
{
    PluginViewContainer container ({}, false, false, 400, 300);
    MovingListener listener;
    auto* view = viewAt ({10, 10, 40, 30}, &listener).release();
    container.addView (std::unique_ptr<PluginObjectView> (view));

    EXPECT_TRUE (container.isInterestedInDragSource ({"view", view, {0, 0}}));
    EXPECT_TRUE (container.shouldDrawDragImageWhenOver());

    // The drop point becomes the middle of the 40 x 30 view: 200 - 20 = 180 and 150 - 15 = 135.
    // The listener is asked for the move, as with a drag.
    container.itemDropped ({"view", view, {200, 150}});
    ASSERT_EQ (listener.moves.size(), 1u);
    EXPECT_EQ (listener.moves[0].to, juce::Point<int> (180, 135));

    // A component that is not one of its views is ignored.
    juce::Component stranger;
    // The source comes from the drag and may be any component, so the container must check it
    // against its own views before treating it as one. The count staying at one shows no request
    // went out.
    container.itemDropped ({"view", &stranger, {200, 150}});
    EXPECT_EQ (listener.moves.size(), 1u);
}

//==============================================================================
/** A container attached to a root holding a DMX universe, the global fade module and an X-Y control. */
class AttachedContainerTest : public ContainerTest
{
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        // The handler is reference counted. The reference is taken before the modules are made and
        // given back in TearDown() only after the root is gone, so the DMX modules live entirely
        // within the handler's lifetime.
        DmxHandler::addReference();
        DmxHandler::getInstance();

        root = std::make_unique<CompoundModule> (CompoundModule::typeId, "Lumora", 44100, nullptr, true);
        // A dynamic_cast turns a wrong module type into a null pointer. The assertions after the
        // three casts then stop the test before its body can use one.
        universe = dynamic_cast<DmxUniverse*> (root->addModule (DmxUniverse::typeId, {}));
        globalFade = dynamic_cast<GlobalDmx*> (root->addModule (GlobalDmx::typeId, {}));
        xy = dynamic_cast<XYControl*> (root->addModule (xyControlTypeId, {}));
        ASSERT_NE (universe, nullptr);
        ASSERT_NE (globalFade, nullptr);
        ASSERT_NE (xy, nullptr);
    }

    void TearDown() override
    {
        // Must run while the universe still exists, thus before root.reset(). A test that deletes
        // the modules itself has to set universe to null first, or an old pointer would be passed
        // here.
        DmxUniverse::clearLastConstructed (universe);
        root.reset();
        DmxHandler::release();
        ContainerTest::TearDown();
    }

    /** The global fade's per-channel settings, in the order of the setters. */
    std::vector<ADspParam*> perChannelSettings() const
    {
        // Read afresh from globalFade on each call, so it must not be used once the modules have
        // been deleted. The twelve entries follow engageSettings() line by line; a setting added
        // there needs its index here, or the tests will not check it.
        std::vector<ADspParam*> params;

        for (auto index :
             {GlobalDmx::modTypeIndex, GlobalDmx::modAmountIndex, GlobalDmx::modPhaseIndex, GlobalDmx::modSpeedIndex,
              GlobalDmx::modShapeIndex, GlobalDmx::stlFreqIndex, GlobalDmx::stlGainIndex, GlobalDmx::stlAttackIndex,
              GlobalDmx::stlReleaseIndex, GlobalDmx::stlDirIndex, GlobalDmx::invertIndex, GlobalDmx::enabledIndex})
            params.push_back (globalFade->getParam (index));

        return params;
    }

    /** Engages every per-channel setting of the global fade module. */
    void engageSettings()
    {
        globalFade->setModType (1);
        globalFade->setModAmount (0.5f);
        globalFade->setModPhase (0.0f);
        globalFade->setModSpeed (1);
        globalFade->setModShape (0.5f);
        globalFade->setStlFreq (1);
        globalFade->setStlGain (0.5f);
        globalFade->setStlAttack (1.0f);
        globalFade->setStlRelease (50.0f);
        globalFade->setStlDir (1);
        globalFade->setInvert (1);
        globalFade->setEnabled (1);

        // Confirms that calling a setter is what makes its parameter active, which the release
        // checks depend on. A failed ASSERT leaves only this helper, and the calling test goes on.
        for (auto* param : perChannelSettings())
            ASSERT_TRUE (param->isActive()) << param->getName();
    }

    std::unique_ptr<CompoundModule> root;
    DmxUniverse* universe = nullptr;
    GlobalDmx* globalFade = nullptr;
    XYControl* xy = nullptr;
};

TEST_F (AttachedContainerTest, AttachingTakesTheRootsSizeAndItsModules)
{
    PluginViewContainer container ({}, false, false, 800, 600);
    EXPECT_EQ (container.getRoot(), nullptr);
    EXPECT_EQ (container.getUniverse(), nullptr);

    root->setBackgroundWidth (640);
    root->setBackgroundHeight (320);
    // Added after the fixture's X-Y control and before attaching. The container finds its modules
    // during attachToEngine(), and of two modules of one kind the later one wins.
    auto* laterXy = dynamic_cast<XYControl*> (root->addModule (xyControlTypeId, {}));
    container.attachToEngine (*root);

    EXPECT_EQ (container.getRoot(), root.get());
    EXPECT_EQ (container.getBounds(), juce::Rectangle<int> (0, 0, 640, 320));
    EXPECT_EQ (container.getUniverse(), universe);
    EXPECT_EQ (container.getGlobalFade(), globalFade);
    EXPECT_EQ (container.getXYControl(), laterXy) << "the last of each kind";
    EXPECT_EQ (container.getPanTiltControl(), nullptr) << "set by the editor only";
}

TEST_F (AttachedContainerTest, APressInTheTopLeftCornerResetsTheSelection)
{
    PluginViewContainer container ({}, false, false, 800, 600);
    container.attachToEngine (*root);

    // A fader of channel 12, selected, and one of channel 13, not.
    RecordingListener listener;
    // Channel numbers start at 1 here, unlike the index taken by the universe's setters, which
    // starts at 0.
    auto* selectedChannel = universe->getChannelParamByNumber (12);
    auto* otherChannel = universe->getChannelParamByNumber (13);
    ASSERT_NE (selectedChannel, nullptr);
    container.addView (std::make_unique<PluginKnobView> (&container, &listener, selectedChannel, juce::String(), 300,
                                                         100, 0.0f, 3, 30, 100, 0, juce::Colours::orange));
    container.addView (std::make_unique<PluginKnobView> (&container, &listener, otherChannel, juce::String(), 340, 100,
                                                         0.0f, 3, 30, 100, 0, juce::Colours::orange));
    RecordingObserver selectedObserver, otherObserver;
    selectedChannel->addObserver (&selectedObserver);
    otherChannel->addObserver (&otherObserver);

    struct Case
    {
        juce::Point<float> press;
        bool resets;
    };

    // The corner is 150 wide and 70 high with its far edges left out. (150, 10) and (10, 70) miss
    // by one pixel in one direction, while (149, 69) and (0, 0) are the outermost points that
    // still reset.
    const Case cases[] = {
        {{150.0f, 10.0f}, false}, {{10.0f, 70.0f}, false}, {{400.0f, 300.0f}, false},
        {{149.0f, 69.0f}, true},  {{0.0f, 0.0f}, true},
    };

    for (const auto& c : cases)
    {
        // Each case starts with everything engaged again, since the one before may have reset it.
        // The records are cleared after setSelected(), so the codes compared below come from the
        // press alone.
        selectedChannel->setSelected (true);
        selectedObserver.received.clear();
        otherObserver.received.clear();
        xy->setParamsReleased (false);
        engageSettings();

        container.mouseDown (mouseAt (container, c.press.x, c.press.y));

        // Comparing "released" with c.resets lets the same lines check both outcomes: all released
        // inside the corner, all untouched outside it.
        EXPECT_EQ (!xy->getXParam()->isActive(), c.resets) << c.press.toString();
        EXPECT_EQ (!xy->getYParam()->isActive(), c.resets) << c.press.toString();
        EXPECT_EQ (!selectedChannel->isSelected(), c.resets) << c.press.toString();
        EXPECT_EQ (selectedObserver.codes(),
                   c.resets ? std::vector<int>{ChangeCode::selectionChanged} : std::vector<int>{})
            << c.press.toString();
        EXPECT_TRUE (otherObserver.codes().empty()) << "an unselected channel is not told";

        for (auto* param : perChannelSettings())
            EXPECT_EQ (!param->isActive(), c.resets) << param->getName() << " " << c.press.toString();
    }

    // The observers are on the stack while the channels live until TearDown(), so they must be
    // taken off before the test returns.
    selectedChannel->removeObserver (&selectedObserver);
    otherChannel->removeObserver (&otherObserver);
}

TEST_F (AttachedContainerTest, WithoutAGlobalFadeOnlyTheXYControlIsReleased)
{
    PluginViewContainer container ({}, false, false, 800, 600);
    EXPECT_NO_FATAL_FAILURE (container.resetSelection()) << "not attached: nothing to reset";

    globalFade->setModType (1);
    // This removes the modules behind the fixture's pointers. xy is replaced by a new module,
    // universe is set to null for TearDown(), and globalFade is not used again in this test.
    root->deleteAllModules();
    xy = dynamic_cast<XYControl*> (root->addModule (xyControlTypeId, {}));
    container.attachToEngine (*root);
    universe = nullptr;

    xy->setParamsReleased (false);
    container.resetSelection();
    EXPECT_FALSE (xy->getXParam()->isActive());
    EXPECT_FALSE (xy->getYParam()->isActive());
}

TEST_F (AttachedContainerTest, WithNoChannelSelectedTheGlobalSettingsAreReleased)
{
    PluginViewContainer container ({}, false, false, 800, 600);
    container.attachToEngine (*root);
    engageSettings();

    // The maximum of 5 is set first so that the change can be seen. The phase range runs up to the
    // number of selected channels; with none that would be 0 to 0, so the maximum becomes 0 + 1 =
    // 1.
    auto* phase = globalFade->getParam (GlobalDmx::modPhaseIndex);
    phase->setMin (0.0f);
    phase->setMax (5.0f);

    container.syncGlobalsFromSelection();

    for (auto* param : perChannelSettings())
        EXPECT_FALSE (param->isActive()) << param->getName();

    EXPECT_EQ (phase->getMin(), 0.0f);
    EXPECT_EQ (phase->getMax(), 1.0f) << "a maximum equal to the minimum becomes minimum + 1";
}

TEST_F (AttachedContainerTest, TheLastSelectedChannelsSettingsAreShown)
{
    // The algorithm publishes the channels, which makes them the root's parameters.
    root->holdPinRebuilds (true);

    for (int channel = 1; channel <= 64; ++channel)
        root->getParamTweaks (universe->getChannelParamByNumber (channel))->setPublished (true);

    root->holdPinRebuilds (false);
    root->rebuildPins();

    PluginViewContainer container ({}, false, false, 800, 600);
    container.attachToEngine (*root);

    for (int channel : {5, 9, 40})
        universe->getChannelParamByNumber (channel)->setSelected (true);

    // The setters take an index from 0, so channel 40 is index 39 and channel 9 is index 8. Only
    // the values of channel 40, the last selected one, should reach the global settings.
    universe->setOscAmount (39, 0.25f);
    universe->setOscShape (39, 0.75f);
    universe->setStLevel (39, 0.125f);
    universe->setChannelEnabled (39, 0);
    universe->setOscAmount (8, 0.9f); // an earlier selected channel: not shown

    container.syncGlobalsFromSelection();

    EXPECT_FLOAT_EQ (globalFade->getParam (GlobalDmx::modAmountIndex)->getValue(), 0.25f);
    EXPECT_FLOAT_EQ (globalFade->getParam (GlobalDmx::modShapeIndex)->getValue(), 0.75f);
    EXPECT_FLOAT_EQ (globalFade->getParam (GlobalDmx::stlGainIndex)->getValue(), 0.125f);
    // A shown value and the active state are separate: the enabled setting shows 0, taken from the
    // channel, and is still active in the loop below.
    EXPECT_EQ (globalFade->getEnabledParam()->getIndex (false, false), 0);

    for (auto* param : perChannelSettings())
        EXPECT_TRUE (param->isActive()) << param->getName();

    EXPECT_EQ (globalFade->getParam (GlobalDmx::modPhaseIndex)->getMax(), 3.0f) << "three selected channels";

    // With a pan/tilt X-Y control but no fixture holding pan or tilt, both axes are unbound.
    container.setPanTiltControl (xy);
    container.syncGlobalsFromSelection();
    EXPECT_TRUE (xy->getXTargets().empty());
    EXPECT_TRUE (xy->getYTargets().empty());
}

//==============================================================================
TEST_F (ContainerTest, TheUsbLedBlinksWhileTheInterfaceIsOnlineAndStaysDarkOtherwise)
{
    // This test uses the plain container fixture, which does not hold the handler, so it takes a
    // reference of its own and gives it back at the end. Setting usbOffline by hand stands in for
    // a connected interface.
    DmxHandler::addReference();
    auto* handler = DmxHandler::getInstance();
    handler->usbOffline = false;

    PluginViewContainer container ({}, false, true, 400, 300);
    auto* led = container.getLed();
    ASSERT_NE (led, nullptr);
    EXPECT_EQ (led->getParentComponent(), &container);
    EXPECT_TRUE (led->isVisible());
    // The LED sits 10 pixels from the left with its top 32 above the bottom edge: 268 in a panel
    // 300 high. It follows a resize, so at a height of 500 its top is at 468.
    EXPECT_EQ (led->getBounds(), juce::Rectangle<int> (10, 300 - 32, 21, 23));
    EXPECT_EQ (led->getImagePlacement(), juce::RectanglePlacement (juce::RectanglePlacement::centred));

    container.setSize (400, 500);
    EXPECT_EQ (led->getBounds(), juce::Rectangle<int> (10, 500 - 32, 21, 23));

    // juce::Image compares by shared pixel data, not pixel by pixel. The checks below therefore
    // also need a second load of the same name to return the same image. The centre pixels must
    // differ, or lit and dark could not be told apart.
    const auto lit = PluginImage (PluginViewContainer::ledOnImageName).getFirstImage();
    const auto dark = PluginImage (PluginViewContainer::ledOffImageName).getFirstImage();
    ASSERT_TRUE (lit.isValid());
    ASSERT_TRUE (dark.isValid());
    EXPECT_NE (lit.getPixelAt (10, 11), dark.getPixelAt (10, 11));

    // It starts dark.
    EXPECT_FALSE (container.isLedLit());
    EXPECT_EQ (led->getImage(), dark);

    // Online: lit and dark in turn.
    for (bool expected : {true, false, true, false, true})
    {
        // Called directly, so the test needs no waiting. The real timer cannot interfere, as its
        // callbacks come through the message loop, which is not run until later in this test.
        container.timerCallback();
        EXPECT_EQ (container.isLedLit(), expected);
        EXPECT_EQ (led->getImage(), expected ? lit : dark);
    }

    // A failed USB write: dark at the next tick, and it stays dark.
    handler->usbOffline = true;

    for (int tick = 0; tick < 3; ++tick)
    {
        container.timerCallback();
        EXPECT_FALSE (container.isLedLit());
        EXPECT_EQ (led->getImage(), dark);
    }

    // Back online it blinks again; paused counts as offline too.
    handler->usbOffline = false;
    // The blink restarts from dark, so the first tick back online lights it. A pause then darkens
    // it at the next tick, and a second tick keeps it dark where a mere toggle would light it.
    container.timerCallback();
    EXPECT_TRUE (container.isLedLit());
    handler->setPaused (true);
    container.timerCallback();
    EXPECT_FALSE (container.isLedLit());
    container.timerCallback();
    EXPECT_FALSE (container.isLedLit());
    handler->setPaused (false);

    // The timer does it on its own, every 250 ms.
    EXPECT_TRUE (container.isTimerRunning());
    EXPECT_EQ (container.getTimerInterval(), PluginViewContainer::ledIntervalMs);
    // 600 ms leaves room for two ticks of 250 ms. How many have really run is not fixed, so the
    // image is compared with isLedLit() and not with an expected state.
    runMessageLoop (600);
    EXPECT_EQ (led->getImage(), container.isLedLit() ? lit : dark);

    DmxHandler::release();
}

TEST_F (ContainerTest, ADesignIsRenderedAtTheContainersSizeAndAgainWhenAttached)
{
    // The two adjacent literals form one text. It holds two designs with different colours, and
    // the container's first flag decides which is drawn: DESIGN when false, PPDESIGN when true.
    setDesignText (R"(<ZARN4PREFS><DESIGN><BG colour="FF204060"/></DESIGN>)"
                   R"(<PPDESIGN><BG colour="FF602040"/></PPDESIGN></ZARN4PREFS>)");

    PluginViewContainer plain ({}, false, false, 300, 200);
    PluginViewContainer preset ({}, true, false, 300, 200);
    ASSERT_TRUE (plain.getBackground().isValid());
    EXPECT_EQ (plain.getBackground().getBounds(), juce::Rectangle<int> (0, 0, 300, 200));
    EXPECT_TRUE (pixelNear (snapshot (plain), 150, 100, juce::Colour (0xFF204060u)));
    EXPECT_TRUE (pixelNear (snapshot (preset), 150, 100, juce::Colour (0xFF602040u)));

    // Not redrawn by a resize; redrawn at the root's size when attached.
    plain.setSize (500, 400);
    EXPECT_EQ (plain.getBackground().getWidth(), 300);

    CompoundModule root (CompoundModule::typeId, "Lumora", 44100, nullptr, true);
    plain.attachToEngine (root);
    // No size was set on this root, so 500 x 200 is what it starts with. The height proves the
    // source: the container was 400 high just before, and the background is drawn for the root's
    // 200.
    EXPECT_EQ (plain.getBackground().getBounds(), juce::Rectangle<int> (0, 0, 500, 200));

    // A root of a damaged algorithm asks for a huge panel: no design, and a log line.
    platform::ScopedLogCapture log;
    root.setBackgroundWidth (100000);
    plain.attachToEngine (root);
    EXPECT_FALSE (plain.getBackground().isValid());
    EXPECT_TRUE (log.contains ("too large")) << log.getLines().joinIntoString ("; ");
}

} // namespace
} // namespace lumora::test
