/*
 * Checks how a channel modifier turns one byte into another, and when it counts as modified. Most
 * tests set fields on a fresh modifier and compare apply with results worked out by hand, while
 * the flag is checked beside it because a neutral modifier must leave bytes unchanged. The preset
 * tests then cover the map from channel to modifier, with its rules for neutral entries and for
 * channels outside the table. The last two tests cover the defaults of an output and how its
 * serial text is read as a number.
 */
#include "dmx/modules/DmxChMod.h"
#include "dmx/output/DmxOut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
// setUp gets a fresh modifier, so cases cannot influence one another. Each pair is an input byte
// and the byte expected for it.
struct ApplyCase
{
    std::string name;
    std::function<void (DmxChMod&)> setUp;
    std::vector<std::pair<int, int>> inputToOutput;
};

TEST (DmxChMod, DefaultsPassEveryByteThroughUnmodified)
{
    DmxChMod mod;
    EXPECT_FALSE (mod.modified);

    for (int v = 0; v < 256; ++v)
        EXPECT_EQ (mod.apply (v), v);
}

TEST (DmxChMod, ApplyCases)
{
    // Fractions are cut, not rounded. Scaling works around the middle, 127.5: at scale 0.5 input 0
    // gives 63.75, so 63, and 255 gives 191.25, so 191. At scale 2 input 64 lands on 0.5, so 0,
    // while 0 and 255 fall outside and are clipped.
    const std::vector<ApplyCase> cases{
        {"override 0", [] (DmxChMod& m) { m.setOverrideOn (true); }, {{0, 0}, {128, 0}, {255, 0}}},
        {"override 77",
         [] (DmxChMod& m)
         {
             m.setOverrideVal (77);
             m.setOverrideOn (true);
         },
         {{0, 77}, {255, 77}}},
        {"range 100..200",
         [] (DmxChMod& m)
         {
             // The input is spread over the range: 128 gives 100 + 100 * 128 / 255 = 150.2, so
             // 150.
             m.setMinVal (100);
             m.setMaxVal (200);
         },
         {{0, 100}, {255, 200}, {128, 150}}},
        {"scale 0.5", [] (DmxChMod& m) { m.setScale (0.5); }, {{0, 63}, {255, 191}}},
        {"scale 2 clipped by range", [] (DmxChMod& m) { m.setScale (2.0); }, {{0, 0}, {255, 255}, {64, 0}}},
        {"shift 0.5",
         [] (DmxChMod& m)
         {
             // Shift is a fraction of the full range: 0 + 0.5 * 255 = 127.5 gives 127, and 200 +
             // 127.5 is clipped to 255.
             m.shift = 0.5;
             m.updateModified();
         },
         {{0, 127}, {200, 255}}},
        {"shift -0.5",
         [] (DmxChMod& m)
         {
             m.shift = -0.5;
             m.updateModified();
         },
         {{0, 0}, {255, 127}}},
        {"skew 2", [] (DmxChMod& m) { m.setSkew (2.0); }, {{0, 0}, {1, 1}, {255, 255}}},
        {"skew 0.5", [] (DmxChMod& m) { m.setSkew (0.5); }, {{64, 127}, {0, 0}, {255, 255}}},
        {"symmetric skew 2",
         [] (DmxChMod& m)
         {
             // The curve bends both halves away from the middle. Input 64 lies 0.498 of a half
             // range below it; squared that is 0.248, and 127.5 * (1 - 0.248) = 95.9 gives 95.
             m.setSkew (2.0);
             m.setSymmetric (true);
         },
         {{0, 0}, {255, 255}, {64, 95}}},
        {"huge shift stays in 0..255",
         [] (DmxChMod& m)
         {
             // Converting a double this large to int is undefined in C++, so the limit has to
             // apply before the conversion.
             m.shift = 1.0e300;
             m.updateModified();
         },
         {{0, 255}, {255, 255}}},
        {"NaN shift gives 0",
         [] (DmxChMod& m)
         {
             // NaN fails every ordered comparison, so a plain clamp can let it through.
             m.shift = std::numeric_limits<double>::quiet_NaN();
             m.updateModified();
         },
         {{0, 0}, {255, 0}}},
    };

    for (const auto& c : cases)
    {
        DmxChMod mod;
        c.setUp (mod);
        EXPECT_TRUE (mod.modified) << c.name;

        for (const auto& [in, out] : c.inputToOutput)
            EXPECT_EQ (mod.apply (in), out) << c.name << " input " << in;
    }
}

TEST (DmxChMod, ModifiedFlagFollowsTheFieldsThatCount)
{
    DmxChMod mod;
    mod.setSymmetric (true);
    EXPECT_FALSE (mod.modified) << "symmetric with skew 1 is neutral";
    mod.setOverrideVal (12);
    EXPECT_FALSE (mod.modified) << "the override value alone does not count";

    // The flag is only right to stay false if these two settings really leave the output alone.
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ (mod.apply (v), v);

    // The setter returns whether it changed something, so the second call gives false while the
    // flag stays true.
    EXPECT_TRUE (mod.setOverrideOn (true));
    EXPECT_TRUE (mod.modified);
    EXPECT_FALSE (mod.setOverrideOn (true));
    EXPECT_TRUE (mod.modified);

    mod.reset();
    EXPECT_FALSE (mod.modified);
    EXPECT_FALSE (mod.isSymmetric());
    EXPECT_EQ (mod.getOverrideVal(), 0);
}

TEST (DmxChMod, BadValuesAreClampedOrRefused)
{
    DmxChMod mod;
    mod.setOverrideVal (300);
    EXPECT_EQ (mod.getOverrideVal(), 255);
    mod.setOverrideVal (-4);
    EXPECT_EQ (mod.getOverrideVal(), 0);
    mod.setMinVal (-20);
    mod.setMaxVal (999);
    EXPECT_EQ (mod.minVal, 0);
    EXPECT_EQ (mod.maxVal, 255);

    // Bytes are clamped, but a bad skew or scale is refused and the old value stays.
    for (double skew : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        EXPECT_FALSE (mod.setSkew (skew)) << skew;
        EXPECT_EQ (mod.getSkew(), 1.0);
    }

    EXPECT_FALSE (mod.setScale (std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ (mod.scale, 1.0);
    EXPECT_FALSE (mod.modified);
}

TEST (DmxChMod, CopyCarriesEveryFieldAndTheCurve)
{
    DmxChMod mod;
    mod.setSkew (0.5);
    mod.setSymmetric (true);
    mod.setOverrideVal (9);
    mod.setMinVal (3);
    mod.setMaxVal (250);
    mod.setScale (0.7);
    mod.shift = 0.1;

    DmxChMod copy (mod);
    DmxChMod assigned;
    assigned = mod;

    for (const auto* m : {&copy, &assigned})
    {
        EXPECT_TRUE (m->modified);
        EXPECT_EQ (m->getSkew(), 0.5);
        EXPECT_TRUE (m->isSymmetric());
        EXPECT_EQ (m->getOverrideVal(), 9);

        // Comparing all 256 inputs shows that the skew curve was copied too, not just the number
        // it is built from.
        for (int v = 0; v < 256; ++v)
            ASSERT_EQ (m->apply (v), mod.apply (v));
    }
}

TEST (DmxChModPreset, NeutralModifierErasesAnExistingEntryAndIsStoredOtherwise)
{
    DmxChModPreset preset;
    DmxChMod neutral;
    DmxChMod changed;
    changed.setMinVal (10);

    // True means the channel was valid. It is returned for storing as well as for erasing.
    EXPECT_TRUE (preset.setChMod (5, neutral));
    ASSERT_NE (preset.findChMod (5), nullptr) << "a channel without an entry stores the neutral modifier";

    EXPECT_TRUE (preset.setChMod (5, changed));
    EXPECT_EQ (preset.findChMod (5)->minVal, 10);

    EXPECT_TRUE (preset.setChMod (5, neutral));
    EXPECT_EQ (preset.findChMod (5), nullptr);
    EXPECT_EQ (preset.findChMod (6), nullptr);
}

TEST (DmxChModPreset, ChannelsOutsideTheTableAreRefused)
{
    DmxChModPreset preset;
    DmxChMod changed;
    changed.setMinVal (10);

    EXPECT_FALSE (preset.setChMod (-1, changed));
    EXPECT_FALSE (preset.setChMod (8192, changed));
    EXPECT_TRUE (preset.setChMod (8191, changed));
    EXPECT_EQ (preset.modifiers.size(), 1u);
}

TEST (DmxOut, DefaultsAreTheUsbProWidgetOnUniverseOneAcceptingAnyBox)
{
    DmxOut out;
    EXPECT_FALSE (out.isArtnet);
    EXPECT_FALSE (out.isOpenBox);
    EXPECT_EQ (out.universeMask, 1);
    EXPECT_EQ (out.getSerialNumber(), 0);
    EXPECT_TRUE (out.broadcast);
    EXPECT_EQ (out.ipAddress, "192.168.0.100");
    EXPECT_EQ (out.net, 0);
    EXPECT_EQ (out.subnet, 0);
    EXPECT_EQ (out.universe, 0);
}

TEST (DmxOut, SerialTextReadsItsLeadingDigits)
{
    // Leading spaces are skipped and reading stops at the first non-digit, so "  42x7" gives 42,
    // not 427. A number that is too large stops at the biggest 32-bit int instead of wrapping.
    const std::vector<std::pair<const char*, int>> cases{
        {"", 0}, {"abc", 0}, {"12345", 12345}, {"  42x7", 42}, {"99999999999999", 2147483647},
    };

    for (const auto& [text, expected] : cases)
    {
        DmxOut out;
        out.hwSerial = text;
        EXPECT_EQ (out.getSerialNumber(), expected) << text;
    }
}
} // namespace
