// The effects preview mapped onto fixture heads: sample points, RGB and dimmer levels, points off
// the preview, and channels that stop being mapped going dark.

#include "dmx/universe/PixelMapping.h"

#include "FixtureUniverseTest.h"

#include <vector>

namespace
{
/** A 320 x 240 preview of premultiplied B, G, R, A bytes, transparent except where painted. */
struct Preview
{
    static constexpr int width = 320, height = 240;
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t> ((size_t) width * height * 4, 0);

    /** Paints one pixel from an un-premultiplied colour. */
    void set (int x, int y, int r, int g, int b, int a)
    {
        auto* p = bytes.data() + ((size_t) y * width + (size_t) x) * 4;
        p[0] = (std::uint8_t) (b * a / 255);
        p[1] = (std::uint8_t) (g * a / 255);
        p[2] = (std::uint8_t) (r * a / 255);
        p[3] = (std::uint8_t) a;
    }

    PixelMapping::Frame frame() const { return {bytes.data(), width, height, width * 4}; }
};

class PixelMappingTest : public lumora::test::FixtureUniverseTest
{
protected:
    /** A fixture on the channels from .. with one head at the position, linked to RGB channels
        (from, from + 1, from + 2) or to one dimmer channel (from). */
    void addHead (int from, bool rgb, float x, float y, float size = 0.03f)
    {
        DmxFixtureMapping fixture (universe.get(), from, rgb ? from + 2 : from, "", "Head");
        DmxFixtureHead head (from);
        head.xpos = x;
        head.ypos = y;
        head.sz = size;

        if (rgb)
            head.setChannels (nullptr, nullptr, nullptr, &ch (from), &ch (from + 1), &ch (from + 2), nullptr, nullptr, nullptr);
        else
            head.setChannels (&ch (from), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);

        fixture.heads.push_back (head);
        universe->getConfig().addFixture (fixture);
    }

    float level (int channel) const { return universe->getPixelLevel (channel - 1); }

    PixelMapping mapping;
    Preview preview;
};
} // namespace

TEST_F (PixelMappingTest, HeadsTakeTheColourAtTheCentreOfTheirSquare)
{
    struct Case
    {
        const char* what;
        bool rgb;
        float x, y;
        int r, g, b, a;
        std::array<float, 3> expected;
    };

    // The head at 0.1, 0.1 with size 0.03 samples (36, 27) of the 320 x 240 preview.
    const Case cases[] = {
        {"RGB on an opaque pixel", true, 0.1f, 0.1f, 255, 128, 0, 255, {1.0f, 128.0f / 255.0f, 0.0f}},
        {"RGB on a half-transparent pixel", true, 0.1f, 0.1f, 255, 255, 255, 128, {128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f}},
        {"RGB on a transparent pixel", true, 0.1f, 0.1f, 255, 128, 0, 0, {0.0f, 0.0f, 0.0f}},
        {"dimmer on an opaque pixel", false, 0.1f, 0.1f, 255, 128, 0, 255, {1.0f, 0.0f, 0.0f}},
        {"dimmer on a dark half-transparent pixel", false, 0.1f, 0.1f, 0, 102, 51, 128, {128.0f / 255.0f * 102.0f / 255.0f, 0.0f, 0.0f}},
        {"RGB outside the layout", true, 1.2f, 0.1f, 255, 255, 255, 255, {0.0f, 0.0f, 0.0f}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        universe->getConfig().clearFixtures();
        preview = {};
        preview.set (36, 27, c.r, c.g, c.b, c.a);
        preview.set (37, 27, 9, 9, 9, 255); // neighbours that must not be read
        preview.set (36, 28, 9, 9, 9, 255);
        addHead (10, c.rgb, c.x, c.y);

        mapping.map (*universe, preview.frame(), Preview::width, Preview::height);

        EXPECT_NEAR (level (10), c.expected[0], 0.003f);

        if (c.rgb)
        {
            EXPECT_NEAR (level (11), c.expected[1], 0.003f);
            EXPECT_NEAR (level (12), c.expected[2], 0.003f);
        }
    }
}

TEST_F (PixelMappingTest, ChannelsNoLongerMappedGoDarkAndClearZeroesTheRest)
{
    preview.set (36, 27, 255, 255, 255, 255);
    addHead (1, true, 0.1f, 0.1f);
    addHead (20, false, 0.1f, 0.1f);
    mapping.map (*universe, preview.frame(), Preview::width, Preview::height);
    ASSERT_FLOAT_EQ (level (1), 1.0f);
    ASSERT_FLOAT_EQ (level (20), 1.0f);

    // The RGB fixture is unpatched and the dimmer moves to channel 30: 1..3 and 20 go dark.
    universe->getConfig().clearFixtures();
    addHead (30, false, 0.1f, 0.1f);
    mapping.map (*universe, preview.frame(), Preview::width, Preview::height);

    for (int channel : {1, 2, 3, 20})
        EXPECT_EQ (level (channel), 0.0f) << channel;

    EXPECT_FLOAT_EQ (level (30), 1.0f);
    EXPECT_EQ (mapping.getMappedChannels(), std::vector<int> ({29}));

    // A head mapped twice over keeps its level; clear() darkens what was mapped.
    mapping.map (*universe, preview.frame(), Preview::width, Preview::height);
    EXPECT_FLOAT_EQ (level (30), 1.0f);
    mapping.clear (*universe);
    EXPECT_EQ (level (30), 0.0f);
    EXPECT_TRUE (mapping.getMappedChannels().empty());
}

TEST_F (PixelMappingTest, AMissingPreviewReadsAsTransparentBlack)
{
    addHead (5, true, 0.5f, 0.5f);
    universe->setPixelLevel (4, 0.7f);
    mapping.map (*universe, PixelMapping::Frame{}, Preview::width, Preview::height);
    EXPECT_EQ (level (5), 0.0f);
}
