// The pitch detector under a real compound (whose message text the tuner sets), fed blocks through
// its pin: the tuner table, the detections a tone needs before "Pitch" and "Note" follow it, the
// texts, misses, and the accuracy of single analyses at low notes. The readings of whole runs
// through the engine are checked in analysis_reference.py.

#include "modules/analysis/PitchDetector.h"

#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/EnumParam.h"
#include "engine/params/StringParam.h"
#include "engine/pins/InputPinM.h"
#include "engine/pins/OutputPinM.h"
#include "platform/Random.h"

#include "../processing/ProcessingTestModules.h"
#include "AllocationCounter.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
using lumora::test::RecordingSink;

double cents (double f, double reference)
{
    return 1200.0 * std::log2 (f / reference);
}

/** A pitch detector made by the factory under a compound, with a sink on "Freq". */
struct Tuner
{
    explicit Tuner (int rate = 44100)
        : root (CompoundModule::typeId, "Root", rate, nullptr, true),
          module (DspModuleFactory::getInstance().createModule (&root, 189, rate)), sink (&root, 0, 1 << 20)
    {
        if (module != nullptr)
            module->getOutputPinsM()[0]->connect (sink.in);
    }

    ~Tuner() { module.reset(); }

    PitchDetector& detector() { return dynamic_cast<PitchDetector&> (*module); }

    /** Plays a tone of the given shape in blocks of 64, continuing its phase from call to call. */
    void play (int samples, double hz, float amplitude = 0.5f, bool saw = false)
    {
        std::array<float, 64> block;

        for (int done = 0; done < samples; done += 64)
        {
            for (int i = 0; i < 64; ++i, ++position)
            {
                const double cycles = hz * (double) position / rate();
                block[(size_t) i] = saw ? amplitude * (float) (2.0 * (cycles - std::floor (cycles)) - 1.0)
                                        : amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * cycles);
            }

            module->getInputPinsM()[0]->push (block.data(), 64);
        }
    }

    /** Plays until the detector has analysed the given number of blocks in all. */
    void playUntil (int analyses, double hz, float amplitude = 0.5f)
    {
        while (detector().getAnalyses() < analyses)
            play (64, hz, amplitude);
    }

    juce::String message()
    {
        module->prepareBlock();
        return root.getMessageParam()->getRawText();
    }

    juce::String note() { return module->findParam ("Note")->getCurrentText (false); }
    float pitch() { return module->findParam ("Pitch")->getValue(); }
    double rate() { return module->getSampleRate(); }

    CompoundModule root;
    std::unique_ptr<ADspModule> module;
    RecordingSink sink;
    std::int64_t position = 0;
};

/** One block of 2048 samples of a sine, weighted by the detector's window. */
std::vector<float> windowedSine (double hz, double phase, double rate)
{
    std::vector<float> block (PitchDetector::blockSize);

    for (int i = 0; i < PitchDetector::blockSize; ++i)
        block[(size_t) i] = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate + phase) *
                                     PitchDetector::windowWeight (i));

    return block;
}
} // namespace

//==============================================================================
TEST (TunerTable, RowsNotesAndTexts)
{
    const TunerTable table;
    ASSERT_EQ (table.size(), 8712);
    EXPECT_EQ (table.frequency (0), 55.0f);

    const char* const firstNote[] = {"TUNER 0 A",   "TUNER 1 A",   "TUNER 2 A",   "TUNER 3 A",
                                     "TUNER 4 A",   "TUNER 5 A",   "TUNER -5 A#", "TUNER -4 A#",
                                     "TUNER -3 A#", "TUNER -2 A#", "TUNER -1 A#"};
    const int centsAbove[] = {0, 4, 6, 10, 15, 30, 70, 85, 90, 94, 96};

    for (int row = 0; row < 11; ++row)
    {
        EXPECT_EQ (table.text (row), firstNote[row]);
        EXPECT_EQ (table.message (row), juce::String ("Flash:") + firstNote[row]);
        EXPECT_NEAR (cents (table.frequency (row), 55.0), centsAbove[row], 0.01) << row;
    }

    EXPECT_EQ (table.noteIndex (0), 9);
    EXPECT_EQ (table.noteIndex (6), 10);
    EXPECT_EQ (table.text (3 * 11), "TUNER 0 C");
    EXPECT_EQ (table.text (36 * 11 + 3), "TUNER 3 A");
    EXPECT_NEAR (table.frequency (36 * 11), 440.0, 0.01);

    for (int row = 1; row < table.size(); ++row)
        ASSERT_GT (table.frequency (row), table.frequency (row - 1)) << row;

    // A value equal to a row's frequency selects the next row.
    EXPECT_EQ (table.rowAbove (table.frequency (36 * 11)), 36 * 11 + 1);
    EXPECT_EQ (table.rowAbove (1.0f), 0);

    // Snapping: the "TUNER 0" row of the note, or of the next one from 30 cents above.
    EXPECT_EQ (table.snapRow (441.0f), 36 * 11);
    EXPECT_EQ (table.snapRow (447.0f), 36 * 11);
    EXPECT_EQ (table.snapRow (448.0f), 37 * 11);
    EXPECT_EQ (table.snapRow (20.0f), 0);
}

TEST (PitchDetector, ParametersAndPins)
{
    Tuner tuner;
    ASSERT_NE (tuner.module, nullptr);
    auto& m = *tuner.module;
    EXPECT_EQ (m.getModuleName(), "Pitch Detect");
    ASSERT_EQ (m.getParams().size(), 3u);
    EXPECT_EQ (m.getParams()[0]->getName(), "Pitch");
    EXPECT_EQ (m.getParams()[0]->getMax(), 20000.0f);
    EXPECT_EQ (m.getParams()[1]->getName(), "Note");
    EXPECT_EQ (dynamic_cast<EnumParam*> (m.getParams()[1])->getNumItems(), 12);
    EXPECT_EQ (tuner.note(), "C");
    EXPECT_EQ (m.getParams()[2]->getName(), "Cents");
    EXPECT_EQ (m.getParams()[2]->getMin(), -50.0f);
    EXPECT_EQ (m.getInputPinsM()[0]->getName(), "In");
    EXPECT_EQ (m.getOutputPinsM()[0]->getName(), "Freq");
    EXPECT_EQ (tuner.detector().getAnalyserRate(), 44100.0f);
}

TEST (PitchDetector, ASteadyToneReachesPitchAtTheSixthDetectionAndNoteAtTheFourthOfItsNote)
{
    Tuner tuner;
    auto& detector = tuner.detector();

    // One analysis per 2048 samples; the first five detections are dropped.
    tuner.play (2048 * 5 + 64, 440.0);
    EXPECT_EQ (detector.getAnalyses(), 5);
    EXPECT_EQ (tuner.pitch(), 0.0f);

    tuner.playUntil (6, 440.0);
    EXPECT_NEAR (tuner.pitch(), 440.0f, 0.5f);
    EXPECT_EQ (tuner.note(), "C");

    tuner.playUntil (8, 440.0);
    EXPECT_EQ (tuner.note(), "C");
    EXPECT_NE (tuner.message(), "Flash:TUNER 0 A");

    tuner.playUntil (9, 440.0);
    EXPECT_EQ (tuner.note(), "A");
    const auto& table = detector.getTable();
    const float aRow = table.frequency (36 * 11);
    EXPECT_EQ (tuner.message(), detector.getSmoothedFrequency() < aRow ? "Flash:TUNER 0 A" : "Flash:TUNER 1 A");

    // "Freq" carries the smoothed frequency in every block, one block per input block.
    EXPECT_EQ (tuner.sink.left.size(), (size_t) tuner.position);
    EXPECT_EQ (tuner.sink.left.back(), detector.getSmoothedFrequency());
    EXPECT_EQ (tuner.sink.left.back(), tuner.pitch());
}

TEST (PitchDetector, FiftyCentsAboveANamesTheNextNoteFromBelow)
{
    Tuner tuner;
    tuner.playUntil (20, 440.0 * std::pow (2.0, 50.0 / 1200.0));
    EXPECT_EQ (tuner.message(), "Flash:TUNER -5 A#");
    EXPECT_EQ (tuner.note(), "A#");
}

TEST (PitchDetector, AMissSaysSoOnceRecoversAndStillWritesFreq)
{
    Tuner tuner;
    tuner.playUntil (12, 220.0);
    const float held = tuner.pitch();
    EXPECT_NEAR (held, 220.0f, 0.5f);
    EXPECT_EQ (tuner.note(), "A");

    // Silence: "Flash:TUNER 999", and "Freq" still gets every block, holding the last value.
    const auto before = tuner.sink.left.size();
    tuner.play (2048 * 2, 220.0, 0.0f);
    EXPECT_EQ (tuner.message(), "Flash:TUNER 999");
    EXPECT_EQ (tuner.sink.left.size() - before, (size_t) 2048 * 2);
    EXPECT_EQ (tuner.sink.left.back(), held);
    EXPECT_EQ (tuner.pitch(), held);

    // The message parameter hears of the miss once while the misses go on.
    int notifications = 0;

    struct Counter : Observer
    {
        int& count;
        explicit Counter (int& c) : count (c) {}
        void update (Observable*, int) override { ++count; }
    } counter (notifications);

    tuner.root.getMessageParam()->addObserver (&counter);
    tuner.play (2048 * 3, 220.0, 0.0f);
    tuner.message();
    EXPECT_EQ (notifications, 0);
    tuner.root.getMessageParam()->removeObserver (&counter);

    // After a miss, five detections are dropped again; the sixth snaps to the new tone's semitone.
    const int analyses = tuner.detector().getAnalyses();
    tuner.playUntil (analyses + 5, 330.0);
    EXPECT_EQ (tuner.pitch(), held);
    tuner.playUntil (analyses + 6, 330.0);
    EXPECT_NEAR (tuner.pitch(), 329.63f, 1.0f);
}

TEST (PitchDetector, NoiseAndSilenceHoldNoPitch)
{
    for (float amplitude : {0.5f, 0.05f})
    {
        Tuner tuner;
        platform::seedRandom (3);
        std::array<float, 64> block;

        for (int n = 0; n < 2048 * 20; n += 64)
        {
            for (auto& x : block)
                x = amplitude * ((float) platform::nextRandom() / (float) platform::randomMax * 2.0f - 1.0f);

            tuner.module->getInputPinsM()[0]->push (block.data(), 64);
        }

        EXPECT_GE (tuner.detector().getAnalyses(), 19);
        EXPECT_EQ (tuner.pitch(), 0.0f) << amplitude;
        EXPECT_EQ (tuner.message(), "Flash:TUNER 999");
    }

    // Silence, and blocks holding values that are not numbers or are infinite, hold no pitch.
    Tuner tuner;
    auto tone = windowedSine (440.0, 0.0, 44100.0);
    EXPECT_GT (tuner.detector().analyse (tone.data(), 44100.0f), 0.0f);

    for (float bad : {0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        auto block = bad == 0.0f ? std::vector<float> (PitchDetector::blockSize, 0.0f) : tone;
        block[100] = bad;
        EXPECT_EQ (tuner.detector().analyse (block.data(), 44100.0f), -1.0f) << bad;
    }
}

TEST (PitchDetector, SingleAnalysesOfLowNotesAreNotPulledSharp)
{
    // The window's falling autocorrelation pulls each lag's peak towards shorter lags; divided out,
    // a single block reads a low note within a few cents whatever its phase (it read 41 cents
    // sharp at 82.4 Hz and 125 at 55 Hz before).
    Tuner tuner;
    const struct
    {
        double hz;
        double rate;
        double tolerance;
    } cases[] = {{55.0, 44100, 3.0},   {82.41, 44100, 1.0},  {110.0, 44100, 0.5}, {220.0, 48000, 0.5},
                 {1000.0, 44100, 0.5}, {4000.0, 48000, 1.0}, {82.41, 48000, 1.0}};

    for (const auto& c : cases)
    {
        for (double phase = 0.0; phase < 6.2; phase += 0.7)
        {
            const auto block = windowedSine (c.hz, phase, c.rate);
            const float f = tuner.detector().analyse (block.data(), (float) c.rate);
            ASSERT_GT (f, 0.0f) << c.hz;
            EXPECT_LT (std::abs (cents (f, c.hz)), c.tolerance) << c.hz << " Hz at " << c.rate << ", phase " << phase;
        }
    }
}

TEST (PitchDetector, ReadingsOfTheCollectedSamplesDoNotDependOnTheTonesPhase)
{
    // A single block's autocorrelation carries a term that turns with twice the tone's phase: at
    // low notes one block reads up to about 4 cents off, and at 58.27 Hz and 48 kHz the phase
    // nearly repeats from block to block, so smoothing does not average it away. The collected
    // samples read within a fraction of a cent at every phase; with no samples before the newest
    // block the reading is that of the block alone.
    Tuner tuner;
    const struct
    {
        double hz;
        double rate;
    } cases[] = {{55.0, 48000},  {58.27, 48000}, {61.74, 48000}, {82.41, 48000},  {55.0, 44100},
                 {61.74, 44100}, {110.0, 44100}, {220.0, 48000}, {1000.0, 44100}, {4000.0, 48000}};
    std::vector<float> history (PitchDetector::historySize);

    for (const auto& c : cases)
    {
        const double step = 2.0 * juce::MathConstants<double>::pi * c.hz / c.rate;

        for (double phase = 0.0; phase < 6.2; phase += 0.35)
        {
            for (size_t i = 0; i < history.size(); ++i)
                history[i] = (float) (0.5 * std::sin (step * (double) i + phase));

            const float f = tuner.detector().analyseHistory (history.data(), (int) history.size(), (float) c.rate);
            ASSERT_GT (f, 0.0f) << c.hz;
            EXPECT_LT (std::abs (cents (f, c.hz)), 0.2) << c.hz << " Hz at " << c.rate << ", phase " << phase;

            const auto* newest = history.data() + history.size() - PitchDetector::blockSize;
            std::vector<float> windowed (PitchDetector::blockSize);

            for (int i = 0; i < PitchDetector::blockSize; ++i)
                windowed[(size_t) i] = (float) ((double) newest[i] * PitchDetector::windowWeight (i));

            EXPECT_EQ (tuner.detector().analyseHistory (newest, PitchDetector::blockSize, (float) c.rate),
                       tuner.detector().analyse (windowed.data(), (float) c.rate));
        }
    }
}

TEST (PitchDetector, RateTimeoutAndProbes)
{
    Tuner tuner (48000);
    EXPECT_EQ (tuner.detector().getAnalyserRate(), 48000.0f);
    tuner.playUntil (12, 440.0);
    EXPECT_NEAR (tuner.pitch(), 440.0f, 0.5f);

    tuner.module->setSampleRate (44100);
    EXPECT_EQ (tuner.detector().getAnalyserRate(), 44100.0f);

    // The input becoming active says "Timeout:"; going silent says nothing and passes nothing on.
    auto* in = tuner.module->getInputPinsM()[0];
    tuner.message();
    tuner.module->setInputActive (in, true);
    EXPECT_NE (tuner.message(), "Timeout:");
    tuner.module->setInputActive (in, false);
    EXPECT_EQ (tuner.message(), "Timeout:");

    // A latency probe answers with its latency and collects nothing.
    EXPECT_EQ (in->deliver (nullptr, 0, 12, false), 12);
    EXPECT_EQ (in->deliver (std::array<float, 64>{}.data(), 64, 7, false), 7);
}

TEST (PitchDetector, TheBlockPathAllocatesNothing)
{
    Tuner tuner;
    tuner.play (2048 * 2, 440.0);
    tuner.sink.left.reserve (1 << 22);
    lumora::test::AllocationCounter counter;
    tuner.play (2048 * 12, 440.0);
    tuner.play (2048 * 2, 440.0, 0.0f);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_GE (tuner.detector().getAnalyses(), 15);
}

//==============================================================================
TEST (AnalysisThreads, TextsAndSettingsCrossBetweenTheAudioAndMessageThreads)
{
    // The audio thread plays a tone, then silence, into the pitch detector and blocks into an FFT
    // module, while this thread sets the texts the detector asks for and changes the FFT module's
    // size, as the plug-in's timer and a preset load would.
    Tuner tuner;
    auto fft = DspModuleFactory::getInstance().createModule (&tuner.root, 158, 44100);
    ASSERT_NE (fft, nullptr);
    auto* size = dynamic_cast<EnumParam*> (fft->findParam ("Sample Size"));
    std::atomic<bool> done{false};

    std::thread audio (
        [&]
        {
            const std::array<float, 64> block{};

            for (int i = 0; i < 2048 * 24; i += 64)
            {
                tuner.play (64, 440.0, i < 2048 * 20 ? 0.5f : 0.0f);
                fft->getInputPinsM()[0]->push (block.data(), 64);
            }

            done = true;
        });

    for (int i = 0; !done; ++i)
    {
        tuner.module->prepareBlock();
        size->setIndex (i % 9, ChangeCode::valueChanged);
        fft->refreshParams();
        std::this_thread::yield();
    }

    audio.join();
    EXPECT_EQ (tuner.message(), "Flash:TUNER 999");
    EXPECT_NEAR (tuner.pitch(), 440.0f, 0.5f);
    fft.reset();
}
