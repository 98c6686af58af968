// The animatable number: base value, sound trigger and oscillator; reading it from XML.

#include "video/FxProperty.h"

#include "AllocationCounter.h"
#include "VideoTestSupport.h"

#include <cmath>

using namespace lumora::test;

namespace
{
// Drives one number through an owner whose tree stores its settings, then checks what comes out.
// Settings arrive by the property's setters, by direct writes to the tree under keys such as
// opacity-satype, or by loadXml. A test then reads getValue, after setLevels where a sound trigger
// is involved and after update where time or a new tempo must be taken in. The owner and property
// belong to the fixture, while the clock, clockSync and hostTempo are shared state outside it.
struct Owner : FxAudioTracker
{
    Owner() : FxAudioTracker ("FxOwner") {}
    void update (float) override {}
};

class PropertyTest : public VideoTest
{
protected:
    Owner owner;
    // The owner must stay declared before this member: the constructor already writes settings
    // into the owner's tree, and reverse destruction removes the property while its owner still
    // exists.
    FxProperty property{&owner, "Effect : Mix", "opacity", 0.5f, 0.0f, 1.0f};

    // Bypasses the setters, so a later change in getValue shows that the property picks the
    // setting up from the tree.
    void set (const char* name, const juce::var& value) { owner.tree.setProperty (name, value, nullptr); }
};
} // namespace

TEST_F (PropertyTest, ConstructorWritesTheValueAndItsEightSettings)
{
    // The comparison is exact, so the oscillator level is 0.1f widened to double, about
    // 0.1000000015, and not the double 0.1. The order of the rows matters too, because names are
    // checked by position.
    const std::vector<std::pair<const char*, double>> expected{
        {"opacity", 0.5},          {"opacity-satype", 0.0},   {"opacity-salevel", 0.5},
        {"opacity-sadir", 0.0},    {"opacity-osctype", 0.0},  {"opacity-osclevel", (double) 0.1f},
        {"opacity-oscphase", 0.0}, {"opacity-oscspeed", 7.0}, {"opacity-oscshape", 0.5}};

    ASSERT_EQ (owner.tree.getNumProperties(), (int) expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (owner.tree.getPropertyName ((int) i).toString(), juce::String (expected[i].first));
        EXPECT_EQ ((double) owner.tree.getProperty (expected[i].first), expected[i].second) << expected[i].first;
    }
}

// The trigger adds or subtracts level times band level. With base 0.5, level 0.5 and lo 0.8 the
// shift is 0.4, giving 0.9 or 0.1; 0.9 + 0.5 is limited to 1, and 0.1 - 0.5 to 0.
TEST_F (PropertyTest, ValueIsBasePlusTriggerLimitedToTheRange)
{
    struct Case
    {
        float base;
        int band;
        float level, direction, lo, expected;
    };

    const Case cases[] = {
        {0.5f, 0, 0.5f, 0.0f, 0.8f, 0.5f}, // no trigger
        {0.5f, 2, 0.5f, 0.0f, 0.8f, 0.9f}, // lo, up
        {0.5f, 2, 0.5f, 1.0f, 0.8f, 0.1f}, // lo, down
        {0.9f, 2, 0.5f, 0.0f, 1.0f, 1.0f}, // above the maximum
        {0.1f, 2, 0.5f, 1.0f, 1.0f, 0.0f}, // below the minimum
        {0.5f, 5, 0.5f, 0.0f, 1.0f, 0.5f}, // no such band
        {0.5f, 2, 0.5f, 0.7f, 0.8f, 0.9f}, // a direction below 1 truncates to up
    };

    for (const auto& c : cases)
    {
        // The property is shared by all the cases, so each one sets every input again; band 2
        // follows the third argument of setLevels.
        property.setBaseValue (c.base);
        set ("opacity-satype", c.band);
        set ("opacity-salevel", c.level);
        set ("opacity-sadir", c.direction);
        owner.setLevels (0.0f, 0.0f, c.lo, 0.0f, 0.0f);
        EXPECT_NEAR (property.getValue(), c.expected, 1e-6f) << c.base << " band " << c.band << " dir " << c.direction;
    }
}

TEST_F (PropertyTest, SineOscillatorSwingsByHalfItsLevelAroundTheBase)
{
    property.setOscType (1);
    property.setOscLevel (0.1f);
    property.setOscSpeed (7.0f);

    float lowest = 1.0f, highest = 0.0f;

    // At 44.1 kHz, 2205 samples are the same 50 ms that update is given. Sixty frames make 3
    // seconds, one and a half periods of a 2 second bar, so both extremes are passed wherever the
    // wave starts.
    for (int frame = 0; frame < 60; ++frame)
    {
        GlobalClock::instance().setSamplePosition ((std::int64_t) frame * 2205);
        property.update (50.0f);
        lowest = std::min (lowest, property.getValue());
        highest = std::max (highest, property.getValue());
    }

    EXPECT_NEAR (lowest, 0.45f, 0.002f);
    EXPECT_NEAR (highest, 0.55f, 0.002f);
}

TEST_F (PropertyTest, SpeedIndexIsANoteLengthAtTheHostTempo)
{
    property.setOscSpeed (7.0f);
    EXPECT_FLOAT_EQ (property.getFrequency(), 0.5f) << "1 bar at 120 bpm lasts 2 seconds";

    fx::hostTempo.store (60.0f);
    EXPECT_FLOAT_EQ (property.getFrequency(), 0.5f) << "the tempo is read at the next update";
    property.update (50.0f);
    EXPECT_FLOAT_EQ (property.getFrequency(), 0.25f);
}

// Finite numbers are limited to 0..20 and truncated, so 1e30 gives 20 and 3.9 gives 3. Infinity,
// nan and plain text fall back to 7, the one-bar index.
TEST_F (PropertyTest, SpeedIndexOutsideTheTableIsLimitedAndANonNumberIsOneBar)
{
    const std::vector<std::pair<juce::String, int>> cases{{"0", 0},   {"20", 20}, {"21", 20}, {"1e30", 20}, {"-5", 0},
                                                          {"nan", 7}, {"inf", 7}, {"abc", 7}, {"3.9", 3}};

    for (const auto& [text, index] : cases)
    {
        Owner o;
        FxProperty p (&o, "x", "p", 0.0f, 0.0f, 1.0f);
        juce::XmlElement element ("FxCircle");
        element.setAttribute ("p-oscspeed", text);
        p.loadXml (element);
        EXPECT_EQ (p.getNoteIndex(), index) << text;
        EXPECT_TRUE (std::isfinite (p.getFrequency())) << text;
        EXPECT_EQ (o.tree.getProperty ("p-oscspeed").toString(), text) << "the text read is kept";
    }
}

TEST_F (PropertyTest, PhaseShiftsTheRunningWave)
{
    clockSync.store (false);
    property.setOscType (1);
    const float before = property.getReadPosition();
    // A phase of 1 spans 7999 table positions, so 0.25 moves the reading by 1999.75. For -3.75 the
    // sign is dropped and the fraction 0.75 kept; infinity has no fraction, so only the range is
    // checked for it.
    property.setOscPhase (0.25f);
    EXPECT_NEAR (property.getReadPosition(), before + 0.25f * 7999.0f, 0.01f);

    property.setOscPhase (-3.75f);
    EXPECT_NEAR (property.getReadPosition(), before + 0.75f * 7999.0f, 0.01f) << "|x| wraps into 0..1";

    property.setOscPhase (std::numeric_limits<float>::infinity());
    EXPECT_GE (property.getReadPosition(), 0.0f);
    EXPECT_LT (property.getReadPosition(), 8000.0f);
}

TEST_F (PropertyTest, OscillatorOffStopsTheModulation)
{
    property.setOscType (1);
    property.setOscLevel (1.0f);
    clockSync.store (false);
    // At 120 bpm the default index 7 gives a 2 second period, so 500 ms is a quarter of it. Half a
    // period could take the sine from one zero crossing to the next, and the value back to the
    // base.
    property.update (500.0f);
    EXPECT_NE (property.getValue(), 0.5f);

    property.setOscType (0);
    EXPECT_EQ (property.getValue(), 0.5f);
}

TEST_F (PropertyTest, ElementWithoutSettingsKeepsTheDefaultsAndTypeThreeIsATriangle)
{
    juce::XmlElement bare ("FxCircle");
    property.loadXml (bare);
    EXPECT_EQ (property.getOscType(), 0);
    EXPECT_EQ (property.getTriggerBand(), 0);
    // A missing speed reads as -1, unlike an unreadable one, which becomes 7.
    EXPECT_EQ (property.getNoteIndex(), -1);

    juce::XmlElement triangle ("FxCircle");
    triangle.setAttribute ("opacity-osctype", "3");
    triangle.setAttribute ("opacity-osclevel", "1");
    property.loadXml (triangle);
    EXPECT_EQ (property.getOscType(), 3);
    // The triangle climbs from 0 to 1 over the first half of 8000 entries and falls over the
    // second, so entries 2000 and 6000 both hold 0.5.
    EXPECT_NEAR (property.getWaveTableValue (0), 0.0f, 1e-6f);
    EXPECT_NEAR (property.getWaveTableValue (2000), 0.5f, 1e-3f);
    EXPECT_NEAR (property.getWaveTableValue (3999), 1.0f, 1e-3f);
    EXPECT_NEAR (property.getWaveTableValue (6000), 0.5f, 1e-3f);
}

TEST_F (PropertyTest, MalformedNumbersCountAsMissing)
{
    juce::XmlElement element ("FxCircle");
    element.setAttribute ("opacity", "nan");
    element.setAttribute ("opacity-satype", "1e300");
    element.setAttribute ("opacity-osctype", "-7");
    element.setAttribute ("opacity-osclevel", "inf");
    element.setAttribute ("opacity-oscphase", "zzz");
    property.loadXml (element);

    // An unreadable base becomes 0; the 0.5 given to the constructor does not survive the load.
    EXPECT_EQ (property.getBaseValue(), 0.0f);
    EXPECT_EQ (property.getValue(), 0.0f);
    owner.setLevels (0.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ (property.getValue(), 0.0f) << "no such band";
    property.update (1e30f);
    EXPECT_TRUE (std::isfinite (property.getReadPosition()));
    EXPECT_EQ (owner.tree.getProperty ("opacity").toString(), "nan") << "written back as read";
}

TEST_F (PropertyTest, GetValueAndUpdateAllocateNothing)
{
    property.setOscType (2);
    property.setOscSpeed (5.0f);
    set ("opacity", "0.25"); // a text, as read from a file
    set ("opacity-satype", 3);
    owner.setLevels (50.0f, 0.1f, 0.2f, 0.3f, 0.4f);

    // Counting starts after the setup, whose tree writes may allocate; only the tempo change,
    // update, getValue and restart are measured.
    AllocationCounter scope;
    float sum = 0.0f;

    for (int i = 0; i < 100; ++i)
    {
        fx::hostTempo.store (i % 2 == 0 ? 120.0f : 90.0f);
        property.update (50.0f);
        sum += property.getValue();
    }

    property.restart();
    EXPECT_EQ (scope.count(), 0u);
    EXPECT_GT (sum, 0.0f);
}
