/*
 * Feeds input to JUCE components and checks what they do and draw. Constructed events are built by
 * makeMouseEvent() and passed straight to the component's callbacks, so they have been handled
 * when the helper returns. Real input goes through the XInput object to the X server and reaches
 * JUCE once the message loop runs, so a caller has to run the loop before looking at the result.
 * For that route the window must first be shown, which waitUntilShown() ensures. snapshot() and
 * pixelNear() work together to test the drawn pixels.
 */
#include "gui/GuiTest.h"

#include "MessageLoop.h"
#include "gui/XInput.h"

namespace lumora::test
{

GuiTest::GuiTest() = default;

// The members are destroyed after this body, so JUCE's GUI is still up here. Counting down keeps
// the remaining indices valid while entries leave the desktop's list.
GuiTest::~GuiTest()
{
    // Whatever a test left on the desktop goes before the GUI shuts down.
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* component = juce::Desktop::getInstance().getComponent (i))
            component->removeFromDesktop();
}

juce::Image GuiTest::snapshot (juce::Component& component)
{
    // Clipped to the component's own bounds at scale 1, so a point in the component is the pixel
    // with the same coordinates.
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

juce::File GuiTest::savePng (const juce::Image& image, const juce::String& name)
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("LUMORA_TEST_OUTPUT_DIR", {});
    const auto folder = fromEnvironment.isNotEmpty()
                            ? juce::File (fromEnvironment)
                            : juce::File::getCurrentWorkingDirectory().getChildFile ("gui-output");
    folder.createDirectory();

    const auto file = folder.getChildFile (juce::File::createLegalFileName (name) + ".png");
    // FileOutputStream appends to an existing file, so a picture from an earlier run has to go
    // first.
    file.deleteFile();

    juce::PNGImageFormat png;
    juce::FileOutputStream out (file);
    EXPECT_TRUE (out.openedOk()) << file.getFullPathName();

    if (out.openedOk())
    {
        EXPECT_TRUE (png.writeImageToStream (image, out)) << file.getFullPathName();
    }

    // The path is returned even when writing failed; the failure is already recorded and the test
    // carries on.
    return file;
}

void GuiTest::runMessageLoop (int milliseconds)
{
    // The condition never holds, so the timeout alone ends the run.
    runMessagesUntil ([] { return false; }, milliseconds);
}

bool GuiTest::runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs)
{
    return runMessagesUntil (condition, timeoutMs);
}

//==============================================================================
juce::MouseEvent GuiTest::makeMouseEvent (juce::Component& component, juce::Point<float> position,
                                          juce::Point<float> downPosition, juce::ModifierKeys modifiers,
                                          int numberOfClicks)
{
    if (!modifiers.isAnyMouseButtonDown())
        modifiers = modifiers.withFlags (juce::ModifierKeys::leftButtonModifier);

    // JUCE counts a press as dragged once the pointer has moved 4 pixels from where it went down.
    const auto dragged = position.getDistanceFrom (downPosition) >= 4.0f;
    // Press and event share one time, so a component asking how long the button was held gets
    // zero.
    const auto now = juce::Time::getCurrentTime();

    // The component is both receiver and originator of the event, as if no child lay under the
    // pointer.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition, now,
                             numberOfClicks, dragged);
}

void GuiTest::mouseDown (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers)
{
    // Calls the component's own callback directly: this call does no hit testing of children and
    // does not notify registered mouse listeners.
    component.mouseDown (makeMouseEvent (component, position, position, modifiers));
}

// The distance from the press decides whether the event counts as dragged: from (10, 10) to (13,
// 12) is about 3.6 pixels and does not, to (14, 10) is 4 and does.
void GuiTest::mouseDrag (juce::Component& component, juce::Point<float> from, juce::Point<float> position,
                         juce::ModifierKeys modifiers)
{
    component.mouseDrag (makeMouseEvent (component, position, from, modifiers));
}

void GuiTest::mouseUp (juce::Component& component, juce::Point<float> from, juce::Point<float> position,
                       juce::ModifierKeys modifiers)
{
    component.mouseUp (makeMouseEvent (component, position, from, modifiers));
}

void GuiTest::click (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers)
{
    // The press may delete the component, for example by closing a panel; the reference would then
    // dangle, so the release goes out only while the pointer is set.
    juce::Component::SafePointer<juce::Component> target (&component);
    mouseDown (component, position, modifiers);

    if (target != nullptr)
        mouseUp (component, position, position, modifiers);
}

void GuiTest::drag (juce::Component& component, juce::Point<float> from, juce::Point<float> to,
                    juce::ModifierKeys modifiers)
{
    juce::Component::SafePointer<juce::Component> target (&component);
    mouseDown (component, from, modifiers);

    if (target != nullptr)
        mouseDrag (component, from, to, modifiers);

    // Checked again, because the drag callback can delete the component too.
    if (target != nullptr)
        mouseUp (component, from, to, modifiers);
}

bool GuiTest::pressKey (juce::Component& component, const juce::KeyPress& key)
{
    // getPeer() finds the window of the outermost parent, so a child inside a window on the
    // desktop takes this path as well.
    if (auto* peer = component.getPeer())
        return peer->handleKeyPress (key);

    for (juce::WeakReference<juce::Component> target (&component); target != nullptr;)
    {
        if (target->keyPressed (key))
            return true;

        // A handler may delete its component and still return false; there is then no parent left
        // to ask.
        if (target == nullptr)
            break;

        target = target->getParentComponent();
    }

    return false;
}

void GuiTest::typeText (juce::Component& component, const juce::String& text)
{
    // The character serves as key code and as typed text, so "a" becomes code 97 with text 'a'.
    // Whether a key was used is not reported.
    for (auto character : text)
        pressKey (component, juce::KeyPress ((int) character, juce::ModifierKeys(), character));
}

//==============================================================================
XInput* GuiTest::getXInput()
{
    // Made on first use, so a test with constructed events alone never creates one.
    if (xinput == nullptr)
        xinput = std::make_unique<XInput>();

    // Each call without a usable server records a failure, and the null result lets the callers
    // return false.
    EXPECT_TRUE (xinput->isAvailable()) << "no X server with the XTest extension";
    return xinput->isAvailable() ? xinput.get() : nullptr;
}

bool GuiTest::showOnDesktop (juce::Component& component, juce::Rectangle<int> screenBounds)
{
    // The bounds are set before the window exists, so it opens in its final place.
    component.setBounds (screenBounds);
    component.addToDesktop (0);
    component.setVisible (true);
    return waitUntilShown (component);
}

bool GuiTest::waitUntilShown (juce::Component& window, bool focus, int timeoutMs)
{
    auto* x = getXInput();
    // Running the message loop can delete the window, so the conditions below look at it through
    // this pointer.
    juce::Component::SafePointer<juce::Component> safe (&window);

    const auto shown = [&]
    {
        // The peer is looked up on each poll, since it may appear or change while the loop runs.
        auto* peer = safe != nullptr ? safe->getPeer() : nullptr;
        return peer != nullptr && x->isViewable ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());
    };

    // The null test must stay first, because shown() uses x unchecked.
    if (x == nullptr || !runMessagesUntil (shown, timeoutMs))
    {
        ADD_FAILURE() << "the window '" << window.getName() << "' was not shown";
        return false;
    }

    if (!focus)
        return true;

    // What a window manager does for a new window.
    safe->toFront (true);

    // The focus arrives as an event from the X server, so it needs a wait of its own. With the
    // default timeout the two waits together can last about 10 seconds.
    if (!runMessagesUntil (
            [&] { return safe != nullptr && safe->getPeer() != nullptr && safe->getPeer()->isFocused(); }, timeoutMs))
    {
        ADD_FAILURE() << "the window '" << window.getName() << "' did not get the keyboard focus";
        return false;
    }

    return true;
}

bool GuiTest::realMouseMove (juce::Component& component, juce::Point<int> position)
{
    auto* x = getXInput();
    // XTest works in physical pixels while JUCE uses logical ones: on a single display at scale 2,
    // the logical point (100, 50) becomes (200, 100).
    const auto onScreen =
        juce::Desktop::getInstance().getDisplays().logicalToPhysical (component.localPointToGlobal (position));
    return x != nullptr && x->movePointer (onScreen.x, onScreen.y);
}

bool GuiTest::realMouseButton (bool down, int button)
{
    auto* x = getXInput();
    // Does not run the message loop, so the caller has to do so before expecting an effect.
    return x != nullptr && x->mouseButton (button, down);
}

bool GuiTest::realClick (juce::Component& component, juce::Point<int> position, const std::function<bool()>& seen,
                         int timeoutMs)
{
    // The pointer enters first, so that what it is over knows before the press.
    if (!realMouseMove (component, position))
        return false;

    runMessageLoop (50);

    // If the press fails, no release is sent.
    if (!realMouseButton (true) || !realMouseButton (false))
        return false;

    // seen() should test something the click changes, because a condition that held beforehand
    // proves nothing.
    return runMessagesUntil (seen, timeoutMs);
}

bool GuiTest::realKey (const char* keysymName)
{
    auto* x = getXInput();
    return x != nullptr && x->key (keysymName, true) && x->key (keysymName, false);
}

int colourDistance (juce::Colour a, juce::Colour b) noexcept
{
    // Takes the largest channel difference, not the sum: differences of 0, 4, 2 and 0 give 4,
    // which is beyond the default tolerance of 2 in pixelNear().
    return juce::jmax (
        std::abs ((int) a.getAlpha() - (int) b.getAlpha()), std::abs ((int) a.getRed() - (int) b.getRed()),
        std::abs ((int) a.getGreen() - (int) b.getGreen()), std::abs ((int) a.getBlue() - (int) b.getBlue()));
}

::testing::AssertionResult pixelNear (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance)
{
    // Tested before the pixel is read: an image 10 wide accepts x from 0 to 9, and an invalid
    // image is reported with size 0 x 0.
    if (!image.isValid() || !image.getBounds().contains (x, y))
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is outside the " << image.getWidth()
                                             << " x " << image.getHeight() << " image";

    const auto actual = image.getPixelAt (x, y);

    if (colourDistance (actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is 0x" << actual.toDisplayString (true)
                                         << ", expected 0x" << expected.toDisplayString (true) << " within "
                                         << tolerance;
}

} // namespace lumora::test
