/*
 * Checks how the parameter types turn values into text and back, which ranges, defaults and flags
 * they report, and when they notify observers. Two tables of cases run through makeKind, first in
 * the ordinary locale and then in one with a decimal comma, so number handling cannot depend on
 * the locale. The enum tests hold their parameters themselves, through makeEnum, and follow
 * entries from index to normalised value to text and back. Where an observer is attached, its
 * recorded codes show which calls notify and which stay silent.
 */
#include "engine/core/ChangeCodes.h"
#include "engine/params/EnumParam.h"
#include "engine/params/FreqParam.h"
#include "engine/params/IntegerParam.h"
#include "engine/params/PercentParam.h"
#include "engine/params/RatioParam.h"
#include "engine/params/StringParam.h"
#include "engine/params/TimeParam.h"
#include "engine/params/VolParam.h"

#include "CommaLocale.h"
#include "CoreTestModules.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
using lumora::test::CommaLocale;
using lumora::test::PassModule;
using lumora::test::RecordingObserver;
using lumora::test::TestRoot;

/** A root and a module that owns the parameters a test makes. */
struct KindsFixture
{
    // The module is constructed with the root's address, so the root must be declared first;
    // reverse destruction then removes the module before its root.
    TestRoot root;
    PassModule module{&root};

    // Hands the raw pointer to the module and returns it with its own type, so a test can call
    // members that ADspParam lacks. Callers must not delete it.
    template <typename Param> Param* add (Param* param)
    {
        module.addParam (param);
        return param;
    }
};

//==============================================================================
struct FormatCase
{
    const char* kind;
    float value;
    bool raw;
    const char* expected;
};

// Unit and decimals are chosen before rounding: 9.999 counts as below 10 and gets two decimals,
// giving 10.00ms, while 10.0 gets one. Likewise 999.9 stays in milliseconds and rounds to 1000ms,
// but 1000 becomes 1.00s. RatioParam shows the reciprocal, so 0.25 reads 4.0:1.
const FormatCase formatCases[] = {
    {"ADspParam", 0.126f, false, "0.13"},
    {"ADspParam", 0.125f, false, "0.12"}, // as printf: the exact binary half rounds to even
    {"ADspParam", -3.0f, true, "-3.00"},
    {"TimeParam", 9.999f, false, "10.00ms"},
    {"TimeParam", 10.0f, false, "10.0ms"},
    {"TimeParam", 999.9f, false, "1000ms"},
    {"TimeParam", 1000.0f, false, "1.00s"},
    {"TimeParam", 12345.0f, false, "12.3s"},
    {"TimeParam", 12.5f, true, "12.500000"},
    {"IntegerParam", 41.6f, false, "42"},
    {"PercentParam", 0.125f, false, "12.5 %"},
    {"FreqParam", 1000.0f, false, "1.00k"},
    {"FreqParam", 20000.0f, false, "20.0k"},
    {"FreqParam", 440.0f, true, "440.00Hz"},
    {"FreqParam", 440.0f, false, "440Hz"},
    {"FreqParam", 55.5f, false, "55.5Hz"},
    {"FreqParam", 5.0f, false, "5.00Hz"},
    {"VolParam", -6.0f, false, "-6.00"},
    {"VolParam", -12.5f, false, "-12.5"},
    {"VolParam", -48.0f, false, "-48"},
    {"VolParam", 12.0f, false, "12.0"},
    {"RatioParam", 0.25f, false, "4.0:1"},
    {"RatioParam", 1.0f, false, "1.0:1"},
};

struct ParseCase
{
    const char* kind;
    const char* text;
    float expected;
};

// Reading stops where the number ends, so "  1.25xyz" gives 1.25. IntegerParam rounds down here,
// -2.3 to -3 and 7.9 to 7, whereas its setValue rounds to the nearest. A suffix does not scale:
// 1.5k reads as 1.5. RatioParam takes the reciprocal, 4 to 0.25; for 0.5 that would be 2, above
// its maximum, and the result is 1.
const ParseCase parseCases[] = {
    {"ADspParam", "0.5", 0.5f},     {"ADspParam", "  1.25xyz", 1.25f}, {"ADspParam", "abc", 0.0f},
    {"ADspParam", "1,5", 1.0f}, // a comma is never a decimal point
    {"TimeParam", "250ms", 250.0f}, {"IntegerParam", "-2.3", -3.0f},   {"IntegerParam", "7.9", 7.0f},
    {"PercentParam", "50", 0.5f},   {"PercentParam", "junk", 0.0f},    {"FreqParam", "1.5k", 1.5f},
    {"VolParam", "-6.5", -6.5f},    {"RatioParam", "4", 0.25f},        {"RatioParam", "0.5", 1.0f},
    {"RatioParam", "junk", 1.0f},
};

/** Makes a parameter of the named kind with a range wide enough for every case. */
ADspParam* makeKind (KindsFixture& f, const juce::String& kind)
{
    if (kind == "TimeParam")
        return f.add (new TimeParam (&f.module, "T", 0.0f, 100000.0f, 0.0f, false));
    if (kind == "IntegerParam")
        return f.add (new IntegerParam (&f.module, "I", -100.0f, 100.0f, 0.0f, false));
    if (kind == "PercentParam")
        return f.add (new PercentParam (&f.module, "P", 0.0f));
    // FreqParam takes a minimum and a default but no maximum; its upper end is 20000, as the range
    // test below checks.
    if (kind == "FreqParam")
        return f.add (new FreqParam (&f.module, "F", 0.0f, 440.0f, false));
    if (kind == "VolParam")
        return f.add (new VolParam (&f.module, "V", -144.0f, 24.0f, 0.0f, false));
    if (kind == "RatioParam")
        return f.add (new RatioParam (&f.module, "R", 0.01f, 1.0f));

    // Also the fallback for a name that no branch matches, so a misspelt kind in a table would
    // quietly test the base type.
    return f.add (new ADspParam (&f.module, "A", -100.0f, 100.0f, 0.0f, false, false));
}

void checkFormatsAndParses()
{
    // Each case adds another parameter to this one module, so names repeat. That does no harm
    // because the cases use the returned pointer and never look a parameter up by name.
    KindsFixture f;

    for (const auto& c : formatCases)
    {
        SCOPED_TRACE (juce::String (c.kind) + " " + juce::String (c.value));
        EXPECT_EQ (makeKind (f, c.kind)->format (c.value, c.raw), juce::String (c.expected));
    }

    for (const auto& c : parseCases)
    {
        SCOPED_TRACE (juce::String (c.kind) + " \"" + c.text + "\"");
        EXPECT_FLOAT_EQ (makeKind (f, c.kind)->parse (c.text), c.expected);
    }
}

TEST (ParamKinds, FormatAndParseTheirTexts)
{
    checkFormatsAndParses();
}

TEST (ParamKinds, FormatAndParseTheSameUnderACommaDecimalLocale)
{
    CommaLocale locale;

    // Without such a locale the checks would only repeat the test above and prove nothing, so the
    // test is reported as skipped. GTEST_SKIP returns from the test body.
    if (!locale.isActive())
        GTEST_SKIP() << "no locale with a decimal comma, and localedef could not make one";

    checkFormatsAndParses();
}

TEST (ParamKinds, CarryTheirNamesRangesAndDefaults)
{
    KindsFixture f;
    const char* entries[] = {"a", "b"};

    struct Case
    {
        ADspParam* param;
        const char* className;
        const char* helpKey;
        float minimum, maximum, defaultValue;
        bool smoothed;
        bool exposed;
    };

    // The constructor flags differ in meaning: the true given to TimeParam and VolParam shows up
    // as smoothed, whereas the one given to StringParam and the first one given to ADspParam show
    // up as exposed. PercentParam is smoothed without being asked. RatioParam starts at 0.5,
    // although its arguments name only 0.05 and 1.
    const Case cases[] = {
        {f.add (new TimeParam (&f.module, "T", 1.0f, 500.0f, 20.0f, true)), "TimeParam", "TimeParam", 1, 500, 20, true,
         false},
        {f.add (new IntegerParam (&f.module, "I", 0, 8, 2, false)), "IntegerParam", "IntegerParam", 0, 8, 2, false,
         false},
        {f.add (new PercentParam (&f.module, "P", 0.3f)), "PercentParam", "PercentParam", 0, 1, 0.3f, true, false},
        {f.add (new FreqParam (&f.module, "F", 20.0f, 1000.0f, false)), "FreqParam", "FreqParam", 20, 20000, 1000,
         false, false},
        {f.add (new VolParam (&f.module, "V", -60, 6, 0, true)), "VolParam", "VolParam", -60, 6, 0, true, false},
        {f.add (new RatioParam (&f.module, "R", 0.05f, 1.0f)), "RatioParam", "nohelp", 0.05f, 1, 0.5f, false, false},
        {f.add (new EnumParam (&f.module, "E", entries, 2)), "EnumParam", "EnumParam", 0, 1, 0, false, false},
        {f.add (new StringParam (&f.module, "S", "x", true)), "StringParam", "nohelp", 0, 1, 0, false, true},
        {f.add (new ADspParam (&f.module, "A", 0, 1, 1, true, false)), "ADspParam", "nohelp", 0, 1, 1, false, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.className);
        EXPECT_EQ (c.param->getClassName(), c.className);
        EXPECT_EQ (c.param->getHelpKey(), c.helpKey);
        EXPECT_FLOAT_EQ (c.param->getMin(), c.minimum);
        EXPECT_FLOAT_EQ (c.param->getMax(), c.maximum);
        EXPECT_FLOAT_EQ (c.param->getValue(), c.defaultValue);
        EXPECT_EQ (c.param->isSmoothed(), c.smoothed);
        EXPECT_EQ (c.param->isExposed(), c.exposed);
        EXPECT_EQ (c.param->getLabel(), " ");
    }

    // The lookup by name is unambiguous because each parameter in this test has its own name.
    EXPECT_EQ (f.module.findParam ("F")->getCurve(), 1);
}

//==============================================================================
TEST (IntegerParam, RoundsHalvesAwayFromZeroAndStaysWhole)
{
    struct Case
    {
        float minimum, maximum, set, stored;
    };

    // The stored value must be both whole and in range, which decides the last two cases: with a
    // maximum of 2.5, rounding 2.5 would give 3, so 2 is stored. The starting value 1 is no case's
    // expected result, so a set that does nothing cannot pass.
    const Case cases[] = {
        {-10.0f, 10.0f, 2.5f, 3.0f},  {-10.0f, 10.0f, -2.5f, -3.0f}, {-10.0f, 10.0f, 2.4f, 2.0f},
        {-10.0f, 10.0f, -0.3f, 0.0f}, {0.0f, 2.5f, 2.5f, 2.0f},      {0.0f, 2.5f, 9.0f, 2.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.set) + " in " + juce::String (c.minimum) + ".." + juce::String (c.maximum));
        KindsFixture f;
        auto* param = f.add (new IntegerParam (&f.module, "I", c.minimum, c.maximum, 1.0f, false));
        param->setValue (c.set, ChangeCode::valueChanged);
        EXPECT_FLOAT_EQ (param->getValue(), c.stored);
        EXPECT_EQ (param->getText (false), juce::String ((int) c.stored));
    }
}

//==============================================================================
std::vector<juce::String> entryTexts (int n)
{
    std::vector<juce::String> texts;

    for (int i = 0; i < n; ++i)
        texts.push_back ("Entry " + juce::String (i));

    return texts;
}

// Builds a parameter with n numbered entries. The caller owns it and the module does not, so the
// fixture must outlive it. A step count of 0 spreads the entries over the whole range; a positive
// one gives each entry a step of fixed width.
std::unique_ptr<EnumParam> makeEnum (PassModule& module, int n, int stepCount)
{
    // The pointers below refer into these strings, so the vector must stay alive and unchanged
    // until the constructor has returned.
    const auto texts = entryTexts (n);
    std::vector<const char*> pointers;

    for (auto& text : texts)
        pointers.push_back (text.toRawUTF8());

    auto param = std::make_unique<EnumParam> (&module, "E", pointers.data(), n);
    param->setStepCount (stepCount);
    return param;
}

TEST (EnumParam, EveryIndexRoundTripsForOneToTenEntries)
{
    KindsFixture f;

    // Covers both ways of placing entries. A single entry is the edge case of the spread
    // placement, where n - 1 is zero.
    for (int stepCount : {0, 100})
    {
        for (int n = 1; n <= 10; ++n)
        {
            auto param = makeEnum (f.module, n, stepCount);

            for (int i = 0; i < n; ++i)
            {
                SCOPED_TRACE ("stepCount " + juce::String (stepCount) + ", " + juce::String (n) + " entries, index " +
                              juce::String (i));
                param->setIndex (i, ChangeCode::valueChanged);

                EXPECT_EQ (param->getIndex (true, false), i);
                EXPECT_EQ (param->getIndex (true, true), i);
                EXPECT_EQ (param->getIndex (false, false), i);
                EXPECT_EQ (param->getSelectedText(), "Entry " + juce::String (i));
                EXPECT_EQ (param->getCurrentText (false), "Entry " + juce::String (i));

                // The entry's text reads back to its value.
                EXPECT_FLOAT_EQ (param->parse ("Entry " + juce::String (i)), param->normalisedForIndex (i));
            }
        }
    }
}

TEST (EnumParam, PlacesEntriesOnTheEndsAndInTheMiddleOrAQuarterIntoTheirSteps)
{
    KindsFixture f;
    auto three = makeEnum (f.module, 3, 0);
    EXPECT_FLOAT_EQ (three->normalisedForIndex (0), 0.0f);
    // Without steps, entry i of n lies at i / (n - 1), here 1 / 2.
    EXPECT_FLOAT_EQ (three->normalisedForIndex (1), 0.5f);
    EXPECT_FLOAT_EQ (three->normalisedForIndex (2), 1.0f);
    EXPECT_FLOAT_EQ (three->normalisedForIndex (7), 1.0f); // clamped

    auto stepped = makeEnum (f.module, 3, 100);
    // With 100 steps the value lies a quarter into the entry's step: (2 + 0.25) / 100 = 0.0225.
    // That keeps it off the step boundary, where a small rounding error could select the
    // neighbour.
    EXPECT_FLOAT_EQ (stepped->normalisedForIndex (2), 0.0225f);
    stepped->setValue (0.0225f, ChangeCode::valueChanged);
    EXPECT_EQ (stepped->getIndex (true, false), 2);

    // Growing the list does not move an entry's value.
    stepped->addItem ("Entry 3");
    // Spread placement would have moved it from 2 / 2 to 2 / 3, since there the entry count sets
    // the divisor.
    EXPECT_FLOAT_EQ (stepped->normalisedForIndex (2), 0.0225f);
    EXPECT_EQ (stepped->getIndex (true, false), 2);

    // A stepped value beyond the entries shows the last one.
    stepped->setValue (0.5f, ChangeCode::valueChanged);
    EXPECT_EQ (stepped->getSelectedText(), "Entry 3");
}

TEST (EnumParam, SelectsOnceAndTellsAgainOnlyWhenForced)
{
    KindsFixture f;
    auto param = makeEnum (f.module, 3, 0);
    RecordingObserver observer;
    param->addObserver (&observer);

    param->setIndex (1, ChangeCode::valueChanged);
    param->setIndex (1, ChangeCode::valueChanged);
    EXPECT_EQ (observer.codes(), std::vector<int> ({ChangeCode::valueChanged}));

    param->forceIndex (1);
    EXPECT_EQ (observer.codes(), std::vector<int> ({ChangeCode::valueChanged, ChangeCode::valueChanged}));

    param->setIndex (2, ChangeCode::silent);
    EXPECT_EQ (param->getIndex (true, false), 2);
    EXPECT_EQ (observer.received.size(), 2u);

    param->setItems ({"x", "y"});
    EXPECT_EQ (observer.codes().back(), ChangeCode::itemsReplaced);
    // Index 2 of three entries was 1.0; with two entries the same value stands for index 1.
    EXPECT_FLOAT_EQ (param->getValue(), 1.0f) << "replacing the entries leaves the value";
    // The observer is declared after the parameter and so is destroyed first; it has to be
    // detached while it still exists.
    param->removeObserver (&observer);
}

TEST (EnumParam, LooksUpTextsAndFallsBack)
{
    KindsFixture f;
    auto param = makeEnum (f.module, 3, 0);

    EXPECT_EQ (param->indexOfText ("Entry 2"), 2);
    // Matching is case sensitive, and -1 means not found. For an unknown text parse gives 0, the
    // value of the first entry.
    EXPECT_EQ (param->indexOfText ("entry 2"), -1);
    EXPECT_FLOAT_EQ (param->parse ("nothing"), 0.0f);
    EXPECT_EQ (param->getItemText (-4), "Entry 0");
    EXPECT_EQ (param->getItemText (99), "Entry 2");
    // Where getItemText clamps an index to the nearest end, this call answers one out of range
    // with a fixed text.
    EXPECT_EQ (param->getItemTextOrDefault (-1), "Default");
    EXPECT_EQ (param->getItemTextOrDefault (3), "Default");
    EXPECT_EQ (param->getItemTextOrDefault (1), "Entry 1");

    param->setFromText ("Entry 1");
    EXPECT_EQ (param->getIndex (true, false), 1);

    // With no entries there is nothing to clamp to, so the texts come back empty.
    auto empty = makeEnum (f.module, 0, 0);
    EXPECT_EQ (empty->getSelectedText(), "");
    EXPECT_EQ (empty->getItemText (0), "");
    EXPECT_EQ (empty->format (0.5f, false), "");
}

TEST (EnumParam, SharedEntriesServeEveryHolderAndAnAddedEntryStaysWithItsParameter)
{
    KindsFixture f;
    auto first = makeEnum (f.module, 0, 0);
    auto second = makeEnum (f.module, 0, 0);
    RecordingObserver observer;
    first->addObserver (&observer);

    const EnumParam::SharedItems shared = std::make_shared<const juce::StringArray> (juce::StringArray{"Off", "On"});
    first->setSharedItems (shared);
    second->setSharedItems (shared);

    EXPECT_EQ (observer.codes(), std::vector<int> ({ChangeCode::itemsReplaced}));
    EXPECT_EQ (&first->getItems(), shared.get()) << "held, not copied";
    EXPECT_EQ (&second->getItems(), shared.get());
    EXPECT_EQ (first->getNumItems(), 2);
    first->setIndex (1, ChangeCode::valueChanged);
    EXPECT_EQ (first->getSelectedText(), "On");
    EXPECT_FLOAT_EQ (first->parse ("On"), 1.0f);

    // Adding to one parameter's entries leaves the list it shared, and so the other parameter, alone.
    first->addItem ("Auto");
    // The addition has to go into a list of first's own, because the shared one is const and
    // second still refers to it.
    EXPECT_EQ (first->getItems(), juce::StringArray ({"Off", "On", "Auto"}));
    EXPECT_EQ (first->getNumItems(), 3);
    EXPECT_EQ (*shared, juce::StringArray ({"Off", "On"}));
    EXPECT_EQ (second->getItems(), juce::StringArray ({"Off", "On"}));
    EXPECT_EQ (second->getNumItems(), 2);

    // No list is no entries.
    second->setSharedItems (nullptr);
    EXPECT_EQ (second->getNumItems(), 0);
    // getItems returns a reference, so it needs an empty list to refer to even when null was set.
    EXPECT_TRUE (second->getItems().isEmpty());
    EXPECT_EQ (second->getSelectedText(), "");
    first->removeObserver (&observer);
}

//==============================================================================
TEST (StringParam, ShowsShortTextsWholeAndNamesWithoutFolderOrExtension)
{
    struct Case
    {
        juce::String text;
        juce::String shown;
    };

    // The folder ends at the last slash or backslash, whichever comes later, and the extension is
    // dropped from the rest, so a name that is all extension shows as empty. The long text checks
    // that nothing is cut to a fixed length.
    const Case cases[] = {
        {"abc", "abc"},
        {".wav", ""},
        {"folder\\name.prt", "name"},
        {"C:/Samples/Kick.wav", "Kick"},
        {"a/b\\c/Snare.aif", "Snare"},
        {juce::String::repeatedString ("x", 20000) + ".wav", juce::String::repeatedString ("x", 20000)},
    };

    KindsFixture f;
    auto* param = f.add (new StringParam (&f.module, "S", "", false));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substring (0, 40));
        param->setText (c.text, false);
        EXPECT_EQ (param->getText (false), c.shown);
        EXPECT_EQ (param->getCurrentText (false), c.shown);
        EXPECT_EQ (param->getRawText(), c.text);
    }

    // format works from the number given and ignores the text still held from the last case.
    EXPECT_EQ (param->format (0.5f, false), "");
}

TEST (StringParam, TellsChangedTextsUnlessQuietAndCountsNothing)
{
    KindsFixture f;
    auto* param = f.add (new StringParam (&f.module, "Error", "", false));
    RecordingObserver observer;
    param->addObserver (&observer);

    param->setText ("Flash: hello", false);
    param->setText ("Flash: hello", false);
    param->setText ("Flash: hello", true);
    param->setFromText ("other");
    param->setTextQuietly ("quiet");

    // The parentheses matter: they make three copies of the code, where braces would list the two
    // numbers. The five calls thus yield three notices.
    EXPECT_EQ (observer.codes(), std::vector<int> (3, ChangeCode::valueChanged));
    EXPECT_EQ (param->getRawText(), "quiet");
    EXPECT_EQ (param->getChangeCount(), 0);
    param->removeObserver (&observer);
}
} // namespace
