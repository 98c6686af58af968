#include "gui/GuiTest.h"

#include "MessageLoop.h"

namespace lumora::test
{

GuiTest::GuiTest() = default;

GuiTest::~GuiTest()
{
    // Whatever a test left on the desktop goes before the GUI shuts down.
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* component = juce::Desktop::getInstance().getComponent (i))
            component->removeFromDesktop();
}

juce::Image GuiTest::snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

juce::File GuiTest::savePng (const juce::Image& image, const juce::String& name)
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("LUMORA_TEST_OUTPUT_DIR", {});
    const auto folder = fromEnvironment.isNotEmpty() ? juce::File (fromEnvironment)
                                                     : juce::File::getCurrentWorkingDirectory().getChildFile ("gui-output");
    folder.createDirectory();

    const auto file = folder.getChildFile (juce::File::createLegalFileName (name) + ".png");
    file.deleteFile();

    juce::PNGImageFormat png;
    juce::FileOutputStream out (file);
    EXPECT_TRUE (out.openedOk()) << file.getFullPathName();

    if (out.openedOk())
    {
        EXPECT_TRUE (png.writeImageToStream (image, out)) << file.getFullPathName();
    }

    return file;
}

void GuiTest::runMessageLoop (int milliseconds)
{
    runMessagesUntil ([] { return false; }, milliseconds);
}

int colourDistance (juce::Colour a, juce::Colour b) noexcept
{
    return juce::jmax (std::abs ((int) a.getAlpha() - (int) b.getAlpha()),
                       std::abs ((int) a.getRed() - (int) b.getRed()),
                       std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()));
}

::testing::AssertionResult pixelNear (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance)
{
    if (! image.isValid() || ! image.getBounds().contains (x, y))
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is outside the "
                                             << image.getWidth() << " x " << image.getHeight() << " image";

    const auto actual = image.getPixelAt (x, y);

    if (colourDistance (actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is 0x" << actual.toDisplayString (true)
                                         << ", expected 0x" << expected.toDisplayString (true) << " within " << tolerance;
}

} // namespace lumora::test
