// One module of each routing type id on a 64-sample slice of noise: crossfaders, the solo router,
// the channel converters, the side-chain buses and the delays, built by the factory with the
// settings a user would pick. A two-input module gets one block on each input per slice; a
// side-chain receiver reads what a sender on its bus wrote in the same slice. Every output is
// connected to a sink of its own that takes the block. The target is a few microseconds per slice at most.

#include "ModuleSliceBench.h"

namespace
{
/** Sends the slice into one input, as the module before it would. */
class Source : public ADspModule
{
public:
    explicit Source (ADspModule* parent) : ADspModule (1, "Source", 48000.0, parent)
    {
        addOutputPinM (out = new OutputPinM (this, "Out", false));
        addOutputPinS (outS = new OutputPinS (this, "St Out", false));
    }

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    OutputPinM* out;
    OutputPinS* outS;
};

struct RoutingCase
{
    int typeId;
    const char* label;
    module_bench::Settings settings;
};

const RoutingCase routingCases[] = {
    {6, "Crossfader mono", {{{"Balance", 0.3f}}}},
    {21, "Crossfader st", {{{"Balance", 0.3f}}}},
    {12003, "Solo st, 4 of 20 channels fed, 1 soloed", {{{"Solo 2", 1.0f}}}},
    {47, "Stereo to mono", {}},
    {48, "Mono to stereo", {}},
    {31, "Stereo splitter", {}},
    {32, "Mono combiner", {}},
    {98, "M-S encoder", {}},
    {99, "M-S decoder", {}},
    {148, "Sidechain st sender and receiver", {{{"Power", 1}, {"Channel", 2}}}},
    {56, "Tempo delay st", {{{"Unit", 3}, {"Delay L", 2.0f}, {"Delay R", 3.0f}}}},
    {22, "Delay st 250 ms", {{{"Delay", 250.0f}}}},
    {22, "Delay st 250 ms interpolated", {{{"Delay", 250.0f}, {"Interpolate", 1}}}},
    {84, "Delay mono 1000 samples interpolated", {{{"Samples", 1000.0f}, {"Interpolate", 1}}}},
    {180, "Simple delay", {{{"Fb L", 0.6f}, {"Fb R", 0.4f}, {"Level", 0.7f}, {"Width", 0.5f}}}},
};

void routingSlice (benchmark::State& state)
{
    const auto& c = routingCases[state.range (0)];
    CompoundModule root (CompoundModule::typeId, "Bench", 48000, nullptr, true);
    std::vector<std::unique_ptr<ADspModule>> modules;
    modules.push_back (module_bench::createModule (state, root, c.typeId));

    if (modules.front() == nullptr)
        return;

    // A side-chain receiver on the sender's bus: one slice writes and reads the bus.
    if (c.typeId == 148)
    {
        modules.push_back (DspModuleFactory::getInstance().createModule (&root, c.typeId, 48000));
        dynamic_cast<EnumParam*> (modules.back()->findParam ("Mode"))->setIndex (1, 2);
    }

    std::vector<std::unique_ptr<module_bench::Sink>> sinks;

    for (auto& module : modules)
    {
        module_bench::applySettings (*module, c.settings);
        module_bench::connectToSinks (*module, root, sinks);
    }

    const module_bench::NoiseSlice noise;

    // The solo router is fed on four of its channels, a joining module on both inputs.
    std::vector<std::unique_ptr<Source>> sources;

    for (auto& module : modules)
    {
        const size_t fed = c.typeId == 12003 ? 4 : module->getInputPinsM().size() + module->getInputPinsS().size();

        for (size_t i = 0; i < fed && i < module->getInputPinsS().size(); ++i)
            sources.emplace_back (std::make_unique<Source> (&root))->outS->connect (module->getInputPinsS()[i]);

        for (size_t i = 0; i < fed && i < module->getInputPinsM().size(); ++i)
            sources.emplace_back (std::make_unique<Source> (&root))->out->connect (module->getInputPinsM()[i]);
    }

    for (auto _ : state)
    {
        for (auto& source : sources)
        {
            source->outS->write (noise.left.data(), noise.right.data(), module_bench::slice, 0, false);
            source->out->write (noise.left.data(), module_bench::slice, 0, false);
        }

        for (auto& sink : sinks)
            benchmark::DoNotOptimize (sink->last);
    }

    state.SetLabel (c.label);
}
} // namespace

BENCHMARK (routingSlice)->DenseRange (0, (int) std::size (routingCases) - 1)->Unit (benchmark::kMicrosecond);
