// The fast drawing of a plan's lights (BeamRaster: beams in a light layer of reduced size,
// bodies at full size between them) against the exact drawing of every head's light through
// juce::Graphics, pixel by pixel, and the raster's redrawing of only what changed.

#include "DeviceTestRig.h"

#include "editor/devices/BeamRaster.h"
#include "gui/GuiTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using lumora::test::DeviceTestRig;
using lumora::test::GuiTest;
using lumora::test::pixelNear;

namespace
{
namespace beam_raster_test
{
constexpr juce::uint32 groundColour = 0xFF20242A;

struct Channels
{
    int dimmer = -1, red = -1, green = -1, blue = -1, pan = -1, tilt = -1;
};

/** A head of the rig at (x, y) with the channels given (-1: no link) and a beam of that length. */
DmxFixtureHead& makeHead (DeviceTestRig& rig, float x, float y, const Channels& c, float beamDist)
{
    auto& head = rig.addHead (x, y, 1.0f);
    auto link = [&] (int byte) { return byte >= 0 ? rig.channel (byte) : nullptr; };
    head.dimmer = link (c.dimmer);
    head.red = link (c.red);
    head.green = link (c.green);
    head.blue = link (c.blue);
    head.pan = link (c.pan);
    head.tilt = link (c.tilt);
    head.beamDist = beamDist;
    head.showLbl = 1;
    return head;
}

/**
    A 600 × 400 plan with every kind of beam: static segments and a full disc, flat moving-head
    pies (cones in the perspective view, one of them selected so that its yoke box shows), a dimmer
    and a plain head, laid out so that beams cross each other and cross bodies drawn both before
    and after them.
*/
void buildPlan (DeviceTestRig& rig)
{
    // Static colour fixtures in a row; the first shines right across the next two, the last back left.
    auto& right = makeHead (rig, 0.08f, 0.62f, {255, 255, 40, 40}, 0.45f);
    right.beamWidth = 50.0f;
    right.beamDir = 90.0f;
    auto& disc = makeHead (rig, 0.3f, 0.64f, {220, 40, 255, 60}, 0.18f);
    disc.beamWidth = 360.0f;
    auto& down = makeHead (rig, 0.45f, 0.55f, {255, 60, 80, 255}, 0.3f);
    down.beamWidth = 40.0f;
    down.scale = 1.6f;
    auto& left = makeHead (rig, 0.6f, 0.62f, {200}, 0.4f);
    left.beamWidth = 70.0f;
    left.beamDir = 270.0f;

    // Moving heads: pan and tilt spread, one dimmed, one selected.
    const Channels moving[] = {{-1, 255, 255, 200, 60, 40},
                               {128, 80, 160, 255, 200, 150},
                               {255, 255, 120, 0, 10, 230},
                               {-1, 255, 0, 255, 128, 0}};

    for (int i = 0; i < 4; ++i)
    {
        auto& head = makeHead (rig, 0.12f + 0.22f * (float) i, 0.18f, moving[i], 0.28f);
        head.scale = 1.3f;
        head.marker = i == 2;
        head.orientX = i == 3 ? 40.0f : 0.0f;
    }

    // A plain head without level or colour: its inset outline only.
    makeHead (rig, 0.9f, 0.85f, {}, 0.2f);

    for (size_t i = 0; i < rig.heads.size(); ++i)
        rig.addIcon (*rig.heads[i], "Head " + juce::String ((int) i + 1), (int) i % 6);
}

/** The plan's picture under the lights: the ground and every icon. */
juce::Image groundOf (DeviceTestRig& rig)
{
    auto image = rig.blackCanvas();
    juce::Graphics g (image);
    g.fillAll (juce::Colour (groundColour));

    for (auto& icon : rig.icons)
        icon->drawIcon (g);

    return image;
}

juce::Image exactPicture (DeviceTestRig& rig, bool threeD)
{
    auto image = groundOf (rig);
    juce::Graphics g (image);

    for (auto& icon : rig.icons)
        icon->drawLight (g, true, threeD);

    return image;
}

std::vector<DeviceLight> lightsOf (DeviceTestRig& rig, bool threeD)
{
    std::vector<DeviceLight> lights;

    for (auto& icon : rig.icons)
        lights.push_back (icon->describeLight (true, threeD));

    return lights;
}

juce::Image fastPicture (DeviceTestRig& rig, BeamRaster& raster, bool threeD)
{
    auto image = groundOf (rig);
    raster.draw (image, lightsOf (rig, threeD));
    return image;
}

/** Whether two pictures of one size are the same pixel for pixel; the first difference is reported. */
::testing::AssertionResult samePicture (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return ::testing::AssertionFailure()
                       << "pixel " << x << ", " << y << ": " << a.getPixelAt (x, y).toDisplayString (true)
                       << " against " << b.getPixelAt (x, y).toDisplayString (true);

    return ::testing::AssertionSuccess();
}

int channelDifference (juce::Colour a, juce::Colour b)
{
    return std::max ({std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                      std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha())});
}

/** How a fast picture differs from the exact one. */
struct Comparison
{
    /** Pixels whose colour lies outside what the exact picture shows in their neighbourhood, widened by the tolerance.
     */
    int outsideNeighbourhood = 0;
    /** Pixels more than the tolerance from the exact pixel itself (the softer edges). */
    int beyondTolerance = 0;
    double meanDifference = 0.0;
    int pixels = 0;
    juce::Image difference;
};

/**
    Compares the pictures pixel by pixel. A layer of reduced size softens the shapes' hard edges
    over a few pixels, so each fast pixel must lie, channel by channel, between the smallest and
    largest value of the exact picture within radius of it (widened by the tolerance); on smooth
    ground that range is the pixel's own value, near an edge it spans the edge.
*/
Comparison compare (const juce::Image& fast, const juce::Image& exact, int radius, int tolerance)
{
    Comparison result;
    const int w = exact.getWidth(), h = exact.getHeight();
    result.difference = juce::Image (juce::Image::RGB, w, h, true);
    result.pixels = w * h;
    double total = 0.0;

    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const auto f = fast.getPixelAt (x, y);
            const auto e = exact.getPixelAt (x, y);
            const int difference = channelDifference (f, e);
            total += difference;

            if (difference > tolerance)
                ++result.beyondTolerance;

            const juce::uint8 shade = (juce::uint8) std::min (255, 8 * difference);
            result.difference.setPixelAt (x, y, juce::Colour (shade, shade, shade));

            if (difference <= tolerance)
                continue;

            int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};

            for (int v = std::max (0, y - radius); v <= std::min (h - 1, y + radius); ++v)
                for (int u = std::max (0, x - radius); u <= std::min (w - 1, x + radius); ++u)
                {
                    const auto n = exact.getPixelAt (u, v);
                    const int c[3] = {n.getRed(), n.getGreen(), n.getBlue()};

                    for (int i = 0; i < 3; ++i)
                        lo[i] = std::min (lo[i], c[i]), hi[i] = std::max (hi[i], c[i]);
                }

            const int mine[3] = {f.getRed(), f.getGreen(), f.getBlue()};

            for (int i = 0; i < 3; ++i)
                if (mine[i] < lo[i] - tolerance || mine[i] > hi[i] + tolerance)
                {
                    ++result.outsideNeighbourhood;
                    break;
                }
        }
    }

    result.meanDifference = total / result.pixels;
    return result;
}
} // namespace beam_raster_test
} // namespace

class BeamRasterTest : public GuiTest
{
};

TEST_F (BeamRasterTest, APlanOfEveryBeamKindLooksLikeTheExactDrawing)
{
    using namespace beam_raster_test;

    struct Case
    {
        int reduction;
        bool threeD;
    };

    const Case cases[] = {{2, false}, {2, true}, {1, false}, {1, true}, {3, false}, {3, true}};

    for (const auto& c : cases)
    {
        const juce::String name =
            "beam-raster-" + juce::String (c.threeD ? "3d" : "flat") + "-" + juce::String (c.reduction);
        SCOPED_TRACE (name);
        DeviceTestRig rig (600, 400);
        buildPlan (rig);

        BeamRaster raster (c.reduction);
        const auto exact = exactPicture (rig, c.threeD);
        const auto fast = fastPicture (rig, raster, c.threeD);
        const auto result = compare (fast, exact, c.reduction + 1, 4);

        savePng (exact, name + "-exact");
        savePng (fast, name + "-fast");
        savePng (result.difference, name + "-difference");

        // The exact drawing's integer blending and gradient tables round differently from the
        // raster's floating point, by about a level where beams overlap; only the shapes' edges,
        // softened over a few pixels, differ by more than the tolerance.
        EXPECT_EQ (result.outsideNeighbourhood, 0);
        EXPECT_LT (result.meanDifference, 1.5);
        EXPECT_LT (result.beyondTolerance, result.pixels / (c.reduction == 1 ? 200 : 20)) << result.beyondTolerance;

        // Every body shows what the exact drawing shows at its centre: its own colour where a later
        // head's beam does not reach, the beams over it where one does.
        for (auto& icon : rig.icons)
        {
            const auto centre = icon->getIconBounds().getCentre();
            EXPECT_TRUE (pixelNear (fast, centre.x, centre.y, exact.getPixelAt (centre.x, centre.y), 4)) << icon->label;
        }
    }
}

TEST_F (BeamRasterTest, LaterBodiesCoverEarlierBeamsAndLaterBeamsShineOverEarlierBodies)
{
    using namespace beam_raster_test;

    // Two static pars side by side on a 400 × 400 plan (icon side 20, beam 200 px long): the first
    // shines right across the second's body, the second shines left across the first's.
    DeviceTestRig rig;
    auto& first = makeHead (rig, 0.2f, 0.5f, {-1, 255, 0, 0}, 0.5f);
    first.beamDir = 90.0f;
    first.beamWidth = 60.0f;
    auto& second = makeHead (rig, 0.4f, 0.5f, {-1, 0, 0, 255}, 0.5f);
    second.beamDir = 270.0f;
    second.beamWidth = 60.0f;
    rig.addIcon (first);
    rig.addIcon (second);

    BeamRaster raster;
    const auto fast = fastPicture (rig, raster, false);
    const auto exact = exactPicture (rig, false);
    savePng (fast, "beam-raster-order");

    // The second body (opaque blue) hides the red beam under it; the blue beam tints the first body.
    const auto secondBody = rig.icons[1]->getIconBounds().getCentre().translated (3, 0);
    EXPECT_TRUE (pixelNear (fast, secondBody.x, secondBody.y, juce::Colours::blue, 3));
    EXPECT_TRUE (pixelNear (fast, secondBody.x, secondBody.y, exact.getPixelAt (secondBody.x, secondBody.y), 3));

    const auto firstBody = rig.icons[0]->getIconBounds().getCentre().translated (-3, 0);
    const auto tinted = fast.getPixelAt (firstBody.x, firstBody.y);
    EXPECT_GT (tinted.getBlue(), 20) << "the later beam lies over the earlier body";
    EXPECT_TRUE (pixelNear (fast, firstBody.x, firstBody.y, exact.getPixelAt (firstBody.x, firstBody.y), 3));
}

TEST_F (BeamRasterTest, OnlyTheTilesThatAChangedLightTouchesAreRasterisedAgain)
{
    using namespace beam_raster_test;
    DeviceTestRig rig (600, 400);
    buildPlan (rig);

    BeamRaster raster;
    auto picture = groundOf (rig);
    raster.draw (picture, lightsOf (rig, true));
    EXPECT_EQ (raster.getTilesRasterised(), raster.getTileCount());

    // Nothing changed: nothing is rasterised, and the picture is the same.
    auto again = groundOf (rig);
    raster.draw (again, lightsOf (rig, true));
    EXPECT_EQ (raster.getTilesRasterised(), 0);

    for (int y = 0; y < 400; y += 3)
        for (int x = 0; x < 600; x += 3)
            ASSERT_EQ (again.getPixelAt (x, y), picture.getPixelAt (x, y)) << x << " " << y;

    // A new colour of the disc changes the tiles its beam reaches.
    DeviceTestRig::setByte (*rig.heads[1]->green, 10);
    auto changed = groundOf (rig);
    raster.draw (changed, lightsOf (rig, true));
    EXPECT_GT (raster.getTilesRasterised(), 0);
    EXPECT_LT (raster.getTilesRasterised(), raster.getTileCount());

    // What the raster redrew in part is what a fresh raster draws in full.
    BeamRaster fresh;
    const auto whole = fastPicture (rig, fresh, true);

    EXPECT_TRUE (samePicture (changed, whole));

    // The same after a moving head turned and the selection's yoke box went.
    DeviceTestRig::setByte (*rig.heads[5]->pan, 250);
    rig.heads[6]->marker = false;
    auto turned = groundOf (rig);
    raster.draw (turned, lightsOf (rig, true));
    EXPECT_LT (raster.getTilesRasterised(), raster.getTileCount());
    BeamRaster fresh2;
    const auto whole2 = fastPicture (rig, fresh2, true);

    EXPECT_TRUE (samePicture (turned, whole2));

    // After invalidate() everything is rasterised again.
    raster.invalidate();
    auto full = groundOf (rig);
    raster.draw (full, lightsOf (rig, true));
    EXPECT_EQ (raster.getTilesRasterised(), raster.getTileCount());
}

TEST_F (BeamRasterTest, BandsSharedAmongThreadsGiveThePictureOfOneThread)
{
    using namespace beam_raster_test;

    for (const int reduction : {1, 2, 3})
        for (const bool threeD : {false, true})
        {
            SCOPED_TRACE (juce::String (reduction) + (threeD ? " 3d" : " flat"));
            DeviceTestRig rig (600, 400);
            buildPlan (rig);
            BeamRaster alone (reduction, 0), shared (reduction, 3);

            auto expectSame = [&]
            {
                const auto one = fastPicture (rig, alone, threeD);
                EXPECT_TRUE (samePicture (fastPicture (rig, shared, threeD), one));
            };

            // Everything, then the tiles of a turned head and a recoloured disc only.
            expectSame();
            DeviceTestRig::setByte (*rig.heads[5]->pan, 40);
            DeviceTestRig::setByte (*rig.heads[1]->green, 200);
            expectSame();
            EXPECT_LT (shared.getTilesRasterised(), shared.getTileCount());
        }
}

TEST_F (BeamRasterTest, ShapesAtAndBeyondThePicturesEdgesAndDegenerateBeams)
{
    using namespace beam_raster_test;

    // Heads in the corners with beams far longer than the picture, a pie of no width, a pie wider
    // than a full turn, and a head whose icon lies partly outside the picture.
    DeviceTestRig rig (300, 200);
    auto& corner = makeHead (rig, 0.0f, 0.0f, {-1, 255, 255, 255}, 3.0f);
    corner.beamDir = 135.0f;
    auto& none = makeHead (rig, 0.5f, 0.5f, {-1, 0, 255, 0}, 0.5f);
    none.beamWidth = 0.0f;
    auto& over = makeHead (rig, 0.7f, 0.2f, {-1, 255, 0, 255}, 0.2f);
    over.beamWidth = 400.0f;
    auto& outside = makeHead (rig, 0.97f, 0.95f, {-1, 255, 255, 0}, 0.3f);
    outside.beamDir = 315.0f;

    for (auto& head : rig.heads)
        rig.addIcon (*head);

    for (bool threeD : {false, true})
    {
        SCOPED_TRACE (threeD);
        BeamRaster raster;
        const auto exact = exactPicture (rig, threeD);
        const auto fast = fastPicture (rig, raster, threeD);
        const auto result = compare (fast, exact, 3, 4);
        EXPECT_EQ (result.outsideNeighbourhood, 0);
        EXPECT_LT (result.meanDifference, 2.0);
    }
}

TEST_F (BeamRasterTest, APictureWithoutAlphaIsDrawnThroughGraphics)
{
    using namespace beam_raster_test;
    DeviceTestRig rig;
    auto& head = makeHead (rig, 0.25f, 0.25f, {-1, 255, 0, 0}, 0.25f);
    head.beamWidth = 360.0f;
    auto& icon = rig.addIcon (head);

    juce::Image rgb (juce::Image::RGB, 400, 400, true);
    BeamRaster raster;
    raster.draw (rgb, {icon.describeLight (false, false)});

    juce::Image exact (juce::Image::RGB, 400, 400, true);
    {
        juce::Graphics g (exact);
        icon.drawLight (g, false, false);
    }

    for (int y = 0; y < 400; y += 5)
        for (int x = 0; x < 400; x += 5)
            ASSERT_EQ (rgb.getPixelAt (x, y), exact.getPixelAt (x, y)) << x << " " << y;
}
