#pragma once

#include "PluginProcessor.h"

class OrvixV2View;

#include <memory>

/**
    The plug-in's window: a thin frame around the main view, which draws and handles everything.
    It opens at the size the settings file remembers ("width" and "height", at least 800 × 600;
    1200 × 700 without them) and stores the size again on every resize. For an instance without an
    engine the main view shows only a notice.
*/
class PluginAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::DragAndDropContainer,
                                   private juce::Timer
{
public:
    explicit PluginAudioProcessorEditor (PluginAudioProcessor&);
    ~PluginAudioProcessorEditor() override;

    void resized() override;

    /** The main view of the open editor, or null while none is open (gui::getCurrentMainView()).
        Message thread. */
    static juce::Component* getCurrentMainView() noexcept;

    /** The smallest size the window is restored at. */
    static constexpr int minimumWidth = 800;
    static constexpr int minimumHeight = 600;

    /** The notice a later instance's main view shows. */
    static constexpr const char* alreadyRunningText = "Lumora is already running!\n\nPlease close this plug-in";

private:
    void timerCallback() override {}

    PluginAudioProcessor& processor;
    std::unique_ptr<OrvixV2View> mainView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioProcessorEditor)
};
