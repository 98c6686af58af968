/*
 * Checks the device icon from its geometry to its pixels: rotation, projection, fixture colours,
 * the exchange with the fixture head, the images and the label. Settings flow from the head into
 * the icon at construction; place, scale, size and selection go back to the head as they change,
 * while edited beam values wait for writeBeamToHead. Expected sides and colours are recomputed
 * here, so a new base size or darkening factor in the icon needs the same change in these tests.
 */
#include "DeviceTestRig.h"

#include "gui/GuiTest.h"
#include "surface/DmxChannelController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using lumora::test::DeviceTestRig;
using lumora::test::GuiTest;
using lumora::test::pixelNear;

namespace
{
namespace device_icon_test
{
constexpr float halfPi = juce::MathConstants<float>::halfPi;

/** The icon colour's body: each of red, green and blue × 0.71428573, truncated. */
juce::Colour expectedBody (juce::Colour c)
{
    // The factor lies a hair above 5/7, which matters under truncation: 182 gives 130.000003 and
    // so 130, where a factor slightly below would give 129.
    auto f = [] (juce::uint8 v) { return (juce::uint8) (int) ((double) v * 0.71428573); };
    return juce::Colour (f (c.getRed()), f (c.getGreen()), f (c.getBlue()), c.getAlpha());
}

/** Pixels brighter than mid-grey in the rectangle. */
int brightPixelsIn (const juce::Image& image, juce::Rectangle<int> area)
{
    // Clipping first keeps a box that reaches past the edge from reading pixels outside the image.
    // An icon of fixture colour 0 has a body with red 92, a brightness of 0.36, so the count there
    // holds label pixels and not the body.
    int count = 0;
    const auto clipped = area.getIntersection (image.getBounds());

    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                ++count;

    return count;
}

} // namespace device_icon_test
} // namespace

/** The fixture of this file's cases. */
class DeviceIconTest : public GuiTest
{
};

using device_icon_test::brightPixelsIn;
using device_icon_test::expectedBody;
using device_icon_test::halfPi;

TEST_F (DeviceIconTest, RotationIsRodriguesAboutTheUnitAxis)
{
    // Scales (1, 1, 1) to unit length. A third of a turn about that diagonal passes the axes round
    // in a ring, so x lands on y.
    const float third = 1.0f / std::sqrt (3.0f);

    struct Case
    {
        const char* what;
        BeamPoint3D v, axis;
        float angle;
        BeamPoint3D expected;
    };

    // The quarter turns fix the direction as right-handed: x goes to y about z, y to z about x,
    // and x to minus z about y. In the last case x becomes 2.598 - 2 = 0.598 and y becomes 1.5 +
    // 3.464 = 4.964.
    const Case cases[] = {
        {"x about z by a quarter turn", {1, 0, 0}, {0, 0, 1}, halfPi, {0, 1, 0}},
        {"y about x by a quarter turn", {0, 1, 0}, {1, 0, 0}, halfPi, {0, 0, 1}},
        {"x about y by a quarter turn", {1, 0, 0}, {0, 1, 0}, halfPi, {0, 0, -1}},
        {"x about the diagonal by a third turn",
         {1, 0, 0},
         {third, third, third},
         2.0f * juce::MathConstants<float>::pi / 3.0f,
         {0, 1, 0}},
        {"a point on the axis stays", {2, 0, 0}, {1, 0, 0}, 1.234f, {2, 0, 0}},
        {"(3, 4, 5) about z by 30 degrees",
         {3, 4, 5},
         {0, 0, 1},
         juce::degreesToRadians (30.0f),
         {3.0f * 0.8660254f - 4.0f * 0.5f, 3.0f * 0.5f + 4.0f * 0.8660254f, 5}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto r = rotateAboutAxis (c.v, c.axis, c.angle);
        EXPECT_NEAR (r.x, c.expected.x, 1e-5f);
        EXPECT_NEAR (r.y, c.expected.y, 1e-5f);
        EXPECT_NEAR (r.z, c.expected.z, 1e-5f);
    }
}

// A point's depth is first limited to the viewing distance, then the point is turned, then x and y
// are multiplied by distance / (distance + z). So (10, 20, 100) at distance 100 is scaled by 100 /
// 200.
TEST_F (DeviceIconTest, ProjectionTurnsAboutYThenZThenXAndKeepsDepthInFrontOfTheViewer)
{
    struct Case
    {
        const char* what;
        BeamPoint3D p;
        float rotX, rotY, rotZ, distance;
        juce::Point<float> expected;
    };

    // Two cases pin the limit on the viewer's side: depths of -100 and -5000 would give divisors
    // of 0 and -4900, yet both come out ten times larger, which is a divisor of 10 at this
    // distance.
    const Case cases[] = {
        {"no turn, on the plan", {10, 20, 0}, 0, 0, 0, 100, {10, 20}},
        {"nearer the viewer is smaller", {10, 20, 100}, 0, 0, 0, 100, {5, 10}},
        {"depth beyond the distance counts as the distance", {10, 20, 300}, 0, 0, 0, 100, {5, 10}},
        {"behind the plan is larger", {10, 20, -50}, 0, 0, 0, 100, {20, 40}},
        {"at the viewer: the nearest depth, no division by zero", {10, 20, -100}, 0, 0, 0, 100, {100, 200}},
        {"far behind the viewer: not mirrored", {10, 20, -5000}, 0, 0, 0, 100, {100, 200}},
        {"negative angles are skipped", {10, 20, 0}, -1, -2, -3, 100, {10, 20}},
        // (10, 5, 0) about y by 90 degrees: (0, 5, -10); 100 / 90.
        {"about y", {10, 5, 0}, 0, halfPi, 0, 100, {0, 5.0f * 100.0f / 90.0f}},
        // (10, 0, 5) about z: (0, 10, 5); then about x: (0, -5, 10); 100 / 110. The other order gives (5, 10).
        {"z before x", {10, 0, 5}, halfPi, 0, halfPi, 100, {0, -5.0f * 100.0f / 110.0f}},
        // The depth limit comes before the turns: (0, 0, 300) -> (0, 0, 100) -> about x: (0, -100, 0).
        {"depth limited before turning", {0, 0, 300}, halfPi, 0, 0, 100, {0, -100}},
        // About x by 180 degrees: (3, -4, -20); 1000 / 980.
        {"half turn about x",
         {3, 4, 20},
         juce::MathConstants<float>::pi,
         0,
         0,
         1000,
         {3.0f * 1000.0f / 980.0f, -4.0f * 1000.0f / 980.0f}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto p = projectPoint3D (c.p, c.rotX, c.rotY, c.rotZ, c.distance);
        ASSERT_TRUE (std::isfinite (p.x) && std::isfinite (p.y));
        EXPECT_NEAR (p.x, c.expected.x, 1e-3f);
        EXPECT_NEAR (p.y, c.expected.y, 1e-3f);
    }
}

// The icon images darken this result once more for their body, so the 255 of table colour 0 ends
// as 130 here and as 92 on the icon. Indexes outside 0 to 5 give transparent black instead of
// wrapping round.
TEST_F (DeviceIconTest, FixtureColoursAreTheTableDarkenedTwice)
{
    const juce::uint32 table[] = {0xFFFF8888, 0xFF88FF88, 0xFF8888FF, 0xFFFFFF88, 0xFFFF88FF, 0xFF88FFFF};

    for (int i = 0; i < 6; ++i)
    {
        const auto once = expectedBody (juce::Colour (table[i]));
        EXPECT_EQ (fixtureIconColour (i), expectedBody (once)) << i;
    }

    EXPECT_EQ (fixtureIconColour (0).getARGB(), 0xFF824545u) << "255 -> 182 -> 130, 136 -> 97 -> 69";
    EXPECT_EQ (fixtureIconColour (6).getARGB(), 0u);
    EXPECT_EQ (fixtureIconColour (-1).getARGB(), 0u);
}

// The numeric beam settings all differ, so a copy that mixes up two fields shows. sz starts at
// 0.9, a value that has to be replaced by 1.5 * 0.05 = 0.075.
TEST_F (DeviceIconTest, ConstructionTakesTheHeadsSettingsAndWritesItsPlaceBack)
{
    DeviceTestRig rig (600, 400);
    auto& head = rig.addHead (0.3f, 0.6f, 1.5f);
    head.beamHue = 0.4f;
    head.beamSat = 0.7f;
    head.beamDist = 0.25f;
    head.beamDir = 90.0f;
    head.beamWidth = 45.0f;
    head.panRange = 360.0f;
    head.tiltRange = 200.0f;
    head.orientX = 10.0f;
    head.orientY = 20.0f;
    head.orientZ = 30.0f;
    head.panRev = true;
    head.tiltRev = true;
    head.movingYoke = false;
    head.showLbl = 2;
    head.sz = 0.9f;

    auto& icon = rig.addIcon (head, "Wash-2", 4);

    EXPECT_FLOAT_EQ (icon.x, 0.3f);
    EXPECT_FLOAT_EQ (icon.y, 0.6f);
    EXPECT_FLOAT_EQ (icon.scale, 1.5f);
    EXPECT_FLOAT_EQ (icon.size, 0.05f);
    EXPECT_FLOAT_EQ (head.sz, 1.5f * 0.05f) << "the head's size is written back";
    EXPECT_FLOAT_EQ (icon.dragX, 0.1f) << "recorded before the head's place is taken";
    EXPECT_EQ (icon.label, "Wash-2");
    EXPECT_EQ (icon.firstChannel, 1);
    EXPECT_EQ (icon.showLbl, 2);
    EXPECT_EQ (icon.colour, fixtureIconColour (4).getARGB());

    EXPECT_FLOAT_EQ (icon.beamHue, 0.4f);
    EXPECT_FLOAT_EQ (icon.beamSat, 0.7f);
    EXPECT_FLOAT_EQ (icon.beamDist, 0.25f);
    EXPECT_FLOAT_EQ (icon.beamDir, 90.0f);
    EXPECT_FLOAT_EQ (icon.beamWidth, 45.0f);
    EXPECT_FLOAT_EQ (icon.panRange, 360.0f);
    EXPECT_FLOAT_EQ (icon.tiltRange, 200.0f);
    EXPECT_FLOAT_EQ (icon.orientX, 10.0f);
    EXPECT_FLOAT_EQ (icon.orientY, 20.0f);
    EXPECT_FLOAT_EQ (icon.orientZ, 30.0f);
    EXPECT_TRUE (icon.panRev);
    EXPECT_TRUE (icon.tiltRev);
    EXPECT_FALSE (icon.movingYoke);

    // Label extent: 6 characters of bold 12 over the panel's width, the font height over its height.
    EXPECT_GT (icon.charWidth, 4);
    // The character width depends on the font the system supplies, so it is merely bounded; the
    // expected label width is built from the measured value.
    EXPECT_LT (icon.charWidth, 14);
    EXPECT_FLOAT_EQ (icon.labelWidth, 6.0f * (float) icon.charWidth / 600.0f);
    EXPECT_FLOAT_EQ (icon.labelHeight, 12.0f / 400.0f);

    // The images carry the fixture colour, not the transparent colour of the icon before it was known.
    const int d = (int) std::floor (1.5f * 0.05f * 400.0f);
    ASSERT_EQ (icon.normalImage.getWidth(), d);
    EXPECT_TRUE (pixelNear (icon.normalImage, d / 2, d / 2, expectedBody (fixtureIconColour (4)), 1));

    // Writing the beam copies back.
    icon.beamWidth = 12.0f;
    icon.orientZ = 99.0f;
    icon.movingYoke = true;
    icon.writeBeamToHead();
    EXPECT_FLOAT_EQ (head.beamWidth, 12.0f);
    EXPECT_FLOAT_EQ (head.orientZ, 99.0f);
    EXPECT_TRUE (head.movingYoke);
}

// The second argument is the number of heads and the third a zero-based index; the suffix is index
// + 1 and is left out for a single head.
TEST_F (DeviceIconTest, HeadsOfAFixtureWithSeveralAreNumberedFromOne)
{
    EXPECT_EQ (deviceIconLabel ("Par", 1, 0), "Par");
    EXPECT_EQ (deviceIconLabel ("Bar", 3, 0), "Bar-1");
    EXPECT_EQ (deviceIconLabel ("Bar", 3, 1), "Bar-2");
    EXPECT_EQ (deviceIconLabel ("Bar", 3, 2), "Bar-3");
}

// One icon goes through the scales in turn, which also shows that its images are rebuilt and that
// big is switched off again. Requests are held between 0.2 and 3, so 5 gives a side of 60 pixels
// and -2 gives 4.
TEST_F (DeviceIconTest, ScaleIsLimitedAndBigIconsGetRoundedCorners)
{
    DeviceTestRig rig (800, 400);
    auto& head = rig.addHead (0.2f, 0.2f);
    auto& icon = rig.addIcon (head);

    struct Case
    {
        float requested, scale;
        bool big;
    };

    // The side is floor(scale × 0.05 × 400): 20 px at 1, 30 at 1.5 (not over 30), 32 at 1.6.
    const Case cases[] = {
        {0.1f, 0.2f, false}, {1.0f, 1.0f, false}, {1.5f, 1.5f, false},
        {1.6f, 1.6f, true},  {5.0f, 3.0f, true},  {-2.0f, 0.2f, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested);
        icon.setScale (c.requested);
        const int d = (int) std::floor (c.scale * 0.05f * 400.0f);
        EXPECT_FLOAT_EQ (icon.scale, c.scale);
        EXPECT_FLOAT_EQ (head.scale, c.scale);
        EXPECT_FLOAT_EQ (head.sz, c.scale * 0.05f);
        EXPECT_EQ (icon.big, c.big);
        ASSERT_EQ (icon.normalImage.getWidth(), d);
        ASSERT_EQ (icon.selectedImage.getHeight(), d);

        const auto body = expectedBody (fixtureIconColour (2));
        EXPECT_TRUE (pixelNear (icon.normalImage, d / 2, d / 2, body, 1));

        // The corner pixel is empty only with rounded corners; the selected image's edge is white.
        EXPECT_EQ (icon.normalImage.getPixelAt (0, 0).getAlpha() < 40, c.big);
        EXPECT_TRUE (pixelNear (icon.selectedImage, c.big ? 1 : 0, d / 2, juce::Colours::white, c.big ? 60 : 1));
    }

    // Relies on the last case above having left the scale at 0.2. Comparisons with NaN are false,
    // so limits alone need not stop it.
    icon.setScale (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (head.scale, 0.2f) << "a non-finite scale is not taken";
}

// Place, size and marker reach the head at once, with no separate write call. Selecting or
// deselecting twice is harmless: the list gains no duplicate and the other icon keeps its entry.
TEST_F (DeviceIconTest, PlacesAndSelectionAreWrittenToTheHead)
{
    DeviceTestRig rig;
    auto& head = rig.addHead (0.1f, 0.1f, 2.0f);
    auto& icon = rig.addIcon (head);
    auto& other = rig.addIcon (rig.addHead (0.5f, 0.5f));
    std::vector<DeviceIcon*> selection;

    icon.setPosition (0.42f, 0.17f);
    EXPECT_FLOAT_EQ (head.xpos, 0.42f);
    EXPECT_FLOAT_EQ (head.ypos, 0.17f);
    EXPECT_FLOAT_EQ (head.sz, 0.1f);

    icon.setPosition (std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (head.xpos, 0.42f) << "a non-finite place is not taken";
    EXPECT_FLOAT_EQ (head.ypos, 0.17f);

    icon.setSelected (true, selection);
    other.setSelected (true, selection);
    icon.setSelected (true, selection);
    ASSERT_EQ (selection, (std::vector<DeviceIcon*>{&icon, &other})) << "each icon once, in selection order";
    EXPECT_TRUE (head.marker);
    EXPECT_TRUE (icon.isSelected());

    icon.setSelected (false, selection);
    icon.setSelected (false, selection);
    EXPECT_EQ (selection, (std::vector<DeviceIcon*>{&other}));
    EXPECT_FALSE (head.marker);
}

// With a panel of 0 by 0 the side works out as 0, yet an image needs at least one pixel, and the
// label and width fractions have a zero to divide by. The beam distance and the full dimmer are
// set for the drawLight calls, which are tested by running to completion.
TEST_F (DeviceIconTest, AnIconIsAtLeastOnePixelAndNothingDividesByAnEmptyPanel)
{
    DeviceTestRig rig (0, 0);
    auto& head = rig.addHead (0.3f, 0.3f, 0.2f);
    head.beamDist = 0.5f;
    head.dimmer = rig.channel (255);
    auto& icon = rig.addIcon (head, "Spot");

    EXPECT_EQ (icon.getIconBounds().getWidth(), 1);
    EXPECT_EQ (icon.normalImage.getWidth(), 1);
    EXPECT_TRUE (std::isfinite (icon.labelWidth));
    EXPECT_TRUE (std::isfinite (icon.labelHeight));
    EXPECT_TRUE (std::isfinite (icon.getWidthFraction()));

    juce::Image image (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (image);
    icon.drawIcon (g);
    icon.drawLight (g, true, false);
    icon.drawLight (g, true, true);
}

TEST_F (DeviceIconTest, LabelsSitBelowRightOfOrOnTheIcon)
{
    // Panel 400 × 400, icon at (0.25, 0.25) scale 1: d = 20, left = top = 100. Font 10 (400 × 0.0233 = 9.3).
    struct Case
    {
        int showLbl;
        juce::Rectangle<int> box; // where the text may be
    };

    // The boxes leave room around the text, since its size depends on the font. They start at (70,
    // 122), (120, 104) and (70, 104), each 80 by 12: centred under the icon, beside its right
    // edge, and across its middle.
    const Case cases[] = {
        {1, {100 + 10 - 40, 100 + 20 + 2, 80, 12}},
        {2, {100 + 20, 110 - 6, 80, 12}},
        {3, {100 + 10 - 40, 110 - 6, 80, 12}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.showLbl);
        DeviceTestRig rig;
        auto& head = rig.addHead (0.25f, 0.25f);
        head.showLbl = c.showLbl;
        auto& icon = rig.addIcon (head, "Mover", 0);

        auto image = rig.blackCanvas();
        {
            juce::Graphics g (image);
            icon.drawIcon (g);
        }

        const juce::Rectangle<int> iconArea (100, 100, 20, 20);
        // Position 3 puts the text over the icon's middle, so the sample moves 8 pixels down to y
        // = 118, past the label box that ends at 116.
        EXPECT_TRUE (pixelNear (image, 110, 110 + (c.showLbl == 3 ? 8 : 0), expectedBody (fixtureIconColour (0)), 2));

        // getUnion gives the smallest rectangle around both areas, so equal counts mean that no
        // bright pixel lies outside the icon, its label and the space between.
        const int inBox = brightPixelsIn (image, c.box.getUnion (iconArea));
        const int everywhere = brightPixelsIn (image, image.getBounds());
        EXPECT_GT (brightPixelsIn (image, c.box), 5) << "the label is drawn in its box";
        EXPECT_EQ (inBox, everywhere) << "and nowhere else";

        if (c.showLbl == 1)
            GuiTest::savePng (image, "device-icon-label-below");
    }

    // No label position: no text at all.
    DeviceTestRig rig;
    auto& head = rig.addHead (0.25f, 0.25f);
    head.showLbl = 0;
    auto& icon = rig.addIcon (head, "Mover", 0);
    auto image = rig.blackCanvas();
    {
        juce::Graphics g (image);
        icon.drawIcon (g);
    }
    // Zero is possible because the icon's body stays below the brightness limit; a selected icon
    // with its white edge would add to the count.
    EXPECT_EQ (brightPixelsIn (image, image.getBounds()), 0);
}
