#pragma once

#include "engine/core/Observer.h"
#include "engine/params/ADspParamListener.h"
#include "engine/presets/ShowHooks.h"
#include "gui/GuiDialogService.h"
#include "platform/DialogOwner.h"
#include "surface/PluginKnobController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace juce
{
class MidiBuffer;
class OpenGLContext;
} // namespace juce

namespace gui
{
class ComponentPaintingRenderer;
} // namespace gui

class CompoundModule;
class MediaPanel;
class MidiLearnPanel;
class PluginController;
class PresetControl;
class PresetPanel;
class StringParam;
class VertPanel;

/** Whether the device panel draws the fixtures' beams; set from the setting "visOn" (1). */
extern std::atomic<bool> beamsVisible;

/**
    What the main view asks of the remote display in the status strip: the engine's "Flash:" and
    "Timeout:" texts go there, and the view places the strip across the bottom of the tabbed column.
*/
class RemoteTextDisplay
{
public:
    virtual ~RemoteTextDisplay() = default;

    /** Shows the text as the flash text until the next one (an empty text blanks it). */
    virtual void showFlashText (const juce::String& text) = 0;

    /** Shows the text for a while, then clears it. */
    virtual void showTimedText (const juce::String& text) = 0;

    /** The strip the main view places (owned by the panel it was added to). */
    virtual juce::Component& getStripComponent() = 0;

    /** Shows the value of a control the user holds (a parameter of the text-view record). */
    virtual void showHeldValue (ADspParam& param) = 0;
};

//==============================================================================
/**
    The whole content of the editor window.

    In the live instance it hosts the panel tree (VertPanel), relays the gestures of the panels'
    controls to the host, shows the engine's messages, handles the keyboard shortcuts and the
    learned keys, and refreshes the panels' controllers every 100 ms (polling them every fifth
    tick). In any later instance it shows only the notice that another instance is running.

    Messages: the engine, the DMX handler and the MIDI monitor set the root's message text from any
    thread. The view keeps the last plain text and the last "Flash:"/"Timeout:" text apart, so a
    plain text followed within one message-thread cycle by a status text is shown as well. A
    "Flash:" text becomes the remote display's flash text; a "Timeout:" text blanks the flash text
    and is shown for a while; a plain text opens a warning box "Message". Without a remote display
    the status texts are dropped.

    Keys: the view listens to the keys of its own panel tree; the window that holds it adds it as
    a key listener too, so the shortcuts work while the window itself has the keyboard focus.

    Message thread, except update(), which copies the text under the message lock from whatever
    thread set it.
*/
class OrvixV2View : public Observer,
                    public ADspParamListener,
                    public juce::Component,
                    public ShowEditorHooks,
                    public HeldControlListener,
                    public juce::KeyListener,
                    private juce::Timer,
                    private juce::AsyncUpdater
{
public:
    /** The controllers' refresh period; poll() runs on every pollEvery-th refresh. */
    static constexpr int refreshIntervalMs = 100;
    static constexpr int pollEvery = 5;

    /** The notice a later instance shows. */
    static constexpr const char* alreadyRunningText = "Lumora is already running!\n\nPlease close this plug-in";

    /**
        The view of an instance: the live one (firstInstance, with the engine root, which may be
        null when no engine was built) hands the gestures of its controls to hostGestures (not
        owned; may be null); any other shows the notice.
    */
    OrvixV2View (CompoundModule* root, ADspParamListener* hostGestures, bool firstInstance);
    ~OrvixV2View() override;

    /**
        Second stage, once the view is the current main view: observes the root's message text and
        binds it as the DMX handler's status text, builds the panel tree, and registers the view
        with the show manager. Nothing in a later instance, or when called again.
    */
    void initialise();

    //==============================================================================
    /** The held-control listener the panels give their knob and choice controllers: the value of
        a control the user holds goes to the remote display. Message thread. */
    void heldControlChanged (ADspParam& param, const juce::String& valueText) override;

    /** The remote display of the status strip (not owned; null to drop it). */
    void setRemoteDisplay (RemoteTextDisplay* display);
    RemoteTextDisplay* getRemoteDisplay() const noexcept { return remoteDisplay; }

    /** Adds a controller that the view refreshes and polls (not owned; the panel removes it before
        deleting it). Adding one twice has no effect. */
    void addController (PluginController* controller);
    void removeController (PluginController* controller);

    /** The graphics vendor the editor draws for; the live view draws through OpenGL for "Intel". */
    static juce::String getGraphicsVendorName() { return "Intel"; }

    /** Whether the view's panel tree is drawn through an OpenGL context. */
    bool isDrawnThroughOpenGL() const noexcept { return glContext != nullptr; }

    /** Called instead of forwarding when a control presses the universe's "Macros" parameter; it
        opens the Macros menu in the editor's popup look, closed with the view. */
    std::function<void()> onMacrosPressed;

    /** Installs the processor's MIDI hook (an empty function clears it); set by the editor before
        initialise(). Without it the "Remote Control" dialog learns keys only. */
    std::function<void (std::function<void (juce::MidiBuffer&)>)> installMidiHook;

    /** Opens the "Remote Control" dialog, or brings it to the front; nothing without an engine. */
    void openRemoteControl();

    /** The learn panel of the open "Remote Control" dialog, or null. */
    MidiLearnPanel* getRemoteControlPanel() const noexcept;

    /** Opens the "Media Files" dialog, the media window managing the show's library, once the
        show's media folder is ready (asking to set up an older show's); or brings it to the front.
        When it closes, every other media window reads the library again. */
    void openMediaLibrary();

    /** The media window of the open "Media Files" dialog, or null. */
    MediaPanel* getMediaLibraryPanel() const noexcept;

    //==============================================================================
    /** The root's message text changed (or the parameter is going). Any thread. */
    void update (Observable* source, int code) override;

    /** Begins the host gesture of the parameter. */
    void beginGesture (ADspParam* param) override;

    /** Tells the host the parameter's new value, unless it is the universe's "Macros" pressed. */
    void parameterChanged (ADspParam* param) override;

    /** Ends the host gesture of the parameter. */
    void endGesture (ADspParam* param) override;

    //==============================================================================
    // ShowEditorHooks: what the engine asks of the open editor after fixtures, patch or show change.
    void clearDeviceIcons() override;
    void clearFaders() override;
    void refreshFixturesAndFaders() override;
    void refreshEditorViews (bool arrange) override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    bool isInitialised() const noexcept { return initialised; }
    VertPanel* getPanelTree() const noexcept { return panelTree.get(); }
    juce::Label* getNotice() const noexcept { return singleInstanceNotice.get(); }
    PresetControl* getPresetControl() const noexcept { return presetControl; }

    /** The preset panel of the "Perform" tab; null before initialise() and in a later instance. */
    PresetPanel* getPresetPanel() const noexcept;

    /** The refresh calls since the last poll. */
    int getPollCounter() const noexcept { return pollCounter; }

    /** One refresh tick, as the timer runs it. */
    void timerCallback() override;

    using juce::Component::keyPressed;
    using juce::Component::keyStateChanged;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;

private:
    void handleAsyncUpdate() override;
    void detachMessageParam();
    static bool learnedKeyFires (const juce::KeyPress& key);
    void runLearnedKey (int index);

    ADspParamListener* const hostGestures;
    CompoundModule* const root;
    const bool firstInstance;
    bool initialised = false;
    PresetControl* presetControl = nullptr;
    // The remote display of the root's text-view record, when the record is published; the
    // display itself belongs to the status panel it is added to.
    std::unique_ptr<RemoteTextDisplay> ownRemoteDisplay;
    RemoteTextDisplay* remoteDisplay = nullptr;

    // Under the message lock.
    std::atomic<StringParam*> messageParam{nullptr};
    juce::String plainText, statusText;
    bool plainPending = false, statusPending = false;

    std::unique_ptr<VertPanel> panelTree;
    std::unique_ptr<juce::Label> singleInstanceNotice;
    std::unique_ptr<gui::ComponentPaintingRenderer> glRenderer; // outlives the context's attachment
    std::unique_ptr<juce::OpenGLContext> glContext;             // the live view's, while attached

    std::vector<PluginController*> controllers;
    int pollCounter = 0;
    bool learnedKeyLatch[6] = {};

    platform::DialogOwner dialogs;
    gui::ComponentDialogOwner windows{*this};

    /** Brings the window holding the component to the front; false when there is none. */
    static bool raiseWindowOf (juce::Component* open);
    /** Shows the content in a resizable window of the editor's, closed with it. */
    void showToolWindow (const juce::String& title, std::unique_ptr<juce::Component> content,
                         std::function<void()> onClosed);

    juce::Component::SafePointer<juce::Component> remoteControlPanel;
    juce::Component::SafePointer<juce::Component> mediaLibraryPanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvixV2View)
};

/** Rebuilds the open main view's fixture views and faders (nothing while no editor is open). */
void refreshEditorViews (bool arrange);
