/*
 * Chooses one line of text from the flash, timed and main texts and draws it, or draws a tuner
 * when the flash text asks for one. Changes come in two ways: callers push texts and held values,
 * and a repeating timer polls the change counts of "Preset" and "Bank". Both ways end in
 * setTimedText(), whose second timer later uncovers the main line again. A watched parameter is
 * read only after stillListed() has confirmed it against the record's current list.
 */
#include "surface/PluginRemoteDisplayView.h"

#include "dmx/modules/DmxChannelParam.h"
#include "dmx/output/DmxFrame.h"
#include "engine/files/EmbeddedResources.h"
#include "engine/graph/CompoundModule.h"
#include "engine/params/ParamTweaks.h"
#include "gui/Fonts.h"

namespace
{
/** The number of DMX channels in one universe. */
using DmxSizes::channelsPerUniverse;

/** A held change of one of these shows but leaves the main line unmarked. */
bool marksMainLine (const juce::String& name)
{
    return name != "Trim" && name != "Preset" && name != "Bank";
}

/** Whether the root of the parameter's module is applying a preset. */
bool rootAppliesPreset (ADspParam& param)
{
    auto* owner = param.getOwner();

    if (owner == nullptr)
        return false;

    // A root that is not a CompoundModule makes the cast null, which counts as not applying a
    // preset.
    const auto* root = dynamic_cast<const CompoundModule*> (owner->getRoot());
    return root != nullptr && root->isApplyingPreset();
}

/** "<label>: <value>", the name standing for a blank label, and a DMX channel's value and place. */
juce::String heldValueText (ADspParam& param)
{
    auto label = param.getLabel();

    if (label.isEmpty() || label == " ")
        label = param.getName();

    auto text = label + ": " + param.getText (false);

    if (const auto* channel = dynamic_cast<const DmxChannelParam*> (&param))
        text << " | DMX " << channel->getIndex (true, false) << " | Ch "
             << (channel->channel - 1) % channelsPerUniverse + 1;

    return text;
}
} // namespace

//==============================================================================
PluginRemoteDisplayView::PluginRemoteDisplayView (TextViewTweak& record)
    : PluginRemoteDisplayView (record, design::readRemoteDisplay (getDesignText()))
{
}

PluginRemoteDisplayView::PluginRemoteDisplayView (TextViewTweak& record, const design::RemoteDisplay& settings)
    : textView (record)
{
    setBounds (settings.x, settings.y, settings.width, settings.height);

    if (settings.showLastPreset)
        mainText = captionText();

    // These first searches note the current change counts, so the first poll has a baseline and
    // does not announce the state found at start-up as a change.
    stillListed (preset);
    stillListed (bank);
    startTimer (pollTimer, pollMilliseconds);
}

PluginRemoteDisplayView::~PluginRemoteDisplayView()
{
    stopTimer (pollTimer);
    stopTimer (timedTextTimer);
}

juce::String PluginRemoteDisplayView::captionText()
{
    return juce::JUCEApplicationBase::isStandaloneApp() ? "Last settings loaded" : "Signature preset";
}

juce::Font PluginRemoteDisplayView::textFont()
{
    return gui::editorFont (juce::Font::getDefaultSansSerifFontName(), textHeight, juce::Font::bold);
}

//==============================================================================
void PluginRemoteDisplayView::showFlashText (const juce::String& text)
{
    if (text == flashText)
        return;

    flashText = text;
    repaint();
}

void PluginRemoteDisplayView::showTimedText (const juce::String& text)
{
    // The flash text has to go first, because getShownText() prefers it and would keep the timed
    // text hidden.
    showFlashText ({});
    setTimedText (text);
}

void PluginRemoteDisplayView::setTimedText (const juce::String& text)
{
    // Leaves the flash text alone, so a value set from the poll or from a held control stays
    // hidden behind a flash text while its time runs. Starting a timer that is already running
    // restarts its interval, which gives the newest text its full time.
    timedText = text;
    startTimer (timedTextTimer, timedTextMilliseconds);
    repaint();
}

void PluginRemoteDisplayView::showHeldValue (ADspParam& param)
{
    const auto& name = param.getNameRef();

    // Applying a preset may change many parameters at once; ignoring them here keeps them from
    // flickering past and from marking the freshly loaded preset as edited.
    if (!isListed (param) || (name != "Preset" && rootAppliesPreset (param)))
        return;

    const auto text = heldValueText (param);

    if (name == "Preset")
        mainText = text;
    else if (marksMainLine (name) && mainText.isNotEmpty() && !mainText.endsWithChar ('*'))
        mainText << " *";

    setTimedText (text);
}

bool PluginRemoteDisplayView::isListed (const ADspParam& param) const noexcept
{
    for (const auto* listed : textView.getParams())
        if (listed == &param)
            return true;

    return false;
}

//==============================================================================
bool PluginRemoteDisplayView::stillListed (Watched& watched)
{
    const auto& params = textView.getParams();

    // The order of these tests matters: the index is checked before the list is read, and the
    // pointer is compared with the list entry before it is dereferenced, since it may point to a
    // destroyed parameter.
    if (watched.param != nullptr && watched.index < params.size() && params[watched.index] == watched.param &&
        watched.param->getNameRef() == watched.name)
        return true;

    watched.param = nullptr;

    // A name looked for in vain is looked for again only when the list was rebuilt.
    if (watched.searchedData == (const void*) params.data() && watched.searchedSize == params.size())
        return false;

    for (std::size_t i = 0; i < params.size(); ++i)
    {
        if (params[i]->getNameRef() == watched.name)
        {
            watched.param = params[i];
            watched.index = i;
            watched.changeCount = params[i]->getChangeCount();
            // Forgets the failed search, so that if this parameter is lost later the list is
            // searched again.
            watched.searchedData = nullptr;
            watched.searchedSize = 0;
            return false; // found now: its state is noted, not shown
        }
    }

    watched.searchedData = params.data();
    watched.searchedSize = params.size();
    return false;
}

void PluginRemoteDisplayView::pollPresetAndBank()
{
    // The preset is handled before the bank: when both changed since the last poll, the bank's
    // text is the one shown for the timed period, and the preset's name then appears as the main
    // line.
    if (stillListed (preset))
    {
        const int count = preset.param->getChangeCount();

        if (count != preset.changeCount)
        {
            preset.changeCount = count;
            mainText = preset.param->getText (false);
            setTimedText (mainText);
        }
    }

    if (stillListed (bank))
    {
        const int count = bank.param->getChangeCount();

        if (count != bank.changeCount)
        {
            bank.changeCount = count;
            setTimedText (bank.param->getText (false));
        }
    }
}

void PluginRemoteDisplayView::timerCallback (int timerId)
{
    if (timerId == pollTimer)
    {
        pollPresetAndBank();
        return;
    }

    // JUCE timers repeat, so this one is stopped by hand to fire once per timed text.
    stopTimer (timedTextTimer);

    if (timedText.isNotEmpty())
    {
        timedText.clear();
        repaint();
    }
}

//==============================================================================
const juce::String& PluginRemoteDisplayView::getShownText() const noexcept
{
    if (flashText.isNotEmpty())
        return flashText;

    return timedText.isNotEmpty() ? timedText : mainText;
}

void PluginRemoteDisplayView::paint (juce::Graphics& g)
{
    if (flashText.isEmpty() && timedText.isEmpty() && mainText.isEmpty())
        return;

    if (flashText.startsWith ("TUNER"))
    {
        paintTuner (g);
    }
    else
    {
        g.setFont (textFont());
        g.setColour (juce::Colour (textColour));
        // The text area starts 30 pixels from the left, so the text is centred 15 pixels right of
        // the view's middle. It stays on one line and may be squeezed to half its width before it
        // is shortened.
        g.drawFittedText (getShownText(), 30, 0, getWidth() - 30, getHeight(), juce::Justification::centred, 1, 0.5f);
    }

    if (selected)
        paintSelection (g);
}

void PluginRemoteDisplayView::paintTuner (juce::Graphics& g) const
{
    const int width = getWidth();
    const int height = getHeight();
    const int third = height / 3;
    // The middle band takes the remainder of the division: a height of 32 gives a third of 10 and
    // squares of 12, and 10 + 12 + 10 fills the height.
    const int size = height - 2 * third;

    // "TUNER <offset> <note>": the offset up to the first blank, the note after it.
    const auto rest = flashText.fromFirstOccurrenceOf ("TUNER ", false, false);
    const int blank = rest.indexOfChar (' ');
    const int offset = (blank < 0 ? rest : rest.substring (0, blank)).getIntValue();
    const auto note = blank < 0 ? juce::String() : rest.substring (blank + 1);

    g.setColour (juce::Colour (textColour));
    g.setFont (gui::editorFont (juce::Font::getDefaultSansSerifFontName(), tunerNoteHeight, juce::Font::bold));
    g.drawText (note, 0, 0, width, height, juce::Justification::centred, false);

    // Five squares each side of the centre, for the offsets -1 .. -5 and 1 .. 5; an offset of 0
    // lights both inner ones.
    for (int i = 1; i <= 5; ++i)
    {
        const bool inner = offset == 0 && i == 1;
        const bool lit = offset == i || inner;
        const bool litLeft = offset == -i || inner;
        // Squares sit 3 pixels apart, the inner pair centred 20 pixels from the middle. With a
        // size of 12 and a width of 200, the left ones start at 74, 59, 44 and so on, the right
        // ones at 114, 129, 144. An offset beyond 5 either way lights none.
        const int step = (i - 1) * (size + 3);

        g.setColour (juce::Colour (litLeft ? tunerLitColour : tunerDarkColour));
        g.fillRect (width / 2 - 20 - size / 2 - step, third, size, size);

        g.setColour (juce::Colour (lit ? tunerLitColour : tunerDarkColour));
        g.fillRect (width / 2 + 20 - size / 2 + step, third, size, size);
    }
}
