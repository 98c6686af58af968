/*
 * Reads a plug-in's latency by visiting its format extensions, and falls back to JUCE's stored
 * value when no VST3 processor answered.
 */
#include "Vst3Latency.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

namespace
{
/** Asks a VST3 plug-in's audio processor for its latency; leaves other formats alone. */
struct LatencyQuery : public juce::ExtensionsVisitor
{
    void visitVST3Client (const VST3Client& client) override
    {
        auto* component = client.getIComponentPtr();
        Steinberg::Vst::IAudioProcessor* processor = nullptr;

        if (component == nullptr ||
            component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor)) !=
                Steinberg::kResultOk ||
            processor == nullptr)
            return;

        samples = juce::jmax (0, (int) processor->getLatencySamples());
        // A successful queryInterface adds a reference, which is given back here.
        processor->release();
    }

    // -1 marks no answer; a reported 0 stays 0 and is returned as a real latency.
    int samples = -1;
};
} // namespace

int currentLatencySamples (juce::AudioPluginInstance& plugin)
{
    LatencyQuery query;
    plugin.getExtensions (query);
    return query.samples >= 0 ? query.samples : plugin.getLatencySamples();
}
