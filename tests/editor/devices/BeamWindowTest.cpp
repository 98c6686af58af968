/*
 * Checks how the beam properties window shows a selection of device icons and how a moved control
 * reaches the fixture heads behind them. A test builds heads with the rig, wraps them in icons and
 * passes those to loadSelection; a changed control sets a flag and calls the owner, which applies
 * the flagged values to the selected icons and then clears the flags. Head values are set before
 * addIcon, because an icon copies them when it is constructed.
 */
#include "DeviceTestRig.h"

#include "editor/OrvixLookAndFeel.h"
#include "editor/devices/BeamWindow.h"
#include "gui/GuiTest.h"
#include "video/FxFrames.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

using lumora::test::DeviceTestRig;
using lumora::test::GuiTest;

namespace
{
namespace beam_window_test
{
/** The panel's side of the window: applies each report to its selection as the device panel does. */
class TestOwner : public BeamWindowOwner
{
public:
    TestOwner() { window = std::make_unique<BeamWindow> (*this); }

    // The change flags serve the whole selection, so they stay set until the last icon is done.
    // Clearing them inside the loop would change the first icon and leave the others as they were.
    void applyBeamWindowChanges() override
    {
        ++applied;

        for (auto* icon : selection)
            window->applyTo (*icon);

        window->clearChanges();
    }

    // Destroys the window, so a test has to look at toggled or compare the pointer with null
    // afterwards, and must not go on using a reference to the window.
    void toggleBeamWindow() override
    {
        ++toggled;
        window.reset();
    }

    std::unique_ptr<BeamWindow> window;
    // Borrowed pointers to icons handed out by the rig, which tests declare before the owner so
    // that it is destroyed later. The first icon supplies the values the sliders show.
    std::vector<DeviceIcon*> selection;
    int applied = 0;
    int toggled = 0;
};

/** Sets the perspective-view setting for one test. */
struct ScopedThreeD
{
    // The old value is read in the initialiser list, before the store overwrites it. Declared
    // ahead of the rig and the owner, the guard restores the setting after both are gone.
    explicit ScopedThreeD (bool on) : before (fx::beams3D.load()) { fx::beams3D.store (on); }
    ~ScopedThreeD() { fx::beams3D.store (before); }
    bool before;
};

/** The kinds of head the rows depend on. */
enum class Kind
{
    staticRgb,
    dimmerOnly,
    panTiltRgb,
    panTiltOnly,
    panOnly
};

// Assigns channels just for what the kind has, and the window picks its rows from that difference.
// For panTiltRgb this means red 255, green and blue 0, pan 10 and tilt 20.
DmxFixtureHead& headOf (DeviceTestRig& rig, Kind kind, float x = 0.2f)
{
    auto& head = rig.addHead (x, 0.3f);
    const bool rgb = kind == Kind::staticRgb || kind == Kind::panTiltRgb;

    if (rgb)
    {
        head.red = rig.channel (255);
        head.green = rig.channel (0);
        head.blue = rig.channel (0);
    }

    if (kind == Kind::dimmerOnly)
        head.dimmer = rig.channel (255);

    if (kind == Kind::panTiltRgb || kind == Kind::panTiltOnly || kind == Kind::panOnly)
        head.pan = rig.channel (10);

    if (kind == Kind::panTiltRgb || kind == Kind::panTiltOnly)
        head.tilt = rig.channel (20);

    return head;
}

// One name per row, from top to bottom; a row with several controls is listed by its leftmost one.
// The layout test adds up positions in this order, so a new row has to go in at its true place.
const char* const rowOrder[] = {"Hue",       "Saturation", "Direction", "Distance",   "Beam Width",
                                "Pan Range", "Tilt Range", "Orient X",  "Moving head"};

} // namespace beam_window_test
} // namespace

/** The fixture of this file's cases. */
class BeamWindowTest : public GuiTest
{
};

using beam_window_test::Kind;

TEST_F (BeamWindowTest, OpensWithItsTitleRangesAndStartingValues)
{
    beam_window_test::TestOwner owner;
    auto& window = *owner.window;

    EXPECT_EQ (window.getName(), "Beam properties");
    EXPECT_TRUE (window.isAlwaysOnTop());
    EXPECT_EQ (window.getTitleBarHeight(), 20);
    EXPECT_EQ (window.getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasCloseButton,
               juce::ComponentPeer::windowHasCloseButton);

    struct Case
    {
        const char* name;
        double maximum, step, start;
    };

    const Case cases[] = {
        {"Distance", 2.0, 0.001, 0.0},    {"Beam Width", 360.0, 1.0, 30.0}, {"Pan Range", 1080.0, 1.0, 0.0},
        {"Tilt Range", 1080.0, 1.0, 0.0}, {"Orient X", 360.0, 1.0, 0.0},    {"Orient Y", 360.0, 1.0, 0.0},
        {"Orient Z", 360.0, 1.0, 0.0},    {"Direction", 360.0, 1.0, 180.0}, {"Hue", 1.0, 0.01, 0.17},
        {"Saturation", 1.0, 0.01, 0.2},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* slider = window.findSlider (c.name);
        ASSERT_NE (slider, nullptr);
        EXPECT_EQ (slider->getSliderStyle(), juce::Slider::LinearBar);
        EXPECT_DOUBLE_EQ (slider->getMinimum(), 0.0);
        EXPECT_DOUBLE_EQ (slider->getMaximum(), c.maximum);
        EXPECT_DOUBLE_EQ (slider->getInterval(), c.step);
        EXPECT_NEAR (slider->getValue(), c.start, 1e-9);
        EXPECT_FALSE (slider->getSliderSnapsToMousePosition());
        EXPECT_EQ (slider->getParentComponent(), &window.getContent());
    }

    // Distance is skewed towards small values: the first half of the travel covers 0 to 0.1, the
    // second half 0.1 to 2.0. An even scale would give 1.0 here.
    EXPECT_NEAR (window.findSlider ("Distance")->proportionOfLengthToValue (0.5), 0.1, 1e-6) << "0.1 at mid-travel";
    EXPECT_EQ (window.findSlider ("Hue")->findColour (juce::Slider::backgroundColourId), juce::Colour (0xFFFF0000));

    for (const char* role : {"Pan Reverse", "Tilt Reverse"})
        EXPECT_EQ (window.findToggle (role)->getButtonText(), "Reverse");

    EXPECT_EQ (window.findToggle ("Moving head")->getButtonText(), "Moving head");
    EXPECT_EQ (window.findToggle ("Scanner")->getButtonText(), "Scanner");
}

// Replays the layout by hand: a running top moves down 30 pixels for a shown row and stays put for
// a hidden one, so hidden rows must leave no gap. Each case has its own rig and window, which
// keeps an earlier selection out of the result.
TEST_F (BeamWindowTest, RowsFollowTheSelectionAndStackWithoutGaps)
{
    struct Case
    {
        const char* what;
        bool threeD;
        std::vector<Kind> kinds;
        std::set<juce::String> rows;
    };

    // In the flat view pan and tilt add no rows but still remove Direction. The last case mixes
    // two heads: the pan-only one brings Pan Range, the orientation row and the moving-head row,
    // and takes away the Direction row that the dimmer head shows on its own. Tilt Range stays
    // hidden because neither head tilts.
    const Case cases[] = {
        {"static RGB", true, {Kind::staticRgb}, {"Direction", "Distance", "Beam Width"}},
        {"dimmer only", true, {Kind::dimmerOnly}, {"Hue", "Saturation", "Direction", "Distance", "Beam Width"}},
        {"flat view, pan and tilt", false, {Kind::panTiltRgb}, {"Distance", "Beam Width"}},
        {"flat view, pan only without RGB", false, {Kind::panOnly}, {"Hue", "Saturation", "Distance", "Beam Width"}},
        {"perspective, pan and tilt",
         true,
         {Kind::panTiltOnly},
         {"Distance", "Beam Width", "Pan Range", "Tilt Range", "Orient X", "Moving head"}},
        {"perspective, pan only and a dimmer",
         true,
         {Kind::panOnly, Kind::dimmerOnly},
         {"Hue", "Saturation", "Distance", "Beam Width", "Pan Range", "Orient X", "Moving head"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        beam_window_test::ScopedThreeD threeD (c.threeD);
        DeviceTestRig rig;
        beam_window_test::TestOwner owner;
        auto& window = *owner.window;
        window.setSize (BeamWindow::openWidth, BeamWindow::openHeight);

        for (auto kind : c.kinds)
            owner.selection.push_back (&rig.addIcon (beam_window_test::headOf (rig, kind)));

        window.loadSelection (owner.selection);

        // Rows in their order at 10 + 30 k; width 330 from the 350-pixel window.
        const int width = BeamWindow::openWidth - 20;
        int top = 10;
        bool yokeLast = false;

        for (const char* row : beam_window_test::rowOrder)
        {
            SCOPED_TRACE (row);
            juce::Component* control = window.findSlider (row);

            if (control == nullptr)
                control = window.findToggle (row);

            ASSERT_NE (control, nullptr);
            const bool shown = c.rows.count (row) > 0;
            EXPECT_EQ (control->isVisible(), shown);

            if (!shown)
                continue;

            const juce::String name (row);

            if (name == "Pan Range" || name == "Tilt Range")
            {
                // The product 0.7 * 330 lies just below 231 in a double, so the cast gives 230.
                // The slider spans 10 to 240; the Reverse button starts at 244 after a gap of 4
                // and takes the remaining 96 pixels, ending at 340.
                const int sliderWidth = (int) (0.7 * width);
                EXPECT_EQ (control->getBounds(), juce::Rectangle<int> (10, top, sliderWidth, 26));
                auto* reverse = window.findToggle (name == "Pan Range" ? "Pan Reverse" : "Tilt Reverse");
                EXPECT_TRUE (reverse->isVisible());
                EXPECT_EQ (reverse->getBounds(),
                           juce::Rectangle<int> (14 + sliderWidth, top, width - sliderWidth - 4, 26));
            }
            else if (name == "Orient X")
            {
                // Two gaps of 4 leave 322 pixels, and 322 / 3 is 107 with one left over. The
                // sliders start at 10, 121 and 232; the last takes the spare pixel, so the row
                // still ends at 340.
                const int third = (width - 8) / 3;
                EXPECT_EQ (control->getBounds(), juce::Rectangle<int> (10, top, third, 26));
                EXPECT_EQ (window.findSlider ("Orient Y")->getBounds(),
                           juce::Rectangle<int> (14 + third, top, third, 26));
                EXPECT_EQ (window.findSlider ("Orient Z")->getBounds(),
                           juce::Rectangle<int> (18 + 2 * third, top, width - 8 - 2 * third, 26));
            }
            else if (name == "Moving head")
            {
                const int half = (width - 4) / 2;
                EXPECT_EQ (control->getBounds(), juce::Rectangle<int> (10, top, half, 26));
                EXPECT_EQ (window.findToggle ("Scanner")->getBounds(),
                           juce::Rectangle<int> (14 + half, top, width - 4 - half, 26));
                yokeLast = true;
            }
            else
            {
                EXPECT_EQ (control->getBounds(), juce::Rectangle<int> (10, top, width, 26));
            }

            top += 30;
        }

        // The yoke row at the end gives back its gap of 4. Static RGB has three rows, so top ends
        // at 100 and the height is 130; perspective with pan and tilt has six, so top ends at 190
        // and the height is 190 - 4 + 30 = 216.
        EXPECT_EQ (window.getHeight(), (yokeLast ? top - 4 : top) + 30) << "the window fits its rows";
        EXPECT_EQ (window.getWidth(), BeamWindow::openWidth);
        EXPECT_EQ (owner.applied, 0) << "loading is no change";
        EXPECT_FALSE (window.getChanges().any());

        if (c.threeD && c.kinds.front() == Kind::panTiltOnly)
        {
            // In the editor's look, which writes each bar's name.
            const auto look = createLookAndFeel();
            // The look is destroyed at the end of this block, and JUCE expects no component to be
            // using it by then, hence the reset to nullptr below.
            window.setLookAndFeel (look.get());
            GuiTest::savePng (GuiTest::snapshot (window), "beam-window-moving-head");
            window.setLookAndFeel (nullptr);
        }
    }
}

// The heads differ in distance, orientation and width. If a report applied all of the window's
// values instead of the flagged one, the second and third head would end up with the first one's
// distance of 0.2.
TEST_F (BeamWindowTest, AWidthMovedOnSeveralHeadsSetsOnlyTheWidth)
{
    beam_window_test::ScopedThreeD threeD (true);
    DeviceTestRig rig;
    beam_window_test::TestOwner owner;
    auto& window = *owner.window;

    const float distances[] = {0.2f, 0.5f, 0.9f};

    for (int i = 0; i < 3; ++i)
    {
        auto& head = beam_window_test::headOf (rig, Kind::panTiltRgb, 0.1f + 0.2f * (float) i);
        // Set before addIcon so that the icon's copy agrees with the head. The widths 20, 21 and
        // 22 differ, so equal widths at the end must come from the drag.
        head.beamDist = distances[i];
        head.orientZ = 10.0f * (float) i;
        head.beamWidth = 20.0f + (float) i;
        owner.selection.push_back (&rig.addIcon (head));
    }

    window.loadSelection (owner.selection);
    auto& slider = *window.findSlider ("Beam Width");
    EXPECT_DOUBLE_EQ (slider.getValue(), 20.0) << "from the first selected icon";
    EXPECT_DOUBLE_EQ (window.findSlider ("Distance")->getValue(), 0.2);

    // A click far from the thumb does not jump the value there.
    const auto size = slider.getLocalBounds().toFloat();
    GuiTest::click (slider, {size.getWidth() - 5.0f, size.getCentreY()});
    EXPECT_DOUBLE_EQ (slider.getValue(), 20.0);
    EXPECT_EQ (owner.applied, 0);

    GuiTest::drag (slider, {20.0f, size.getCentreY()}, {120.0f, size.getCentreY()});
    // The end value depends on the slider's width in pixels, so it is read back and used as the
    // expected value instead of being computed.
    const auto width = (float) slider.getValue();
    ASSERT_GT (width, 20.0f);
    EXPECT_GT (owner.applied, 0);

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        auto& icon = *owner.selection[(size_t) i];
        EXPECT_FLOAT_EQ (icon.beamWidth, width);
        EXPECT_FLOAT_EQ (icon.getHead()->beamWidth, width);
        EXPECT_FLOAT_EQ (icon.beamDist, distances[i]) << "the others keep their own values";
        EXPECT_FLOAT_EQ (icon.getHead()->beamDist, distances[i]);
        EXPECT_FLOAT_EQ (icon.getHead()->orientZ, 10.0f * (float) i);
    }

    EXPECT_FALSE (window.getChanges().any()) << "the owner cleared the flags";
}

TEST_F (BeamWindowTest, AStoredHueIsWrittenBackOnlyWhenTheColourIsMoved)
{
    beam_window_test::ScopedThreeD threeD (true);
    DeviceTestRig rig;
    beam_window_test::TestOwner owner;
    auto& window = *owner.window;

    auto& head = beam_window_test::headOf (rig, Kind::dimmerOnly);
    head.beamHue = 0.175f;
    head.beamSat = 0.2f;
    owner.selection.push_back (&rig.addIcon (head));
    window.loadSelection (owner.selection);

    // Through an 8-bit colour, shown at the nearest step of 0.01.
    const auto eightBit = juce::Colour::fromHSV (0.175f, 0.2f, 1.0f, 1.0f);
    EXPECT_NEAR (window.findSlider ("Hue")->getValue(), std::round (eightBit.getHue() * 100.0) / 100.0, 1e-9);
    EXPECT_NEAR (window.findSlider ("Saturation")->getValue(), std::round (eightBit.getSaturation() * 100.0) / 100.0,
                 1e-9);

    // Synchronous notification runs the window's report and the owner's apply inside setValue, so
    // the head can be checked on the next lines without a message loop.
    window.findSlider ("Distance")->setValue (0.7, juce::sendNotificationSync);
    EXPECT_EQ (owner.applied, 1);
    EXPECT_FLOAT_EQ (head.beamDist, 0.7f);
    EXPECT_FLOAT_EQ (head.beamHue, 0.175f) << "the hue is not rounded by another change";
    EXPECT_FLOAT_EQ (head.beamSat, 0.2f);

    window.findSlider ("Saturation")->setValue (0.5, juce::sendNotificationSync);
    // Moving Saturation writes both colour values. The hue starts from the unrounded 0.1765, not
    // from the 0.18 on the slider, and passes through an 8-bit colour once more.
    const auto written = juce::Colour::fromHSV (eightBit.getHue(), 0.5f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ (head.beamHue, written.getHue());
    EXPECT_FLOAT_EQ (head.beamSat, written.getSaturation());
    EXPECT_NE (head.beamHue, 0.175f);
}

// Both toggles show the one flag movingYoke from opposite sides, so a click names the wanted state
// instead of flipping it. The steps build on each other: each starts from the state the previous
// click left.
TEST_F (BeamWindowTest, MovingHeadAndScannerArePairedAndReversalTravelsWithItsRange)
{
    beam_window_test::ScopedThreeD threeD (true);
    DeviceTestRig rig;
    beam_window_test::TestOwner owner;
    auto& window = *owner.window;

    auto& head = beam_window_test::headOf (rig, Kind::panTiltOnly);
    head.movingYoke = false;
    head.panRange = 400.0f;
    owner.selection.push_back (&rig.addIcon (head));
    window.loadSelection (owner.selection);

    auto& moving = *window.findToggle ("Moving head");
    auto& scanner = *window.findToggle ("Scanner");
    EXPECT_FALSE (moving.getToggleState());
    EXPECT_TRUE (scanner.getToggleState());

    // triggerClick posts the click instead of running it, so the message loop has to turn until
    // the owner hears of it. Waiting for the count to grow also shows that a click which leaves
    // the head unchanged still sends a report.
    auto clickAndWait = [&owner] (juce::Button& button)
    {
        const int before = owner.applied;
        button.triggerClick();
        return runMessageLoopUntil ([&] { return owner.applied > before; });
    };

    // Clicking "Scanner" on scanners leaves them scanners (and the pair as it was).
    ASSERT_TRUE (clickAndWait (scanner));
    EXPECT_FALSE (head.movingYoke);
    EXPECT_TRUE (scanner.getToggleState());
    EXPECT_FALSE (moving.getToggleState());

    ASSERT_TRUE (clickAndWait (moving));
    EXPECT_TRUE (head.movingYoke);
    ASSERT_TRUE (clickAndWait (moving));
    EXPECT_TRUE (head.movingYoke) << "a second click leaves it on";
    EXPECT_TRUE (moving.getToggleState());
    EXPECT_FALSE (scanner.getToggleState());

    // The pan "Reverse" writes the range it travels with, as the window shows it.
    window.findSlider ("Pan Range")->setValue (720.0, juce::dontSendNotification);
    // The slider was put at 720 without notification, so the window still holds the 400 it loaded
    // and writes that together with the reversal.
    ASSERT_TRUE (clickAndWait (*window.findToggle ("Pan Reverse")));
    EXPECT_TRUE (head.panRev);
    EXPECT_FLOAT_EQ (head.panRange, 400.0f) << "the window's value, not the slider's unreported position";

    // One click through the X server on "Scanner".
    window.setTopLeftPosition (50, 50);
    window.setVisible (true);
    ASSERT_TRUE (waitUntilShown (window));
    // The head is a moving head at this point, so the condition turns true once the click has
    // passed through the window and the owner.
    ASSERT_TRUE (realClick (scanner, scanner.getLocalBounds().getCentre(), [&] { return !head.movingYoke; }));
    EXPECT_TRUE (scanner.getToggleState());
    EXPECT_FALSE (moving.getToggleState());
}

// Each closing route gets its own owner and window, because the callback destroys the window and
// would leave the next route nothing to close.
TEST_F (BeamWindowTest, EscapeAndTheCloseButtonAskTheOwnerToClose)
{
    {
        beam_window_test::TestOwner owner;
        owner.window->setVisible (true);
        ASSERT_TRUE (waitUntilShown (*owner.window));
        GuiTest::pressKey (*owner.window, juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return owner.toggled == 1; }));
        EXPECT_EQ (owner.window, nullptr);
    }

    {
        // The title bar's buttons work while the window is the active one.
        beam_window_test::TestOwner owner;
        owner.window->setVisible (true);
        ASSERT_TRUE (waitUntilShown (*owner.window));
        ASSERT_NE (owner.window->getCloseButton(), nullptr);
        owner.window->getCloseButton()->triggerClick();
        EXPECT_TRUE (runMessageLoopUntil ([&] { return owner.toggled == 1; }));
    }

    // With nothing selected the window loads nothing and a moved slider changes no head.
    beam_window_test::TestOwner owner;
    owner.window->loadSelection ({});
    // An empty list leaves the 180 the window opens with. The move that follows still sends one
    // report, which the owner applies to no icons.
    EXPECT_DOUBLE_EQ (owner.window->findSlider ("Direction")->getValue(), 180.0);
    owner.window->findSlider ("Beam Width")->setValue (90.0, juce::sendNotificationSync);
    EXPECT_EQ (owner.applied, 1);
}
