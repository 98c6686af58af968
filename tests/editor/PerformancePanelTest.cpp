// The Perform tab's grid of preset buttons in the editor of a real processor: its layout and
// notes, presets dragged from the preset list and buttons dragged onto each other or out, a
// button's click and its MIDI note loading the preset onto the Art-Net output, the lit button, and
// the grid saved in DmxConfig.xml.

#include "LearnTest.h"

#include "editor/OrvixPresetsList.h"

namespace lumora::test
{
namespace
{
using learntest::LearnTest;
using R = juce::Rectangle<int>;

/** Sets the grid settings for one test and puts the defaults back after. */
struct GridSettings
{
    GridSettings (int rows, int cols, int origin = 0, int channel = 14, int off = 0, int active = 2)
    {
        set (rows, cols, origin, channel, off, active);
    }

    ~GridSettings() { set (8, 16, 0, 14, 0, 2); }

    static void set (int rows, int cols, int origin, int channel, int off, int active)
    {
        DmxUniverse::perfPanelRows = rows;
        DmxUniverse::perfPanelCols = cols;
        DmxUniverse::perfPanelOrigin = origin;
        DmxUniverse::perfPanelMidiCh = channel;
        DmxUniverse::perfPanelVelocityOff = off;
        DmxUniverse::perfPanelVelocityActive = active;
    }
};

/** The grid's queued notes as (status, note, velocity). */
std::vector<std::array<int, 3>> notesOf (const juce::MidiBuffer& queue)
{
    std::vector<std::array<int, 3>> notes;
    for (const auto metadata : queue)
        notes.push_back ({metadata.data[0], metadata.data[1], metadata.data[2]});
    return notes;
}

class PerformanceTest : public LearnTest
{
protected:
    PerformancePanel& grid()
    {
        auto* panel = dynamic_cast<PerformancePanel*> (&view->getPanelTree()->getBottomPanel().getPerformancePanel());
        EXPECT_NE (panel, nullptr);
        return *panel;
    }

    /** Drops the preset list's row onto the grid at the button's centre, as a drag from the list ends. */
    void dropPreset (int row, int button)
    {
        auto& list = panel->getPresetsList();
        juce::SparseSet<int> rows;
        rows.addRange ({row, row + 1});
        const auto description = list.getDragSourceDescription (rows);
        const auto centre = grid().getButton (button).getBounds().getCentre();
        const juce::DragAndDropTarget::SourceDetails details (description, &list, centre);
        ASSERT_TRUE (grid().isInterestedInDragSource (details));
        grid().itemDragMove (details);
        grid().itemDropped (details);
    }

    void dragButton (int from, juce::Point<int> to, bool exits)
    {
        const juce::DragAndDropTarget::SourceDetails details (PerfButton::dragDescription, &grid().getButton (from),
                                                              to);
        grid().itemDragMove (details);

        if (exits)
            grid().itemDragExit (details);
        else
            grid().itemDropped (details);
    }
};

TEST_F (PerformanceTest, TheGridIsLaidOutFromItsSettings)
{
    start();
    ASSERT_FALSE (HasFatalFailure());
    auto& g = grid();
    g.setBounds (0, 0, 800, 400);

    struct Case
    {
        int rows, cols, origin;
        int buttons;
        R first, second;
    };

    for (const auto& c :
         {Case{8, 16, 0, 128, {3, 3, 44, 44}, {53, 3, 44, 44}}, Case{8, 16, 1, 128, {753, 3, 44, 44}, {703, 3, 44, 44}},
          Case{8, 16, 2, 128, {3, 353, 44, 44}, {53, 353, 44, 44}},
          Case{8, 16, 3, 128, {753, 353, 44, 44}, {703, 353, 44, 44}}, Case{0, -3, 0, 1, {3, 3, 794, 394}, {}},
          Case{100, 2, 0, 128, {3, 3, 394, 0}, {403, 3, 394, 0}}})
    {
        SCOPED_TRACE (juce::String (c.rows) + "x" + juce::String (c.cols) + " origin " + juce::String (c.origin));
        GridSettings settings (c.rows, c.cols, c.origin);
        g.rebuildButtons();
        ASSERT_EQ (g.getNumButtons(), c.buttons);
        EXPECT_EQ (g.getButton (0).getBounds(), c.first);

        if (c.buttons > 1)
            EXPECT_EQ (g.getButton (1).getBounds(), c.second);

        // Edges count as inside; the gap between buttons is no button's.
        EXPECT_EQ (g.buttonAt (c.first.getTopLeft()), 0);
        EXPECT_EQ (g.buttonAt (c.first.getBottomRight()), 0);
    }

    GridSettings settings (8, 16);
    g.rebuildButtons();
    EXPECT_EQ (g.buttonAt ({1, 1}), -1);
    EXPECT_EQ (g.buttonAt ({49, 20}), -1);
}

TEST_F (PerformanceTest, EveryButtonQueuesItsNoteWithinTheMidiRange)
{
    start();
    ASSERT_FALSE (HasFatalFailure());
    auto& g = grid();
    g.stopTimer(); // the queue is looked at before a tick discards it

    struct Case
    {
        int rows, channel, off;
        int status, offVelocity;
        int noted; // buttons that queue notes
    };

    for (const auto& c : {Case{8, 14, 0, 0x9D, 0, 128}, Case{9, 0, 200, 0x90, 127, 128}, Case{1, 17, 3, 0x9F, 3, 16},
                          Case{1, -5, 256 + 5, 0x90, 5, 16}})
    {
        SCOPED_TRACE (juce::String (c.rows) + " rows, channel " + juce::String (c.channel));
        GridSettings settings (c.rows, 16, 0, c.channel, c.off);
        g.timerCallback();
        g.rebuildButtons();

        // Two off notes per button in turn (nothing is stored), spaced by the delay.
        const auto notes = notesOf (g.getMidiQueue());
        ASSERT_EQ (notes.size(), (size_t) (2 * c.noted));
        for (size_t i = 0; i < notes.size(); ++i)
            EXPECT_EQ (notes[i], (std::array<int, 3>{c.status, (int) i / 2, c.offVelocity})) << i;

        const int delay = DmxUniverse::perfPanelMidiDelay.load();
        int expected = 0;
        for (const auto metadata : g.getMidiQueue())
            EXPECT_EQ (metadata.samplePosition, expected += delay);
    }

    g.timerCallback();
    EXPECT_TRUE (g.getMidiQueue().isEmpty());
}

TEST_F (PerformanceTest, ADroppedPresetFiresFromItsButtonAndItsNoteAndIsSaved)
{
    start();
    ASSERT_FALSE (HasFatalFailure());
    chooseBank ("Main");
    choosePreset ("Dark");
    ASSERT_TRUE (waitForLevels ({0, 0, 0, 0}));
    auto& g = grid();
    g.setBounds (0, 0, 800, 400);

    // "Full" (row 2) onto button 5, "Half" (row 3) onto button 6.
    dropPreset (2, 5);
    dropPreset (3, 6);
    EXPECT_EQ (g.getButton (5).getBankName(), "Main");
    EXPECT_EQ (g.getButton (5).getPresetName(), "Full");
    EXPECT_EQ (g.getButton (5).getButtonText(), "Full");
    EXPECT_EQ (g.getButton (6).getPresetName(), "Half");
    EXPECT_EQ (g.getButton (5).getLitState(), 1);
    EXPECT_TRUE (g.hasUnsavedAssignments());

    // Saved within about 4.1 s, read back independently.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return configValue ("string(//FxPerfPanel/@p5)") == "Full"; }, 6000));
    EXPECT_EQ (configValue ("string(//FxPerfPanel/@numButtons)"), "128");
    EXPECT_EQ (configValue ("string(//FxPerfPanel/@b6)"), "Main");
    EXPECT_EQ (configValue ("string(//FxPerfPanel/@p6)"), "Half");

    // The button loads its preset; once applied it is lit.
    g.getButton (5).triggerClick();
    EXPECT_TRUE (waitForLevels ({255, 255, 255, 255}));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return g.getButton (5).getLitState() == 2; }, 3000));
    EXPECT_EQ (g.getButton (6).getLitState(), 1);

    // Its MIDI note on the grid's channel (14) loads the other.
    play ({juce::MidiMessage::noteOn (14, 6, (juce::uint8) 100)});
    EXPECT_TRUE (waitForLevels ({127, 127, 127, 127}));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return g.getButton (6).getLitState() == 2; }, 3000));
    EXPECT_EQ (g.getButton (5).getLitState(), 1);

    // An empty button loads nothing and leaves nothing lit.
    g.getButton (7).triggerClick();
    runMessageLoop (300);
    EXPECT_EQ (currentPresetName(), "Half");

    // Dragging a button onto an empty one moves it; dragging it out clears it.
    dragButton (5, g.getButton (9).getBounds().getCentre(), false);
    EXPECT_FALSE (g.getButton (5).isAssigned());
    EXPECT_EQ (g.getButton (9).getPresetName(), "Full");
    dragButton (9, {-10, -10}, true);
    EXPECT_FALSE (g.getButton (9).isAssigned());

    const auto image = snapshot (g);
    savePng (image, "performance-grid");
    EXPECT_TRUE (pixelNear (image, 1, 1, guiBaseColour()));

    // Closing the editor saves what changed at once; a new editor shows the stored grid.
    editor.reset();
    view = nullptr;
    EXPECT_EQ (configValue ("string(//FxPerfPanel/@p9)"), "");
    EXPECT_EQ (configValue ("string(//FxPerfPanel/@p6)"), "Half");
    openEditor();
    EXPECT_EQ (grid().getButton (6).getPresetName(), "Half");
    EXPECT_FALSE (grid().getButton (5).isAssigned());
}
TEST_F (PerformanceTest, ARealDragMovesAButtonOnlyPastTwentyPixels)
{
    open();
    ASSERT_FALSE (HasFatalFailure());
    view->getPanelTree()->getBottomPanel().showPanel (2);
    ASSERT_TRUE (showOnDesktop (*editor, {0, 0, editor->getWidth(), editor->getHeight()}));
    auto& button = grid().getButton (5);
    ASSERT_TRUE (button.isShowing());
    // A button drags itself (it is its own drag container).
    juce::DragAndDropContainer* container = &button;

    // What the button hears of the pointer: the distance of each drag event from its press.
    struct DragDistances : juce::MouseListener
    {
        void mouseDrag (const juce::MouseEvent& e) override { last = juce::roundToInt (e.getDistanceFromDragStart()); }
        int last = -1;
    } heard;
    button.addMouseListener (&heard, false);

    // The real pointer pressed on the button's centre and moved right: a drag begins beyond 20
    // pixels only.
    const std::pair<int, bool> cases[] = {{20, false}, {21, true}};

    for (const auto& drag : cases)
    {
        const int distance = drag.first;
        const bool drags = drag.second;
        SCOPED_TRACE (distance);
        const auto from = button.getLocalBounds().getCentre();
        heard.last = -1;

        ASSERT_TRUE (realMouseMove (button, from));
        ASSERT_TRUE (realMouseButton (true));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return button.isDown(); }));
        ASSERT_TRUE (realMouseMove (button, from.translated (distance / 2, 0)));
        ASSERT_TRUE (realMouseMove (button, from.translated (distance, 0)));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return heard.last == distance; })) << heard.last;
        EXPECT_EQ (container->isDragAndDropActive(), drags);

        ASSERT_TRUE (realMouseButton (false));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return !container->isDragAndDropActive() && !button.isDown(); }));
    }

    button.removeMouseListener (&heard);
}
} // namespace
} // namespace lumora::test
