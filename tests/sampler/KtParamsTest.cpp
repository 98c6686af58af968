/*
 * Checks how the sampler's parameter kinds turn values into text and back, what a value change
 * tells an observer, and which class names, starting values and item texts they report. Each test
 * builds its own fixture, registers parameters with the module through add, then calls them
 * through the returned pointer.
 */
#include "sampler/params/KtParams.h"
#include "engine/core/ChangeCodes.h"

#include "CoreTestModules.h"

#include <gtest/gtest.h>

namespace
{
using lumora::test::PassModule;
using lumora::test::RecordingObserver;
using lumora::test::TestRoot;

struct ParamsFixture
{
    // The module takes root's address, so root must be declared first; reverse destruction then
    // lets it outlive the module.
    TestRoot root;
    PassModule module{&root};

    template <typename Param> Param* add (Param* param)
    {
        module.addParam (param);
        return param;
    }
};

TEST (KtParams, VolumeShowsDecibelsAndAlwaysNotifiesAsAValueChange)
{
    ParamsFixture f;
    auto* volume = f.add (new KtVolParam (&f.module, nullptr, "Volume", 1.0f));

    // Decibels are 20 * log10 (gain): 0.5 gives -6.02, shown with one decimal, and 0.3 gives
    // -10.46, shown with none. Gain 0 has no logarithm, hence the word.
    const std::pair<float, const char*> shown[] = {
        {0.0f, "MUTE"}, {1.0f, "0.0 dB"}, {2.0f, "6.0 dB"}, {0.5f, "-6.0 dB"}, {0.1f, "-20 dB"}, {0.3f, "-10 dB"},
    };

    for (const auto& [value, text] : shown)
        EXPECT_EQ (volume->format (value, false), juce::String (text)) << value;

    EXPECT_NEAR (volume->parse ("6"), 1.99526f, 1e-5f);
    EXPECT_NEAR (volume->parse (" -6 dB"), 0.501187f, 1e-6f);
    // Text without a number must give back the current value, not silence.
    EXPECT_EQ (volume->parse ("loud"), volume->getValue());

    RecordingObserver observer;
    volume->addObserver (&observer);
    // The call passes 1, yet the observer must receive code 2.
    volume->setValue (0.25f, 1);
    EXPECT_EQ (observer.codes(), std::vector<int>{2});
    volume->removeObserver (&observer);

    EXPECT_EQ (volume->getClassName(), "KtVolParam");
    auto* slider = f.add (new KtHSdliderVolumeParam (&f.module, nullptr, "Pad Volume"));
    EXPECT_EQ (slider->getValue(), 1.0f);
    EXPECT_EQ (slider->getClassName(), "KtVolParam");
}

TEST (KtParams, PanShowsAndReadsLeftCentreRight)
{
    ParamsFixture f;
    auto* pan = f.add (new KtPanParam (&f.module, nullptr, "Pan"));
    EXPECT_EQ (pan->getClassName(), "KtPanParam");

    // The number is the distance from 0.5 times 200, so 0.25 shows 50; 0.498 would be only 0.4 and
    // counts as centre.
    const std::pair<float, const char*> shown[] = {
        {0.5f, "CR"}, {0.498f, "CR"}, {0.0f, "L 100"}, {1.0f, "R 100"}, {0.25f, "L 50"}, {0.75f, "R 50"},
    };

    for (const auto& [value, text] : shown)
        EXPECT_EQ (pan->format (value, false), juce::String (text)) << value;

    // Numbers outside 0 to 100 are clamped: "R 250" stops at 1.0 and "L -5" stays at the centre
    // instead of crossing over.
    const std::pair<const char*, float> read[] = {
        {"L 50", 0.25f}, {"r 100", 1.0f}, {"R 250", 1.0f}, {"L -5", 0.5f}, {"C", 0.5f}, {"CR", 0.5f}, {"", 0.5f},
    };

    for (const auto& [text, value] : read)
        EXPECT_FLOAT_EQ (pan->parse (text), value) << text;
}

TEST (KtParams, TheOtherKindsKeepTheirBasesRangesAndNames)
{
    ParamsFixture f;
    const char* const entries[] = {"One", "Two", "Three"};

    auto* plain = f.add (new KtADspParam (&f.module, nullptr, "Tune", -24.0f, 24.0f, 0.0f, false, false));
    auto* integer = f.add (new KtIntegerParam (&f.module, nullptr, "Pad", 0.0f, 127.0f));
    auto* percent = f.add (new KtPercentParam (&f.module, nullptr, "Start"));
    auto* freq = f.add (new KtFreqParam (&f.module, nullptr, "Cutoff", 20.0f, 1000.0f, false));
    auto* midi = f.add (new KtMidiExport (&f.module, nullptr, "Export", entries));
    auto* reset = f.add (new KtResetParam (&f.module, "Reset", entries));
    auto* text = f.add (new GAOneStringParam (&f.module, "Name", "Kick"));

    EXPECT_EQ (plain->getClassName(), "KtADspParam");
    EXPECT_EQ (integer->getClassName(), "IntegerParam");
    // No starting value is passed here, so the lower bound is expected.
    EXPECT_EQ (integer->getValue(), 0.0f);
    EXPECT_EQ (percent->getClassName(), "PercentParam");
    EXPECT_EQ (freq->getClassName(), "FreqParam");
    EXPECT_EQ (midi->getItemText (1), "Two");
    EXPECT_EQ (midi->getItemText (2), "Two"); // two entries only
    EXPECT_EQ (reset->getItemText (2), "Three");
    EXPECT_EQ (text->getRawText(), "Kick");
}
} // namespace
