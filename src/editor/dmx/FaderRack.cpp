/*
 * Shows one universe of DMX channels as a scrolling row of faders, with a strip below that maps
 * the fixtures and carries a thumb for scrolling. The rack builds a fader per shown channel and
 * lays them out; the scroller turns thumb positions into view positions, and the scroller and the
 * +/- buttons change the common fader width. After a width change the rack must be laid out before
 * the thumb is measured, because the thumb's size comes from the content's width. Wheel and arrow
 * keys step the selected faders.
 */
#include "editor/dmx/FaderRack.h"

#include "dmx/modules/DmxChannelParam.h"
#include "dmx/universe/DmxUniverse.h"
#include "editor/look/GuiColours.h"
#include "editor/dmx/UniverseSelector.h"
#include "engine/graph/CompoundModule.h"
#include "platform/Settings.h"
#include "surface/dmx/DmxChannelController.h"
#include "surface/PluginViewContainer.h"

#include <algorithm>
#include <cmath>

// Shared by the rack, the scroller and the buttons. Changing it moves nothing by itself; the rack
// has to run resized() afterwards.
int faderWidth = 34;

using DmxSizes::channelsPerUniverse;

namespace
{
// Looks at direct children only, not deeper in the tree; null when the root is null or holds no
// universe.
DmxUniverse* firstUniverseOf (CompoundModule* root)
{
    if (root == nullptr)
        return nullptr;

    for (auto* module : root->getChildren())
        if (auto* u = dynamic_cast<DmxUniverse*> (module))
            return u;

    return nullptr;
}

/** 255 − (255 − c) × 0.71428573, truncated. */
juce::uint8 brighten (juce::uint8 c)
{
    // Lifts a channel towards white: 0 becomes 72, 200 becomes 215 and 255 stays 255.
    return (juce::uint8) (int) (255.0f - (float) (255 - c) * 0.71428573f);
}
} // namespace

//==============================================================================
void FaderRack::Ticker::refresh()
{
    for (auto& fader : rack.faders)
        if (fader->isVisible())
            fader->refresh();
}

void FaderRack::Ticker::poll()
{
    for (auto& fader : rack.faders)
        if (fader->isVisible())
            fader->poll();

    // exchange() reads and clears the flag in one step, so a request raised during the sync stays
    // set for the next poll, and several raised between two polls lead to one sync.
    if (rack.globalsSyncRequest.exchange (false) && rack.content != nullptr)
        rack.content->syncGlobalsFromSelection();
}

//==============================================================================
FaderRack::FaderRack (CompoundModule* root) : ColouredViewport (guiBaseColour())
{
    setName ("FaderRack");
    setScrollBarsShown (false, false);

    content = new PluginViewContainer ({}, false, false, 800, 600);
    content->setName ("FaderRackContent");

    if (root != nullptr)
        content->attachToEngine (*root);

    dmxUniverse = firstUniverseOf (root);
    // The true hands content to the viewport, which deletes it.
    setViewedComponent (content, true);
}

FaderRack::~FaderRack()
{
    // The faders were built on content, which goes with the viewport base, so they are destroyed
    // before it.
    clearFaders();
}

void FaderRack::clearFaders()
{
    faders.clear();
}

// A channel counts as unused when it has no parameter, its parameter carries no fixture name, or
// it is overridden. The override's value is fetched only because the call needs somewhere to put
// it.
bool FaderRack::isUnused (const DmxUniverse& u, int channel)
{
    auto* param = u.getChannelParamByNumber (channel);

    if (param == nullptr || param->getFixtureName().isEmpty())
        return true;

    int fixed = 0;
    return param->getOverride (fixed);
}

void FaderRack::rebuild (ADspParamListener* newListener, XYControl* newXYControl)
{
    // Null arguments keep the listener and control from an earlier call, so the faders can be
    // rebuilt without passing them again.
    if (newListener != nullptr)
        listener = newListener;

    if (newXYControl != nullptr)
        xyControl = newXYControl;

    clearFaders();
    // Each rebuild replaces the current width with the stored setting, or 34 when there is none.
    faderWidth = (int) getSettingDouble ("faderw", 34.0);

    if (dmxUniverse == nullptr)
        return;

    // Channel numbers start at 1. With 512 channels per universe, universe 1 has base 512 and
    // covers 513 to 1024.
    const int base = universe * channelsPerUniverse;
    const int total = DmxUniverse::numUniverses * channelsPerUniverse;
    faders.reserve (channelsPerUniverse);
    int x = firstX;

    for (int c = base + 1; c <= base + channelsPerUniverse; ++c)
    {
        if (c > total)
            continue;

        auto* param = dmxUniverse->getChannelParamByNumber (c);

        // A skipped channel does not advance x, so the remaining faders close up without a gap.
        if (param == nullptr || (hideUnused && isUnused (*dmxUniverse, c)))
            continue;

        auto fader = std::make_unique<DmxChannelController> (*content, *param, x, xyControl, faderWidth);
        fader->setHideOverridden (hideUnused);
        fader->setHook (listener);
        // Each fader gets a pointer to the rack's own flag, which Ticker::poll() reads and clears.
        fader->setGlobalsSyncRequest (&globalsSyncRequest);
        faders.push_back (std::move (fader));
        x += faderWidth + gap;
    }
}

DmxChannelController* FaderRack::findFader (int channel) const noexcept
{
    for (auto& fader : faders)
        if (fader->getChannelParam().channel == channel)
            return fader.get();

    return nullptr;
}

// Places the faders from left to right at the current shared width, using the same steps as
// rebuild(), then makes the content exactly as wide as the row. It runs after width changes as
// well as after real size changes.
void FaderRack::resized()
{
    if (content == nullptr)
        return;

    int x = firstX;
    const int height = std::max (0, getHeight() - faderHeightMargin);

    for (auto& fader : faders)
    {
        fader->setBounds ({x, faderTop, faderWidth, height});
        x += faderWidth + gap;
    }

    content->setSize (x, getHeight());

    // Nudging the view makes the viewport recompute what it shows.
    const auto position = getViewPosition();
    setViewPosition (position.x + 1, position.y);
    setViewPosition (position);
}

void FaderRack::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // The wheel steps the selected faders instead of scrolling the rack.
    wheelSelected (wheel);
}

void FaderRack::lookAndFeelChanged()
{
    fillColour = guiBaseColour();
    repaint();
}

// Moves each selected fader by a number of items and tells its view's listener directly. With
// clampToRange the index stays within the items; without it, an index past either end goes to
// normalisedForIndex() as it is.
void FaderRack::stepSelected (int steps, bool clampToRange)
{
    for (auto& fader : faders)
    {
        auto& param = fader->getChannelParam();

        if (!param.isSelected())
            continue;

        const int items = param.getNumItems();
        auto& view = fader->getFader();
        // Turns the 0 to 1 value into an item index. With 256 items, 0.5 gives 128, while 1.0
        // gives 256 and is held at 255.
        int index = std::min (items - 1, (int) (view.getValue() * (float) items));
        index += steps;

        if (clampToRange)
            index = juce::jlimit (0, items - 1, index);

        view.setValue (param.normalisedForIndex (index));

        if (auto* viewListener = view.getListener())
            viewListener->valueChanged (&view);

        view.repaint();
    }
}

// Up and down step by one item, or by ten with Shift. False for other keys tells the caller that
// the key was not used.
bool FaderRack::nudgeSelected (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();

    if (code != juce::KeyPress::upKey && code != juce::KeyPress::downKey)
        return false;

    const int size = key.getModifiers().isShiftDown() ? 10 : 1;
    stepSelected (code == juce::KeyPress::upKey ? size : -size, false);
    return true;
}

void FaderRack::wheelSelected (const juce::MouseWheelDetails& wheel)
{
    auto delta = wheel.deltaY;

    // Undoes the system's reversed scrolling, so the wheel's physical direction decides.
    if (wheel.isReversed)
        delta = -delta;

    if (delta == 0.0f)
        return;

    // A delta of 0.25 gives 16 steps. One of 0.01 truncates to 0 and is raised to a single step,
    // so slow wheel movement still has an effect.
    int steps = (int) (delta * 64.0f);

    if (steps == 0)
        steps = delta > 0.0f ? 1 : -1;

    stepSelected (steps, true);
}

//==============================================================================
FaderScroller::FaderScroller (FaderRack& rackToScroll) : ColouredBox (guiBaseColour()), rack (rackToScroll)
{
    setName ("FaderScroller");
}

void FaderScroller::lookAndFeelChanged()
{
    fillColour = guiBaseColour();
    repaint();
}

void FaderScroller::paint (juce::Graphics& g)
{
    g.fillAll (guiDarkColour());

    if (auto* u = rack.getDmxUniverse())
    {
        // The configuration keeps its fixtures sorted by first channel, equal ones in their order.
        const auto& config = u->getConfig();

        const int base = universe * channelsPerUniverse;
        const float iw = (float) (getWidth() - 4);
        const float ih = (float) (getHeight() - 4);

        auto overriddenIn = [u] (int first, int last)
        {
            int count = 0;

            for (int c = first; c <= last; ++c)
                if (auto* p = u->getChannelParamByNumber (c))
                    if (int fixed = 0; p->getOverride (fixed))
                        ++count;

            return count;
        };

        // A fixture must lie wholly inside the shown universe; one that crosses its edge is left
        // out.
        auto inUniverse = [base] (const DmxFixtureMapping& f)
        { return f.from > base && f.to <= base + channelsPerUniverse && f.from <= f.to; };

        int slots = channelsPerUniverse;

        // The strip's full width stands for this many channels: the whole universe, or only the
        // fixtures' channels that are not overridden.
        if (hideUnused)
        {
            slots = 0;

            for (const auto& f : config.getFixtures())
                if (inUniverse (f))
                    slots += f.size() - overriddenIn (f.from, f.to);
        }

        // With every channel hidden there is nothing to place.
        if (slots > 0 && iw > 0.0f)
        {
            const float p = iw / (float) slots;
            int running = 0;

            for (const auto& f : config.getFixtures())
            {
                if (!inUniverse (f))
                    continue;

                // Channels 10 to 19 span 10 slots; with two of them overridden the block is 8
                // slots wide.
                const int m = ((f.to - 1) % channelsPerUniverse) - ((f.from - 1) % channelsPerUniverse) + 1
                              - overriddenIn (f.from, f.to);
                // With unused channels hidden, the blocks are packed one after another, which
                // relies on the sorted fixture order; otherwise each sits at its first channel's
                // place in the universe.
                const int position = hideUnused ? running : (f.from - 1) % channelsPerUniverse;
                running += m;

                auto colour = fixtureIconColour (f.colour);

                // A fixture whose first head is a marker is brightened twice, so a colour part of
                // 0 goes to 72 and then to 124.
                if (!f.heads.empty() && f.heads.front().marker)
                {
                    for (int i = 0; i < 2; ++i)
                        colour = juce::Colour (brighten (colour.getRed()), brighten (colour.getGreen()),
                                               brighten (colour.getBlue()), colour.getAlpha());
                }

                g.setColour (colour);
                // The width has a floor of 2 pixels, so a one-channel fixture stays visible on a
                // narrow strip.
                g.fillRoundedRectangle ((float) position * p + 2.0f, 3.0f, std::max ((float) m * p - 1.0f, 2.0f),
                                        ih - 2.0f, 4.0f);
            }
        }
    }

    g.setColour (juce::Colour (0xFFFFFFFF));
    g.drawRect (thumbX + 2, 2, thumbWidth - 4, getHeight() - 4, 1);
}

// Makes the thumb the same share of the strip as the rack's view is of its content, but at least
// 10 pixels. A strip of 600, a view of 800 and a content of 3200 give 150. The product is taken in
// 64 bits so that it can't overflow an int.
void FaderScroller::updateThumbWidth()
{
    const int contentWidth = rack.getViewedComponent() != nullptr ? rack.getViewedComponent()->getWidth() : 0;

    // A rack without content (no faders laid out yet), or narrower than its view, shows the whole
    // strip as visible; the thumb then fills the strip and there is nothing to scroll.
    if (contentWidth <= 0)
        thumbWidth = std::max (10, getWidth());
    else
        thumbWidth = std::max (10, (int) std::min<juce::int64> (getWidth(), (juce::int64) getWidth() * rack.getWidth()
                                                                                 / contentWidth));

    // A wider thumb may now reach past the strip's end, so its position is limited again. The
    // inner max keeps the upper limit from going negative on a strip narrower than the thumb.
    thumbX = juce::jlimit (0, std::max (0, getWidth() - thumbWidth), thumbX);
}

void FaderScroller::resized()
{
    updateThumbWidth();
}

void FaderScroller::setHideUnused (bool shouldHide)
{
    hideUnused = shouldHide;
    updateThumbWidth();
    repaint();
}

void FaderScroller::scrollRack()
{
    auto* viewed = rack.getViewedComponent();

    if (viewed != nullptr)
    {
        // The thumb's free travel maps onto the content's hidden width. With a strip of 600, a
        // thumb of 150, a view of 800 and a content of 3200, thumbX 225 is half of 450 and scrolls
        // to 1200.
        const int travel = getWidth() - thumbWidth;
        // A thumb that fills the strip leaves nothing to scroll.
        const int x = travel > 0 ? juce::roundToInt ((double) (viewed->getWidth() - rack.getWidth()) * thumbX / travel)
                                 : 0;
        rack.setViewPosition (std::max (0, x), 0);
        // Lays out the faders again at the current width; the view position just set is nudged and
        // put back there.
        rack.resized();
    }

    repaint();
}

void FaderScroller::mouseMove (const juce::MouseEvent& event)
{
    const int x = event.x;

    if (std::abs (x - thumbX) < edgeZone)
        setMouseCursor (juce::MouseCursor::LeftEdgeResizeCursor);
    else if (std::abs (x - (thumbX + thumbWidth)) < edgeZone)
        setMouseCursor (juce::MouseCursor::RightEdgeResizeCursor);
    else if (x > thumbX && x < thumbX + thumbWidth)
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void FaderScroller::mouseDown (const juce::MouseEvent& event)
{
    const int x = event.x;
    // Modes 1 and 2 are the left and right edge, which change the fader width; 3 moves the thumb;
    // 0 is a press outside it, which pages by one thumb width. The edges are tested first, so they
    // win over the middle on a narrow thumb.
    dragMode = 0;
    pressX = x;
    pressThumbX = thumbX;

    if (thumbX - edgeZone < x && x < thumbX + edgeZone)
        dragMode = 1;
    else if (thumbX + thumbWidth - edgeZone < x && x < thumbX + thumbWidth + edgeZone)
        dragMode = 2;
    else if (x > thumbX && x < thumbX + thumbWidth)
        dragMode = 3;
    else
    {
        thumbX += x < thumbX ? -thumbWidth : thumbWidth;
        thumbX = juce::jlimit (0, std::max (0, getWidth() - thumbWidth), thumbX);
        scrollRack();
    }
}

void FaderScroller::mouseDrag (const juce::MouseEvent& event)
{
    dragging = true;
    const int x = event.x;

    if (dragMode == 1 || dragMode == 2)
    {
        const int d = x - pressX;

        // Movement of a single pixel is ignored until it adds up to two. Dragging right narrows
        // the faders, down to 16, and dragging left widens them, up to 60: from 34, four pixels to
        // the right give 30.
        if (d > 1 || d < -1)
        {
            faderWidth = d > 1 ? std::max (16, faderWidth - d) : std::min (60, faderWidth - d);
            // Later movement is measured from here, so the same distance isn't applied twice.
            pressX = x;

            if (auto* panel = getParentComponent())
                if (auto* outer = panel->getParentComponent())
                    outer->resized();

            if (auto* panel = getParentComponent())
                panel->resized();
        }
    }
    else if (dragMode == 3)
    {
        // Works from the thumb's position at the press, so the thumb keeps its distance from the
        // pointer and comes back after overshooting an end.
        thumbX = juce::jlimit (0, std::max (0, getWidth() - thumbWidth), pressThumbX + x - pressX);
    }

    scrollRack();
    // scrollRack() lays out the rack and may change the content's width, so the thumb is measured
    // after it.
    updateThumbWidth();
    repaint();
}

void FaderScroller::mouseUp (const juce::MouseEvent&)
{
    dragMode = 0;
    dragging = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    updateThumbWidth();
    repaint();
}

//==============================================================================
FaderButtons::FaderButtons (FaderRack& rackToSize) : ColouredBox (guiBaseColour()), rack (rackToSize)
{
    setName ("FaderButtons");
    minus = new juce::TextButton ("-");
    plus = new juce::TextButton ("+");

    for (auto* button : {minus, plus})
    {
        addAndMakeVisible (button);
        button->addListener (this);
    }
}

FaderButtons::~FaderButtons()
{
    minus->removeListener (this);
    plus->removeListener (this);
}

void FaderButtons::lookAndFeelChanged()
{
    fillColour = guiBaseColour();
    repaint();
}

void FaderButtons::buttonClicked (juce::Button* button)
{
    // Any button other than plus counts as minus.
    const int step = button == plus ? 1 : -1;
    faderWidth = juce::jlimit (minimumWidth, maximumWidth, faderWidth + step);
    rack.resized();

    // The panel's layout then fits the strip's thumb to the new content width.
    if (auto* panel = getParentComponent())
        panel->resized();
}

void FaderButtons::resized()
{
    const int w = getWidth() > 8 ? getWidth() - 8 : 0;
    const int h = getHeight() > 8 ? getHeight() - 8 : 0;
    minus->setBounds (4, 4, w / 2, h);
    // Plus takes the odd pixel: an inner width of 53 splits into 26 and 27.
    plus->setBounds (4 + w / 2, 4, w - w / 2, h);
}

//==============================================================================
FaderPanel::FaderPanel (CompoundModule* root) : ColouredBox (guiBaseColour())
{
    setName ("FaderPanel");

    // The rack comes first because the other three take a reference to it, and the selector also
    // needs the scroller.
    rack = new FaderRack (root);
    scroller = new FaderScroller (*rack);
    buttons = new FaderButtons (*rack);
    selector = new UniverseSelector (*rack, *scroller);

    addAndMakeVisible (rack);
    addAndMakeVisible (scroller);
    addAndMakeVisible (buttons);
    addAndMakeVisible (selector);
}

void FaderPanel::lookAndFeelChanged()
{
    fillColour = guiBaseColour();
    repaint();
}

void FaderPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    // The bottom row takes a tenth of the height within 30 to 50 pixels: a height of 400 gives 40,
    // one of 200 gives 30.
    const int s = juce::jlimit (30, 50, (int) (0.1 * h));
    // At a width of 1000 the scroller covers 0 to 820, the buttons 820 to 880 and the selector 880
    // to 1000 at full height, with the rack above the first two.
    rack->setBounds (0, 0, w - 120, h - s);
    buttons->setBounds (w - 180, h - s, 60, s);
    scroller->setBounds (0, h - s, w - 180, s);
    selector->setBounds (w - 120, 0, 120, h);

    // The rack lays out the faders at the current width; the strip follows what it shows.
    rack->resized();
    scroller->updateThumbWidth();
    scroller->repaint();
}

void FaderPanel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A wheel event that reaches the panel steps the selected faders just as one over the rack
    // does.
    rack->wheelSelected (wheel);
}
