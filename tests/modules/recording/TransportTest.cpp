// The transport in a real compound with two recorders and a second transport: which parameters each
// button sets in every module, its own position and winding, the sample clock and its notifications.

#include "modules/recording/Transport.h"
#include "modules/recording/Recorder.h"

#include "engine/clock/GlobalClock.h"
#include "engine/core/Observer.h"

#include "AllocationCounter.h"
#include "RecordingTestRig.h"

#include <functional>
#include <thread>

namespace
{
using lumora::test::countingSamples;
using lumora::test::RecordingRig;
using lumora::test::set;
using lumora::test::valueOf;

/** Every value a parameter is set to (code 2), in order. */
struct ValueLog : public Observer
{
    explicit ValueLog (ADspParam& watched) : param (watched) { param.addObserver (this); }
    ~ValueLog() override { param.removeObserver (this); }

    void update (Observable*, int code) override
    {
        if (code == ChangeCode::valueChanged)
            values.push_back (param.getValue());
    }

    ADspParam& param;
    std::vector<float> values;
};

/** The codes a module notifies. */
struct CodeLog : public Observer
{
    explicit CodeLog (Observable& watched) : source (watched) { source.addObserver (this); }
    ~CodeLog() override { source.removeObserver (this); }

    void update (Observable*, int code) override { codes.push_back (code); }

    Observable& source;
    std::vector<int> codes;
};

/** Runs a function the first time the watched parameter is set. */
struct OnFirstChange : public Observer
{
    OnFirstChange (ADspParam& watched, std::function<void()> action) : param (watched), run (std::move (action))
    {
        param.addObserver (this);
    }

    ~OnFirstChange() override { param.removeObserver (this); }

    void update (Observable*, int code) override
    {
        if (code == ChangeCode::valueChanged && run != nullptr)
            std::exchange (run, nullptr)();
    }

    ADspParam& param;
    std::function<void()> run;
};

/** A compound at 48 kHz with a transport, two recorders holding one second each, and a second transport. */
struct Deck
{
    Deck()
        : transport (rig.add<TkTransport> (12001)), first (rig.add<Recorder> (12000)),
          second (rig.add<Recorder> (12006)), other (rig.add<TkTransport> (12001))
    {
        for (auto* recorder : {&first, &second})
        {
            recorder->getSecondsParam()->forceValue (1.0f);
            set (*recorder, "Direction", 1.0f);
        }

        GlobalClock::instance().setSamplePosition (0);
    }

    ~Deck() { GlobalClock::instance().setSamplePosition (0); }

    /** One engine slice of the ticking modules. */
    void slice (int n = 64) { rig.root.tick (n); }

    RecordingRig rig;
    TkTransport& transport;
    Recorder& first;
    Recorder& second;
    TkTransport& other;
};
} // namespace

//==============================================================================
TEST (TkTransport, HasElevenParametersAndNoPins)
{
    RecordingRig rig;
    auto& transport = rig.add<TkTransport> (12001);
    const char* names[] = {"Position", "Play",    "Record",  "GoStart",  "GoEnd", "Ffwd",
                           "Rew",      "SlowSpd", "FastSpd", "SpdDelay", "Stop"};
    ASSERT_EQ (transport.getParams().size(), std::size (names));

    for (size_t i = 0; i < std::size (names); ++i)
        EXPECT_EQ (transport.getParams()[i]->getName(), names[i]);

    EXPECT_EQ (transport.getPositionParam()->getMax(), 600.0f);
    EXPECT_EQ (valueOf (transport, "SlowSpd"), 1.4f);
    EXPECT_EQ (valueOf (transport, "FastSpd"), 2.0f);
    EXPECT_EQ (valueOf (transport, "SpdDelay"), 2.0f);
    EXPECT_TRUE (transport.getInputPinsM().empty() && transport.getOutputPinsM().empty());
    EXPECT_TRUE (transport.getInputPinsS().empty() && transport.getOutputPinsS().empty());
    EXPECT_EQ (transport.getModuleName(), "TkTransport");
    EXPECT_TRUE (transport.needsTick());
}

TEST (TkTransport, PlayLatchesAndStartsEveryModuleAtTheTransportsPosition)
{
    Deck deck;
    CodeLog codes (deck.transport);

    // Ten slices of winding put the transport at 5120 samples without playing.
    set (deck.transport, "Ffwd", 1.0f);

    for (int i = 0; i < 10; ++i)
        deck.slice();

    set (deck.transport, "Ffwd", 0.0f);
    ASSERT_EQ (deck.transport.getPosition(), 5120.0);
    EXPECT_FALSE (deck.transport.isPlaying());

    set (deck.transport, "Play", 1.0f);

    for (ADspModule* module : {(ADspModule*) &deck.transport, (ADspModule*) &deck.first, (ADspModule*) &deck.second,
                               (ADspModule*) &deck.other})
        EXPECT_EQ (valueOf (*module, "Play"), 1.0f) << module->getModuleName();

    EXPECT_EQ (GlobalClock::instance().getSamplePosition(), 5120);
    EXPECT_TRUE (deck.transport.isPlaying());

    // The other transport's "Play" was set, but it did not act on it: the flag is shared.
    EXPECT_FALSE (deck.other.isPlaying());

    // Releasing puts the button back to 1 and changes nothing else.
    set (deck.first, "Play", 0.0f);
    set (deck.transport, "Play", 0.0f);
    EXPECT_EQ (valueOf (deck.transport, "Play"), 1.0f);
    EXPECT_EQ (valueOf (deck.first, "Play"), 0.0f);

    EXPECT_EQ (codes.codes, (std::vector<int>{ChangeCode::transportEvent2, ChangeCode::transportEvent2}));

    // Playing, the position runs at one sample per sample and "Position" shows it in seconds.
    deck.slice();
    EXPECT_EQ (deck.transport.getPosition(), 5184.0);
    EXPECT_FLOAT_EQ (deck.transport.getPositionParam()->getValue(), 5184.0f / 48000.0f);
}

TEST (TkTransport, RecordSetsTRecordAndPlayAndOnlyArmedRecordersRecord)
{
    Deck deck;
    set (deck.first, "Arm", 1.0f);
    set (deck.first, "Record", 1.0f);
    set (deck.first, "Stop", 1.0f); // a recorder set up to record, waiting for the transport
    set (deck.first, "Stop", 0.0f);
    set (deck.first, "Record", 1.0f);
    set (deck.first, "Play", 0.0f);
    CodeLog codes (deck.transport);

    set (deck.transport, "Record", 1.0f);
    EXPECT_EQ (valueOf (deck.transport, "Play"), 1.0f);
    EXPECT_EQ (valueOf (deck.first, "Play"), 1.0f);
    EXPECT_EQ (valueOf (deck.second, "Play"), 1.0f);
    EXPECT_EQ (codes.codes, std::vector<int>{ChangeCode::transportEvent1});

    // The first records what arrives; the second, not armed, plays.
    const auto signal = countingSamples (64);
    deck.slice();
    deck.first.getInputPinsM().front()->push (signal.data(), 64);
    deck.second.getInputPinsS().front()->push (signal.data(), signal.data(), 64);
    EXPECT_EQ (deck.first.getBuffer (0)[63], signal[63]);
    EXPECT_EQ (deck.second.getBuffer (0)[0], 0.0f);
    EXPECT_EQ (deck.second.getPosition(), 64.0);

    // Wind buttons are ignored while recording, and their copies stay as they were.
    set (deck.transport, "Ffwd", 1.0f);
    deck.slice();
    EXPECT_EQ (deck.transport.getPosition(), 128.0);
    EXPECT_EQ (valueOf (deck.first, "Play"), 1.0f);

    // "Stop", pressed and released, stops twice; the second time changes nothing further.
    set (deck.transport, "Stop", 1.0f);
    set (deck.transport, "Stop", 0.0f);
    EXPECT_EQ (valueOf (deck.transport, "Play"), 0.0f);
    EXPECT_EQ (valueOf (deck.transport, "Record"), 0.0f);
    EXPECT_EQ (valueOf (deck.first, "Play"), 0.0f);
    EXPECT_EQ (valueOf (deck.second, "Play"), 0.0f);
    EXPECT_EQ (codes.codes, (std::vector<int>{ChangeCode::transportEvent1, ChangeCode::transportEvent3,
                                              ChangeCode::transportEvent3}));
    deck.slice();
    EXPECT_EQ (deck.transport.getPosition(), 128.0);
}

TEST (TkTransport, GoStartRewindsEveryRecorderTheTransportAndTheClock)
{
    Deck deck;
    ValueLog rewinds (*deck.first.getRewindParam());
    set (deck.transport, "Play", 1.0f);

    for (int i = 0; i < 3; ++i)
        deck.slice();

    ASSERT_EQ (deck.first.getPosition(), 192.0);
    ASSERT_EQ (deck.second.getPosition(), 192.0);

    set (deck.transport, "GoStart", 1.0f);
    EXPECT_EQ (rewinds.values, (std::vector<float>{1.0f, 0.0f}));
    EXPECT_EQ (deck.transport.getPosition(), 0.0);
    EXPECT_EQ (deck.transport.getPositionParam()->getValue(), 0.0f);
    EXPECT_EQ (GlobalClock::instance().getSamplePosition(), 0);

    // The recorders take the rewind with their next slice and play on from 0.
    deck.slice();
    EXPECT_EQ (deck.first.getPosition(), 64.0);
    EXPECT_EQ (deck.second.getPosition(), 64.0);
    EXPECT_EQ (deck.transport.getPosition(), 64.0);
}

TEST (TkTransport, WindingPausesTheRecordersAndResumesThemWhereTheyStopped)
{
    Deck deck;
    set (deck.transport, "Play", 1.0f);
    deck.slice();
    ValueLog shown (*deck.second.getPositionParam());

    // Held for one second at 48 kHz: 750 slices, eight times speed.
    set (deck.transport, "Ffwd", 1.0f);
    EXPECT_EQ (valueOf (deck.transport, "Play"), 0.0f);
    EXPECT_TRUE (deck.transport.isPlaying());
    EXPECT_EQ (valueOf (deck.first, "Play"), 0.0f);

    for (int i = 0; i < 750; ++i)
        deck.slice();

    EXPECT_EQ (deck.transport.getPosition(), 64.0 + 384000.0);
    EXPECT_EQ (deck.first.getPosition(), 64.0);

    set (deck.transport, "Ffwd", 0.0f);
    EXPECT_EQ (valueOf (deck.transport, "Play"), 1.0f);
    EXPECT_EQ (valueOf (deck.first, "Play"), 1.0f);
    EXPECT_EQ (valueOf (deck.second, "Play"), 1.0f);

    // Every "Position" of the compound shows the wound time; a recorder does not move for it.
    const float wound = (float) (384064.0 / 48000.0);
    EXPECT_FLOAT_EQ (deck.first.getPositionParam()->getValue(), wound);
    ASSERT_FALSE (shown.values.empty());
    EXPECT_FLOAT_EQ (shown.values.back(), wound);
    EXPECT_FLOAT_EQ (deck.other.getPositionParam()->getValue(), wound);
    deck.slice();
    EXPECT_EQ (deck.first.getPosition(), 128.0);

    // Rewinding from 100 samples stops at 0.
    set (deck.transport, "Stop", 1.0f);
    set (deck.transport, "GoStart", 1.0f);
    set (deck.transport, "GoStart", 0.0f);
    set (deck.transport, "Play", 1.0f);
    deck.slice (64);
    deck.slice (36);
    ASSERT_EQ (deck.transport.getPosition(), 100.0);
    set (deck.transport, "Rew", 1.0f);
    deck.slice();
    EXPECT_EQ (deck.transport.getPosition(), 0.0);
    EXPECT_EQ (deck.transport.getPositionParam()->getValue(), 0.0f);

    // "Ffwd" wins over "Rew" while both are held.
    set (deck.transport, "Ffwd", 1.0f);
    deck.slice();
    EXPECT_EQ (deck.transport.getPosition(), 512.0);
}

TEST (TkTransport, GoEndSetsTPosAndOtherNamesReachNothing)
{
    Deck deck;
    set (deck.transport, "GoEnd", 1.0f);
    EXPECT_EQ (valueOf (deck.first, "Play"), 0.0f);
    EXPECT_EQ (deck.transport.getPosition(), 0.0);

    // The speed settings are kept and shown, and change nothing.
    set (deck.transport, "FastSpd", 3.5f);
    set (deck.transport, "Ffwd", 1.0f);
    deck.slice();
    EXPECT_EQ (deck.transport.getPosition(), 512.0);
    EXPECT_EQ (valueOf (deck.transport, "FastSpd"), 3.5f);

    // The position shown stops at 600 s while the position runs on.
    for (int i = 0; i < 57000; ++i)
        deck.slice();

    EXPECT_GT (deck.transport.getPosition() / 48000.0, 600.0);
    EXPECT_EQ (deck.transport.getPositionParam()->getValue(), 600.0f);

    deck.transport.sampleRateChanged();
    EXPECT_EQ (deck.transport.getPosition(), 0.0);
}

TEST (TkTransport, AnUpdateRunningOnOneThreadLetsAButtonOnAnotherThreadAct)
{
    Deck deck;

    // While the first transport's "Play" runs on this thread, the second's is pressed on another.
    OnFirstChange pressElsewhere (*deck.first.getPlayParam(),
                                  [&deck]
                                  {
                                      std::thread other ([&deck] { set (deck.other, "Record", 1.0f); });
                                      other.join();
                                  });
    set (deck.transport, "Play", 1.0f);

    EXPECT_TRUE (deck.transport.isPlaying());
    EXPECT_TRUE (deck.other.isPlaying());
    EXPECT_EQ (valueOf (deck.other, "Record"), 1.0f);
}

TEST (TkTransport, ButtonsPressedOnTheAudioPathAllocateNothing)
{
    Deck deck;
    auto* play = deck.transport.findParam ("Play");
    auto* ffwd = deck.transport.findParam ("Ffwd");
    auto* goStart = deck.transport.findParam ("GoStart");
    auto* stop = deck.transport.findParam ("Stop");
    auto* record = deck.transport.findParam ("Record");

    LUMORA_EXPECT_NO_ALLOCATIONS ({
        play->setValue (1.0f, 2);
        deck.slice();
        ffwd->setValue (1.0f, 2);
        deck.slice();
        ffwd->setValue (0.0f, 2);
        goStart->setValue (1.0f, 2);
        goStart->setValue (0.0f, 2);
        record->setValue (1.0f, 2);
        deck.slice();
        stop->setValue (1.0f, 2);
    });
}
