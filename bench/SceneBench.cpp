// The video engine's frame in software: the preview pass (320 x 240, which also advances the
// animation) plus the output pass at 800 x 600, for a scene of five animated layers, as the FX
// renderer runs it at every frame. The target is a frame within 25 ms (the counter gives each
// frame's share of it); also the cost of reading the scene from XML.

#include "video/FxEnvironment.h"
#include "video/SpaceFx.h"

#include <juce_graphics/juce_graphics.h>

#include <benchmark/benchmark.h>

namespace
{
const char* fiveLayers = R"(<SpaceFx fxEnabled="1">
  <FxStar x="0.05" y="0.05" w="0.4" h="0.5" npoints="6" opacity-osctype="1" opacity-oscspeed="3">
    <FxColour colRepeat="2" colStype="2"/><FxRotator speed="0.4"/></FxStar>
  <FxCircle x="0.55" y="0.05" w="0.4" h="0.5" shape="0.3" size-satype="2" size-salevel="0.5">
    <FxColour col2h="0.8" colRepeat="1" colBlur="1"/></FxCircle>
  <FxMask x="0" y="0" w="1" h="1" maskType="3" dimension="0.6" blur="0.4"/>
  <FxRect x="0.05" y="0.6" w="0.9" h="0.35" width="0.9" height="0.6">
    <FxColour col2h="0.6666667" colRepeat="6" colBlur="0.2"/><FxScroller speedh="0.5"/><FxRotator rotation="0.03"/></FxRect>
  <FxStarField x="0" y="0" w="1" h="1" numStars="400" starSize="0.012"/>
</SpaceFx>)";

void fillAudio (SpaceFx& engine, int frame)
{
    engine.feedAudio (0.2f, (float) (frame % 10) * 0.1f, 0.3f, 0.1f, 50.0f);
}

void BM_SceneFramePreviewAndOutput (benchmark::State& state)
{
    fx::renderRate.store (20);
    SpaceFx engine;
    const auto xml = juce::XmlDocument::parse (fiveLayers);
    engine.loadXml (xml.get());
    engine.setOutputResolution (4);

    juce::Image preview (juce::Image::ARGB, SpaceFx::previewWidth, SpaceFx::previewHeight, true,
                         juce::SoftwareImageType());
    const auto size = engine.getOutputSize();
    juce::Image output (juce::Image::ARGB, size[0], size[1], true, juce::SoftwareImageType());
    int frame = 0;

    for (auto _ : state)
    {
        fillAudio (engine, frame++);
        {
            juce::Graphics g (preview);
            g.fillAll (juce::Colours::black);
            engine.render (g, false);
        }
        juce::Graphics g (output);
        g.fillAll (juce::Colours::black);
        engine.render (g, true);
    }

    state.counters["frame_share_of_25ms"] = benchmark::Counter (
        (double) state.iterations() * 0.025, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_SceneFramePreviewAndOutput)->Unit (benchmark::kMillisecond);

void BM_SceneFromXml (benchmark::State& state)
{
    fx::renderRate.store (20);
    SpaceFx engine;
    const auto xml = juce::XmlDocument::parse (fiveLayers);

    for (auto _ : state)
        engine.loadXml (xml.get());
}
BENCHMARK (BM_SceneFromXml)->Unit (benchmark::kMillisecond);
} // namespace
