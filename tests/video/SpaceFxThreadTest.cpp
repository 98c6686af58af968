// The video engine with its threads: the render thread draws while the message thread loads
// presets and edits the scene and the audio thread feeds the bands and restarts the oscillators.

#include "video/SpaceFx.h"

#include "platform/MessageThread.h"
#include "video/FxDrawnLayers.h"
#include "video/FxLayerRegistry.h"

#include "MessageLoop.h"
#include "VideoTestSupport.h"

#include <atomic>
#include <thread>

using namespace lumora::test;

namespace
{
// Runs one SpaceFx engine from three threads at once and checks that it keeps drawing and that its
// layers die on the message thread. The test body acts as the message thread, swapping scenes and
// editing them, while a renderer and an audio thread loop until one shared flag is cleared.
// DeletionProbe layers planted in each scene count their own deletions in the two process-wide
// counters, which are read only after both threads are joined and the engine is gone.
std::atomic<int> probesDeleted{0};
std::atomic<int> probesDeletedElsewhere{0};

/** A layer that notes whether it was deleted on the message thread. */
struct DeletionProbe : FxCircle
{
    explicit DeletionProbe (const juce::XmlElement* element) : FxCircle (element) {}

    // Runs on whichever thread drops the last scene holding the layer, so the counters must be
    // atomic.
    ~DeletionProbe() override
    {
        ++probesDeleted;

        if (!platform::isMessageThread())
            ++probesDeletedElsewhere;
    }
};

const char* const scenes[] = {
    R"(<SpaceFx><FxProbe/><FxRect opacity-osctype="1" opacity-oscspeed="2"><FxRotator speed="0.5"/></FxRect></SpaceFx>)",
    R"(<SpaceFx><FxProbe/><FxStar opacity-satype="2"/><FxMask maskType="3"/></SpaceFx>)",
    R"(<SpaceFx fxEnabled="0"><FxProbe/><FxStarField><FxScroller speedh="1"/></FxStarField></SpaceFx>)",
};
} // namespace

TEST (SpaceFxThreads, SceneEditsRaceTheRenderLoop)
{
    resetVideoProcessValues();
    // The thread that creates the message manager becomes the message thread, so this has to come
    // before the other threads start.
    juce::MessageManager::getInstance();
    FxLayerTypes::registerType ("FxProbe",
                                [] (const juce::XmlElement* e) { return std::make_unique<DeletionProbe> (e); });

    auto* engine = SpaceFx::getInstance();
    std::atomic<bool> running{true};
    std::atomic<int> framesDrawn{0};

    std::thread renderer (
        [&]
        {
            auto preview = blackImage (SpaceFx::previewWidth, SpaceFx::previewHeight);
            auto output = blackImage (160, 120);

            while (running.load())
            {
                {
                    juce::Graphics g (preview);
                    engine->render (g, false);
                }
                juce::Graphics g (output);
                engine->renderAt (g, true, 160, 120);
                ++framesDrawn;
            }
        });

    std::thread audio (
        [&]
        {
            for (int i = 0; running.load(); ++i)
            {
                // The second argument steps through 0, 1/7 and so on to 6/7, so successive calls
                // bring changing values.
                engine->feedAudio (0.5f, (float) (i % 7) / 7.0f, 0.1f, 0.9f, 1.45f);

                if (i % 500 == 0)
                    engine->resyncOscillators();

                std::this_thread::yield();
            }
        });

    for (int round = 0; round < 30; ++round)
    {
        const auto xml = parseXml (scenes[round % 3]);
        // Three scenes against two crossfade times give six pairings, repeated every six rounds.
        engine->setCrossfadeTime (round % 2 == 0 ? 0.05f : 0.0f);
        engine->loadXml (xml.get());

        {
            // The edit ends with this block, before the engine's own selectShape() and
            // renameShape() are called.
            SpaceFx::ScopedSceneEdit edit (*engine);
            auto& scene = edit.displayed();
            scene.addShape (std::make_unique<FxCircle>());
            scene.getLayer (0)->opacity->setOscType (1 + round % 5);
            scene.getLayer (0)->setBounds (0.2f, 0.2f, 0.5f, 0.5f);
            scene.duplicateSelected();
            scene.select (1);
            scene.deleteSelected();
            scene.moveSelectedDown();
        }

        engine->selectShape (round % 4);
        engine->renameShape (0, "Layer " + juce::String (round));

        if (round % 10 == 5)
            engine->disableEffects();
        else if (round % 10 == 7)
            engine->enableEffects();

        runMessagesUntil ([] { return true; }, 0);
    }

    // Counts from the frames already drawn, so ten more must follow the last edit.
    const int target = framesDrawn.load() + 10;
    runMessagesUntil ([&] { return framesDrawn.load() >= target; }, 10000);

    // Both threads hold a plain pointer to the engine and must be joined before deleteInstance().
    running.store (false);
    renderer.join();
    audio.join();

    runMessagesUntil ([] { return true; }, 0);
    engine->releasePendingScenes();
    SpaceFx::deleteInstance();

    // Thirty scenes with a probe are loaded, which leaves a margin of five.
    EXPECT_GE (probesDeleted.load(), 25);
    EXPECT_EQ (probesDeletedElsewhere.load(), 0) << "every scene is deleted on the message thread";
    FxLayerTypes::registerType ("FxProbe", nullptr);
    resetVideoProcessValues();
}
