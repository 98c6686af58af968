#pragma once

// What the effect editor tests share: the editor's look installed over fresh folders and default
// colours, the scene's process-wide values at their defaults, and helpers that find controls,
// type into bars and render a layer through the scene engine in software.

#include "../../video/VideoTestSupport.h"
#include "../LookTest.h"

#include "editor/fxpanels/FxLayerEditors.h"
#include "editor/look/OrvixLookAndFeel.h"
#include "video/FxDrawnLayers.h"
#include "video/FxProperty.h"
#include "video/SpaceFx.h"

#include <atomic>
#include <thread>

namespace lumora::test
{
/** A thread of its own that renders the scene's output pass in software, over and over, from
    construction until stop() (or destruction), counting the frames it drew. */
class SceneRenderLoop
{
public:
    SceneRenderLoop()
        : thread (
              [this, engine = SpaceFx::getInstance()]
              {
                  auto image = blackImage (160, 120);

                  while (running.load())
                  {
                      juce::Graphics g (image);
                      engine->renderAt (g, true, 160, 120);
                      ++count;
                  }
              })
    {
    }

    ~SceneRenderLoop() { stop(); }

    /** The frames drawn so far. */
    int frames() const noexcept { return count.load(); }

    /** Ends the loop and waits for the thread. */
    void stop()
    {
        running.store (false);

        if (thread.joinable())
            thread.join();
    }

private:
    std::atomic<bool> running{true};
    std::atomic<int> count{0};
    std::thread thread;
};

class FxPanelTest : public LookTest
{
protected:
    FxPanelTest()
    {
        resetVideoProcessValues();
        installLookAndFeel();
    }

    ~FxPanelTest() override
    {
        SpaceFx::deleteInstance();
        resetVideoProcessValues();
    }

    /** Types text into a bar's value box as a user would, and commits it with return. */
    static void typeInto (juce::Slider& slider, const juce::String& text)
    {
        auto* box = findValueBox (slider);
        ASSERT_NE (box, nullptr);
        box->showEditor();
        auto* editor = box->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText (text, false);
        box->hideEditor (false);
    }

    static juce::Label* findValueBox (juce::Slider& slider)
    {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;

        return nullptr;
    }

    /** The text the bar shows. */
    static juce::String shownText (juce::Slider& slider)
    {
        auto* box = findValueBox (slider);
        return box != nullptr ? box->getText() : juce::String();
    }

    /** The stored base value of a layer's or modifier's value by its key. */
    static double stored (const FxAudioTracker& owner, const char* key)
    {
        return fx::readNumber (owner.tree.getProperty (key), -12345.0);
    }

    /** A horizontal drag across a bar from its centre by dx pixels (press, drag, release). */
    static void dragBy (juce::Slider& slider, float dx, float dy = 0.0f)
    {
        const auto centre = slider.getLocalBounds().getCentre().toFloat();
        drag (slider, centre, centre + juce::Point<float> (dx, dy));
    }

    /** The displayed scene, holding the layer as its only drawn layer. */
    template <typename Layer> static Layer& addToScene (std::unique_ptr<Layer> layer)
    {
        auto* raw = layer.get();
        SpaceFx::ScopedSceneEdit edit (*SpaceFx::getInstance(), false);
        edit.displayed().addShape (std::move (layer));
        return *raw;
    }

    /** The scene's output pass, drawn in software over black at a small size. */
    static juce::Image renderScene (int width = 160, int height = 120)
    {
        auto image = blackImage (width, height);
        juce::Graphics g (image);
        SpaceFx::getInstance()->renderAt (g, true, width, height);
        return image;
    }

    /** How many pixels of the image are not black. */
    static int litPixels (const juce::Image& image)
    {
        int count = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if ((image.getPixelAt (x, y).getARGB() & 0x00FFFFFF) != 0)
                    ++count;

        return count;
    }
};
} // namespace lumora::test
