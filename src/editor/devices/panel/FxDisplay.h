#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class DevicePanel;

/**
    The transparent canvas over the whole device panel that shows the effects: faintly the preview
    the pixel mapper samples (stronger while the Effects tab is shown) with the selected layer's
    frame, or in the panel's video view the projected area of the output image. It takes no mouse
    clicks, so the panel gets them all.

    The rendered images are copied under the FX-image lock, each at its own size, and drawn from
    the copy. A 16 ms timer repaints when the renderer has drawn a new frame.

    Message thread.
*/
class FxDisplay : public juce::Component, private juce::Timer
{
public:
    static constexpr int refreshMs = 16;

    explicit FxDisplay (DevicePanel& owner);
    ~FxDisplay() override;

    void paint (juce::Graphics& g) override;

    /** Starts the repaint timer. */
    void start() { startTimer (refreshMs); }

    /** The timer's work, public for tests: a repaint when either render counter moved. */
    void timerCallback() override;

private:
    /** Copies the preview (or output) image into copy under the FX-image lock; false when there is none. */
    bool copyFrame (bool output);

    DevicePanel& panel;
    int previewSeen = -1, outputSeen = -1;
    juce::Image copy;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxDisplay)
};
