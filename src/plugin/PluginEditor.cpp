#include "PluginEditor.h"

#include "gui/MainView.h"
#include "platform/Settings.h"

namespace
{
/**
    The main view until the editor's panels fill it: empty for the live instance; for an instance
    without an engine, the notice that another instance is running.
*/
class EmptyMainView : public juce::Component
{
public:
    explicit EmptyMainView (bool hasEngine)
    {
        if (hasEngine)
            return;

        notice.setText (PluginAudioProcessorEditor::alreadyRunningText, juce::dontSendNotification);
        notice.setFont (juce::Font (30.0f, juce::Font::bold));
        notice.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (notice);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour::fromRGB (48, 56, 72)); }

    void resized() override { notice.setBounds (getLocalBounds()); }

private:
    juce::Label notice;
};
} // namespace

PluginAudioProcessorEditor::PluginAudioProcessorEditor (PluginAudioProcessor& p)
    : AudioProcessorEditor (&p), processor (p)
{
    mainView = std::make_unique<EmptyMainView> (processor.getEngine() != nullptr);
    gui::setCurrentMainView (mainView.get());
    addAndMakeVisible (*mainView);

    const int width = juce::jmax (minimumWidth, getSettingInt ("width", 1200));
    const int height = juce::jmax (minimumHeight, getSettingInt ("height", 700));
    setSize (width, height);

    startTimer (100);
}

PluginAudioProcessorEditor::~PluginAudioProcessorEditor()
{
    stopTimer();

    // Another instance's editor may have opened since.
    if (gui::getCurrentMainView() == mainView.get())
        gui::setCurrentMainView (nullptr);

    mainView.reset();
}

void PluginAudioProcessorEditor::resized()
{
    setSetting ("width", getWidth());
    setSetting ("height", getHeight());

    if (mainView != nullptr)
        mainView->setBounds (0, 0, getWidth(), getHeight());
}

juce::Component* PluginAudioProcessorEditor::getCurrentMainView() noexcept
{
    return gui::getCurrentMainView();
}
