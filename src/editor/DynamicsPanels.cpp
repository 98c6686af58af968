/*
 * Pan/volume strips and multiband meters, both kept current by polling timers on the message
 * thread. In the strip panel data runs both ways: a slider's callback writes its parameter, and
 * twenty times a second the parameters are read back into the sliders that are not held. The meter
 * view runs one way: refresh copies the meter values into shown and asks for a repaint, and paint
 * draws from shown alone, so an extra repaint does not advance the meters.
 */
#include "editor/DynamicsPanels.h"

#include "editor/look/GuiColours.h"
#include "engine/core/ChangeCodes.h"
#include "gui/Fonts.h"
#include "modules/dynamics/Meters.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int followRateHz = 20;
constexpr int meterRateHz = 30;
} // namespace

//==============================================================================
PanVolPanel::PanVolPanel (PanVolGuiModule& panelModule) : module (panelModule)
{
    for (size_t k = 0; k < strips.size(); ++k)
    {
        auto& strip = strips[k];
        strip.title.setText (juce::String ((int) k + 1), juce::dontSendNotification);
        strip.title.setJustificationType (juce::Justification::centred);
        strip.title.setFont (gui::editorFont ("Arial", 14.0f));
        strip.title.setColour (juce::Label::textColourId, guiTextColour());

        for (auto* slider : {&strip.pan, &strip.volume})
        {
            slider->setRange (0.0, 1.0);
            addAndMakeVisible (*slider);
        }

        strip.pan.setName ("Pan " + juce::String ((int) k + 1));
        strip.volume.setName ("Vol " + juce::String ((int) k + 1));
        // The index is captured by value because the loop's variables are gone when the callback
        // runs. Callbacks fire for the user's moves, while followParameters sets values without
        // notification, so reading a parameter back does not write it again.
        strip.pan.onValueChange = [this, k]
        { module.panParams[k]->setValue ((float) strips[k].pan.getValue(), ChangeCode::valueChanged); };
        strip.volume.onValueChange = [this, k]
        { module.volumeParams[k]->setValue ((float) strips[k].volume.getValue(), ChangeCode::valueChanged); };
        addAndMakeVisible (strip.title);
    }

    // Gives the sliders their parameters' values at once instead of at the first tick, 50 ms
    // later.
    followParameters();
    startTimerHz (followRateHz);
}

PanVolPanel::~PanVolPanel()
{
    // Ends the ticks before the strips, which followParameters touches, are destroyed.
    stopTimer();
}

void PanVolPanel::followParameters()
{
    for (size_t k = 0; k < strips.size(); ++k)
    {
        auto& strip = strips[k];

        // A held slider is left alone, or the tick would pull it from under the mouse.
        if (!strip.pan.isMouseButtonDown())
            strip.pan.setValue (module.panParams[k]->getValue(), juce::dontSendNotification);

        if (!strip.volume.isMouseButtonDown())
            strip.volume.setValue (module.volumeParams[k]->getValue(), juce::dontSendNotification);
    }
}

void PanVolPanel::paint (juce::Graphics& g)
{
    g.fillAll (guiDarkColour());
    g.setColour (guiDarkerColour());
    const int w = getWidth() / numChannels;

    // A line between neighbouring strips.
    for (int k = 1; k < numChannels; ++k)
        g.fillRect (k * w, 0, 1, getHeight());
}

void PanVolPanel::resized()
{
    const int w = getWidth() / numChannels;
    // The knob shrinks with narrow strips and never goes negative: a panel 400 wide gives w = 100
    // and s = 40, one 120 wide gives w = 30 and s = 22.
    const int s = std::max (0, std::min (w - 8, 40));

    for (int k = 0; k < numChannels; ++k)
    {
        auto& strip = strips[(size_t) k];
        const int x = k * w;
        strip.title.setBounds (x, 0, w, 18);
        strip.pan.setBounds (x + (w - s) / 2, 20, s, s);
        // With s = 40 the fader starts at 64, so in a panel 200 high it is 200 - 4 - 64 = 132
        // high.
        const int top = 24 + s;
        strip.volume.setBounds (x + 4, top, std::max (0, w - 8), std::max (0, getHeight() - 4 - top));
    }
}

//==============================================================================
MultibandDisplayView::MultibandDisplayView (MultibandDisplay& display) : module (display)
{
    shown.fill (0.0f);
    startTimerHz (meterRateHz);
}

MultibandDisplayView::~MultibandDisplayView()
{
    stopTimer();
}

juce::Rectangle<int> MultibandDisplayView::barBounds (int band, bool gain) const noexcept
{
    // For a width of 300, c = 100 and b = (100 - 18) / 2 = 41: band 1's level bar starts at 106
    // and its gain bar at 153, which ends at 194 and leaves one gap before the next column.
    const int c = getWidth() / 3;
    const int b = std::max (0, (c - 3 * gap) / 2);
    const int x = band * c + gap + (gain ? gap + b : 0);
    return {x, gap, b, std::max (0, getHeight() - labelHeight - 2 * gap)};
}

void MultibandDisplayView::refresh()
{
    for (int band = 0; band < 3; ++band)
    {
        // Level and gain alternate in shown, at band * 2 and band * 2 + 1; getShown relies on the
        // same order.
        shown[(size_t) (band * 2)] = module.levelMeters[(size_t) band]->level->getNormalisedAt (0);
        shown[(size_t) (band * 2 + 1)] = module.gainMeters[(size_t) band]->level->getNormalisedAt (0);
    }

    repaint();
}

void MultibandDisplayView::paint (juce::Graphics& g)
{
    g.fillAll (guiDarkerColour());
    const char* const names[] = {"Low", "Mid", "High"};
    g.setFont (gui::editorFont ("Arial", 13.0f));

    for (int band = 0; band < 3; ++band)
    {
        const auto level = barBounds (band, false);
        const auto gain = barBounds (band, true);
        g.setColour (guiDarkColour());
        g.fillRect (level);
        g.fillRect (gain);

        const int levelHeight = juce::roundToInt (getShown (band, false) * (float) level.getHeight());
        g.setColour (levelColour());
        g.fillRect (level.withTop (level.getBottom() - levelHeight));

        // The stored gain is turned round: 0.7 on a bar 100 high gives 30 pixels of reduction, and
        // withHeight keeps the top edge, so the bar hangs.
        const int reduction = juce::roundToInt ((1.0f - getShown (band, true)) * (float) gain.getHeight());
        g.setColour (gainColour());
        g.fillRect (gain.withHeight (reduction));

        const int c = getWidth() / 3;
        g.setColour (guiTextColour());
        g.drawText (names[band], band * c, getHeight() - labelHeight, c, labelHeight, juce::Justification::centred);
    }
}
