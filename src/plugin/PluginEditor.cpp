/*
 * Builds the main view, fits it to the window and takes it down again. The constructor creates the
 * view before it sets the size, and the destructor undoes the links to the view before deleting
 * it.
 */
#include "PluginEditor.h"

#include "editor/OrvixV2View.h"
#include "gui/MainView.h"
#include "platform/Settings.h"
#include "plugin/HostParameters.h"

PluginAudioProcessorEditor::PluginAudioProcessorEditor (PluginAudioProcessor& p)
    : AudioProcessorEditor (&p), processor (p)
{
    mainView = std::make_unique<OrvixV2View> (processor.getEngine(), processor.getHostParameters(),
                                              processor.isFirstInstance());
    mainView->installMidiHook = [&p] (std::function<void (juce::MidiBuffer&)> hook)
    { p.setMidiHook (std::move (hook)); };
    // Set before initialise(), so code that asks for the current main view during that call finds
    // this one.
    gui::setCurrentMainView (mainView.get());
    mainView->initialise();
    addAndMakeVisible (*mainView);

    // The shortcuts also while the window itself has the keyboard focus.
    if (mainView->isInitialised())
        addKeyListener (mainView.get());

    // A stored width of 640 opens at 800.
    const int width = juce::jmax (minimumWidth, getSettingInt ("width", 1200));
    const int height = juce::jmax (minimumHeight, getSettingInt ("height", 700));
    // Triggers resized(), which lays out the view and writes the size back to the settings.
    setSize (width, height);

    startTimer (100);
}

PluginAudioProcessorEditor::~PluginAudioProcessorEditor()
{
    stopTimer();
    removeKeyListener (mainView.get());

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
