// The boxes the editor's panels stand on: what they paint, and the children a box owns.

#include "LookTest.h"

#include "editor/look/ColouredBox.h"
#include "editor/look/ColouredViewport.h"

#include <vector>

namespace lumora::test
{
namespace
{
class ColouredBoxTest : public LookTest
{
};

/** Notes its name in a shared list when it is destroyed. */
class Noted : public juce::Component
{
public:
    Noted (const juce::String& name, juce::StringArray& destroyedList)
        : juce::Component (name), destroyed (destroyedList)
    {
    }

    ~Noted() override { destroyed.add (getName()); }

private:
    juce::StringArray& destroyed;
};

/** A box that notes its own destruction too. */
class NotedBox : public ColouredBox
{
public:
    NotedBox (const juce::String& name, juce::StringArray& destroyedList)
        : ColouredBox (guiBaseColour()), destroyed (destroyedList), noteName (name)
    {
    }

    ~NotedBox() override { destroyed.add (noteName); }

private:
    juce::StringArray& destroyed;
    juce::String noteName;
};

/** A plain backdrop of one colour. */
class BoxBackdrop : public juce::Component
{
public:
    explicit BoxBackdrop (juce::Colour c) : colour (c) {}

    void paint (juce::Graphics& g) override { g.fillAll (colour); }

private:
    juce::Colour colour;
};

TEST_F (ColouredBoxTest, ABoxDeletesTheWholeTreeBelowItOnceLastChildFirst)
{
    juce::StringArray destroyed;

    auto* outer = new NotedBox ("outer", destroyed);
    auto* inner = new NotedBox ("inner", destroyed);
    outer->addAndMakeVisible (new Noted ("first", destroyed));
    outer->addAndMakeVisible (inner);
    inner->addAndMakeVisible (new Noted ("inner first", destroyed));
    inner->addAndMakeVisible (new Noted ("inner second", destroyed));
    outer->addAndMakeVisible (new Noted ("last", destroyed));

    EXPECT_EQ (outer->getName(), "ColouredBox");

    delete outer;

    // Each exactly once, the children of each box the last one first. (A box notes itself as its
    // destruction begins, before it deletes its children.)
    const juce::StringArray expected{"outer", "last", "inner", "inner second", "inner first", "first"};
    EXPECT_EQ (destroyed, expected) << destroyed.joinIntoString (", ");
}

TEST_F (ColouredBoxTest, AChildRemovedBeforeTheBoxGoesIsNotDeletedWithIt)
{
    juce::StringArray destroyed;

    auto box = std::make_unique<ColouredBox> (guiBaseColour());
    auto kept = std::make_unique<Noted> ("kept", destroyed);
    box->addAndMakeVisible (kept.get());
    box->addAndMakeVisible (new Noted ("owned", destroyed));
    box->removeChildComponent (kept.get());

    box.reset();
    EXPECT_EQ (destroyed, juce::StringArray ("owned"));

    kept.reset();
    EXPECT_EQ (destroyed, juce::StringArray ("owned", "kept"));
}

TEST_F (ColouredBoxTest, ABoxAndAViewportFillThemselvesAndATransparentBoxShowsItsParent)
{
    const auto backdropColour = juce::Colour (0xFF2050A0);
    BoxBackdrop backdrop (backdropColour);
    backdrop.setSize (120, 40);

    ColouredBox accent (guiAccentColour());
    ColouredBox clear (juce::Colours::transparentBlack);
    ColouredViewport viewport (juce::Colour (0xFF40C060));
    EXPECT_EQ (viewport.getName(), "ColouredViewport");

    const std::pair<juce::Component*, juce::Rectangle<int>> layout[] = {
        {&accent, {0, 0, 40, 40}}, {&clear, {40, 0, 40, 40}}, {&viewport, {80, 0, 40, 40}}};

    for (const auto& [component, bounds] : layout)
    {
        backdrop.addAndMakeVisible (component);
        component->setBounds (bounds);
    }

    const auto image = snapshot (backdrop);

    for (const int y : {0, 20, 39})
    {
        EXPECT_TRUE (pixelNear (image, 20, y, guiAccentColour(), 0));
        EXPECT_TRUE (pixelNear (image, 60, y, backdropColour, 0)) << "the transparent box paints nothing";
        EXPECT_TRUE (pixelNear (image, 100, y, juce::Colour (0xFF40C060), 0));
    }

    // A panel that follows the look stores a new colour in the field and repaints.
    accent.fillColour = juce::Colour (0xFFE0E0E0);
    EXPECT_TRUE (pixelNear (snapshot (backdrop), 20, 20, juce::Colour (0xFFE0E0E0), 0));
}

} // namespace
} // namespace lumora::test
