// Scenes: the layer list and its operations, the projected area and the scene XML.

#include "video/FxCompoundShape.h"
#include "video/FxDrawnLayers.h"
#include "video/FxLayerRegistry.h"
#include "video/FxVideo.h"

#include "VideoTestSupport.h"

using namespace lumora::test;

namespace
{
using SceneTest = VideoTest;

// Builds scenes with makeScene or from XML text, changes them, and compares the resulting order of
// layer tags. Index 0 is the top layer and the projected area stays last. Editing calls act on the
// selected layer, so tests call select first, while adding or duplicating a layer selects the new
// one. Further tests connect the projected area to a stored rectangle through global function
// pointers, plug new types and panels into registries, and draw scenes full of unusable numbers.
juce::StringArray layerTypes (const FxCompoundShape& scene)
{
    juce::StringArray types;

    for (int i = 0; i < scene.getNumLayers(); ++i)
        types.add (scene.getLayer (i)->tree.getType().toString());

    return types;
}

// The text must be well-formed, since the parse result is dereferenced at once. The parsed element
// is gone when this returns, so the scene has to hold everything it needs by itself.
std::shared_ptr<FxCompoundShape> sceneFrom (const juce::String& text)
{
    const auto xml = parseXml (text);
    return FxCompoundShape::makeSceneFromXml (*xml);
}

/** The universe's projected area as the DMX library would keep it. */
struct AreaStore
{
    // Static because read and write are installed as plain function pointers and carry no object.
    // The values differ from the 0.1, 0.1, 0.8, 0.8 used without a universe, so a test can tell
    // which source was read.
    static inline std::array<float, 4> area{0.25f, 0.0f, 0.5f, 1.0f};
    // Counting calls separates "not written" from "written again with the same values", which the
    // rectangle alone cannot show.
    static inline int writes = 0;

    static bool read (std::array<float, 4>& out)
    {
        out = area;
        return true;
    }

    static void write (const std::array<float, 4>& in)
    {
        area = in;
        ++writes;
    }
};
} // namespace

TEST_F (SceneTest, NewSceneHoldsOnlyTheProjectedArea)
{
    const auto scene = FxCompoundShape::makeScene();
    EXPECT_EQ (layerTypes (*scene), juce::StringArray ("FxVideo"));
    EXPECT_TRUE (scene->empty);
    EXPECT_TRUE (scene->enabled);
    EXPECT_EQ (scene->getLayer (0)->getName(), "Projected Area");
    EXPECT_EQ (scene->selectedIndex, 0) << "adding the projected area selected it";

    // The projected area is left out of the saved XML, so loading has to supply it again.
    const auto xml = scene->createSpaceFxXml();
    EXPECT_EQ (xml->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()),
               R"(<SpaceFx fxEnabled="1"/>)");

    auto image = blackImage (64, 48);
    juce::Graphics g (image);
    scene->draw (g, true, 64.0f, 48.0f);
    EXPECT_TRUE (isAllBlack (image));
}

TEST_F (SceneTest, AddedLayersGoOnTopAndTheProjectedAreaStaysLast)
{
    const auto scene = FxCompoundShape::makeScene();
    scene->addShape (std::make_unique<FxRect>());
    EXPECT_EQ (scene->addShape (std::make_unique<FxCircle>()), 0);
    EXPECT_EQ (layerTypes (*scene), juce::StringArray ("FxCircle", "FxRect", "FxVideo"));
    EXPECT_EQ (scene->selectedIndex, 0);
    EXPECT_FALSE (scene->empty);
    EXPECT_EQ (scene->tree.getNumChildren(), 4 + 3) << "the scene's own modifiers, then its layers";

    scene->select (1);
    // Removes the rectangle at index 1, which leaves the circle at 0 for the next deletion. The
    // scene then counts as empty although the projected area is still in its list.
    scene->deleteSelected();
    scene->select (0);
    scene->deleteSelected();
    EXPECT_TRUE (scene->empty);

    scene->select (0);
    scene->deleteSelected();
    EXPECT_EQ (layerTypes (*scene), juce::StringArray ("FxVideo")) << "the projected area cannot be deleted";
}

TEST_F (SceneTest, LoadingKeepsDocumentOrderSkipsUnknownTagsAndNeverDuplicatesTheArea)
{
    const auto scene = sceneFrom (R"(<SpaceFx fxEnabled="0"><FxCircle/><FxHologram/><FxVideo/>
                                        <FxRect/><FxVideo x="0.9"/><FxCompoundShape name="Group"/></SpaceFx>)");
    // Six child elements become four layers: the unknown tag is dropped, and the two FxVideo
    // elements yield a single area, placed last and not where they stood. Unlike makeScene,
    // loading leaves nothing selected.
    EXPECT_EQ (layerTypes (*scene), juce::StringArray ("FxCircle", "FxRect", "FxCompoundShape", "FxVideo"));
    EXPECT_EQ (scene->selectedIndex, -1);
    EXPECT_FALSE (scene->enabled);
    EXPECT_EQ (scene->getLayer (2)->getName(), "Group");
}

TEST_F (SceneTest, WrittenSceneReadsBackWithTheSameAttributeTexts)
{
    const auto scene = FxCompoundShape::makeScene();
    scene->addShape (std::make_unique<FxStarField>());
    scene->addStar();
    scene->getLayer (0)->setName ("Twinkle");
    scene->getLayer (0)->opacity->setOscSpeed (3.0f);

    const auto written = scene->createSpaceFxXml();
    const auto again = FxCompoundShape::makeSceneFromXml (*written)->createSpaceFxXml();
    // The false argument makes attribute order count as well, so a reload that reordered the
    // attributes would fail here.
    EXPECT_TRUE (written->isEquivalentTo (again.get(), false));
    EXPECT_EQ (written->toString(), again->toString());
    // Child 0 is the star, because addStar put it above the star field.
    EXPECT_EQ (written->getChildElement (0)->getStringAttribute ("npoints"), "6");
}

TEST_F (SceneTest, DuplicatesAreNamedAndPutOnTop)
{
    const auto scene = FxCompoundShape::makeScene();
    scene->addStar();
    scene->duplicateSelected();
    EXPECT_EQ (scene->getLayer (0)->getName(), "Star (copy)");
    scene->duplicateSelected();
    EXPECT_EQ (scene->getLayer (0)->getName(), "Star (copy 2)");
    EXPECT_EQ (scene->selectedIndex, 0);
    // The star, its two copies and the projected area.
    EXPECT_EQ (scene->getNumLayers(), 4);

    scene->getLayer (0)->setName ("Star (copy 20)");
    scene->duplicateSelected();
    EXPECT_EQ (scene->getLayer (0)->getName(), "Star (copy 3)") << "\"(copy 2\" matches first";

    // With nothing selected, duplicating must add nothing: the count stays at the 5 reached by the
    // previous copy.
    scene->select (-1);
    scene->duplicateSelected();
    EXPECT_EQ (scene->getNumLayers(), 5);

    scene->select (scene->getNumLayers() - 1);
    scene->duplicateSelected();
    EXPECT_EQ (scene->getNumLayers(), 5) << "the projected area is never copied";
}

TEST_F (SceneTest, MovesStopAtTheEndsAndSelectionOutsideTheListSelectsNothing)
{
    const auto scene = FxCompoundShape::makeScene();
    scene->addShape (std::make_unique<FxRect>());
    scene->addShape (std::make_unique<FxCircle>());

    scene->select (0);
    scene->moveSelectedUp();
    EXPECT_EQ (layerTypes (*scene), juce::StringArray ("FxCircle", "FxRect", "FxVideo"));
    // Index 2 is the projected area, already at the bottom, so moving it down must leave the
    // selection where it is.
    scene->select (2);
    scene->moveSelectedDown();
    EXPECT_EQ (scene->selectedIndex, 2);

    // An index past the end clears the selection and is not limited to the last layer.
    scene->select (7);
    EXPECT_EQ (scene->selectedIndex, -1);
    // Left without values on purpose: the call must return false, and nothing reads them
    // afterwards.
    float x, y, w, h;
    EXPECT_FALSE (scene->getSelectedBounds (x, y, w, h));
    scene->setSelectedBounds (0.0f, 0.0f, 1.0f, 1.0f);
    scene->moveSelectedToTop();
    EXPECT_EQ (layerTypes (*scene), juce::StringArray ("FxCircle", "FxRect", "FxVideo"));
}

TEST_F (SceneTest, DeletingALayerClearsTheEditorsCurrentProperty)
{
    const auto scene = FxCompoundShape::makeScene();
    scene->addShape (std::make_unique<FxRect>());
    scene->addShape (std::make_unique<FxCircle>());

    // The global holds a raw pointer to a property inside the rectangle's rotator, so clearing it
    // must reach a layer's nested modifiers too. Otherwise it would point to freed memory once the
    // rectangle is deleted.
    fx::currentFxProperty.store (scene->getLayer (1)->rotator.speed.get());
    scene->select (0);
    scene->deleteSelected();
    EXPECT_NE (fx::currentFxProperty.load(), nullptr) << "another layer's property stays";

    scene->select (0);
    scene->deleteSelected();
    EXPECT_EQ (fx::currentFxProperty.load(), nullptr);
}

TEST_F (SceneTest, ProjectedAreaMirrorsTheUniverseRectangle)
{
    FxVideo alone;
    EXPECT_EQ (alone.getBounds(), juce::Rectangle<float> (0.1f, 0.1f, 0.8f, 0.8f)) << "no universe";
    alone.tree.setProperty ("w", 0.3, nullptr);

    fx::projectedAreaReader.store (&AreaStore::read);
    fx::projectedAreaWriter.store (&AreaStore::write);
    // The counter is static and keeps its value between tests, so it starts from zero here.
    AreaStore::writes = 0;

    // Made after the reader and writer are installed, so that the scene's area takes 0.25, 0, 0.5,
    // 1 from the store.
    const auto scene = FxCompoundShape::makeScene();
    auto* area = scene->getLayer (0);
    float x, y, w, h;
    scene->select (0);
    ASSERT_TRUE (scene->getSelectedBounds (x, y, w, h));
    EXPECT_EQ (juce::Rectangle<float> (x, y, w, h), juce::Rectangle<float> (0.25f, 0.0f, 0.5f, 1.0f));
    EXPECT_EQ (AreaStore::writes, 0);

    area->tree.setProperty ("w", 0.5f, nullptr);
    EXPECT_EQ (AreaStore::writes, 0) << "the same width changes nothing";

    // Only the width differs from the stored rectangle, and that one change results in one write
    // carrying all four numbers.
    scene->setSelectedBounds (0.25f, 0.0f, 0.75f, 1.0f);
    EXPECT_EQ (AreaStore::writes, 1);
    EXPECT_EQ (AreaStore::area, (std::array<float, 4>{0.25f, 0.0f, 0.75f, 1.0f}));

    const auto copy = area->clone();
    EXPECT_EQ (copy->getBounds(), juce::Rectangle<float> (0.25f, 0.0f, 0.75f, 1.0f)) << "read from the universe";
}

TEST_F (SceneTest, LaterLayerTypesAndPanelsRegisterThemselves)
{
    // A type of its own lets the dynamic_cast below prove that the registered function built the
    // layer, which a plain FxRect would not show.
    struct Probe : FxRect
    {
        explicit Probe (const juce::XmlElement* e) : FxRect (e) {}
    };

    EXPECT_FALSE (FxLayerTypes::isRegistered ("FxProbe"));
    FxLayerTypes::registerType ("FxProbe", [] (const juce::XmlElement* e) { return std::make_unique<Probe> (e); });
    const auto scene = sceneFrom (R"(<SpaceFx><FxProbe name="P"/></SpaceFx>)");
    // The probe plus the projected area that loading adds.
    ASSERT_EQ (scene->getNumLayers(), 2);
    EXPECT_NE (dynamic_cast<Probe*> (scene->getLayer (0)), nullptr);

    FxCircle circle;
    EXPECT_EQ (circle.createPanel(), nullptr);
    FxShape* asked = nullptr;
    FxLayerPanels::registerPanel ("FxCircle",
                                  [&asked] (FxShape& layer) -> juce::Component*
                                  {
                                      asked = &layer;
                                      return nullptr;
                                  });
    // The callback returns null, so the proof that it ran is the layer address it stored in asked.
    circle.createPanel();
    EXPECT_EQ (asked, &circle);
    // Replaces the callback before the test ends, because it refers to the local variable asked.
    FxLayerPanels::registerPanel ("FxCircle", nullptr);
}

TEST_F (SceneTest, MalformedNumbersNeverBreakDrawing)
{
    const auto scene = sceneFrom (
        R"(<SpaceFx><FxStar npoints="1e999" weight="-nan" x="-0" w="1e38" h="0.5" opacity-osctype="99"/>
           <FxStarField numStars="1e9" starSize="inf"/><FxMask maskType="3" blur="nan" dimension="-1"/>
           <FxCircle shape="1e30" size="-1e30"><FxColour colRepeat="1e30" colStype="-2147483649"/>
           <FxRotator speed="nan" rotation="1e20"/><FxScroller speedh="1" speedv="1e30"/></FxCircle></SpaceFx>)");
    // The star, star field, mask and circle, plus the added area; the colour, rotator and scroller
    // inside the circle are modifiers and do not count as layers.
    ASSERT_EQ (scene->getNumLayers(), 5);

    auto image = blackImage (64, 48);
    juce::Graphics g (image);

    // Nothing is compared after the loop: the test passes when every update and draw returns.
    // Updating before each draw gives the extreme speeds a chance to act, and both values of the
    // draw flag are covered.
    for (int frame = 0; frame < 3; ++frame)
    {
        scene->updateTrackers (50.0f, 1.0f, 1.0f, 1.0f, 1.0f);
        scene->draw (g, false, 64.0f, 48.0f);
        scene->draw (g, true, 64.0f, 48.0f);
    }
}
