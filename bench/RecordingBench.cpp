// The recorder, transport and multitrack console per 64-sample slice: a recorder recording, or
// playing forwards, backwards or at other speeds (turning round at either end of its one-second
// take); a transport's tick while it plays, and a button that sets "Play" in a compound of twenty
// modules; the console passing a strip's change on to its target, and a whole binding of six strips
// over a compound of sixteen channels (message thread). The targets are a fraction of a microsecond
// per slice for the block paths and well under a millisecond for a binding.

#include "ModuleSliceBench.h"

#include "modules/recording/Multitracker.h"
#include "modules/recording/Recorder.h"
#include "modules/recording/Transport.h"

#include "engine/params/IntegerParam.h"

namespace
{
struct RecorderCase
{
    int typeId;
    const char* label;
    bool records;
    int direction;
    float speed;
};

const RecorderCase recorderCases[] = {
    {12000, "Recorder mono recording", true, 1, 1.0f},         {12000, "Recorder mono forwards", false, 1, 1.0f},
    {12000, "Recorder mono backwards", false, 0, 1.0f},        {12000, "Recorder mono at 0.5", false, 1, 0.5f},
    {12000, "Recorder mono at 1.7 backwards", false, 0, 1.7f}, {12006, "Recorder stereo recording", true, 1, 1.0f},
    {12006, "Recorder stereo forwards", false, 1, 1.0f},       {12006, "Recorder stereo at 0.5", false, 1, 0.5f},
};

void recorderSlice (benchmark::State& state)
{
    const auto& c = recorderCases[state.range (0)];
    CompoundModule root (CompoundModule::typeId, "Bench", 48000, nullptr, true);
    auto* recorder = dynamic_cast<Recorder*> (root.addModule (c.typeId, {}));

    if (recorder == nullptr)
    {
        state.SkipWithError ("no recorder");
        return;
    }

    std::vector<std::unique_ptr<module_bench::Sink>> sinks;
    module_bench::connectToSinks (*recorder, root, sinks);
    recorder->getSecondsParam()->forceValue (1.0f);
    recorder->getSpeedParam()->setValue (c.speed, 2);
    recorder->getArmParam()->setValue (1.0f, 2);
    recorder->getRecordParam()->setValue (c.records ? 1.0f : 0.0f, 2);
    recorder->getDirectionParam()->setValue ((float) c.direction, 2);
    recorder->getPlayParam()->setValue (1.0f, 2);
    const module_bench::NoiseSlice noise;
    auto* play = recorder->getPlayParam();
    auto* rewind = recorder->getRewindParam();
    auto* direction = recorder->getDirectionParam();

    for (auto _ : state)
    {
        recorder->tick (module_bench::slice);

        if (c.records)
        {
            if (recorder->getInputPinsS().empty())
                recorder->getInputPinsM().front()->push (noise.left.data(), module_bench::slice);
            else
                recorder->getInputPinsS().front()->push (noise.left.data(), noise.right.data(), module_bench::slice);

            // A full take starts again from the beginning.
            if (recorder->getPosition() + module_bench::slice > recorder->getLength())
            {
                rewind->setValue (1.0f, 2);
                rewind->setValue (0.0f, 2);
            }
        }
        else if (play->getValue() == 0.0f)
        {
            // At either end the playback turns round.
            direction->setValue (1.0f - direction->getValue(), 2);
            play->setValue (1.0f, 2);
        }

        for (auto& sink : sinks)
            benchmark::DoNotOptimize (sink->last);
    }

    state.SetLabel (c.label);
}

//==============================================================================
void transportTick (benchmark::State& state)
{
    CompoundModule root (CompoundModule::typeId, "Bench", 48000, nullptr, true);
    auto* transport = dynamic_cast<TkTransport*> (root.addModule (12001, {}));
    transport->findParam ("Play")->setValue (1.0f, 2);

    for (auto _ : state)
    {
        transport->tick (module_bench::slice);
        benchmark::DoNotOptimize (transport->getPosition());
    }

    state.SetLabel ("TkTransport playing");
}

void transportPlayButton (benchmark::State& state)
{
    // A transport, eight recorders and eleven other modules: pressing "Play" and "Stop" walks them all.
    CompoundModule root (CompoundModule::typeId, "Bench", 48000, nullptr, true);
    auto* transport = dynamic_cast<TkTransport*> (root.addModule (12001, {}));

    for (int i = 0; i < 8; ++i)
        root.addModule (12000, {});

    for (int i = 0; i < 11; ++i)
        root.addModule (2, {});

    auto* play = transport->findParam ("Play");
    auto* stop = transport->findParam ("Stop");

    for (auto _ : state)
    {
        play->setValue (1.0f, 2);
        stop->setValue (1.0f, 2);
        stop->setValue (0.0f, 2);
    }

    state.SetLabel ("TkTransport Play and Stop over 20 modules");
}

//==============================================================================
/** A console over sixteen channel modules with levels "L-<c>" and outputs "VuOut<c>", six meters and labels. */
struct ConsoleBench
{
    ConsoleBench() : root (CompoundModule::typeId, "Bench", 48000, nullptr, true)
    {
        root.addModule (12005, {});

        for (int c = 1; c <= 16; ++c)
        {
            auto* channel = root.addModule (2, {});
            channel->getParams().front()->setName ("L-" + juce::String (c));
            channel->getOutputPinsM().front()->setName ("VuOut" + juce::String (c));
            levels.push_back (channel->getParams().front());
        }

        for (int s = 1; s <= 6; ++s)
            root.addModule (97, {})->getParams().front()->setName ("VU-" + juce::String (s));

        console = dynamic_cast<TkMultitracker*> (root.addModule (12004, {}));
        console->refreshParams();
    }

    CompoundModule root;
    std::vector<ADspParam*> levels;
    TkMultitracker* console = nullptr;
};

void consolePassesChangeOn (benchmark::State& state)
{
    ConsoleBench bench;
    auto* level = bench.console->getControl (TkMultitracker::level, 0);
    float value = 0.0f;

    for (auto _ : state)
    {
        value = value > 10.0f ? -10.0f : value + 0.5f;
        level->setValue (value, 2);
        benchmark::DoNotOptimize (bench.levels[0]->getValue());
    }

    state.SetLabel ("TkMultitracker strip change to its target");
}

void consoleBinding (benchmark::State& state)
{
    ConsoleBench bench;

    for (auto _ : state)
        bench.console->bindControls();

    state.SetLabel ("TkMultitracker binding six strips");
}
} // namespace

BENCHMARK (recorderSlice)->DenseRange (0, (int) std::size (recorderCases) - 1)->Unit (benchmark::kMicrosecond);
BENCHMARK (transportTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (transportPlayButton)->Unit (benchmark::kMicrosecond);
BENCHMARK (consolePassesChangeOn)->Unit (benchmark::kMicrosecond);
BENCHMARK (consoleBinding)->Unit (benchmark::kMicrosecond);
