/*
 * Shows one DMX channel as a fader with a caption, a function text and a value text, and lets the
 * mouse edit it alone or as part of a selection. DmxChannelView turns presses and drags into
 * numbered commands for its listener, the DmxChannelController, which applies them to channels
 * across all universes. Changes come back through update(), which only raises flags; refresh()
 * later moves the fader, and poll() rewrites the texts and passes selection changes on. The
 * container owns the four views, while the controller keeps plain pointers to them and removes
 * them when it goes. The last clicked channel and last pressed caption are shared by all
 * controllers, so a range can start on one fader and end on another.
 */
#include "surface/DmxChannelController.h"

#include "dmx/modules/DmxChannelParam.h"
#include "dmx/universe/DmxUniverse.h"
#include "editor/GuiColours.h"
#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/ADspParamListener.h"
#include "engine/params/ParamTweaks.h"
#include "engine/presets/ShowHooks.h"
#include "engine/presets/ShowManager.h"
#include "gui/Fonts.h"
#include "modules/controls/XYControl.h"
#include "surface/PluginLabelView.h"
#include "surface/PluginViewContainer.h"

#include <algorithm>
#include <cmath>

// The starting point for a shift-click range, set by the selection and drag commands; -1 means
// there is none, and a shift-click then selects just its own channel.
int DmxChannelController::lastClickedChannel = -1;
// The starting point for a shift-press on a caption. The initial -1 is clamped to 1 in
// labelPressed(), so a first shift-press marks from channel 1 onwards.
int DmxChannelController::lastLabelChannel = -1;

namespace
{
constexpr juce::uint32 faderColour = 0xFFFFFF00;
constexpr float captionFontHeight = 18.0f;
constexpr float labelFontHeight = 14.0f;

CompoundModule* channelRootOf (ADspParam& param)
{
    // Null when the parameter has no owner or the owner's root is another kind of module; the
    // callers then do without tweaks.
    auto* owner = param.getOwner();
    return owner != nullptr ? dynamic_cast<CompoundModule*> (owner->getRoot()) : nullptr;
}

float shownValueOf (const DmxChannelParam& param) noexcept
{
    // An override wins over the parameter's own value and is scaled from 0 .. 255, so 51 shows as
    // 0.2.
    int fixed = 0;

    if (param.getOverride (fixed))
        return (float) fixed / 255.0f;

    const auto minimum = param.getMin();
    const auto range = param.getMax() - minimum;
    // An empty range gives 0 instead of a division by zero.
    return range != 0.0f ? (param.getValue() - minimum) / range : 0.0f;
}

bool containsDigit (const juce::String& text)
{
    return text.containsAnyOf ("0123456789");
}

/** c → int(c × 0.71428573), twice, for red, green and blue; alpha kept. */
juce::Colour darkenTwice (juce::Colour colour)
{
    auto step = [] (juce::uint8 c) { return (juce::uint8) (int) ((int) ((float) c * 0.71428573f) * 0.71428573f); };
    return juce::Colour (step (colour.getRed()), step (colour.getGreen()), step (colour.getBlue()),
                         colour.getAlpha());
}
} // namespace

juce::Colour fixtureIconColour (int colourIndex)
{
    static constexpr juce::uint32 colours[] = {0xFFFF8888, 0xFF88FF88, 0xFF8888FF,
                                               0xFFFFFF88, 0xFFFF88FF, 0xFF88FFFF};

    if (colourIndex < 0 || colourIndex >= (int) std::size (colours))
        return juce::Colour (0x00000000);

    // The first entry's channels go 255 to 182 to 130 and 136 to 97 to 69, so index 0 yields (130,
    // 69, 69).
    return darkenTwice (juce::Colour (colours[colourIndex]));
}

//==============================================================================
DmxChannelView::DmxChannelView (PluginObjectListener* listenerToUse, DmxChannelParam* param,
                                const juce::String& imagePath, int x, int y, float initialValue, int width, int height)
    : PluginEnumView (nullptr, listenerToUse, param, imagePath, x, y, initialValue, 256, verticalBarStyle, width,
                      height, juce::Colour (faderColour)),
      channelParam (param)
{
    setName ("DmxChannelView");
    setTooltip ({});
}

DmxChannelView::~DmxChannelView() = default;

void DmxChannelView::dropParam() noexcept
{
    // The base class holds its own pointer to the parameter, so both must be dropped; the mouse
    // handlers test this one before using it.
    channelParam = nullptr;
    PluginEnumView::dropParam();
}

bool DmxChannelView::isOverridden() const noexcept
{
    int fixed = 0;
    return channelParam != nullptr && channelParam->getOverride (fixed);
}

void DmxChannelView::mouseDown (const juce::MouseEvent& event)
{
    if (isOverridden() || channelParam == nullptr)
        return;

    if (listener != nullptr)
    {
        const auto mods = event.mods;
        // Only a plain press may start a drag; with shift or ctrl held the press edits the
        // selection and the values stay put.
        dragEnabled = !mods.isShiftDown() && !mods.isCtrlDown();

        // Channel numbers start at 1 and this index at 0, so channel 1 is passed as 0.
        if (auto* universe = channelParam->getUniverse())
            universe->setChannelEnabled (channelParam->channel - 1, 1);

        // A command may lead to this view being deleted, so the pointer is tested before the view
        // is touched again. The selected state is read first because the commands below change it.
        const SafePointer<DmxChannelView> alive (this);
        const bool selected = channelParam->isSelected();

        if (mods.isShiftDown())
        {
            listener->channelCommand (this, 4);
        }
        else if (mods.isCtrlDown())
        {
            listener->channelCommand (this, selected ? 2 : 1);
        }
        else
        {
            // Pressing an unselected channel clears the old selection and then selects this one.
            // Pressing a selected channel skips the clearing, so the whole group stays together
            // for the drag that may follow.
            if (!selected)
                listener->channelCommand (this, 3);

            if (alive != nullptr)
                listener->channelCommand (this, 1);
        }

        if (alive == nullptr)
            return;
    }

    PluginEnumView::mouseDown (event);
}

void DmxChannelView::mouseDrag (const juce::MouseEvent& event)
{
    if (isOverridden() || !dragEnabled)
        return;

    // A press that has not moved by a whole pixel sends no value, so a mere click leaves the
    // group's values alone.
    if (juce::roundToInt (event.getDistanceFromDragStart()) < 1)
        return;

    // The base class sets the new fader position first; command 5 then reads it from this view and
    // spreads it over the selection, provided the view still exists.
    const SafePointer<DmxChannelView> alive (this);
    PluginKnobView::mouseDrag (event);

    if (alive != nullptr && listener != nullptr)
        listener->channelCommand (this, 5);
}

void DmxChannelView::mouseUp (const juce::MouseEvent& event)
{
    // A press whose channel became overridden midway still ends its gesture and lets go of the
    // channels it held; only a press that opened nothing is ignored.
    if (isOverridden() && !gestureOpen)
        return;

    dragEnabled = false;
    PluginEnumView::mouseUp (event);
}

void DmxChannelView::mouseDoubleClick (const juce::MouseEvent&)
{
    // Command 0 selects the channels with the same function text. There is no override test here,
    // so it works on an overridden channel too.
    if (listener != nullptr)
        listener->channelCommand (this, 0);
}

//==============================================================================
DmxChannelController::DmxChannelController (PluginViewContainer& containerToUse, DmxChannelParam& paramToUse, int x,
                                            XYControl* xy, int faderWidth)
    : PluginController (&paramToUse, nullptr), container (containerToUse), channelParam (paramToUse),
      root (channelRootOf (paramToUse)), xyModule (xy)
{
    channelParam.addObserver (this);

    const auto* tweaks = root != nullptr ? root->getParamTweaks (&channelParam) : nullptr;
    const auto imagePath = tweaks != nullptr ? tweaks->getGraphicsFile() : juce::String();

    // The fader is built first because the positions of the texts below depend on its height.
    auto newFader = std::make_unique<DmxChannelView> (this, &channelParam, imagePath, x, faderTopPadding,
                                                      shownValueOf (channelParam), faderWidth, defaultFaderHeight);
    newFader->setTag (root != nullptr ? root->getParamControlType (&channelParam) : 0);
    fader = newFader.get();
    // Ownership moves to the container here; the plain pointer stays in use until the destructor
    // removes the view.
    container.addView (std::move (newFader));

    valueLabelYOffset = fader->getHeight() + 25;
    const auto text = guiTextColour();

    // The position and size given here are placeholders; layoutFixtureLabel() sets the real ones.
    auto newCaption = std::make_unique<PluginLabelView> (this, 0, 0, 50, 30, channelParam.getChannelName(), false,
                                                         text, captionFontHeight, true);
    newCaption->setName ("FaderCaption");
    caption = newCaption.get();
    container.addView (std::move (newCaption));

    // The text is 8 pixels wider than the fader on either side, hence the - 8 and the + 16.
    auto newFunction = std::make_unique<PluginLabelView> (this, x + labelXOffset - 8, valueLabelYOffset - 5,
                                                          faderWidth + 16, labelHeight, channelParam.getLabel(), false,
                                                          text, labelFontHeight, false);
    newFunction->setName ("FaderFunction");
    newFunction->setReadOnly();
    functionLabel = newFunction.get();
    container.addView (std::move (newFunction));

    auto newValue = std::make_unique<PluginLabelView> (this, x + labelXOffset - 8, valueLabelYOffset + 10,
                                                       faderWidth + 16, labelHeight, valueText (channelParam), true,
                                                       text, labelFontHeight, false);
    newValue->setName ("FaderValue");
    valueLabel = newValue.get();
    container.addView (std::move (newValue));

    // This needs all four views, so it must come after the last of them is created.
    layoutFixtureLabel();
}

DmxChannelController::~DmxChannelController()
{
    // Unregistering comes first, so that no change notice arrives while the views are being
    // removed.
    channelParam.removeObserver (this);

    // The container hands each view back, and it goes here.
    for (PluginObjectView* view : {static_cast<PluginObjectView*> (fader), static_cast<PluginObjectView*> (caption),
                                   static_cast<PluginObjectView*> (functionLabel),
                                   static_cast<PluginObjectView*> (valueLabel)})
        container.removeView (view);
}

//==============================================================================
juce::String DmxChannelController::valueText (DmxChannelParam& param)
{
    int fixed = 0;

    // An override of 128 reads "[ 128 ]"; the brackets tell it apart from the parameter's own
    // value.
    if (param.getOverride (fixed))
        return "[ " + juce::String (fixed) + " ]";

    // The value, not the audio thread's slice (getCurrentText()): this runs on the message thread.
    return param.format (param.getValue(), false);
}

juce::Colour DmxChannelController::captionColour (int colourIndex)
{
    return fixtureIconColour (colourIndex);
}

int DmxChannelController::totalChannels() const noexcept
{
    // Channel numbers run on through all universes, starting at 1; two universes would give 1 ..
    // 1024.
    return DmxUniverse::numUniverses * 512;
}

DmxChannelParam* DmxChannelController::channelAt (int channelNumber) const noexcept
{
    auto* universe = channelParam.getUniverse();

    // Null stands for a number out of range or a parameter without a universe, so the loops over
    // channels test each result.
    if (universe == nullptr || channelNumber < 1 || channelNumber > totalChannels())
        return nullptr;

    return universe->getChannelParamByNumber (channelNumber);
}

DmxFixtureMapping* DmxChannelController::fixtureHolding (int channelNumber) const noexcept
{
    auto* universe = channelParam.getUniverse();
    return universe != nullptr ? universe->getConfig().findFixtureHolding (channelNumber) : nullptr;
}

bool DmxChannelController::fixtureSelected (int channelNumber) const noexcept
{
    const auto* fixture = fixtureHolding (channelNumber);
    // The marker on the first head stands for the whole fixture; a fixture without heads counts as
    // not selected.
    return fixture != nullptr && !fixture->heads.empty() && fixture->heads.front().marker;
}

//==============================================================================
void DmxChannelController::setVisible (bool shouldBeVisible)
{
    PluginController::setVisible (shouldBeVisible);

    // The views belong to the container, not to this controller, so each one is switched by
    // itself.
    for (juce::Component* view : {static_cast<juce::Component*> (fader), static_cast<juce::Component*> (caption),
                                  static_cast<juce::Component*> (functionLabel),
                                  static_cast<juce::Component*> (valueLabel)})
        view->setVisible (shouldBeVisible);
}

void DmxChannelController::refresh()
{
    // The flag is cleared before the value is read, so a change that arrives in between raises it
    // again and is picked up by the next call.
    if (!valueDirty.exchange (false))
        return;

    // The value, not the audio thread's slice: this runs on the message thread.
    const auto v = channelParam.getValue();

    if (v != fader->getValue())
    {
        fader->setValue (v);
        fader->repaint();
    }
}

void DmxChannelController::poll()
{
    const bool textWasDirty = textDirty.exchange (false);
    const bool selectionWasDirty = selectionDirty.exchange (false);

    if (!textWasDirty)
        return;

    valueLabel->setText (valueText (channelParam));
    functionLabel->setText (channelParam.getLabel());
    caption->setText (channelParam.getChannelName());
    layoutFixtureLabel();

    if (selectionWasDirty)
    {
        // With a shared request flag, the controller only raises it and leaves the syncing to
        // whoever reads it; without one it syncs right here.
        if (syncRequest != nullptr)
            syncRequest->store (true);
        else
            syncGlobals();
    }
}

void DmxChannelController::setBounds (juce::Rectangle<int> box)
{
    // Only the fader takes the box; the texts are placed from its new bounds.
    fader->setBounds (box);
    layoutFixtureLabel();
}

//==============================================================================
void DmxChannelController::gestureStarted (PluginObjectView* view)
{
    // gestureEnded() makes the same test, so the hook gets a matching begin and end for the fader
    // and none for the text views.
    if (view == fader && hook != nullptr)
        hook->beginGesture (&channelParam);
}

void DmxChannelController::valueChanged (juce::Component* source)
{
    if (source == fader)
    {
        // The fader's position runs over 0 .. 1 and is stretched to the parameter's range: 0.5 on
        // a range of 0 .. 255 sets 127.5.
        const auto minimum = channelParam.getMin();
        channelParam.setValue (minimum + (channelParam.getMax() - minimum) * fader->getValue(),
                               ChangeCode::valueChanged);
        valueLabel->setText (valueText (channelParam));

        if (hook != nullptr)
            hook->parameterChanged (&channelParam);
    }
    else if (source == valueLabel)
    {
        channelParam.setFromText (valueLabel->getText());
        // The text is written back from the parameter, so the label shows what was accepted rather
        // than what was typed.
        valueLabel->setText (valueText (channelParam));
    }
}

void DmxChannelController::gestureEnded (PluginObjectView* view)
{
    // A group move marks every channel it moved as held; the end of any press lets them all go.
    for (int c = 1; c <= totalChannels(); ++c)
        if (auto* p = channelAt (c))
            p->setGroupEditMark (false);

    if (view == fader && hook != nullptr)
        hook->endGesture (&channelParam);
}

void DmxChannelController::setChannelSelected (DmxChannelParam& p, bool shouldBeSelected)
{
    // Leaving early when nothing changes keeps the sweeps over all channels from notifying the
    // observers of channels that already have the wanted state.
    if (p.isSelected() == shouldBeSelected)
        return;

    p.setSelected (shouldBeSelected);
    p.notify (ChangeCode::selectionChanged);
}

void DmxChannelController::releaseXY()
{
    if (xyModule == nullptr || channelParam.getUniverse() == nullptr)
        return;

    // The call needs a place for this second answer, which is not used here.
    bool oscillating = false;
    xyModule->setParamsReleased (!channelParam.getUniverse()->hasSelectedPanTilt (oscillating));
}

void DmxChannelController::syncGlobals()
{
    container.syncGlobalsFromSelection();
}

void DmxChannelController::channelCommand (PluginObjectView* view, int command)
{
    auto* channelView = dynamic_cast<DmxChannelView*> (view);

    if (channelView == nullptr)
        return;

    const int ch = channelParam.channel;
    const int total = totalChannels();

    switch (command)
    {
        case 0:
        {
            // When the clicked channel's fixture is selected, the match is limited to selected
            // fixtures; otherwise each channel with the same function text is taken. Channels
            // already selected stay so.
            const bool s0 = fixtureSelected (ch);
            const auto& function = channelParam.getLabel();
            bool h = false;

            for (int i = 1; i <= total; ++i)
            {
                if (fixtureHolding (i) != nullptr)
                    h = fixtureSelected (i);

                if (auto* p = channelAt (i); p != nullptr && p->getLabel() == function && (!s0 || h))
                    setChannelSelected (*p, true);
            }

            lastClickedChannel = ch;
            releaseXY();
            break;
        }

        case 1:
        case 2:
            // Deselecting a channel also makes it the starting point of the next shift-click
            // range.
            setChannelSelected (channelParam, command == 1);
            lastClickedChannel = ch;
            releaseXY();
            break;

        case 3:
            for (int i = 1; i <= total; ++i)
                if (auto* p = channelAt (i))
                    setChannelSelected (*p, false);

            releaseXY();
            // Clearing the selection forgets the range's starting point; on a plain press, the
            // command 1 that follows sets it again.
            lastClickedChannel = -1;
            break;

        case 4:
        {
            // The range is clamped to the channels that exist, whatever the last click was.
            const int from = lastClickedChannel < 0 ? ch : juce::jlimit (1, total, std::min (lastClickedChannel, ch));
            // Both ends are included and may come in either order: a last click on 10 and a
            // shift-click on 4 select 4 .. 10. The range is added to the existing selection.
            const int to = lastClickedChannel < 0 ? ch : juce::jlimit (1, total, std::max (lastClickedChannel, ch));

            for (int i = from; i <= to; ++i)
                if (auto* p = channelAt (i))
                    setChannelSelected (*p, true);

            lastClickedChannel = ch;
            releaseXY();
            break;
        }

        case 5:
        {
            // The position, not the value, is shared: at 0.5 a channel with the range 0 .. 255
            // goes to 127.5 and one with 0 .. 100 to 50.
            const auto v = channelView->getValue();

            for (int i = 1; i <= total; ++i)
            {
                auto* p = channelAt (i);

                if (p == nullptr || !p->isSelected())
                    continue;

                // The mark is set before the value, so observers told of the change already find
                // the channel held. gestureEnded() clears it.
                p->setGroupEditMark (true);
                p->setValue (p->getMin() + (p->getMax() - p->getMin()) * v, ChangeCode::valueChanged);
            }

            lastClickedChannel = ch;
            // A drag leaves the selection as it was, so it returns here and skips the sync below.
            return;
        }

        default:
            break;
    }

    syncGlobals();
}

void DmxChannelController::viewMoved (PluginObjectView* view, int x, int y)
{
    if (view != fader)
        return;

    // The texts follow the fader at fixed offsets, and the new position is stored in the
    // parameter's tweaks.
    fader->setTopLeftPosition (x, y);
    caption->setTopLeftPosition (x + captionXOffset, y + captionYOffset);
    functionLabel->setBounds (x + labelXOffset, y + valueLabelYOffset - 12, valueLabel->getWidth(),
                              valueLabel->getHeight());
    valueLabel->setTopLeftPosition (x + labelXOffset, y + valueLabelYOffset);

    if (root != nullptr)
    {
        if (auto* tweaks = root->getParamTweaks (&channelParam))
        {
            tweaks->setX (x);
            tweaks->setY (y);
        }
    }
}

void DmxChannelController::labelPressed (PluginObjectView* view, const juce::MouseEvent& event)
{
    if (view != caption)
        return;

    auto* universe = channelParam.getUniverse();

    if (universe == nullptr)
        return;

    const int ch = channelParam.channel;
    auto& config = universe->getConfig();

    // Without ctrl the press replaces the marked fixtures, so all markers are cleared first; with
    // ctrl it adds to them.
    if (!event.mods.isCtrlDown())
    {
        for (size_t i = 0; auto* fixture = config.getFixture (i); ++i)
            if (!fixture->heads.empty())
                fixture->heads.front().marker = false;
    }

    if (event.mods.isShiftDown())
    {
        // From the last pressed caption to this one; the walk covers only channels that exist.
        const int start = juce::jlimit (1, totalChannels(), lastLabelChannel);
        // The walk goes either way: from 12 to 5 it steps by -1. When both ends are the same
        // channel, the loop stops after marking it once, whatever the step.
        const int step = start < ch ? 1 : -1;

        for (int c = start;; c += step)
        {
            if (auto* fixture = config.findFixtureHolding (c); fixture != nullptr && !fixture->heads.empty())
                fixture->heads.front().marker = true;

            if (c == ch)
                break;
        }
    }
    else
    {
        // After the clearing above, a plain press finds its fixture unmarked and so marks it; only
        // with ctrl can this line take a marker away.
        universe->setFixtureHeadMarker (ch, fixtureSelected (ch) ? 0 : 1);
    }

    lastLabelChannel = ch;

    if (auto* editorHooks = ShowManager::instance().getEditorHooks())
        editorHooks->refreshFixturesAndFaders();
}

//==============================================================================
void DmxChannelController::update (Observable* source, int code)
{
    if (source != static_cast<Observable*> (&channelParam))
        return;

    if (code == ChangeCode::selectionChanged)
        selectionDirty = true;

    // These go up for every code, because poll() returns early without the text flag and would
    // then not act on a selection change.
    valueDirty = true;
    textDirty = true;
}

//==============================================================================
void DmxChannelController::layoutFixtureLabel()
{
    const auto bounds = fader->getBounds();
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const auto& text = channelParam.getChannelName();
    const bool numeric = containsDigit (text);

    int width = w;

    // The caption stretches over the unnamed channels that follow, up to the next named one. With
    // faders 30 wide and three unnamed channels after this one, it becomes 30 + 3 * 38 = 144 wide.
    for (int c = channelParam.channel + 1; c <= totalChannels(); ++c)
    {
        auto* next = channelAt (c);

        if (next == nullptr || next->getChannelName().isNotEmpty())
            break;

        int fixed = 0;

        // A hidden channel takes no room, so it adds no width, but it does not end the run either.
        if (hideOverridden && next->getOverride (fixed))
            continue;

        width += w + 8;
    }

    // An empty name gives a width of 0, which leaves this place to the caption stretching over
    // from an earlier channel.
    caption->setBounds (numeric ? x + captionXOffset : x, y + captionYOffset, text.isNotEmpty() ? width : 0,
                        captionHeight);
    caption->getLabel().setFont (gui::editorFont ("Arial", numeric ? 14.0f : 16.0f, juce::Font::plain));

    const auto* fixture = fixtureHolding (channelParam.channel);
    // On a fixture's channel the outline shows whether the fixture is marked; elsewhere it simply
    // frames names that contain a digit.
    caption->setOutlined (fixture != nullptr ? (!fixture->heads.empty() && fixture->heads.front().marker) : numeric);
    caption->setBackgroundColour (fixture != nullptr ? fixtureIconColour (fixture->colour) : juce::Colour (0x00000000));
    caption->setJustification (numeric ? juce::Justification::centred : juce::Justification::centredLeft);
    caption->setHasBackground (!numeric);

    // Kept in step with the fader's height, because viewMoved() places the texts by it; a height
    // of 200 gives 225.
    valueLabelYOffset = h + 25;
    functionLabel->setBounds (x + labelXOffset - 8, y + h + 10, w + 16, labelHeight);
    valueLabel->setBounds (x + labelXOffset - 8, y + h + 25, w + 16, labelHeight);
}
