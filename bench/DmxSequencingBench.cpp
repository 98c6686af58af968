// The lighting step sequencer and the script engine per 64-sample slice, and reading a macro file.
// The sequencer steps every slice (its shortest step at a low rate); the script runs a looping
// macro that sets every fade unit of the algorithm twice per slice, the busiest a macro can keep
// it. The target is a few microseconds per slice at most.

#include "ModuleSliceBench.h"

#include "dmx/sequencing/DmxMacro.h"
#include "dmx/sequencing/DmxScript.h"
#include "engine/graph/AlgorithmText.h"
#include "engine/params/StringParam.h"

namespace
{
void dmxSequencerSlice (benchmark::State& state)
{
    CompoundModule root (CompoundModule::typeId, "Bench", 6400, nullptr, true);
    auto module = module_bench::createModule (state, root, 11003, 6400);

    if (module == nullptr)
        return;

    std::vector<std::unique_ptr<module_bench::Sink>> sinks;
    module_bench::connectToSinks (*module, root, sinks, 6400.0);
    module_bench::applySettings (*module, {{{"Speed", 10.0f}, {"Type", (float) state.range (0)}}});

    for (auto _ : state)
    {
        module->tick (module_bench::slice);

        for (auto& sink : sinks)
            benchmark::DoNotOptimize (sink->last);
    }

    state.SetLabel (state.range (0) == 3 ? "PingPong" : "Random");
}

/** A channel unit: a DMX channel with the function "fade" beside published oscillator controls. */
juce::String benchUnit (int index)
{
    const auto unit = juce::String (index);
    return "<ALGO name=\"U" + unit + "\"><MODULE id=\"11000\"><PARAM name=\"Channel\" val=\"" + unit +
           "\" min=\"1\" max=\"8192\"/><PARAM name=\"Mapping\" strval=\"\" min=\"0\" max=\"1\"/>"
           "<PARAM name=\"" +
           unit +
           "\" val=\"0\" min=\"0\" max=\"1\" visible=\"1\"/>"
           "<PARAM name=\"CanDim\" val=\"1\" min=\"0\" max=\"1\"/>"
           "<PARAM name=\"Function\" strval=\"fade\" min=\"0\" max=\"1\" visible=\"1\"/></MODULE>"
           "<MODULE id=\"136\"><PARAM name=\"OscOn\" val=\"0\" min=\"0\" max=\"1\" visible=\"1\"/>"
           "<PARAM name=\"Milliseconds\" val=\"100\" min=\"0.1\" max=\"100000\" visible=\"1\"/>"
           "<PARAM name=\"OscLevel\" val=\"0\" min=\"0\" max=\"1\" visible=\"1\"/></MODULE></ALGO>";
}

void dmxScriptSlice (benchmark::State& state)
{
    const int units = (int) state.range (0);
    juce::String main = "<ALGO name=\"Bench\"><MODULE id=\"11004\"/>";
    juce::String nested;

    for (int i = 1; i <= units; ++i)
    {
        main << "<MODULE id=\"20002\" cmname=\"U" << i << "\"/>";
        nested << benchUnit (i);
    }

    CompoundModule root (CompoundModule::typeId, "Bench", 48000, nullptr, true);

    if (!loadAlgorithm (root, "V|13\n<ZARN4>" + main + "</ALGO>" + nested + "</ZARN4>\n", {}))
    {
        state.SkipWithError ("the algorithm did not load");
        return;
    }

    auto* script = dynamic_cast<DmxScript*> (root.getChildren().front());
    const juce::TemporaryFile macro (".mac");
    macro.getFile().replaceWithText ("fade 255\nfade 0\nwait 0\n");
    script->getScriptParam()->setText (macro.getFile().getFullPathName(), false);
    script->getGoParam()->setIndex (DmxScript::goLoop, 2);
    script->prepareBlock();

    // Past the bar line the macro waits for at first.
    for (int i = 0; i < 1600; ++i)
        script->tick (module_bench::slice);

    for (auto _ : state)
        script->tick (module_bench::slice);

    state.SetLabel (juce::String (units).toStdString() + " fade units");
}

void dmxMacroRead (benchmark::State& state)
{
    const juce::TemporaryFile macro (".mac");
    juce::String text;

    for (int i = 0; i < 1000; ++i)
        text << "fade " << (i % 256) << "\r\nosc 12 square 0.5 1/2 0\r\nwait 0:0:15\r\n";

    macro.getFile().replaceWithText (text);

    for (auto _ : state)
        benchmark::DoNotOptimize (DmxMacroSet::load (macro.getFile().getFullPathName()));

    state.SetLabel ("3000 lines");
}
} // namespace

BENCHMARK (dmxSequencerSlice)->Arg (3)->Arg (4)->Unit (benchmark::kMicrosecond);
BENCHMARK (dmxScriptSlice)->Arg (1)->Arg (16)->Unit (benchmark::kMicrosecond);
BENCHMARK (dmxMacroRead)->Unit (benchmark::kMillisecond);
