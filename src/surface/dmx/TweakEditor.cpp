/*
 * Builds and runs the controls that edit one DMX channel modifier, and draws that modifier's
 * transfer curve. setChannels makes the first chosen channel the primary one; refreshControls then
 * loads the primary's entry in the edited profile into the controls without notifying listeners. A
 * user's change takes the opposite path: the callback alters the primary's entry in place, then
 * storeToSelection copies the whole modifier to each chosen channel, publishes the profile and
 * tells the panel. The curve keeps no modifier of its own: it looks up the same entry whenever it
 * paints, and its timer only polls the live level.
 */
#include "surface/dmx/TweakEditor.h"

#include "dmx/modules/DmxChMod.h"
#include "dmx/modules/DmxChannelParam.h"
#include "dmx/universe/DmxUniverse.h"
#include "editor/look/GuiColours.h"
#include "engine/presets/ShowHooks.h"
#include "engine/presets/ShowManager.h"
#include "gui/Fonts.h"
#include "platform/DialogService.h"
#include "surface/dmx/TweakChannelsPanel.h"

#include <algorithm>
#include <cmath>

namespace
{
using tweak_layout::gap;
using tweak_layout::rowHeight;

// Dragging is relative, since snapping to the mouse is off: a click on the bar does not make the
// value jump there. The starting value is set silently.
std::unique_ptr<juce::Slider> makeSlider (const juce::String& name, double low, double high, double step,
                                          double value, const juce::String& suffix = {})
{
    auto slider = std::make_unique<juce::Slider> (juce::Slider::LinearBar, juce::Slider::TextBoxLeft);
    slider->setName (name);
    slider->setRange (low, high, step);
    slider->setSliderSnapsToMousePosition (false);
    slider->setTextValueSuffix (suffix);
    slider->setValue (value, juce::dontSendNotification);
    return slider;
}

// With toggles set, JUCE flips the button's state before it calls the listeners, so buttonClicked
// reads the new state from getToggleState().
std::unique_ptr<juce::TextButton> makeButton (const juce::String& name, bool toggles)
{
    auto button = std::make_unique<juce::TextButton> (name);
    button->setName (name);
    button->setClickingTogglesState (toggles);
    return button;
}
} // namespace

void refreshEditorAfterTweak()
{
    // Without registered hooks there is no view to refresh and the call does nothing.
    if (auto* hooks = ShowManager::instance().getEditorHooks())
        hooks->refreshEditorViews (false);
}

//==============================================================================
CurveEditor::CurveEditor (DmxUniverse* universeToUse) : universe (universeToUse)
{
    setName ("CurveEditor");
    enabled = isEnabled();
    startTimer (40);
}

CurveEditor::~CurveEditor()
{
    stopTimer();
}

void CurveEditor::setChannel (DmxChannelParam* channelToShow)
{
    // The pointer is borrowed and may be null. The level shown is brought up to date by the next
    // timer tick, not here.
    channel = channelToShow;
    repaint();
}

void CurveEditor::enablementChanged()
{
    // isEnabled() also takes the parent components into account, and JUCE calls this when the
    // effective state changes. paint() chooses between the curve and the fixed value by this
    // cached flag, so it has to be renewed here.
    enabled = isEnabled();
    repaint();
}

void CurveEditor::timerCallback()
{
    if (channel == nullptr)
        return;

    // The cast truncates: a value of 0.5 gives 127, and only a full 1.0 reaches 255.
    const int newLevel = (int) (channel->getValue() * 255.0f);

    // Repainting only on a change keeps an idle channel from redrawing the curve on every tick.
    if (newLevel != level)
    {
        level = newLevel;
        repaint();
    }
}

juce::Point<float> CurveEditor::squareAt (int i, float output, int width, int height)
{
    // In floating point: integer steps would bunch the 256 squares into fewer columns.
    const float l = (float) (width - 20);
    // The plot has a 10 pixel margin on each side, and y grows downwards. In a 275 by 120 display
    // the plot is 255 by 100 with its bottom at 110: input 0 lands at x = 10 and input 255 at x =
    // 265, while output 0 gives y = 109 and output 1 gives y = 9. The final -1 centres the 2 pixel
    // square on its height.
    const float m = (float) (height - 20);
    const float bottom = m + 10.0f;
    return {(float) (i + 1) / 255.0f * l + 9.0f, bottom - output * m - 1.0f};
}

void CurveEditor::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int l = w - 20, m = h - 20;
    const double bottom = m + 10;

    g.fillAll (guiDarkerColour());
    g.setColour (guiLightColour());
    g.drawRect (0, 0, w, h, 1);
    g.setColour (guiAccentColour());
    g.setFont (gui::editorFont ("Arial", 14.0f));

    if (channel == nullptr)
    {
        g.drawFittedText ("Select one or more channels in the list\nor the 'Controls' tab of the main window.", 10,
                          10, l, m, juce::Justification::centred, 3);
        return;
    }

    // Channel numbers are one higher than the profile's index, hence the -1 here and in the
    // editor's lookups and stores. A channel without an entry is drawn as a straight line, output
    // equal to input, over the full range 0..255.
    const DmxChMod* mod = universe != nullptr
                              ? universe->getConfig().getEditedChModPreset().findChMod (channel->channel - 1)
                              : nullptr;
    const int ovr = mod != nullptr ? mod->getOverrideVal() : 0;
    const int lo = mod != nullptr ? mod->minVal : 0;
    const int hi = mod != nullptr ? mod->maxVal : 255;

    if (!enabled)
    {
        g.drawFittedText ("Override activated\n\nDMX value is fixed at " + juce::String (ovr), 10, 10, l, m,
                          juce::Justification::centred, 3);
        return;
    }

    // Because y grows downwards, the low limit has the larger y. With a plot height of 100 and its
    // bottom at 110, a range of 51..204 gives yLo = 90 and yHi = 30. That is why the jlimit calls
    // below take yHi as their lower bound; they rely on the maximum not being below the minimum.
    const double yLo = bottom - lo / 255.0 * m;
    const double yHi = bottom - hi / 255.0 * m;
    const float dashes[] = {1.0f, 9.0f};
    g.drawDashedLine (juce::Line<float> (10.0f, (float) yLo, (float) (l + 10), (float) yLo), dashes, 2, 1.0f);
    g.drawDashedLine (juce::Line<float> (10.0f, (float) yHi, (float) (l + 10), (float) yHi), dashes, 2, 1.0f);

    for (int i = 0; i < 256; ++i)
    {
        // The output is limited to the band between the two range lines, then turned back into a
        // 0..1 fraction because squareAt expects one. std::max guards the division when the
        // display is only as high as its margins.
        const double out = (mod != nullptr ? mod->apply (i) : i) / 255.0;
        const double y = juce::jlimit (yHi, yLo, bottom - out * m);
        const auto square = squareAt (i, (float) ((bottom - y) / std::max (1, m)), w, h);
        g.fillRect (square.x, square.y, 2.0f, 2.0f);
    }

    // The text shows the value apply() returns, while the dashed level line is additionally held
    // between the range lines.
    const int out = mod != nullptr ? mod->apply (level) : level;
    g.drawFittedText ("Fader: " + juce::String (level) + "\nDMX out: " + juce::String (out), 20, 20, l, m,
                      juce::Justification::topLeft, 2);

    g.setColour (guiLightColour());
    const double y = juce::jlimit (yHi, yLo, bottom - out * (double) m / 255.0);
    const float levelDashes[] = {1.0f, 2.0f};
    g.drawDashedLine (juce::Line<float> (10.0f, (float) y, (float) (l + 10), (float) y), levelDashes, 2, 2.0f);
}

//==============================================================================
TweakEditor::TweakEditor (TweakChannelsPanel* owner, DmxUniverse* universeToUse)
    : panel (owner), universe (universeToUse)
{
    setName ("tweakEditor");

    overrideButton = makeButton ("Override", true);
    overrideValue = makeSlider ("Override val", 0.0, 255.0, 1.0, 0.0);
    curve = std::make_unique<CurveEditor> (universe);
    symmetric = makeButton ("Symmetric", true);
    curveShape = makeSlider ("Curve shape", 0.2, 5.0, 0.001, 1.0);
    // Puts 1.0 in the middle of the travel, so 0.2..1 and 1..5 get half the bar each. On a linear
    // scale 1.0 would sit at about a sixth of the way.
    curveShape->setSkewFactorFromMidPoint (1.0);
    curveShape->setValue (1.0, juce::dontSendNotification);
    // The two ranges are offset by 10 to match the distance sliderValueChanged keeps between them:
    // a minimum of 245 still leaves room for a maximum of 255, and a maximum of 10 for a minimum
    // of 0.
    minimum = makeSlider ("Min DMX val", 0.0, 245.0, 1.0, 0.0);
    maximum = makeSlider ("Max DMX val", 10.0, 255.0, 1.0, 255.0);
    scale = makeSlider ("Scale", 25.0, 400.0, 1.0, 100.0, "%");
    shift = makeSlider ("Shift", -100.0, 100.0, 1.0, 0.0, "%");
    reset = makeButton ("Reset", false);

    addAndMakeVisible (*overrideButton);
    addAndMakeVisible (*overrideValue);
    addAndMakeVisible (*curve);

    for (juce::Component* c : std::initializer_list<juce::Component*>{symmetric.get(), curveShape.get(), minimum.get(),
                                                                       maximum.get(), scale.get(), shift.get(),
                                                                       reset.get()})
        addAndMakeVisible (c);

    for (auto* b : {overrideButton.get(), symmetric.get(), reset.get()})
        b->addListener (this);

    for (auto* s : {overrideValue.get(), curveShape.get(), minimum.get(), maximum.get(), scale.get(), shift.get()})
        s->addListener (this);

    refreshControls();
}

TweakEditor::~TweakEditor()
{
    // Cleared before anything else goes, so that an answer to the reset question arriving later
    // finds a null reference instead of a half-destroyed editor.
    masterReference.clear();

    for (auto* b : {overrideButton.get(), symmetric.get(), reset.get()})
        b->removeListener (this);

    for (auto* s : {overrideValue.get(), curveShape.get(), minimum.get(), maximum.get(), scale.get(), shift.get()})
        s->removeListener (this);
}

DmxChMod* TweakEditor::getCurrentModifier() const
{
    if (primary == nullptr || universe == nullptr)
        return nullptr;

    // Looked up anew on each call: a store can erase the entry, so a pointer must not be kept
    // across storeToSelection().
    return universe->getConfig().getEditedChModPreset().findChMod (primary->channel - 1);
}

DmxChMod* TweakEditor::ensureModifier()
{
    if (primary == nullptr || universe == nullptr)
        return nullptr;

    if (auto* current = getCurrentModifier())
        return current;

    // The entry is fetched again after the store because callers need to edit the profile's own
    // object, not the temporary. They still have to check the result for null.
    universe->setChannelChMod (primary->channel - 1, DmxChMod());
    return getCurrentModifier();
}

// Choosing channels writes nothing. The others keep their own modifiers until the next store,
// which overwrites them with the primary's. An empty list leaves the controls disabled and showing
// neutral values.
void TweakEditor::setChannels (const std::vector<DmxChannelParam*>& newChannels)
{
    channels = newChannels;
    primary = channels.empty() ? nullptr : channels.front();
    curve->setChannel (primary);
    refreshControls();
    repaint();
}

void TweakEditor::refreshControls()
{
    // Stands in when the primary has no entry, so that displaying a channel does not create one.
    const DmxChMod neutral;
    const auto* current = getCurrentModifier();
    const auto& mod = current != nullptr ? *current : neutral;

    // All values are set without notification. Otherwise loading a channel would run
    // sliderValueChanged and write to every chosen channel.
    overrideButton->setToggleState (mod.isOverrideOn(), juce::dontSendNotification);
    symmetric->setToggleState (mod.isSymmetric(), juce::dontSendNotification);
    overrideValue->setValue (mod.getOverrideVal(), juce::dontSendNotification);
    curveShape->setValue (mod.getSkew(), juce::dontSendNotification);
    minimum->setValue (mod.minVal, juce::dontSendNotification);
    // Scale and shift are stored as fractions and shown in percent: 1.5 is shown as 150. The
    // slider's step of 1 rounds off any float remainder.
    scale->setValue (mod.scale * 100.0, juce::dontSendNotification);
    shift->setValue (mod.shift * 100.0, juce::dontSendNotification);
    maximum->setValue (mod.maxVal, juce::dontSendNotification);

    const bool has = primary != nullptr;
    // Override and the curve controls exclude each other: with override on, only the fixed value
    // can be edited, and disabling the curve makes it show that value.
    const bool overridden = overrideButton->getToggleState();
    overrideButton->setEnabled (has);
    reset->setEnabled (has);
    overrideValue->setEnabled (has && overridden);

    for (juce::Component* c : std::initializer_list<juce::Component*>{curve.get(), symmetric.get(), curveShape.get(),
                                                                       minimum.get(), maximum.get(), scale.get(),
                                                                       shift.get()})
        c->setEnabled (has && !overridden);
}

void TweakEditor::storeToSelection()
{
    if (primary == nullptr || universe == nullptr)
        return;

    // A copy taken before the loop: storing a neutral copy erases the entry it was read from.
    const auto* current = getCurrentModifier();
    const DmxChMod copy = current != nullptr ? DmxChMod (*current) : DmxChMod();

    // Each channel receives the complete modifier, not just the control that moved. With channels
    // 5, 6 and 7 chosen and 5 as primary, moving Scale also replaces the curve shape and range of
    // 6 and 7.
    for (auto* channel : channels)
        universe->setChannelChMod (channel->channel - 1, copy);

    // Runs once after the loop, so the whole selection is published together.
    DmxUniverse::applyChModPreset (*universe);

    if (panel != nullptr)
        panel->tweaksChanged();
}

void TweakEditor::buttonClicked (juce::Button* button)
{
    if (primary == nullptr)
        return;

    if (button == reset.get())
    {
        platform::DialogRequest request;
        request.icon = platform::DialogIcon::question;
        request.message = "Reset all controls to the default values?";
        request.buttons = {"Yes", "No"};
        juce::WeakReference<TweakEditor> self (this);
        // Kept only to compare with the primary when the answer comes; it is not dereferenced,
        // since the selection may have changed by then.
        auto* answeredFor = primary;

        platform::getDialogService().askQuestion (request,
                                                  [self, answeredFor] (int answer)
                                                  {
                                                      // Only for the channel the question was about.
                                                      if (answer == 0 && self != nullptr
                                                          && self->primary == answeredFor)
                                                          self->resetConfirmed();
                                                  });
        return;
    }

    auto* mod = ensureModifier();

    if (mod == nullptr)
        return;

    if (button == overrideButton.get())
    {
        if (mod->setOverrideOn (overrideButton->getToggleState()))
            mod->updateModified();

        // Runs before the store while the entry holds the new state, switching the other controls
        // on or off to match. From the store onwards mod must not be used.
        refreshControls();
        storeToSelection();
        refreshEditorAfterTweak();
    }
    else if (button == symmetric.get())
    {
        if (mod->setSymmetric (symmetric->getToggleState()))
            mod->updateModified();

        storeToSelection();
    }
}

void TweakEditor::resetConfirmed()
{
    if (auto* mod = ensureModifier())
    {
        mod->reset();
        mod->updateModified();
    }

    refreshControls();
    storeToSelection();
    // Reads the profile again, as the store may have removed the neutral entry.
    refreshControls();
}

void TweakEditor::sliderValueChanged (juce::Slider* slider)
{
    auto* mod = ensureModifier();

    if (mod == nullptr)
        return;

    const float v = (float) slider->getValue();
    bool changed = false;

    if (slider == curveShape.get())
    {
        changed = mod->setSkew ((double) v);
    }
    else if (slider == minimum.get())
    {
        const int b = (int) v;

        // Keeps the maximum at least 10 above the minimum by pushing the other slider along. With
        // a maximum of 100, dragging the minimum to 95 moves the maximum to 105. The push is
        // silent, so the other slider's branch does not run in turn, and the modifier field has to
        // be set here as well.
        if (b > mod->maxVal - 10)
        {
            maximum->setValue (b + 10, juce::dontSendNotification);
            mod->maxVal = b + 10;
        }

        mod->minVal = b;
        changed = true;
    }
    else if (slider == maximum.get())
    {
        const int b = (int) v;

        // The mirror case: with a minimum of 50, dragging the maximum to 55 moves the minimum down
        // to 45.
        if (b < mod->minVal + 10)
        {
            minimum->setValue (b - 10, juce::dontSendNotification);
            mod->minVal = b - 10;
        }

        mod->maxVal = b;
        changed = true;
    }
    else if (slider == scale.get())
    {
        changed = mod->setScale ((double) (v * 0.01f));
    }
    else if (slider == shift.get())
    {
        const double newShift = (double) (v * 0.01f);
        // The field is written directly, so the change has to be detected here. Both sides come
        // from the same float product, so an unchanged slider position compares equal.
        changed = mod->shift != newShift;
        mod->shift = newShift;
    }
    else if (slider == overrideValue.get())
    {
        changed = mod->setOverrideVal ((int) v);
    }

    if (changed)
        mod->updateModified();

    storeToSelection();

    // Only a change of the fixed value moves what the rack shows or hides.
    if (slider == overrideValue.get())
        refreshEditorAfterTweak();

    // The timer repaints only when the level moves, so a changed shape needs its own repaint.
    curve->repaint();
}

// Rows are placed from the top and from the bottom, and the curve takes what is left between them.
// At 400 by 400 the bottom row is at y = 356, maximum at 312, minimum at 268 and symmetry at 224;
// the curve starts at 54 and is 160 high. The std::max calls keep sizes from going negative in a
// small window.
void TweakEditor::resized()
{
    const int w = std::max (getWidth() - 20, 0);
    const int h = std::max (getHeight() - 20, 0);
    const int row = std::min (rowHeight, h);
    const int x = 10;
    const int top = 10;
    const int bottomY = 10 + h - row;

    const int leftWidth = std::min (w, 100);
    overrideButton->setBounds (x, top, leftWidth, row);
    overrideValue->setBounds (x + leftWidth + gap, top, std::max (0, w - leftWidth - gap), row);

    const int resetWidth = std::min (w, 60);
    // Scale and shift share the width beside Reset, and the gap between them comes out of shift's
    // half: of 310 pixels, scale gets 155 and shift 145.
    const int rest = std::max (0, w - resetWidth - gap);
    reset->setBounds (x, bottomY, resetWidth, row);
    scale->setBounds (x + resetWidth + gap, bottomY, rest / 2, row);
    shift->setBounds (x + resetWidth + gap + rest / 2 + gap, bottomY, std::max (0, rest - rest / 2 - gap), row);

    const int maxY = bottomY - gap - row;
    const int minY = maxY - gap - row;
    const int symY = minY - gap - row;
    maximum->setBounds (x, maxY, w, row);
    minimum->setBounds (x, minY, w, row);
    symmetric->setBounds (x, symY, leftWidth, row);
    curveShape->setBounds (x + leftWidth + gap, symY, std::max (0, w - leftWidth - gap), row);

    const int curveTop = top + row + gap;
    curve->setBounds (x, curveTop, w, std::max (0, symY - gap - curveTop));
}
