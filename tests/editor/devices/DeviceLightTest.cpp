#include "DeviceTestRig.h"

#include "gui/GuiTest.h"
#include "surface/DmxChannelController.h"

#include <gtest/gtest.h>

#include <cmath>

using lumora::test::DeviceTestRig;
using lumora::test::GuiTest;
using lumora::test::pixelNear;

/*
    Every case draws one head's light on a black 400 × 400 panel. The icon sits at (0.25, 0.25) with
    scale 2: side d = 40 (rounded corners), left = top = 100, beam centre (120, 120). A beam of
    beamDist 0.25 is 100 pixels long.
*/
namespace
{
namespace device_light_test
{
constexpr int centre = 120;

struct Channels
{
    int dimmer = -1, red = -1, green = -1, blue = -1, amber = -1, white = -1, pan = -1, tilt = -1;
};

/** A head of the rig with the channels given (-1: no link), beam 100 px long unless told. */
DmxFixtureHead& makeHead (DeviceTestRig& rig, const Channels& c, float beamDist = 0.25f)
{
    auto& head = rig.addHead (0.25f, 0.25f, 2.0f);
    auto link = [&] (int byte) { return byte >= 0 ? rig.channel (byte) : nullptr; };
    head.dimmer = link (c.dimmer);
    head.red = link (c.red);
    head.green = link (c.green);
    head.blue = link (c.blue);
    head.amber = link (c.amber);
    head.white = link (c.white);
    head.pan = link (c.pan);
    head.tilt = link (c.tilt);
    head.beamDist = beamDist;
    head.showLbl = 0;
    return head;
}

juce::Image lightOf (DeviceTestRig& rig, DeviceIcon& icon, bool threeD, bool showYoke = false)
{
    auto image = rig.blackCanvas();
    juce::Graphics g (image);
    icon.drawLight (g, showYoke, threeD);
    return image;
}

/** The colour at alpha over black. */
juce::Colour overBlack (juce::Colour c, float alpha)
{
    auto f = [alpha] (juce::uint8 v) { return (juce::uint8) juce::roundToInt ((float) v * alpha); };
    return juce::Colour (f (c.getRed()), f (c.getGreen()), f (c.getBlue()));
}

/** The point at distance from the beam centre in the direction of a JUCE angle (clockwise from 12). */
juce::Point<int> along (float angle, float distance)
{
    return {juce::roundToInt ((float) centre + distance * std::sin (angle)),
            juce::roundToInt ((float) centre - distance * std::cos (angle))};
}

} // namespace device_light_test
} // namespace

/** The fixture of this file's cases. */
class DeviceLightTest : public GuiTest
{
};

using device_light_test::Channels;

TEST_F (DeviceLightTest, TheBodyShowsTheMixedColourAtItsOwnBrightness)
{
    using namespace device_light_test;

    struct Case
    {
        const char* what;
        Channels channels;
        juce::Colour expected; // at the icon's centre, over black
    };

    const Case cases[] = {
        {"red", {-1, 255, 0, 0}, juce::Colour (255, 0, 0)},
        {"amber alone", {-1, 0, 0, 0, 255, 0}, juce::Colour (255, 168, 84)},
        {"red, amber and white scaled by 255 / 765", {-1, 255, 0, 0, 255, 255}, juce::Colour (255, 141, 113)},
        // Dimmer 128: m = 128 / 255, channels 200, 100, 50 -> 100, 50, 25; alpha = 100.
        {"dimmed", {128, 200, 100, 50}, overBlack (juce::Colour (100, 50, 25), 100.0f / 255.0f)},
        {"dimmer at 0: transparent", {0, 255, 255, 255}, juce::Colours::black},
        {"all colours at 0", {255, 0, 0, 0, 0, 0}, juce::Colours::black},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DeviceTestRig rig;
        auto& icon = rig.addIcon (makeHead (rig, c.channels, 0.0f));
        const auto image = lightOf (rig, icon, false);
        EXPECT_TRUE (pixelNear (image, centre, centre, c.expected, 2));
    }
}

TEST_F (DeviceLightTest, AColourWheelTextNamesTheColour)
{
    using namespace device_light_test;

    struct Case
    {
        const char* text;
        juce::Colour expected;
    };

    // Green is looked for before blue, "off" before anything; an unknown text leaves white.
    const Case cases[] = {
        {"Dark Blue", juce::Colour (0, 0, 255)},    {"Blue-green", juce::Colour (0, 255, 0)},
        {"Open", juce::Colour (255, 255, 255)},     {"Off", juce::Colours::black},
        {"YELLOW", juce::Colour (255, 255, 0)},     {"Pink", juce::Colour (255, 0, 128)},
        {"Light Cyan", juce::Colour (0, 255, 255)}, {"Orange 2", juce::Colour (255, 128, 0)},
    };

    juce::StringArray names;

    for (const auto& c : cases)
        for (int i = 0; i < 32; ++i)
            names.add (c.text);

    for (int k = 0; k < (int) std::size (cases); ++k)
    {
        SCOPED_TRACE (cases[k].text);
        DeviceTestRig rig;
        auto& head = makeHead (rig, {}, 0.0f);
        head.colour = rig.channel (0);
        head.colour->setItems (names);
        DeviceTestRig::setByte (*head.colour, 32 * k + 16);
        auto& icon = rig.addIcon (head);

        const auto image = lightOf (rig, icon, false);
        EXPECT_TRUE (pixelNear (image, centre, centre, cases[k].expected, 2));
    }
}

TEST_F (DeviceLightTest, AHeadWithoutLevelOrColourShowsOnlyTheInsetOutline)
{
    using namespace device_light_test;
    DeviceTestRig rig;
    auto& icon = rig.addIcon (makeHead (rig, {}), "Plain", 1);
    const auto image = lightOf (rig, icon, false);

    // The outline rectangle starts at left + d/6 = 106.7 with a 2-pixel line; its inside stays dark.
    const auto body = fixtureIconColour (1);
    const auto expected = juce::Colour ((juce::uint8) (int) (body.getRed() * 0.71428573),
                                        (juce::uint8) (int) (body.getGreen() * 0.71428573),
                                        (juce::uint8) (int) (body.getBlue() * 0.71428573));
    EXPECT_TRUE (pixelNear (image, 106, centre, expected, 40));
    EXPECT_TRUE (pixelNear (image, centre, centre, juce::Colours::black, 0));
    EXPECT_TRUE (pixelNear (image, centre, centre + 60, juce::Colours::black, 0)) << "no static beam";
}

TEST_F (DeviceLightTest, FlatMovingBeamsPointByPanAndTilt)
{
    using namespace device_light_test;
    const float pi = juce::MathConstants<float>::pi;

    struct Case
    {
        int pan, tilt;
        float angle;
    };

    // atan(dp / dt) with 0 replaced by 0.01, plus pi when dt < 0.
    const Case cases[] = {
        {128, 128, pi / 4.0f},
        {128, 0, pi + std::atan (0.01f / -128.0f)},
        {255, 128, std::atan (127.0f / 0.01f)},
        {0, 255, std::atan (-128.0f / 127.0f)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pan) + " " + juce::String (c.tilt));
        DeviceTestRig rig;
        auto& icon = rig.addIcon (makeHead (rig, {-1, 255, 255, 255, -1, -1, c.pan, c.tilt}));
        const auto image = lightOf (rig, icon, false);

        // Radial gradient from white at the centre to clear at (cx - R, cy - R): R√2 = 141.4 away.
        const auto lit = along (c.angle, 50.0f);
        EXPECT_TRUE (pixelNear (image, lit.x, lit.y, overBlack (juce::Colours::white, 1.0f - 50.0f / 141.42f), 10));

        for (float off : {pi, pi / 4.0f, -pi / 4.0f})
        {
            const auto dark = along (c.angle + off, 50.0f);
            EXPECT_TRUE (pixelNear (image, dark.x, dark.y, juce::Colours::black, 0)) << off;
        }
    }
}

TEST_F (DeviceLightTest, StaticBeamsAreDiscsOrSegmentsAroundTheirDirection)
{
    using namespace device_light_test;
    const float pi = juce::MathConstants<float>::pi;

    struct Case
    {
        const char* what;
        Channels channels;
        float beamDist, beamWidth, beamDir;
        std::vector<float> litAngles, darkAngles;
    };

    const Case cases[] = {
        {"disc", {-1, 255, 0, 0}, 0.25f, 360.0f, 180.0f, {0.0f, pi / 2, pi, -pi / 2}, {}},
        {"quarter pointing down",
         {-1, 255, 0, 0},
         0.25f,
         90.0f,
         180.0f,
         {pi, pi - 0.6f, pi + 0.6f},
         {0.0f, pi / 2, -pi / 2}},
        {"nearly a disc is a segment", {-1, 255, 0, 0}, 0.25f, 300.0f, 180.0f, {pi, pi / 2}, {0.0f}},
        {"no distance, no beam", {-1, 255, 0, 0}, 0.0f, 360.0f, 180.0f, {}, {0.0f, pi}},
        {"dimmer at 0", {0, 255, 0, 0}, 0.25f, 360.0f, 180.0f, {}, {0.0f, pi}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DeviceTestRig rig;
        auto& head = makeHead (rig, c.channels, c.beamDist);
        head.beamWidth = c.beamWidth;
        head.beamDir = c.beamDir;
        auto& icon = rig.addIcon (head);
        const auto image = lightOf (rig, icon, false);

        // From red at alpha 0.75 at the centre to clear at R = 100: half of 191 at 50 px.
        for (float angle : c.litAngles)
        {
            const auto p = along (angle, 50.0f);
            EXPECT_TRUE (pixelNear (image, p.x, p.y, overBlack (juce::Colours::red, 0.5f * 191.0f / 255.0f), 8))
                << angle;
        }

        for (float angle : c.darkAngles)
        {
            const auto p = along (angle, 50.0f);
            EXPECT_TRUE (pixelNear (image, p.x, p.y, juce::Colours::black, 0)) << angle;
        }
    }
}

TEST_F (DeviceLightTest, PerspectiveConeFollowsTheHandComputedProjection)
{
    using namespace device_light_test;

    // Orientation 0 (rotX = pi), pan 0, tilt 128 of 170 degrees: tilt angle 84.667, theta -0.333,
    // a = 100 sin(theta) = -0.58, b = 99.998; phi = -pi/2, so E = (0, b, 0.58) and the edges are
    // 25 px to either side (|sin 30| × 100 / 2). Turned half about x and seen from 1000:
    // E = (0, -100.06), E1 = (-25.01, -100.06), E2 = (25.01, -100.06).
    const float factor = 1000.0f / (1000.0f - 0.5818f);
    const float tipY = (float) centre - 99.998f * factor;
    const float halfWidth = 25.0f * factor;

    DeviceTestRig rig;
    auto& head = makeHead (rig, {-1, 255, 255, 255, -1, -1, 0, 128});
    head.beamWidth = 30.0f;
    head.panRange = 540.0f;
    head.tiltRange = 170.0f;
    auto& icon = rig.addIcon (head);
    const auto image = lightOf (rig, icon, true);
    GuiTest::savePng (image, "device-light-cone");

    // A linear gradient from white at the centre to clear at the tip: half-way is half bright.
    const int midY = juce::roundToInt (((float) centre + tipY) / 2.0f);
    EXPECT_TRUE (pixelNear (image, centre, midY, overBlack (juce::Colours::white, 0.5f), 12));
    EXPECT_TRUE (pixelNear (image, centre, juce::roundToInt (tipY) + 6, overBlack (juce::Colours::white, 0.06f), 10));

    // Just inside and outside the edges, a quarter of the way down from the tip.
    const int y = juce::roundToInt (tipY + 0.25f * ((float) centre - tipY));
    const float edge = 0.75f * halfWidth;
    EXPECT_GT (image.getPixelAt (juce::roundToInt ((float) centre + edge - 3.0f), y).getBrightness(), 0.15f);
    EXPECT_GT (image.getPixelAt (juce::roundToInt ((float) centre - edge + 3.0f), y).getBrightness(), 0.15f);
    EXPECT_TRUE (pixelNear (image, juce::roundToInt ((float) centre + edge + 3.0f), y, juce::Colours::black, 0));
    EXPECT_TRUE (pixelNear (image, juce::roundToInt ((float) centre - edge - 3.0f), y, juce::Colours::black, 0));
    EXPECT_TRUE (pixelNear (image, centre, centre + 50, juce::Colours::black, 0)) << "nothing below";
    EXPECT_TRUE (pixelNear (image, centre, juce::roundToInt (tipY) - 5, juce::Colours::black, 0)) << "nothing beyond";

    // The same head with every colour at 0 draws no cone, dimmer up or not.
    DeviceTestRig off;
    auto& offHead = makeHead (off, {255, 0, 0, 0, -1, -1, 0, 128});
    offHead.panRange = 540.0f;
    offHead.tiltRange = 170.0f;
    auto& offIcon = off.addIcon (offHead);
    const auto dark = lightOf (off, offIcon, true);
    EXPECT_TRUE (pixelNear (dark, centre, midY, juce::Colours::black, 0));

    // No distance: no cone.
    DeviceTestRig none;
    auto& noneIcon = none.addIcon (makeHead (none, {-1, 255, 255, 255, -1, -1, 0, 128}, 0.0f));
    EXPECT_TRUE (pixelNear (lightOf (none, noneIcon, true), centre, midY, juce::Colours::black, 0));
}

TEST_F (DeviceLightTest, TheYokeBoxCoversASelectedMovingHeadWhileTheWindowShows)
{
    using namespace device_light_test;

    // The box's near face (z = 20 turned to -20) spans ±25 px, its far face ±16.7 px: (8, 12) from
    // the centre is inside both outlines' lines, below the cone and the green mark (which point up).
    struct Case
    {
        bool selected, showYoke, threeD;
        juce::Colour expected;
    };

    const Case cases[] = {
        {true, true, true, juce::Colours::black},
        {false, true, true, juce::Colours::white},
        {true, false, true, juce::Colours::white},
        {true, true, false, juce::Colours::white},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.selected << c.showYoke << c.threeD);
        DeviceTestRig rig;
        auto& head = makeHead (rig, {-1, 255, 255, 255, -1, -1, 0, 128});
        head.marker = c.selected;
        auto& icon = rig.addIcon (head);
        const auto image = lightOf (rig, icon, c.threeD, c.showYoke);
        EXPECT_TRUE (pixelNear (image, centre + 8, centre + 12, c.expected, 2));

        if (c.selected && c.showYoke && c.threeD)
        {
            // The mark: (0, 20, 20), (-10, 10, 20), (10, 10, 20) turned to (0, -25), (±12.5, -12.5).
            const auto mark = image.getPixelAt (centre + 7, centre - 14);
            EXPECT_GT (mark.getGreen(), mark.getRed()) << "light green over the box";
            GuiTest::savePng (image, "device-light-yoke");
        }
    }
}

TEST_F (DeviceLightTest, InvertedChannelsAndFixedValuesAreWhatTheLightShows)
{
    using namespace device_light_test;
    DeviceTestRig rig;
    auto& head = makeHead (rig, {-1, 255, 0, 0}, 0.0f);
    head.green->setValue (0.0f, ChangeCode::valueChanged);
    auto& icon = rig.addIcon (head);

    {
        const juce::ScopedLock lock (platform::channelTableLock());
        DmxHandler::table().invertTable[(size_t) (head.red->channel - 1)] = 1;
        DmxHandler::table().invertTable[(size_t) (head.green->channel - 1)] = 1;
    }

    EXPECT_EQ (deviceIconChannelByte (head.red), 0);
    EXPECT_EQ (deviceIconChannelByte (head.green), 255);
    EXPECT_EQ (deviceIconChannelByte (nullptr), 0);
    EXPECT_TRUE (pixelNear (lightOf (rig, icon, false), centre, centre, juce::Colour (0, 255, 0), 2));
}

TEST_F (DeviceLightTest, APlanOfHeadsInBothViews)
{
    using namespace device_light_test;

    // A 600 × 400 plan: a row of static colour fixtures, moving heads with their labels, a dimmer
    // and a plain head, drawn as the panel draws them: the icon layer, then every light over it.
    DeviceTestRig rig (600, 400);
    const juce::Colour colours[] = {juce::Colours::red, juce::Colours::lime, juce::Colours::blue,
                                    juce::Colours::orange};

    for (int i = 0; i < 4; ++i)
    {
        const auto c = colours[i];
        auto& head = makeHead (rig, {255, c.getRed(), c.getGreen(), c.getBlue()}, 0.15f);
        head.xpos = 0.1f + 0.2f * (float) i;
        head.ypos = 0.75f;
        head.scale = 1.0f;
        head.beamWidth = 60.0f;
        head.beamDir = 0.0f;
        head.showLbl = 1;
        rig.addIcon (head, "Par " + juce::String (i + 1), i);
    }

    for (int i = 0; i < 3; ++i)
    {
        auto& head = makeHead (rig, {-1, 255, 255, 200, -1, -1, 60 + 60 * i, 40 + 70 * i}, 0.3f);
        head.xpos = 0.15f + 0.3f * (float) i;
        head.ypos = 0.3f;
        head.scale = 1.5f;
        head.showLbl = 2;
        head.marker = i == 1;
        rig.addIcon (head, "Spot-" + juce::String (i + 1), 4);
    }

    auto& dimmer = makeHead (rig, {200}, 0.1f);
    dimmer.xpos = 0.85f;
    dimmer.ypos = 0.05f;
    dimmer.beamWidth = 360.0f;
    rig.addIcon (dimmer, "Blinder", 3);

    auto& plain = makeHead (rig, {}, 0.2f);
    plain.xpos = 0.05f;
    plain.ypos = 0.05f;
    plain.showLbl = 3;
    rig.addIcon (plain, "Smoke", 5);

    juce::Image pictures[2];

    for (int view = 0; view < 2; ++view)
    {
        auto image = rig.blackCanvas();
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xFF20242A));

            for (auto& icon : rig.icons)
                icon->drawIcon (g);

            for (auto& icon : rig.icons)
                icon->drawLight (g, true, view == 1);
        }

        GuiTest::savePng (image, view == 1 ? "device-plan-3d" : "device-plan-flat");
        pictures[view] = image;

        // Every static fixture's body shows its own colour in both views.
        for (int i = 0; i < 4; ++i)
        {
            const auto& icon = *rig.icons[(size_t) i];
            const auto body = icon.getIconBounds().getCentre();
            EXPECT_TRUE (pixelNear (image, body.x, body.y, colours[i], 2)) << view << " " << i;
        }
    }

    // The moving heads' beams differ between the views; the static beams do not.
    int differing = 0;

    for (int y = 0; y < 400; y += 4)
        for (int x = 0; x < 600; x += 4)
            if (pictures[0].getPixelAt (x, y) != pictures[1].getPixelAt (x, y))
                ++differing;

    EXPECT_GT (differing, 100);
    const auto below = rig.icons[0]->getBeamCentre().toInt() + juce::Point<int> (0, -40);
    EXPECT_EQ (pictures[0].getPixelAt (below.x, below.y), pictures[1].getPixelAt (below.x, below.y));
}
