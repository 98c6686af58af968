/*
 * Turns incoming MIDI notes, controllers and key presses into assignments for whichever rows are
 * selected in a list. The audio thread only encodes events into a queue and counts those that do
 * not fit; the timer's drain on the message thread applies them to the rows, which write to an
 * engine parameter and preset or to the settings. Timer drains, key presses and confirmed clears
 * all raise one shared changed flag, and the next tick takes it to save and repaint once, however
 * many rows changed. The list is filled before the hook is installed, and the hook is removed
 * before the panel's members go, because it captures the panel.
 */
#include "editor/dmx/MidiLearnPanel.h"

#include "dmx/config/DmxConfig.h"
#include "dmx/modules/DmxChannelParam.h"
#include "dmx/universe/DmxUniverse.h"
#include "dmx/universe/DmxUniverseControl.h"
#include "editor/look/GuiColours.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/MidiDispatch.h"
#include "engine/params/ADspParam.h"
#include "engine/presets/CmPreset.h"
#include "platform/DialogService.h"
#include "platform/Log.h"
#include "platform/Settings.h"

namespace
{
/** The controller byte meaning "nothing learned". */
constexpr std::uint8_t noController = 0xFF;

/** A settings integer as the byte it encodes (-1 reads 255). */
std::uint8_t settingByte (const juce::String& key)
{
    // The cast undoes the signed storage: a stored -92 reads 164 (0x80 | 36, note 36), and a
    // missing key gives -1, which reads 255, the same as a cleared one.
    return (std::uint8_t) getSettingInt (key, -1);
}

/** A byte stored as a signed 8-bit number. */
int asSigned (std::uint8_t byte)
{
    // Values up to 127 stay as they are, while note bytes turn negative: 164 becomes -92 and 255
    // becomes -1. The inverse is settingByte().
    return (int) (std::int8_t) byte;
}

/** The rows of the show controls: caption, parameter name (empty: none), settings id, keys. */
struct ShowControlRow
{
    const char* caption;
    const char* paramName;
    const char* id;
    bool allowsKey;
};

// A row with a parameter name keeps its MIDI bytes in that parameter, so its id then serves only
// the key setting. With the name empty, the id is the prefix for channel, controller and key
// alike. A row with neither id nor allowsKey can learn MIDI only.
constexpr ShowControlRow showControlRows[] = {
    {"Master", "Grand Master", "", false},
    {"Speed", "Master Speed", "", false},
    {"Fade Time ON/OFF", "", "midiFadeOn", true},
    {"Fade Time", "", "midiFade", false},
    {"Audio", "", "audioLevel", false},
    {"Tap Tempo", "", "tapTempo", true},
    {"Perform : Previous Bank", "BankUp", "prevBank", true},
    {"Perform : Next Bank", "BankDown", "nextBank", true},
    {"Perform : Previous Preset", "PresetUp", "prevPreset", true},
    {"Perform : Next Preset", "PresetDown", "nextPreset", true},
    {"Perform : Autoplay", "Autoplay Bank", "autoplay", false},
};
} // namespace

//==============================================================================
juce::String Thing::getDisplayName() const
{
    if (channel != nullptr && channel->getFixtureName().isNotEmpty())
        return name + " (" + channel->getLabel() + " " + channel->getFixtureName() + ")";

    return name;
}

// Computed afresh from the parameter or the settings at each call, so the list needs just a
// repaint after a change. Both bytes start as "none", which leaves the MIDI part out for a row
// with neither parameter nor id.
juce::String Thing::getAssignmentText() const
{
    std::uint8_t channelByte = noController, ccByte = noController;

    if (param != nullptr)
    {
        channelByte = param->getMidiChannel();
        ccByte = param->getMidiCc();
    }
    else if (id.isNotEmpty())
    {
        channelByte = settingByte (settingsKey ("Ch"));
        ccByte = settingByte (settingsKey ("Cc"));
    }

    juce::String text;

    // Independent of the branch above: a row bound to a parameter can have a key in the settings
    // as well as MIDI bytes in the parameter.
    if (id.isNotEmpty() && hasSetting (settingsKey ("Key")))
        text = "Key " + getSettingText (settingsKey ("Key"), {});

    // A channel outside 1..16 never matches an event: nothing is assigned.
    if (ccByte != noController && channelByte >= 1 && channelByte <= 16)
    {
        if (text.isNotEmpty())
            text << " | ";

        // Bit 7 separates notes from controllers: 164 has it set and shows as Note 36 (164 & 127),
        // 7 has it clear and shows as CC 7.
        if ((ccByte & 0x80) != 0)
            text << "Note " << (int) (ccByte & 0x7F);
        else
            text << "CC " << (int) ccByte;

        text << " (ch" << asSigned (channelByte) << ")";
    }

    return text;
}

// The result drives the panel's changed flag, so a repeated event must return false or each timer
// tick would save again while a controller is moving.
bool Thing::assignMidi (std::uint8_t channelByte, std::uint8_t ccByte)
{
    if (param != nullptr)
    {
        if (param->getMidiChannel() == channelByte && param->getMidiCc() == ccByte)
            return false;

        param->assignMidiCc (channelByte, ccByte);
        // The NRPN number -1 means none: learning a plain controller or note replaces an NRPN
        // assignment. The preset record below gets the same pair, so parameter and preset agree.
        param->assignMidiNrpn (channelByte, -1);

        if (root != nullptr)
        {
            if (auto* preset = root->getCurrentPreset())
            {
                preset->setParamMidiCc (param->getNameRef(), channelByte, ccByte);
                preset->setParamMidiNrpn (param->getNameRef(), channelByte, -1);
            }
        }

        return true;
    }

    if (id.isEmpty())
        return false;

    // An id of "tapTempo" gives the settings keys "tapTempoCh" and "tapTempoCc".
    const auto chKey = settingsKey ("Ch"), ccKey = settingsKey ("Cc");

    // A controller moved on and on writes the same values: nothing changes, nothing is saved.
    if (hasSetting (chKey) && hasSetting (ccKey) && settingByte (chKey) == channelByte && settingByte (ccKey) == ccByte)
        return false;

    // Note 36 on channel 10 arrives as the bytes 10 and 164 and is stored as 10 and -92.
    setSetting (chKey, asSigned (channelByte));
    setSetting (ccKey, asSigned (ccByte));
    return true;
}

bool Thing::assignKey (const juce::String& description)
{
    // An empty id would make the settings key just "Key", shared by every row without an id, so
    // such rows are refused along with those that take no keys.
    if (!allowsKey || id.isEmpty() || description.isEmpty())
        return false;

    const auto key = settingsKey ("Key");

    if (hasSetting (key) && getSettingText (key, {}) == description)
        return false;

    setSetting (key, description);
    return true;
}

bool Thing::clearAssignment()
{
    bool cleared = false;

    if (param != nullptr)
    {
        // Read before the two clear calls, since afterwards nothing would tell whether the
        // parameter had held a controller or an NRPN.
        cleared = param->getMidiCc() != noController || param->getNrpn() >= 0;
        param->clearMidiCc();
        param->clearMidiNrpn();

        if (root != nullptr)
        {
            if (auto* preset = root->getCurrentPreset())
            {
                preset->setParamMidiCc (param->getNameRef(), 255, 255);
                preset->setParamMidiNrpn (param->getNameRef(), 255, -1);
            }
        }
    }
    else if (id.isNotEmpty())
    {
        cleared = settingByte (settingsKey ("Ch")) != noController || settingByte (settingsKey ("Cc")) != noController;
        // The entries stay in the settings with -1, which settingByte() reads as 255, so the row
        // shows no MIDI assignment.
        setSetting (settingsKey ("Ch"), -1);
        setSetting (settingsKey ("Cc"), -1);
    }

    if (id.isNotEmpty() && hasSetting (settingsKey ("Key")))
    {
        // The key entry is removed rather than blanked, because getAssignmentText() shows a key
        // whenever the setting exists.
        getUserSettings().removeValue (settingsKey ("Key"));
        cleared = true;
    }

    return cleared;
}

//==============================================================================
ThingsList::ThingsList() : juce::ListBox ({}, nullptr)
{
    // Set here and not through the base constructor: the ListBoxModel base and the row vector are
    // constructed after ListBox, so the model is not usable any earlier.
    setModel (this);
}

void ThingsList::addParam (CompoundModule* root, const juce::String& name, ADspParam* param, const juce::String& id,
                           bool allowsKey)
{
    // The cast yields null for a parameter that is not a DMX channel, and getDisplayName() then
    // shows the plain name.
    things.push_back ({root, param, dynamic_cast<DmxChannelParam*> (param), name, id, allowsKey});
    updateContent();
}

void ThingsList::addControl (CompoundModule* root, const juce::String& name, const juce::String& id, bool allowsKey)
{
    things.push_back ({root, nullptr, nullptr, name, id, allowsKey});
    updateContent();
}

// Takes the vector by value and moves the rows out of it, so a caller that passes it with
// std::move copies no strings. One updateContent() serves the whole batch.
void ThingsList::addThings (std::vector<Thing> rows)
{
    if (things.empty())
        things = std::move (rows);
    else
        things.insert (things.end(), std::make_move_iterator (rows.begin()), std::make_move_iterator (rows.end()));

    updateContent();
}

// The pointers refer to elements of the row vector and hold only until rows are appended, which
// may reallocate it; fetch them again for each use rather than keeping them.
std::vector<Thing*> ThingsList::getSelectedThings()
{
    std::vector<Thing*> selected;
    const auto rows = getSelectedRows();

    for (int r = 0; r < rows.getNumRanges(); ++r)
    {
        const auto range = rows.getRange (r);

        // Range ends are exclusive: a selection of rows 2 to 4 is the range 2..5. The bounds test
        // drops selected indices that have no row.
        for (int row = range.getStart(); row < range.getEnd(); ++row)
            if (row >= 0 && row < (int) things.size())
                selected.push_back (&things[(size_t) row]);
    }

    return selected;
}

void ThingsList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // A list box may ask for rows past the last one to fill its empty area; those are left
    // unpainted.
    if (row < 0 || row >= (int) things.size())
        return;

    const auto& thing = things[(size_t) row];
    g.fillAll (selected ? guiTextColour() : guiBaseColour());
    g.setColour (selected ? guiInverseTextColour() : guiTextColour());

    // Caption and assignment share this one rectangle, aligned left and right, with 5 pixels kept
    // free on either side.
    const juce::Rectangle<int> area (5, 0, width - 10, height);
    g.drawText (thing.getDisplayName(), area, juce::Justification::centredLeft, true);
    g.drawText (thing.getAssignmentText(), area, juce::Justification::centredRight, true);
}

//==============================================================================
MidiLearnPanel::MidiLearnPanel() : queue (std::make_unique<LearnQueue>())
{
    addKeyListener (this);

    list = std::make_unique<ThingsList>();
    addAndMakeVisible (*list);
    list->setName ("new component");

    forgetButton = std::make_unique<juce::TextButton>();
    forgetButton->setName ("forgetBtn");
    addAndMakeVisible (*forgetButton);
    forgetButton->setButtonText (TRANS ("Clear..."));
    forgetButton->setConnectedEdges (juce::Button::ConnectedOnTop);
    forgetButton->addListener (this);

    const auto makeLabel = [this] (const char* text, const juce::Font& font)
    {
        auto label = std::make_unique<juce::Label> ("new label", juce::translate (text));
        addAndMakeVisible (*label);
        label->setFont (font);
        label->setJustificationType (juce::Justification::centred);
        label->setEditable (false, false, false);
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        label->setColour (juce::TextEditor::textColourId, juce::Colours::black);
        label->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        return label;
    };

    listeningLabel = makeLabel (listeningText, juce::Font (21.2f, juce::Font::bold));
    hintLabel = makeLabel (hintText, juce::Font (17.8f, juce::Font::plain));

    // Comes after the children are created, because the size change calls resized(), which
    // dereferences all four of them.
    setSize (650, 500);
    // Adds nothing yet, as the root is still null; attach() sets it and fills the list.
    fillList();
    // Ticks may come before attach(): drainQueue() copes with a null root and an empty queue.
    startTimer (timerIntervalMs);
}

MidiLearnPanel::~MidiLearnPanel()
{
    removeKeyListener (this);

    // What arrived before the hook goes is still learned, then saved with the rest.
    drainQueue();

    // The installed function captures this panel, so it has to be gone before the queue and the
    // other members are destroyed.
    if (installHook)
        installHook (nullptr);

    DmxUniverseControl::readAssignments();
    // No message box here, since the panel that would own it is going away.
    saveIfChanged (false);

    stopTimer();
    list.reset();
    forgetButton.reset();
    listeningLabel.reset();
    hintLabel.reset();
}

void MidiLearnPanel::attach (HookInstaller installer, CompoundModule& rootToUse)
{
    // The root must be set before fillList(), which returns at once without one. The hook follows
    // last, so rows exist by the time events are queued.
    root = &rootToUse;
    fillList();

    installHook = std::move (installer);

    if (installHook)
        installHook ([this] (juce::MidiBuffer& midi) { learnMidi (midi); });
}

// Appends without clearing first, so each call with a root adds a full set of rows.
void MidiLearnPanel::fillList()
{
    if (root == nullptr)
        return;

    auto* universe = DmxUniverse::getFirstUniverse();
    std::vector<Thing> rows;
    // Room for the 11 show controls plus one row per channel, so the vector does not reallocate
    // while it is filled.
    rows.reserve (std::size (showControlRows) + (universe != nullptr ? (size_t) DmxUniverse::numChannels : 0));

    for (const auto& row : showControlRows)
    {
        auto* param = row.paramName[0] != 0 ? root->findParamByName (row.paramName) : nullptr;

        // Only a named parameter that the root lacks drops its row; rows with an empty name belong
        // to the settings and stay.
        if (row.paramName[0] != 0 && param == nullptr)
        {
            platform::log ("Remote control: no parameter \"" + juce::String (row.paramName) + "\"; the row \"" +
                           row.caption + "\" is left out");
            continue;
        }

        rows.push_back ({root, param, nullptr, row.caption, row.id, row.allowsKey});
    }

    // The channels straight from the universe's array; their names are the captions.
    if (universe != nullptr)
        for (int index = 0; index < DmxUniverse::numChannels; ++index)
            if (auto* channel = universe->getChannelParam (index))
                rows.push_back ({root, channel, channel, channel->getNameRef(), {}, false});

    // Handed over in one batch, so the list box refreshes once instead of once per channel.
    list->addThings (std::move (rows));
    list->setMultipleSelectionEnabled (true);
}

void MidiLearnPanel::learnMidi (const juce::MidiBuffer& midi) noexcept
{
    for (const auto metadata : midi)
    {
        // Shorter messages, such as program changes and clock, have no second data byte, and the
        // code below reads data[2].
        if (metadata.numBytes < 3)
            continue;

        const auto status = metadata.data[0];
        const auto type = status & 0xF0;
        const auto data1 = (std::uint8_t) (metadata.data[1] & 0x7F);
        LearnEvent event;
        // The low four bits hold channels 0 to 15, stored here as 1 to 16: status 0x99 is a
        // note-on for channel 10.
        event.channel = (std::uint8_t) ((status & 0x0F) + 1);

        // A note-on with velocity 0 is a note-off in MIDI, so it falls through to the last branch
        // and is skipped.
        if (type == 0x90 && metadata.data[2] != 0)
        {
            // Note 127 would encode as 255, which means "none".
            if (data1 == 127)
                continue;

            // Setting bit 7 marks a note: note 36 becomes 164, which cannot be mistaken for
            // controller 36.
            event.ccByte = (std::uint8_t) (0x80 | data1);
        }
        else if (type == 0xB0)
        {
            event.ccByte = data1;
        }
        else
        {
            continue;
        }

        // A full queue loses the new event and raises a counter; the message thread logs it later,
        // as logging does not belong on the audio thread. Relaxed order is enough because the
        // counter guards no other data.
        if (!queue->push (event))
            droppedEvents.fetch_add (1, std::memory_order_relaxed);
    }
}

void MidiLearnPanel::drainQueue()
{
    // Exchanging with 0 reports each dropped event once and starts the next count afresh.
    if (const int dropped = droppedEvents.exchange (0); dropped > 0)
        platform::log ("Remote control: " + juce::String (dropped) + " MIDI events arrived faster than learned");

    // The selection is read once and applies to every event in this drain, including those that
    // arrived before the user last changed it.
    const auto selected = list != nullptr ? list->getSelectedThings() : std::vector<Thing*>();
    const auto* channels = root != nullptr ? &root->getMidiChannels() : nullptr;
    int refusedChannel = 0;

    for (LearnEvent event; queue->pop (event);)
    {
        // Events are still popped with nothing selected, so old input does not wait in the queue
        // and land on a row selected later.
        if (selected.empty())
            continue;

        if (channels != nullptr && !channels->keeps (event.channel))
        {
            // Just the last refused channel is remembered, so a burst of refused events leads to a
            // single message after the loop.
            refusedChannel = event.channel;
            continue;
        }

        // Every selected row takes each event in turn, so after several events the last accepted
        // one stands.
        for (auto* thing : selected)
            if (thing->assignMidi (event.channel, event.ccByte))
                changed = true;
    }

    if (refusedChannel != 0)
    {
        const auto text =
            "MIDI channel " + juce::String (refusedChannel) +
            " is not received by the engine (see the MIDI channel settings); nothing was learned from it.";
        platform::log ("Remote control: " + text);

        // Ticks come every 250 ms; without this test a controller moving on a refused channel
        // would stack up message boxes.
        if (dialogs.getNumOpen() == 0)
            platform::showMessageBox (platform::DialogIcon::warning, {}, text, {}, &dialogs);
    }
}

bool MidiLearnPanel::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto description = key.getTextDescription();

    // Rows that take no keys return false and are passed over. Saving and repainting are left to
    // the next timer tick.
    for (auto* thing : list->getSelectedThings())
        if (thing->assignKey (description))
            changed = true;

    return true;
}

void MidiLearnPanel::buttonClicked (juce::Button* button)
{
    if (button != forgetButton.get())
        return;

    if (list->getSelectedThings().empty())
    {
        platform::showMessageBox (platform::DialogIcon::warning, {}, juce::translate (selectFirstText), {}, &dialogs);
        return;
    }

    platform::askYesNo (
        platform::DialogIcon::question, {}, juce::translate (confirmClearText),
        [this] (bool yes)
        {
            if (!yes)
                return;

            // The selection is read again here, so the rows cleared are those selected when the
            // answer arrives.
            for (auto* thing : list->getSelectedThings())
                thing->clearAssignment();

            changed = true;
        },
        &dialogs);
}

void MidiLearnPanel::timerCallback()
{
    drainQueue();

    // Catches changes from key presses and from the Clear button too, not just those the drain has
    // made.
    if (!changed.load())
        return;

    saveIfChanged (true);
    repaint();
    list->updateContent();
    // Assignment texts are built while painting, so the rows have to be redrawn even though their
    // number is the same.
    list->repaint();
}

void MidiLearnPanel::saveIfChanged (bool tellUser)
{
    // The flag is lowered before saving, so a save that fails is not repeated on every tick; the
    // next change raises it again.
    if (!changed.exchange (false))
        return;

    auto* universe = DmxUniverse::getFirstUniverse();

    if (universe == nullptr)
        return;

    ++numSaves;

    if (!saveDmxConfig (*universe))
    {
        ++numFailedSaves;

        // saveDmxConfig() has logged why; the assignments stay in the engine for the next save.
        if (tellUser && dialogs.getNumOpen() == 0)
            platform::showMessageBox (platform::DialogIcon::warning, {},
                                      "The DMX configuration could not be saved: the learned assignments are "
                                      "kept until the next save succeeds.",
                                      {}, &dialogs);
    }
}

void MidiLearnPanel::paint (juce::Graphics& g)
{
    g.fillAll (guiLightColour());
}

void MidiLearnPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    const auto scaled = [] (int size, double factor) { return juce::roundToInt (size * factor); };

    // At the initial 650 x 500 the list is 540 x 410 at (10, 80) and the button sits at x 560,
    // leaving a 10 pixel gap between them and at the right edge.
    list->setBounds (10, 80, w - 110, h - 90);
    forgetButton->setBounds (w - 90, 88, 80, 48);
    // The labels scale with the width: at 650 they start at 16 and are 617 wide.
    listeningLabel->setBounds (scaled (w, 0.0246), 10, scaled (w, 0.9496), 24);
    hintLabel->setBounds (scaled (w, 0.0246), 40, scaled (w, 0.9496), 24);
}
