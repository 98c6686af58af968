/*
 * Hosts the views of a surface and passes requests between them, their listeners and the engine.
 * In design mode a press stores draggedView, and later drags and arrow keys send a wanted position
 * to that view's listener; the container does not move the view itself. attachToEngine() fills the
 * module pointers that the selection methods work on, and until then those methods skip the parts
 * they have no module for. The LED runs apart from this: the timer reads the DMX state and
 * updateLed() turns it into images.
 */
#include "surface/PluginViewContainer.h"

#include "dmx/modules/DmxChannelParam.h"
#include "dmx/output/DmxHandler.h"
#include "dmx/output/GlobalDmx.h"
#include "dmx/universe/DmxUniverse.h"
#include "engine/core/ChangeCodes.h"
#include "engine/files/EmbeddedResources.h"
#include "engine/graph/CompoundModule.h"
#include "gui/MainView.h"
#include "modules/controls/XYControl.h"
#include "platform/DialogService.h"
#include "platform/Locks.h"
#include "surface/DesignRenderer.h"
#include "surface/PluginKnobView.h"
#include "surface/PluginUserMessage.h"

#include <algorithm>

namespace
{
/** The DMX channel a view shows, or null when it shows none. */
DmxChannelParam* channelParamOf (PluginObjectView* view)
{
    // Both casts may fail: a view that is no knob, or a knob whose parameter is no DMX channel,
    // gives null, and so does a null view.
    auto* knob = dynamic_cast<PluginKnobView*> (view);
    return knob != nullptr ? dynamic_cast<DmxChannelParam*> (knob->getParam()) : nullptr;
}

/** Releases the Global Fade's twelve settings, in the order the selection sets them. */
void releaseGlobalFade (GlobalDmx& globalFade)
{
    // These are the same settings that syncGlobalsFromSelection() fills. A setting added there has
    // to be added here as well, or it keeps the last channel's value once nothing is selected.
    globalFade.setModType (-1);
    globalFade.setModAmount (-1.0f);
    globalFade.setModPhase (-1.0f);
    globalFade.setModSpeed (-1);
    globalFade.setModShape (-1.0f);
    globalFade.setStlFreq (-1);
    globalFade.setStlGain (-1.0f);
    globalFade.setStlAttack (-1.0f);
    globalFade.setStlRelease (-1.0f);
    globalFade.setStlDir (-1);
    globalFade.setInvert (-1);
    globalFade.setEnabled (-1);
}
} // namespace

PluginViewContainer::PluginViewContainer (const juce::String& backgroundImagePath, bool usePresetDesignToUse,
                                          bool showUsbLed, int defaultWidth, int defaultHeight)
    : usePresetDesign (usePresetDesignToUse)
{
    // Over the editor's main view; over this container while no editor is open.
    auto* mainView = gui::getCurrentMainView();
    // The parent is chosen once, here: a box created without an editor stays on this container
    // when an editor opens later.
    messageBox = std::make_unique<PluginUserMessage> (mainView != nullptr ? mainView : this);

    // The editor's panels pass no path: they draw a design or nothing.
    if (backgroundImagePath.isNotEmpty())
        images = createImages (backgroundImagePath);

    if (backgroundImagePath.contains (".bmp"))
        platform::showMessageBox (platform::DialogIcon::info, "Oops", "Trying to open a bmp. Use only pngs!");

    // Width and height fall back separately: an image that reports 0 for one of them takes only
    // that default.
    const auto width = images != nullptr ? (int) images->getWidth() : 0;
    const auto height = images != nullptr ? (int) images->getHeight() : 0;
    setBounds (0, 0, width > 0 ? width : defaultWidth, height > 0 ? height : defaultHeight);

    // Needs the bounds set above, since the design is rendered at the container's current size.
    parseDesign();

    if (showUsbLed)
    {
        ledOnImage = std::make_unique<PluginImage> (ledOnImageName);
        ledOffImage = std::make_unique<PluginImage> (ledOffImageName);
        led = std::make_unique<juce::ImageComponent>();
        led->setImagePlacement (juce::RectanglePlacement::centred);
        addAndMakeVisible (*led);
        led->setBounds (0, 0, ledWidth, ledHeight);
        // The setBounds() above ran before the LED existed, so its position is set by this
        // explicit call.
        resized();

        // Lit, then told the interface is offline: it starts dark.
        ledLit = true;
        updateLed (true);
    }

    // The container listens to its own keys, so it also gets arrow keys that a focused child
    // leaves unhandled.
    addKeyListener (this);
    startTimer (ledIntervalMs);
}

PluginViewContainer::~PluginViewContainer()
{
    // The timer stops first so that no tick meets a half-destroyed container. The views go before
    // the message box they use; the member order alone would delete the box first.
    stopTimer();
    removeKeyListener (this);
    draggedView = nullptr;
    views.clear();
    led.reset();
    messageBox.reset();
}

//==============================================================================
void PluginViewContainer::attachToEngine (CompoundModule& engineRoot)
{
    // Only a pointer is kept, so the root has to outlive the container's use of it. The new size
    // must be set before parseDesign() renders at it.
    root = &engineRoot;
    setBounds (0, 0, juce::jmax (0, root->getBackgroundWidth()), juce::jmax (0, root->getBackgroundHeight()));
    parseDesign();

    // Cleared before the search, so attaching to a root that lacks one of these modules does not
    // leave a pointer into the former root.
    universe = nullptr;
    globalFade = nullptr;
    xyControl = nullptr;

    for (auto* module : root->getChildren())
    {
        if (auto* u = dynamic_cast<DmxUniverse*> (module))
            universe = u;
        else if (auto* g = dynamic_cast<GlobalDmx*> (module))
            globalFade = g;
        else if (auto* xy = dynamic_cast<XYControl*> (module))
            xyControl = xy;
    }
}

void PluginViewContainer::addView (std::unique_ptr<PluginObjectView> view)
{
    jassert (view != nullptr);

    if (view == nullptr)
        return;

    // Added as a child first, because the move below leaves the local pointer empty.
    addAndMakeVisible (*view);
    views.push_back (std::move (view));
}

std::unique_ptr<PluginObjectView> PluginViewContainer::removeView (PluginObjectView* view)
{
    const auto found = findView (view);

    if (found == views.end())
        return nullptr;

    // Ownership is taken out before the erase, which would otherwise delete the view.
    auto removed = std::move (*found);
    views.erase (found);
    removeChildComponent (view);

    // The caller may delete the view, and the drag and key handlers would then use a dangling
    // pointer.
    if (draggedView == view)
        draggedView = nullptr;

    return removed;
}

std::vector<PluginObjectView*> PluginViewContainer::getViews() const
{
    std::vector<PluginObjectView*> list;

    for (const auto& view : views)
        list.push_back (view.get());

    return list;
}

std::vector<std::unique_ptr<PluginObjectView>>::iterator PluginViewContainer::findView (const juce::Component* view)
{
    // Compares addresses without touching the component, so a foreign or null pointer simply finds
    // nothing; addView() keeps null out of the list.
    return std::find_if (views.begin(), views.end(), [view] (const auto& v) { return v.get() == view; });
}

// Reaches just the views present now: addView() does not pass the flag on, so a view added later
// needs another call.
void PluginViewContainer::setActive (bool shouldBeActive)
{
    active = shouldBeActive;

    for (auto& view : views)
        view->setActive (shouldBeActive);
}

void PluginViewContainer::parseDesign()
{
    // Emptied first, so that a design text without the element lets paint() fall back to the
    // image. Resizing does not render again; whoever changes the size has to call this afterwards.
    background = {};
    loadDesignText();

    const auto document = design::readDesignDocument (getDesignText());

    if (const auto& surface = document.surface (usePresetDesign); surface.has_value())
        background = renderSurfaceDesign (*surface, getWidth(), getHeight());
}

//==============================================================================
void PluginViewContainer::resetSelection()
{
    if (xyControl != nullptr)
        xyControl->setParamsReleased (true);

    if (globalFade == nullptr)
        return;

    for (auto& view : views)
    {
        // Looks only at channels shown by this container's views, and notifies just those whose
        // state really changes.
        if (auto* channel = channelParamOf (view.get()); channel != nullptr && channel->isSelected())
        {
            channel->setSelected (false);
            channel->notify (ChangeCode::selectionChanged);
        }
    }

    releaseGlobalFade (*globalFade);
}

void PluginViewContainer::syncGlobalsFromSelection()
{
    if (universe != nullptr && globalFade != nullptr && root != nullptr)
    {
        // Gathers the selection from the whole root, not from this container's views, so channels
        // shown elsewhere count too.
        const auto selected = root->collectDmxChannelParams();
        const auto* last = selected.empty() ? nullptr : dynamic_cast<const DmxChannelParam*> (selected.back());

        if (last != nullptr)
        {
            // Channels count from 1, the universe's tables from 0: channel 1 reads index 0.
            const auto index = last->channel - 1;
            globalFade->setModType (universe->getOscType (index));
            globalFade->setModAmount (universe->getOscAmount (index));
            globalFade->setModPhase (universe->getOscChase (index));
            globalFade->setModSpeed (universe->getOscSpeed (index));
            globalFade->setModShape (universe->getOscShape (index));
            globalFade->setStlFreq (universe->getStBand (index));
            globalFade->setStlGain (universe->getStLevel (index));
            globalFade->setStlAttack (universe->getStAttack (index));
            globalFade->setStlRelease (universe->getStRelease (index));
            globalFade->setStlDir (universe->getStDirection (index));
            globalFade->setInvert (universe->getInvert (index));
            globalFade->setEnabled (universe->getChannelEnabled (index));
        }
        else
        {
            releaseGlobalFade (*globalFade);
        }

        if (auto* phase = globalFade->getParam (GlobalDmx::modPhaseIndex))
        {
            // Five selected channels give a range of 0 to 5, none gives 0 to 0.
            phase->setMin (0.0f);
            phase->setMax ((float) selected.size());
        }
    }

    // Tested apart from the block above, so the pan/tilt control is bound even without a global
    // fade module. With no such channel selected it receives two empty lists.
    if (universe != nullptr && panTiltControl != nullptr)
    {
        std::vector<DmxChannelParam*> pans, tilts;
        universe->collectSelectedPanTilt (pans, tilts);
        // A vector of derived pointers does not convert to a vector of base pointers, so both are
        // rebuilt element by element.
        panTiltControl->bindTargets (std::vector<ADspParam*> (pans.begin(), pans.end()),
                                     std::vector<ADspParam*> (tilts.begin(), tilts.end()));
    }
}

//==============================================================================
void PluginViewContainer::paint (juce::Graphics& g)
{
    if (background.isValid())
    {
        g.drawImageAt (background, 0, 0);
        return;
    }

    if (images == nullptr)
        return;

    if (const auto image = images->getFirstImage(); image.isValid())
        g.drawImageAt (image, 0, 0);
}

void PluginViewContainer::resized()
{
    // Centres the LED in the bottom 40 pixels: at height 300 an LED 23 high gets y = 260 + 17 / 2
    // = 268.
    if (led != nullptr)
        led->setTopLeftPosition (10, getHeight() - 40 + (40 - led->getHeight()) / 2);
}

void PluginViewContainer::mouseDown (const juce::MouseEvent& event)
{
    const auto position = event.getEventRelativeTo (this).getPosition();

    if (!active)
    {
        // The loop runs on after a hit: where views overlap each one is selected, and the one
        // added last becomes draggedView.
        for (auto& view : views)
        {
            if (view->getBounds().contains (position))
            {
                view->setSelected (true);
                view->repaint();
                draggedView = view.get();
            }
        }
    }

    // Checked in both modes, after any view was selected. A press at (149, 69) resets, one at x
    // 150 does not.
    if (position.x < resetCornerWidth && position.y < resetCornerHeight)
        resetSelection();
}

void PluginViewContainer::mouseDrag (const juce::MouseEvent& event)
{
    // A press without movement must not shift the view.
    if (event.getDistanceFromDragStart() == 0 || active || draggedView == nullptr)
        return;

    if (auto* viewListener = draggedView->getListener())
    {
        const auto position = event.getEventRelativeTo (this).position;
        viewListener->viewMoved (draggedView, (int) position.x, (int) position.y);
    }
}

// Moves the view last pressed by one pixel per key press. Other keys return false, so they travel
// on to whoever handles them.
bool PluginViewContainer::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (draggedView == nullptr)
        return false;

    auto x = draggedView->getX();
    auto y = draggedView->getY();
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::leftKey)
        --x;
    else if (code == juce::KeyPress::rightKey)
        ++x;
    else if (code == juce::KeyPress::upKey)
        --y;
    else if (code == juce::KeyPress::downKey)
        ++y;
    else
        return false;

    if (auto* viewListener = draggedView->getListener())
        viewListener->viewMoved (draggedView, x, y);

    return true;
}

// Accepts everything; itemDropped() sorts out sources that are not among the views.
bool PluginViewContainer::isInterestedInDragSource (const SourceDetails&)
{
    return true;
}

void PluginViewContainer::itemDropped (const SourceDetails& details)
{
    // The source is held weakly and reads as null once deleted, which findView() reports as not
    // found.
    const auto found = findView (details.sourceComponent.get());

    if (found == views.end())
        return;

    auto* view = found->get();

    // Centres the view on the drop point: a 40 by 20 view dropped at (100, 80) is sent to (80,
    // 70).
    if (auto* viewListener = view->getListener())
        viewListener->viewMoved (view, details.localPosition.x - view->getWidth() / 2,
                                 details.localPosition.y - view->getHeight() / 2);
}

//==============================================================================
void PluginViewContainer::timerCallback()
{
    if (led == nullptr)
        return; // nothing to show: the DMX handler is left alone

    auto* handler = DmxHandler::getInstance();
    bool reconnecting = false;

    {
        // Held only for reading the flag, so the LED's images are changed without the lock.
        const juce::ScopedLock lock (platform::channelTableLock());
        reconnecting = handler->usbOffline.load();
    }

    updateLed (reconnecting || handler->isPaused());
}

void PluginViewContainer::updateLed (bool offline)
{
    if (led == nullptr)
        return;

    if (offline)
    {
        // Acts only on the change from lit to dark, so further offline ticks cost nothing. The
        // constructor sets ledLit beforehand because otherwise this branch would be skipped and
        // the LED would have no image.
        if (ledLit)
        {
            ledLit = false;
            led->setImage (ledOffImage->getFirstImage());
        }

        return;
    }

    // Each online tick flips the LED: 250 ms lit, 250 ms dark.
    ledLit = !ledLit;
    led->setImage ((ledLit ? ledOnImage : ledOffImage)->getFirstImage());
    led->repaint();
}
