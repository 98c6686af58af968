/*
 * Runs the editor's main view in two stages: the constructor prepares drawing, key listening and
 * the refresh timer, then initialise() builds the panel tree, binds its controls and registers the
 * view with the show manager. After that, timer ticks drive the collected controllers, control
 * gestures pass through to the host, and key events reach either fixed shortcuts or learned keys.
 * Message text travels in two steps: update() stores it under a lock on the calling thread, and
 * handleAsyncUpdate() shows it on the message thread. The tree may be absent, so code that reaches
 * into it tests for it first. The destructor undoes the registrations before it deletes the
 * panels.
 */
#include "editor/OrvixV2View.h"

#include "dmx/output/DmxHandler.h"
#include "dmx/universe/DmxUniverse.h"
#include "editor/CommonControls.h"
#include "editor/ControlsPanel.h"
#include "editor/MacroMenu.h"
#include "editor/PanelLayout.h"
#include "editor/devices/panel/DevicePanel.h"
#include "editor/dmx/MidiLearnPanel.h"
#include "editor/dmx/PerformancePanel.h"
#include "editor/look/GuiColours.h"
#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/IntegerParam.h"
#include "engine/params/ParamTweaks.h"
#include "engine/params/StringParam.h"
#include "engine/presets/PresetControl.h"
#include "engine/presets/ShowManager.h"
#include "gui/EditorGL.h"
#include "gui/MainView.h"
#include "gui/OpenGLRelease.h"
#include "gui/media/MediaJobs.h"
#include "gui/media/MediaPanel.h"
#include "platform/DialogService.h"
#include "platform/Log.h"
#include "platform/Settings.h"
#include "surface/PluginController.h"
#include "surface/PluginRemoteDisplayView.h"

#include <juce_opengl/juce_opengl.h>

#include <algorithm>
#include <cmath>

// Stays true until a live view's constructor replaces it with the stored setting; a later instance
// returns before that point and leaves it alone.
std::atomic<bool> beamsVisible{true};

namespace
{
/** The status strip's remote display, as the main view drives it. */
class RemoteDisplayStrip : public RemoteTextDisplay
{
public:
    explicit RemoteDisplayStrip (PluginRemoteDisplayView& displayToUse) : display (displayToUse) {}

    void showFlashText (const juce::String& text) override { display.showFlashText (text); }
    void showTimedText (const juce::String& text) override { display.showTimedText (text); }
    juce::Component& getStripComponent() override { return display; }
    void showHeldValue (ADspParam& param) override { display.showHeldValue (param); }

private:
    // The display belongs to the status panel, so the strip must not be called once the panel tree
    // has deleted it.
    PluginRemoteDisplayView& display;
};

// Both prefixes must stand at the very start of a text, in this exact case, and are cut off before
// display: "Flash:Ready" shows as "Ready".
const juce::String flashPrefix ("Flash:");
const juce::String timeoutPrefix ("Timeout:");

/** Guards the view's copies of the message text; taken before the remote display's own lock. */
juce::CriticalSection& messageLock()
{
    // A function-local static is built on first use and shared by all views in the process.
    static juce::CriticalSection lock;
    return lock;
}

/** The learned key presses in the order they are tested. */
juce::KeyPress learnedKey (int index)
{
    // The descriptions are read again on each call, so a newly learned key counts from the next
    // key event. The index must lie in 0 to 5; it is not checked here.
    const auto& keys = DmxUniverse::keyDescriptions();
    // The position in this table is the action number that runLearnedKey() switches on, so both
    // must be reordered together.
    const juce::String* texts[] = {&keys.tapTempo, &keys.midiFadeOn, &keys.nextBank,
                                   &keys.prevBank, &keys.nextPreset, &keys.prevPreset};
    // An action with no learned text yields an invalid key press, which learnedKeyFires() rejects.
    return texts[index]->isEmpty() ? juce::KeyPress() : juce::KeyPress::createFromDescription (*texts[index]);
}

// Must equal the number of entries in learnedKey()'s table and the size of the learnedKeyLatch
// array in the header.
constexpr int numLearnedKeys = 6;
} // namespace

//==============================================================================
OrvixV2View::OrvixV2View (CompoundModule* engineRoot, ADspParamListener* hostListener, bool isFirstInstance)
    : hostGestures (hostListener), root (engineRoot), firstInstance (isFirstInstance)
{
    setName ("OrvixV2View");

    // A later instance stops here: no timer, key listener or OpenGL context is set up, which is
    // why the destructor undoes those only for the first instance.
    if (!firstInstance)
    {
        singleInstanceNotice = std::make_unique<juce::Label> (juce::String(), alreadyRunningText);
        singleInstanceNotice->setFont (juce::Font (30.0f, juce::Font::bold));
        singleInstanceNotice->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*singleInstanceNotice);
        return;
    }

    // JUCE then paints the whole panel tree through OpenGL, on the context's thread under the
    // message-manager lock.
    if (getGraphicsVendorName() == "Intel" && gui::editorUsesOpenGL())
    {
        // The renderer is set before attachTo(), because JUCE does not let it change once the
        // context is attached.
        glRenderer = std::make_unique<gui::ComponentPaintingRenderer>();
        glContext = std::make_unique<juce::OpenGLContext>();
        glContext->setRenderer (glRenderer.get());
        glContext->attachTo (*this);
    }

    platform::log (glContext != nullptr ? "The editor draws through OpenGL" : "The editor draws in software");

    // Listening to itself lets the view receive, through the two-argument keyPressed(), the
    // presses that a focused child leaves unhandled as they travel up the parents.
    addKeyListener (this);
    setBounds (0, 0, 800, 600);

    // Stays null without a root or when the cast fails; the bank and preset keys then do nothing.
    if (root != nullptr)
        presetControl = dynamic_cast<PresetControl*> (root->findPresetControl());

    beamsVisible = getSettingInt ("visOn", 1) != 0;

    // A control pressing the universe's "Macros" opens the Macros menu in the editor's popup look.
    onMacrosPressed = [this] { macroMenu::runMacroMenu (true, &dialogs); };

    // Ticks begin before initialise(); while no controller has been added they only advance the
    // poll counter.
    startTimer (refreshIntervalMs);
}

OrvixV2View::~OrvixV2View()
{
    if (firstInstance)
    {
        // Detached first, so that the context's thread no longer paints the tree while it is taken
        // apart.
        if (glContext != nullptr)
            glContext->detach();

        stopTimer();

        // Cleared only if this view is still the registered one, so that another view's
        // registration survives.
        if (ShowManager::instance().getEditorHooks() == this)
            ShowManager::instance().setEditorHooks (nullptr);

        // Tested before detachMessageParam() empties the pointer, since a non-null pointer after
        // initialise() is the sign that this view bound the status text.
        if (initialised && messageParam.load() != nullptr)
            DmxHandler::getInstance()->setStatusParam (nullptr);

        detachMessageParam();
        removeKeyListener (this);
    }

    // Comes after the observer is removed, because an update() arriving later could queue another
    // call to the view.
    cancelPendingUpdate();
    windows.closeAll();
    dialogs.closeAll();
    // These pointers are not owned, so they are dropped before panelTree.reset() deletes the
    // panels they lead into.
    controllers.clear();
    singleInstanceNotice.reset();
    panelTree.reset();
}

void OrvixV2View::initialise()
{
    if (!firstInstance || initialised)
        return;

    if (root != nullptr)
    {
        if (auto* message = root->getMessageParam())
        {
            // Stored before observing starts: update() ignores a source that differs from this
            // pointer, so an early notification would be lost the other way round.
            messageParam = message;
            message->addObserver (this);
            DmxHandler::getInstance()->setStatusParam (message);
        }
    }

    panelTree = std::make_unique<VertPanel> (root);
    addAndMakeVisible (*panelTree);
    // Set before the binding below, because setRemoteDisplay() calls resized(), which places no
    // panels until this flag is true.
    initialised = true;

    // The panels' controllers are bound here, each with this view as its gesture hook and its
    // held-control listener, and added with addController().
    if (auto* presets = getPresetPanel())
    {
        presets->bindControls (this, this);

        for (auto* controller : presets->getControllers())
            addController (controller);
    }

    if (root != nullptr)
    {
        if (auto* textView = root->getTextViewTweak(); textView != nullptr && textView->isPublished())
        {
            // The strip takes its reference before the display is moved into the panel. The move
            // hands over ownership only; the object keeps its address, so the reference stays
            // valid.
            auto display = std::make_unique<PluginRemoteDisplayView> (*textView);
            ownRemoteDisplay = std::make_unique<RemoteDisplayStrip> (*display);
            panelTree->getHorPanel().getPrefsAndStatusPanel().addView (std::move (display));
            setRemoteDisplay (ownRemoteDisplay.get());
        }

        auto& controlsPanel = panelTree->getHorPanel().getPrefsAndStatusPanel().getPrefsPanel().getControlsPanel();
        controlsPanel.bindControls (*root, this, this);

        auto& commonControls = panelTree->getHorPanel().getCommonControls();
        commonControls.bindControls (*root, this, this);
        commonControls.onRemoteControl = [this] { openRemoteControl(); };
        commonControls.onManageMedia = [this] { openMediaLibrary(); };

        for (auto* controller : controlsPanel.getControllers())
            addController (controller);

        for (auto* controller : commonControls.getControllers())
            addController (controller);
    }

    auto& rack = panelTree->getBottomPanel().getFaders().getRack();
    rack.rebuild (this, nullptr);
    // The ticker is added once, here. refreshEditorViews() rebuilds the rack without adding it
    // again, so the rack must keep the same ticker across rebuilds.
    addController (&rack.getTicker());

    // Registered only now, so that a hook called by the engine finds the tree and the rack already
    // built.
    ShowManager::instance().setEditorHooks (this);
    // The constructor's setBounds() ran before the tree existed, so the tree gets its layout from
    // this call.
    resized();
}

//==============================================================================
void OrvixV2View::openRemoteControl()
{
    if (root == nullptr || !initialised)
        return;

    // The safe pointer turns null when the dialog deletes its panel, so the next call builds a new
    // one instead of raising a dead window.
    if (raiseWindowOf (remoteControlPanel))
        return;

    auto panel = std::make_unique<MidiLearnPanel>();
    panel->attach (installMidiHook, *root);
    // Taken before the move below, which leaves the local pointer empty.
    remoteControlPanel = panel.get();
    showToolWindow ("Remote Control", std::move (panel), {});
}

bool OrvixV2View::raiseWindowOf (juce::Component* open)
{
    if (open == nullptr)
        return false;

    if (auto* window = open->getTopLevelComponent())
        window->toFront (true);

    // True means a panel is already open, and the callers then do not create a second one.
    return true;
}

void OrvixV2View::showToolWindow (const juce::String& title, std::unique_ptr<juce::Component> content,
                                  std::function<void()> onClosed)
{
    gui::ContentDialogRequest request;
    request.title = title;
    request.content = std::move (content);
    request.resizable = true;
    request.background = juce::Colour (0xff808080);
    // Ties the window to the view: the destructor's windows.closeAll() closes it if it is still
    // open.
    request.owner = &windows;
    gui::getGuiDialogService().showContentDialog (std::move (request), std::move (onClosed));
}

MidiLearnPanel* OrvixV2View::getRemoteControlPanel() const noexcept
{
    return dynamic_cast<MidiLearnPanel*> (remoteControlPanel.getComponent());
}

void OrvixV2View::openMediaLibrary()
{
    if (!initialised)
        return;

    if (raiseWindowOf (mediaLibraryPanel))
        return;

    // The answer may come after other requests, so the callback looks at mediaLibraryPanel again:
    // if two requests are waiting, the first opens the window and the second finds it and stops.
    gui::ensureShowMediaLibrary (
        &dialogs,
        [this] (bool ready)
        {
            // Answered only while the view exists.
            if (!ready || mediaLibraryPanel != nullptr)
                return;

            auto panel = std::make_unique<MediaPanel>();
            panel->setMode (false, true, true);
            // The close callback copies this safe pointer, so it passes null on if the panel is
            // already deleted by then.
            mediaLibraryPanel = panel.get();

            // The pick-mode windows of open layer editors show what was imported or deleted.
            showToolWindow ("Media Files", std::move (panel),
                            [closing = mediaLibraryPanel]
                            { MediaPanel::rebuildLivePanels (dynamic_cast<MediaPanel*> (closing.getComponent())); });
        });
}

MediaPanel* OrvixV2View::getMediaLibraryPanel() const noexcept
{
    return dynamic_cast<MediaPanel*> (mediaLibraryPanel.getComponent());
}

void OrvixV2View::setRemoteDisplay (RemoteTextDisplay* display)
{
    // The lock stays held through resized(), which gives a new strip its bounds at once. A null
    // display only drops the pointer; an old strip stays in its panel.
    const juce::ScopedLock lock (messageLock());
    remoteDisplay = display;
    resized();
}

void OrvixV2View::heldControlChanged (ADspParam& param, const juce::String&)
{
    // The value text handed in is not used; the display works from the parameter itself.
    if (remoteDisplay != nullptr)
        remoteDisplay->showHeldValue (param);
}

void OrvixV2View::addController (PluginController* controller)
{
    // A controller listed twice would be refreshed twice in each tick, so duplicates are skipped
    // along with null.
    if (controller != nullptr && std::find (controllers.begin(), controllers.end(), controller) == controllers.end())
        controllers.push_back (controller);
}

void OrvixV2View::removeController (PluginController* controller)
{
    controllers.erase (std::remove (controllers.begin(), controllers.end(), controller), controllers.end());
}

//==============================================================================
void OrvixV2View::update (Observable* source, int code)
{
    // Loaded once, so that the test and the later use see the same pointer even if another thread
    // clears it meanwhile.
    auto* param = messageParam.load();

    if (param == nullptr || source != static_cast<Observable*> (param))
        return;

    // Handled before the text is read, because the parameter is on its way out.
    if (code == ChangeCode::paramDestroyed)
    {
        // The parameter removes its observers itself as it goes.
        messageParam = nullptr;
        return;
    }

    // Copied before the message lock is taken, so that the lock covers only the view's own
    // strings.
    const auto text = param->getRawText();

    {
        const juce::ScopedLock lock (messageLock());

        if (text.startsWith (flashPrefix) || text.startsWith (timeoutPrefix))
        {
            // A newer text of the same kind replaces one not yet shown: "Flash:A" followed by
            // "Timeout:B" before the next async call shows only "B".
            statusText = text;
            statusPending = true;
        }
        else
        {
            plainText = text;
            plainPending = true;
        }
    }

    // Several triggers before the message thread gets round to it merge into one
    // handleAsyncUpdate() call, which is why the pending flags record what has arrived.
    triggerAsyncUpdate();
}

void OrvixV2View::handleAsyncUpdate()
{
    juce::String boxText;

    {
        const juce::ScopedLock lock (messageLock());

        if (statusPending && remoteDisplay != nullptr)
        {
            if (statusText.startsWith (flashPrefix))
            {
                remoteDisplay->showFlashText (statusText.fromFirstOccurrenceOf (flashPrefix, false, false));
            }
            else
            {
                // A timed text blanks the flash text first, so the earlier flash text does not
                // remain set beside it.
                remoteDisplay->showFlashText ({});
                remoteDisplay->showTimedText (statusText.fromFirstOccurrenceOf (timeoutPrefix, false, false));
            }
        }

        if (plainPending)
            boxText = plainText;

        // Cleared even without a remote display, so a status text is dropped rather than shown
        // when a display is set later.
        statusPending = plainPending = false;
    }

    // Opened after the lock is released, so threads in update() do not wait on the box. An empty
    // plain text opens none.
    if (boxText.isNotEmpty())
        platform::showMessageBox (platform::DialogIcon::warning, "Message", boxText, {}, &dialogs);
}

void OrvixV2View::detachMessageParam()
{
    // The exchange makes a second call harmless, and leaves nothing to remove when update() has
    // already cleared the pointer for a destroyed parameter.
    if (auto* param = messageParam.exchange (nullptr))
        param->removeObserver (this);
}

//==============================================================================
void OrvixV2View::beginGesture (ADspParam* param)
{
    if (hostGestures != nullptr && param != nullptr)
        hostGestures->beginGesture (param);
}

void OrvixV2View::parameterChanged (ADspParam* param)
{
    if (param == nullptr)
        return;

    // Only the press is caught, and only on a parameter owned by a universe: a value of 0.8 rounds
    // to 1 and opens the menu, while 0.2 rounds to 0 and goes on to the host.
    if (dynamic_cast<IntegerParam*> (param) != nullptr && param->getNameRef() == "Macros" &&
        std::round (param->getValue()) == 1.0f && dynamic_cast<DmxUniverse*> (param->getOwner()) != nullptr)
    {
        if (onMacrosPressed)
            onMacrosPressed();

        // The press is kept from the host even when no callback is set.
        return;
    }

    if (hostGestures != nullptr)
        hostGestures->parameterChanged (param);
}

void OrvixV2View::endGesture (ADspParam* param)
{
    if (hostGestures != nullptr && param != nullptr)
        hostGestures->endGesture (param);
}

//==============================================================================
void OrvixV2View::clearDeviceIcons()
{
    // The device panel's icons go here once the panel is built.
}

void OrvixV2View::clearFaders()
{
    if (panelTree != nullptr)
        panelTree->getBottomPanel().getFaders().getRack().clearFaders();
}

void OrvixV2View::refreshFixturesAndFaders()
{
    if (panelTree == nullptr)
        return;

    // The accessor's type is more general than DevicePanel, so the icon image is rendered only if
    // the cast succeeds; the panel is repainted below either way.
    if (auto* devices = dynamic_cast<DevicePanel*> (&panelTree->getHorPanel().getDevicePanel()))
        devices->renderIconImage();

    auto& faders = panelTree->getBottomPanel().getFaders();
    faders.getScroller().updateThumbWidth();
    faders.getScroller().repaint();
    faders.getRack().resized();
    faders.getRack().repaint();
    panelTree->getHorPanel().getDevicePanel().repaint();
}

void OrvixV2View::refreshEditorViews (bool arrange)
{
    if (panelTree == nullptr)
        return;

    auto* devices = dynamic_cast<DevicePanel*> (&panelTree->getHorPanel().getDevicePanel());

    if (devices != nullptr)
        devices->rebuildIcons();

    // Icons and faders are rebuilt before refreshFixturesAndFaders(), so that it renders and lays
    // out the new ones.
    panelTree->getBottomPanel().getFaders().getRack().rebuild (this, nullptr);
    refreshFixturesAndFaders();

    // A show load brings the grid of its own configuration.
    if (auto* grid = dynamic_cast<PerformancePanel*> (&panelTree->getBottomPanel().getPerformancePanel()))
        grid->rebuildButtons();

    // Comes last because it positions the icons that rebuildIcons() has just made.
    if (devices != nullptr && arrange)
        devices->arrangeAllIcons();
}

void refreshEditorViews (bool arrange)
{
    // The cast gives null when there is no current main view or it is of another type, and the
    // call then does nothing.
    if (auto* view = dynamic_cast<OrvixV2View*> (gui::getCurrentMainView()))
        view->refreshEditorViews (arrange);
}

PresetPanel* OrvixV2View::getPresetPanel() const noexcept
{
    return panelTree != nullptr ? &panelTree->getHorPanel().getPrefsAndStatusPanel().getPrefsPanel().getPresetPanel()
                                : nullptr;
}

//==============================================================================
void OrvixV2View::paint (juce::Graphics& g)
{
    g.fillAll (guiBaseColour());
}

void OrvixV2View::resized()
{
    if (singleInstanceNotice != nullptr)
        singleInstanceNotice->setBounds (getLocalBounds());

    if (panelTree == nullptr || !initialised)
        return;

    panelTree->setBounds (getLocalBounds());

    if (remoteDisplay != nullptr)
    {
        auto& status = panelTree->getHorPanel().getPrefsAndStatusPanel();
        auto& strip = remoteDisplay->getStripComponent();
        // The bottom band in the status panel's own coordinates: a panel 500 high with a band 40
        // high would give y = 460.
        const juce::Rectangle<int> area (0, status.getHeight() - PrefsAndStatusPanel::statusHeight, status.getWidth(),
                                         PrefsAndStatusPanel::statusHeight);

        // Bounds are relative to the parent, so a strip held by another component needs the band
        // converted to that parent's space. A strip with no parent is left where it is.
        if (strip.getParentComponent() == &status)
            strip.setBounds (area);
        else if (strip.getParentComponent() != nullptr)
            strip.setBounds (strip.getParentComponent()->getLocalArea (&status, area));
    }
}

//==============================================================================
void OrvixV2View::timerCallback()
{
    // A controller must not call addController() or removeController() from refresh() or poll(),
    // since changing the vector would invalidate this loop.
    for (auto* controller : controllers)
        if (controller->isVisible())
            controller->refresh();

    // With pollEvery at 5, ticks one to four leave the counter at 1 to 4 and return; the fifth
    // resets it and polls, about every 500 ms.
    if (++pollCounter < pollEvery)
        return;

    pollCounter = 0;

    for (auto* controller : controllers)
        if (controller->isVisible())
            controller->poll();
}

bool OrvixV2View::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const int code = key.getKeyCode();
    const bool ctrl = key.getModifiers().isCtrlDown();

    if (code == 'S' || code == 'N')
    {
        // A plain S or N is passed on unhandled. Only Ctrl is tested, so Ctrl+Shift+S saves as
        // well.
        if (!ctrl)
            return false;

        if (auto* presets = getPresetPanel())
        {
            if (code == 'S')
                presets->saveCurrentPreset();
            else
                presets->createPreset();
        }

        // Consumed even when there is no preset panel to act on.
        return true;
    }

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        if (panelTree != nullptr)
            panelTree->getBottomPanel().getFaders().getRack().nudgeSelected (key);

        // The arrows count as handled whether or not the rack had anything to nudge.
        return true;
    }

    return false;
}

bool OrvixV2View::learnedKeyFires (const juce::KeyPress& key)
{
    // Asks for the live keyboard state rather than the event, so it also answers correctly when
    // called for a release.
    if (!key.isValid() || !juce::KeyPress::isKeyCurrentlyDown (key.getKeyCode()))
        return false;

    // Other flags, such as mouse buttons, are masked out. The three modifiers must match exactly:
    // a key learned as Ctrl+T does not fire while Ctrl+Shift+T is held.
    const int bits =
        juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier;
    const int held = juce::ModifierKeys::currentModifiers.getRawFlags() & bits;
    const int wanted = key.getModifiers().getRawFlags() & bits;
    return held == wanted;
}

void OrvixV2View::runLearnedKey (int index)
{
    // The case numbers follow the table in learnedKey(); any other index does nothing.
    switch (index)
    {
        case 0:
            if (panelTree != nullptr)
                panelTree->getHorPanel().getCommonControls().tapTempo();
            break;
        case 1:
            if (panelTree != nullptr)
                panelTree->getHorPanel().getCommonControls().toggleFadeOverride();
            break;
        case 2:
            if (presetControl != nullptr)
                presetControl->nextBank();
            break;
        case 3:
            if (presetControl != nullptr)
                presetControl->previousBank();
            break;
        case 4:
            if (presetControl != nullptr)
                presetControl->nextPreset();
            break;
        case 5:
            if (presetControl != nullptr)
                presetControl->previousPreset();
            break;
        default:
            break;
    }
}

bool OrvixV2View::keyStateChanged (bool, juce::Component*)
{
    // The first loop fills the whole array unless it returns early, so the second loop can use the
    // keys without parsing the descriptions again.
    juce::KeyPress keys[numLearnedKeys];

    for (int i = 0; i < numLearnedKeys; ++i)
    {
        keys[i] = learnedKey (i);

        // The latch makes a held key act once: the first event runs the action, and repeats find
        // the latch set. At most one action runs per event, so two actions learned on the same key
        // run on successive events, lower index first.
        if (!learnedKeyLatch[i] && learnedKeyFires (keys[i]))
        {
            learnedKeyLatch[i] = true;
            runLearnedKey (i);
            return true;
        }
    }

    // Reached only when nothing new fired. It copies the live state into the latches, so releasing
    // a key, or changing its modifiers, arms its action again.
    for (int i = 0; i < numLearnedKeys; ++i)
        learnedKeyLatch[i] = learnedKeyFires (keys[i]);

    // Reports the event as unhandled, so that releases and repeats of learned keys still reach
    // other listeners.
    return false;
}
