// The control-surface object and view bases.

#include "SurfaceTestSupport.h"

#include "gui/GuiTest.h"
#include "surface/PluginLabelView.h"
#include "surface/PluginObjectView.h"

namespace lumora::test
{
namespace
{
// Exercises the base view's starting state, tag notice, selection outline and hit testing, with a
// label view added where a nested child matters. The fixture adds no state, so each test builds
// its own views and, where needed, a listener or container.
class PluginObjectViewTest : public GuiTest
{
};

TEST_F (PluginObjectViewTest, StartsAtZeroActiveAndUnselected)
{
    PluginObjectView view;

    EXPECT_EQ (view.getTag(), 0);
    EXPECT_EQ (view.getValue(), 0.0f);
    EXPECT_TRUE (view.isActive());
    EXPECT_FALSE (view.isSelected());
    EXPECT_EQ (view.getListener(), nullptr);
    EXPECT_EQ (view.getImages(), nullptr);
    EXPECT_FALSE (view.getCurrentImage().isValid());
}

TEST_F (PluginObjectViewTest, SetTagTellsTheListenerWhenThereIsOne)
{
    PluginObjectView lonely;
    lonely.setTag (4);
    EXPECT_EQ (lonely.getTag(), 4);

    RecordingListener listener;
    PluginObjectView view (&listener);
    view.setTag (7);
    // Setting the value is silent: the list below holds the tag call alone, and its recorded value
    // is the tag as a float, 7.
    view.setValue (0.25f);

    EXPECT_EQ (view.getTag(), 7);
    ASSERT_EQ (listener.kinds(), std::vector<std::string> ({"tag"}));
    EXPECT_EQ (listener.calls[0].value, 7.0f);
}

TEST_F (PluginObjectViewTest, ASelectedViewDrawsOnlyTheYellowOutline)
{
    PluginObjectView view;
    view.setSize (20, 10);
    EXPECT_TRUE (pixelNear (snapshot (view), 0, 0, juce::Colours::transparentBlack, 0));

    view.setSelected (true);
    const auto image = snapshot (view);

    // One point on each side of the 20 by 10 view, whose last column is 19 and last row is 9.
    for (const auto& edge :
         {juce::Point<int> (0, 5), juce::Point<int> (19, 5), juce::Point<int> (10, 0), juce::Point<int> (10, 9)})
        EXPECT_TRUE (pixelNear (image, edge.x, edge.y, juce::Colour (0xFFFFFF00), 0));

    EXPECT_TRUE (pixelNear (image, 10, 5, juce::Colours::transparentBlack, 0));
    // The pixel diagonally inside the corner is clear, so the outline is one pixel thick.
    EXPECT_TRUE (pixelNear (image, 1, 1, juce::Colours::transparentBlack, 0));
}

TEST_F (PluginObjectViewTest, PressesOnAnInactiveViewReachTheContainer)
{
    juce::Component container;
    container.setSize (100, 100);
    // JUCE's getComponentAt finds nothing in an invisible component, and a new component starts
    // invisible.
    container.setVisible (true);
    PluginObjectView view;
    view.setBounds (10, 10, 30, 30);
    PluginLabelView label (nullptr, 50, 50, 40, 20, "Level", true, juce::Colours::white, 0.0f, false);
    container.addAndMakeVisible (view);
    container.addAndMakeVisible (label);

    EXPECT_EQ (container.getComponentAt (20, 20), &view);
    // The search returns the innermost component, so inside the label view it finds the
    // juce::Label and not the view around it.
    EXPECT_EQ (container.getComponentAt (60, 60), &label.getLabel());

    view.setActive (false);
    label.setActive (false);
    EXPECT_FALSE (view.isActive());
    EXPECT_EQ (container.getComponentAt (20, 20), &container);
    // Deactivating must cover the inner label as well; if only the view ignored presses, the label
    // would still catch them.
    EXPECT_EQ (container.getComponentAt (60, 60), &container);

    view.setActive (true);
    label.setActive (true);
    EXPECT_EQ (container.getComponentAt (20, 20), &view);
    EXPECT_EQ (container.getComponentAt (60, 60), &label.getLabel());
}

} // namespace
} // namespace lumora::test
