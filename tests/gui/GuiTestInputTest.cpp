// The GUI tests' input: constructed JUCE events reach a component with their positions and
// modifiers, and real input through XTest reaches a window on the desktop.

#include "gui/GuiTest.h"

namespace lumora::test
{
namespace
{
// Checks the two ways a GUI test can feed input to a component. Constructed events and key presses
// go to components that need no window, and their effect is compared as soon as the helper
// returns; a Recorder stores what arrived. Real clicks and keys need a window on the desktop with
// the focus first, and they arrive through the message loop, so those tests wait for a condition
// or for a fixed time before they compare.
class GuiTestInputTest : public GuiTest
{
};

/** Writes down every mouse event and key press it gets. */
class Recorder final : public juce::Component
{
public:
    struct Event
    {
        juce::String kind;
        juce::Point<float> position;
        juce::Point<float> downPosition;
        juce::ModifierKeys modifiers;
        bool dragged = false;
        bool fromMainSource = false;
    };

    Recorder() { setWantsKeyboardFocus (true); }

    void mouseDown (const juce::MouseEvent& e) override { record ("down", e); }
    void mouseDrag (const juce::MouseEvent& e) override { record ("drag", e); }
    void mouseUp (const juce::MouseEvent& e) override { record ("up", e); }

    bool keyPressed (const juce::KeyPress& key) override
    {
        keys.add (key);
        // Escape is refused but still recorded above, so a test can see both results of a key
        // press and still count every key that arrived.
        return key.getKeyCode() != juce::KeyPress::escapeKey;
    }

    std::vector<Event> events;
    juce::Array<juce::KeyPress> keys;

private:
    void record (const juce::String& kind, const juce::MouseEvent& e)
    {
        // Compared by source, so an event built with some other pointer than the desktop's main
        // one would show up in the table check.
        const auto main = juce::Desktop::getInstance().getMainMouseSource();
        events.push_back (
            {kind, e.position, e.mouseDownPosition, e.mods, e.mouseWasDraggedSinceMouseDown(), e.source == main});
    }
};

TEST_F (GuiTestInputTest, ConstructedMouseEventsCarryPositionsAndModifiers)
{
    Recorder recorder;
    recorder.setSize (200, 100);

    drag (recorder, {10.0f, 20.0f}, {110.5f, 70.0f}, juce::ModifierKeys::shiftModifier);
    click (recorder, {5.0f, 6.0f}, juce::ModifierKeys::rightButtonModifier);
    // A drag on its own: no press or release is recorded around it. It moves by (2, 1), about 2.2
    // pixels.
    mouseDrag (recorder, {50.0f, 50.0f}, {52.0f, 51.0f});

    struct Expected
    {
        const char* kind;
        juce::Point<float> position;
        juce::Point<float> downPosition;
        bool shift;
        bool left;
        bool right;
        bool dragged;
    };

    // One row per event in order of arrival: three from drag(), two from click(), one from
    // mouseDrag().
    const Expected expected[] = {
        {"down", {10.0f, 20.0f}, {10.0f, 20.0f}, true, true, false, false},
        {"drag", {110.5f, 70.0f}, {10.0f, 20.0f}, true, true, false, true},
        {"up", {110.5f, 70.0f}, {10.0f, 20.0f}, true, true, false, true},
        {"down", {5.0f, 6.0f}, {5.0f, 6.0f}, false, false, true, false},
        {"up", {5.0f, 6.0f}, {5.0f, 6.0f}, false, false, true, false},
        // Under JUCE's 4-pixel threshold: not yet a drag.
        {"drag", {52.0f, 51.0f}, {50.0f, 50.0f}, false, true, false, false},
    };

    // Must stop the test on a mismatch, because the loop indexes the recorded events by the
    // table's size.
    ASSERT_EQ (recorder.events.size(), std::size (expected));

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        const auto& e = recorder.events[i];
        const auto& x = expected[i];
        SCOPED_TRACE (juce::String (i) + " " + x.kind);
        EXPECT_EQ (e.kind, x.kind);
        EXPECT_EQ (e.position, x.position);
        EXPECT_EQ (e.downPosition, x.downPosition);
        EXPECT_EQ (e.modifiers.isShiftDown(), x.shift);
        EXPECT_EQ (e.modifiers.isLeftButtonDown(), x.left);
        EXPECT_EQ (e.modifiers.isRightButtonDown(), x.right);
        EXPECT_EQ (e.dragged, x.dragged);
        EXPECT_TRUE (e.fromMainSource);
    }
}

TEST_F (GuiTestInputTest, KeyPressesGoUpToTheParentThatUsesThem)
{
    Recorder parent;
    juce::Label child; // a label uses no keys
    parent.addAndMakeVisible (child);

    EXPECT_TRUE (pressKey (child, juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 'a')));
    EXPECT_FALSE (pressKey (child, juce::KeyPress (juce::KeyPress::escapeKey)));

    // Two keys, although the second press returned false: the parent was offered Escape and
    // refused it.
    ASSERT_EQ (parent.keys.size(), 2);
    EXPECT_EQ (parent.keys[0], juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 'a'));

    juce::TextEditor editor;
    editor.setSize (100, 24);
    typeText (editor, "Par 64");
    EXPECT_EQ (editor.getText(), "Par 64");
}

TEST_F (GuiTestInputTest, ARealClickReachesAButtonOnTheDesktop)
{
    juce::TextButton button ("Choose a fixture to patch...");
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    ASSERT_TRUE (showOnDesktop (button, {100, 120, 300, 40}));
    ASSERT_TRUE (button.getPeer()->isFocused());

    // A button clicks when the pointer that pressed it is still over it when released, which
    // constructed events cannot show it.
    EXPECT_TRUE (realClick (button, {150, 20}, [&] { return clicks > 0; }));
    // The wait above ends at the first click; this extra time lets a wrong second one arrive
    // before the count is compared.
    runMessageLoop (100);
    EXPECT_EQ (clicks, 1);

    // Pressed over the button and released beside it: no click.
    ASSERT_TRUE (realMouseMove (button, {150, 20}));
    ASSERT_TRUE (realMouseButton (true));
    // The button is 40 pixels high, so y = 100 lies 60 pixels below its edge.
    ASSERT_TRUE (realMouseMove (button, {150, 100}));
    ASSERT_TRUE (realMouseButton (false));
    // There is no condition to wait for when nothing should happen, so the loop runs for a fixed
    // time.
    runMessageLoop (200);
    EXPECT_EQ (clicks, 1);
}

TEST_F (GuiTestInputTest, RealKeysReachTheFocusedComponent)
{
    juce::TextEditor editor;
    ASSERT_TRUE (showOnDesktop (editor, {200, 200, 200, 30}));
    // Real keys are addressed to no component; they go to whichever has the focus, so it must be
    // set before the first one.
    editor.grabKeyboardFocus();
    ASSERT_TRUE (editor.hasKeyboardFocus (false));

    for (auto* key : {"l", "i", "v", "e", "space", "2"})
        ASSERT_TRUE (realKey (key)) << key;

    EXPECT_TRUE (runMessageLoopUntil ([&] { return editor.getText() == "live 2"; })) << editor.getText();
}

} // namespace
} // namespace lumora::test
