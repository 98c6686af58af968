// The video engine: display states, the crossfade, the band followers, listeners and rendering.

#include "video/SpaceFx.h"

#include "platform/Locks.h"
#include "video/FxDrawnLayers.h"

#include "AllocationCounter.h"
#include "VideoTestSupport.h"

#include <thread>

using namespace lumora::test;

namespace
{
// The rectangle fills the frame and has no colour element, so it shows the default red. That makes
// a single pixel enough to tell which scene was drawn.
const char* redScene = R"(<SpaceFx fxEnabled="1"><FxRect x="0" y="0" w="1" h="1" name="Red"/></SpaceFx>)";
// A hue of 0.6666667 is two thirds of the colour circle, which is blue. The circle gives the scene
// a second layer, so the projected area has index 2.
const char* blueScene = R"(<SpaceFx fxEnabled="1"><FxRect x="0" y="0" w="1" h="1" name="Blue">
                            <FxColour col1h="0.6666667"/></FxRect><FxCircle/></SpaceFx>)";
const char* offScene = R"(<SpaceFx fxEnabled="0"><FxStar/><FxCircle/><FxRect/></SpaceFx>)";

class SpaceFxTest : public VideoTest
{
protected:
    SpaceFx engine;

    void load (const char* text, float crossfade = 0.0f)
    {
        const auto xml = parseXml (text);
        // The time is set before loading because loadXml() starts the crossfade. With 0 the new
        // scene is shown at once.
        engine.setCrossfadeTime (crossfade);
        engine.loadXml (xml.get());
    }

    juce::String displayedName (int index = 0) const
    {
        auto scene = engine.getDisplayedScene();
        return scene->getLayer (index) != nullptr ? scene->getLayer (index)->getName() : juce::String();
    }

    /** One frame as the FX renderer draws it: the preview, then the output. */
    juce::Image frame()
    {
        // The order matters: the preview pass moves the crossfade on and smooths the bands, and
        // the output pass draws with the results. The output image alone is returned.
        auto preview = blackImage (SpaceFx::previewWidth, SpaceFx::previewHeight);
        {
            juce::Graphics g (preview);
            engine.render (g, false);
        }
        auto output = blackImage (80, 60);
        juce::Graphics g (output);
        engine.renderAt (g, true, 80, 60);
        return output;
    }
};

// Records when and in what state a listener is called. Tests share one order list between several
// listeners, so that the ids in it show the sequence.
struct CountingListener : SpaceFx::Listener
{
    std::vector<int>* order = nullptr;
    int id = 0;
    SpaceFx* removeFrom = nullptr;
    bool lockFreeWhenTold = false;

    void sceneChanged() override
    {
        if (order != nullptr)
            order->push_back (id);

        // Another thread can take the scene lock: it was released before the listeners ran.
        std::thread probe (
            [this]
            {
                // A thread of its own is needed because the lock can be entered again by the
                // thread that holds it, so trying here directly would prove nothing. It tries and
                // does not wait, since waiting on a held lock would hang the join.
                lockFreeWhenTold = platform::sceneLock().tryEnter();
                if (lockFreeWhenTold)
                    platform::sceneLock().exit();
            });
        probe.join();

        // Removal from inside the callback is deliberate: the engine must still reach the
        // remaining listeners when one leaves during the round.
        if (removeFrom != nullptr)
            removeFrom->removeListener (this);
    }
};
} // namespace

TEST_F (SpaceFxTest, StartsShowingAnEmptyEditedScene)
{
    EXPECT_TRUE (engine.areEffectsEnabled());
    EXPECT_EQ (engine.getDisplayedScene(), engine.getEditedScene());
    EXPECT_EQ (engine.getNumShapes(), 1);
    EXPECT_EQ (engine.getOutputSize(), (std::array<int, 2>{800, 600}));
    EXPECT_TRUE (engine.isProjectedAreaSelected()) << "a new scene selects its projected area";
}

TEST_F (SpaceFxTest, OutputResolutionComesFromTheTableAndIsLimitedToIt)
{
    // Index 9 gives the same size as 8, the last entry, and -4 the same as 0, so an index outside
    // the table is moved to its nearest end.
    const std::vector<std::pair<int, std::array<int, 2>>> cases{{3, {640, 480}},   {0, {640, 480}},   {5, {1024, 768}},
                                                                {8, {1920, 1080}}, {9, {1920, 1080}}, {-4, {640, 480}}};

    for (const auto& [index, size] : cases)
    {
        engine.setOutputResolution (index);
        EXPECT_EQ (engine.getOutputSize(), size) << index;
    }
}

TEST_F (SpaceFxTest, CrossfadeRunsOverRateTimesTimePreviewFrames)
{
    load (redScene);
    // The step of 0.025 expected below is 1 / 40, that is 2 seconds at 20 preview frames a second.
    load (blueScene, 2.0f);
    ASSERT_TRUE (engine.isCrossfading());
    ASSERT_EQ (engine.getOutgoingScene()->getLayer (0)->getName(), "Red");

    // The first frame: the preview draws the incoming scene at 0 and the outgoing at 1; the output
    // pass of the same frame already uses 0.025 and 0.975.
    auto image = blackImage (SpaceFx::previewWidth, SpaceFx::previewHeight);
    {
        juce::Graphics g (image);
        engine.render (g, false);
    }
    EXPECT_EQ (image.getPixelAt (160, 120).getARGB(), 0xFFFF0000) << "only the outgoing red shows";
    EXPECT_EQ (engine.getDisplayedScene()->getLayer (0)->fadeAlpha, 0.0f);
    EXPECT_EQ (engine.getCrossfadePosition(), 0.025f);

    auto output = blackImage (80, 60);
    {
        juce::Graphics g (output);
        engine.renderAt (g, true, 80, 60);
    }
    EXPECT_EQ (engine.getDisplayedScene()->getLayer (0)->fadeAlpha, 0.025f);
    EXPECT_EQ (engine.getOutgoingScene()->getLayer (0)->fadeAlpha, 0.975f);

    // The expected position is built up by the same single-precision additions as the engine's, so
    // exact comparison works. A product such as 40 * 0.025f could differ in the last bit.
    float expected = 0.025f;
    // The preview and output drawn above already were the first frame, so counting starts at 1.
    int frames = 1;

    while (engine.isCrossfading())
    {
        frame();
        expected += 0.025f;
        ++frames;

        if (engine.isCrossfading())
        {
            EXPECT_EQ (engine.getCrossfadePosition(), expected);
        }
    }

    EXPECT_EQ (frames, 41) << "ends on the first frame past 1 (single-precision sums)";
    EXPECT_EQ (engine.getOutgoingScene(), nullptr);
    // Once the outgoing scene is gone the remaining one must be fully opaque, and not keep the
    // last value of the fade.
    EXPECT_EQ (engine.getDisplayedScene()->getLayer (0)->fadeAlpha, 1.0f);
}

TEST_F (SpaceFxTest, SecondLoadDuringACrossfadeRestartsItFromWhatWasDisplayed)
{
    load (redScene);
    load (blueScene, 1.0f);
    frame();
    frame();
    // The fade from red to blue is still under way here. The new one starts at 0 from blue, the
    // scene that was coming in, and the old red is dropped.
    load (redScene, 1.0f);
    EXPECT_EQ (engine.getCrossfadePosition(), 0.0f);
    EXPECT_EQ (engine.getOutgoingScene()->getLayer (0)->getName(), "Blue");
}

TEST_F (SpaceFxTest, PresetWithEffectsOffKeepsTheSceneOnScreen)
{
    load (redScene);
    // The scene is loaded for editing but not shown. From here on the edited and the displayed
    // scene differ, so the shape count tells of one and the displayed name of the other.
    load (offScene);
    EXPECT_FALSE (engine.areEffectsEnabled());
    EXPECT_EQ (displayedName(), "Red");
    EXPECT_EQ (engine.getNumShapes(), 4) << "the new scene's layers and the projected area";
    EXPECT_EQ (engine.createSpaceFxXml()->getIntAttribute ("fxEnabled"), 0);

    load (offScene);
    EXPECT_EQ (displayedName(), "Red") << "the idle scene keeps playing";

    load (blueScene, 0.0f);
    EXPECT_TRUE (engine.areEffectsEnabled());
    EXPECT_EQ (displayedName(), "Blue");
}

TEST_F (SpaceFxTest, DisableThenEnableShowsTheEditedSceneUnchanged)
{
    load (blueScene);
    // The pointer is kept to show that enabling brings back this very scene and not a copy or a
    // reloaded one.
    const auto edited = engine.getEditedScene();
    engine.disableEffects();
    EXPECT_EQ (engine.getDisplayedScene()->getNumLayers(), 1) << "the idle scene holds only the projected area";
    EXPECT_FALSE (edited->enabled);
    EXPECT_EQ (engine.createSpaceFxXml()->getIntAttribute ("fxEnabled"), 0);

    engine.enableEffects();
    EXPECT_EQ (engine.getDisplayedScene(), edited);
    EXPECT_EQ (displayedName(), "Blue");
}

TEST_F (SpaceFxTest, LoadingNoElementSwitchesEffectsOnAndKeepsTheLayers)
{
    // This leaves three layers and the projected area in the edited scene, with effects off.
    // Loading a null element must change the switch and nothing else.
    load (offScene);
    engine.setCrossfadeTime (0.0f);
    engine.loadXml (nullptr);
    EXPECT_TRUE (engine.areEffectsEnabled());
    EXPECT_EQ (engine.getNumShapes(), 4);
}

TEST_F (SpaceFxTest, BandsCountTheirLargestValueAndTimeAddsUp)
{
    // The first four values are the bands and the last is the time in milliseconds. Band 0 rises
    // from 0.2 to 0.4 while band 1 keeps its earlier 0.5, so the peak does not depend on order.
    engine.feedAudio (0.2f, 0.5f, 0.1f, 0.0f, 1.5f);
    engine.feedAudio (0.4f, 0.3f, 0.1f, 0.0f, 2.0f);
    EXPECT_EQ (engine.getBandPeak (0), 0.4f);
    EXPECT_EQ (engine.getBandPeak (1), 0.5f);
    EXPECT_EQ (engine.getElapsedMs(), 3.5f);

    // Counting starts after two calls have been made and covers the next one alone, which must not
    // allocate any memory.
    AllocationCounter scope;
    engine.feedAudio (0.9f, 0.9f, 0.9f, 0.9f, 1.0f);
    EXPECT_EQ (scope.count(), 0u);
}

TEST_F (SpaceFxTest, PreviewPassSmoothsTheBandsOncePerFrame)
{
    // The opacity itself is 0 and follows a band at full level, so its value equals the smoothed
    // band and can be compared with it directly.
    load (R"(<SpaceFx><FxRect opacity="0" opacity-satype="2" opacity-salevel="1"/></SpaceFx>)");
    engine.feedAudio (0.0f, 1.0f, 0.0f, 0.0f, 50.0f);
    frame();
    // The exponent is -1000 / 441, which makes the factor about 0.104 and the first value about
    // 0.896. Smoothing again in the output pass would take it higher, so this also shows that it
    // happens once.
    const float attack = std::exp (-1000.0f / (44100.0f * 0.01f));
    const float first = (1.0f - attack) * 1.0f + 1e-20f;
    auto* layer = engine.getDisplayedScene()->getLayer (0);
    EXPECT_FLOAT_EQ (layer->lo, first);
    EXPECT_FLOAT_EQ (layer->opacity->getValue(), first);
    EXPECT_EQ (layer->elapsedMs, 50.0f);

    frame();
    // The release is slower: a factor of about 0.753 takes 0.896 down to about 0.675. The peak and
    // the elapsed time were used up by the frame before, so this one gets zero for both.
    const float release = std::exp (-1000.0f / (44100.0f * (60.0f * 0.001333f)));
    EXPECT_FLOAT_EQ (layer->lo, release * first + 1e-20f) << "nothing new: the release";
    EXPECT_EQ (layer->elapsedMs, 0.0f);
}

TEST_F (SpaceFxTest, SelectionAndRenameTellTheListenersLastRegisteredFirst)
{
    load (blueScene);
    std::vector<int> order;
    CountingListener a, b;
    a.order = b.order = &order;
    a.id = 1;
    b.id = 2;
    b.removeFrom = &engine;
    engine.addListener (&a);
    engine.addListener (&b);
    // Registering a listener twice must not make it called twice: the first round below holds a
    // single 2.
    engine.addListener (&b);

    engine.selectShape (2);
    EXPECT_TRUE (engine.isProjectedAreaSelected());
    EXPECT_EQ (order, (std::vector<int>{2, 1}));
    EXPECT_TRUE (a.lockFreeWhenTold);

    engine.selectShape (3);
    EXPECT_FALSE (engine.isProjectedAreaSelected());
    EXPECT_EQ (engine.getDisplayedScene()->selectedIndex, -1) << "outside the list selects nothing";
    EXPECT_EQ (order, (std::vector<int>{2, 1, 1})) << "b removed itself";

    engine.renameShape (1, "Ring");
    engine.renameShape (9, "Nothing");
    EXPECT_EQ (displayedName (1), "Ring");
    // Each rename adds one call to the three so far, even the one for index 9, where there is no
    // shape to rename.
    EXPECT_EQ (order.size(), 5u);
    // The listeners are locals and end before the engine, a member of the fixture, so it must not
    // keep a pointer to them. b has removed itself already.
    engine.removeListener (&a);
}

TEST_F (SpaceFxTest, ScopedEditsHoldTheLockAndTellTheListenersAfterwards)
{
    CountingListener listener;
    std::vector<int> order;
    listener.order = &order;
    engine.addListener (&listener);

    {
        // The edit holds the scene lock until the end of this block. The listeners are told when
        // it ends, after the lock is released, so a listener may use the scene from another
        // thread.
        SpaceFx::ScopedSceneEdit edit (engine);
        edit.displayed().addShape (std::make_unique<FxCircle>());
        EXPECT_TRUE (order.empty());
    }

    EXPECT_EQ (order.size(), 1u);
    EXPECT_TRUE (listener.lockFreeWhenTold);
    EXPECT_EQ (engine.getNumShapes(), 2);
    engine.removeListener (&listener);
}

TEST_F (SpaceFxTest, RenderRateZeroDrawsNothing)
{
    load (redScene);
    load (blueScene, 1.0f);
    // At a rate of zero a frame has no length, so the crossfade must stand still at 0 and neither
    // jump nor end.
    fx::renderRate.store (0);
    const auto image = frame();
    EXPECT_TRUE (isAllBlack (image));
    EXPECT_TRUE (engine.isCrossfading());
    EXPECT_EQ (engine.getCrossfadePosition(), 0.0f);
}

TEST_F (SpaceFxTest, ResyncRestartsEveryLayerOscillator)
{
    clockSync.store (false);
    load (R"(<SpaceFx><FxRect opacity-osctype="1" opacity-oscphase="0.5"/></SpaceFx>)");
    auto* layer = engine.getDisplayedScene()->getLayer (0);
    layer->opacity->update (300.0f);
    // This makes sure that the oscillator has really left its start, at 0.5 * 7999 = 3999.5.
    // Otherwise the check after the restart would pass without one.
    EXPECT_NE (layer->opacity->getReadPosition(), 0.5f * 7999.0f);

    engine.resyncOscillators();
    EXPECT_EQ (layer->opacity->getReadPosition(), 0.5f * 7999.0f);

    // While the scene is busy the restart waits for the next render pass: the caller never waits.
    layer->opacity->update (300.0f);
    {
        const juce::ScopedLock sl (platform::sceneLock());
        // The call comes from another thread because this one holds the lock and could enter it
        // again. The join returns while the lock is still held, which proves that the call did not
        // wait.
        std::thread audio ([this] { engine.resyncOscillators(); });
        audio.join();
    }
    EXPECT_NE (layer->opacity->getReadPosition(), 0.5f * 7999.0f);
    // The postponed restart is carried out here. No audio time was fed in, so the frame does not
    // move the oscillator on and the position is exactly the start.
    frame();
    EXPECT_EQ (layer->opacity->getReadPosition(), 0.5f * 7999.0f);
}
