/*
 * Shows a grid of buttons that can hold a bank and preset name, load that preset when clicked and
 * mirror their state as MIDI notes. Buttons add notes to the panel's midiQueue and the timer hands
 * the queue to midiSender, so nothing is sent at the moment of a change. The same timer reads two
 * flags: presetChanged, set by update(), leads to a new highlight, and assignmentsChanged, set by
 * drag and drop, leads to a save in the first universe's configuration. Drops swap two buttons or
 * take a preset from an OrvixPresetsList; dragging a button out of the panel empties it.
 */
#include "editor/dmx/PerformancePanel.h"

#include "dmx/config/DmxConfig.h"
#include "dmx/universe/DmxUniverse.h"
#include "editor/look/GuiColours.h"
#include "editor/OrvixPresetsList.h"
#include "engine/core/ChangeCodes.h"
#include "engine/presets/CmPreset.h"
#include "engine/presets/CmPresetBank.h"
#include "engine/presets/PresetControl.h"
#include "engine/presets/ShowManager.h"
#include "gui/Fonts.h"

namespace
{
/** The grid's size: the settings held within 1..64. */
int gridRows()
{
    return juce::jlimit (1, DmxUniverse::maxPerfPanelSize, DmxUniverse::perfPanelRows.load());
}

int gridCols()
{
    return juce::jlimit (1, DmxUniverse::maxPerfPanelSize, DmxUniverse::perfPanelCols.load());
}

/** The drag that moves further than this from the press starts dragging the button. */
constexpr int dragThreshold = 20;
} // namespace

//==============================================================================
PerfButton::PerfButton (juce::MidiBuffer& queue, int buttonIndex) : midiQueue (queue), index (buttonIndex)
{
    // The index is also the button's MIDI note number in queueNote() and its grid place in
    // PerformancePanel::resized().
    setName ("PerfButton" + juce::String (buttonIndex));
    setClickingTogglesState (true);
    setToggleState (false, juce::dontSendNotification);
}

void PerfButton::setAssignment (const juce::String& bank, const juce::String& preset)
{
    bankName = bank;
    presetName = preset;
    setButtonText (preset);
    // Queues a note as well, so a new assignment reaches the MIDI side together with the screen.
    updateColours();
}

void PerfButton::assignPreset (const CmPreset& preset)
{
    // Keeps the names and not the preset itself, so the button does not depend on the preset
    // object's lifetime. A preset without a bank gets an empty bank name.
    setAssignment (preset.getBank() != nullptr ? preset.getBank()->getName() : juce::String(), preset.getName());
}

void PerfButton::swapWith (PerfButton& other)
{
    // Swapping also serves as a move: when the other button is empty, this one ends up empty. The
    // toggle states stay where they are.
    std::swap (bankName, other.bankName);
    std::swap (presetName, other.presetName);
    setButtonText (presetName);
    other.setButtonText (other.presetName);
    updateColours();
    other.updateColours();
}

void PerfButton::clear()
{
    setAssignment ({}, {});
    sendOff();
}

void PerfButton::updateColours()
{
    if (isAssigned())
    {
        const auto accent = guiAccentColour().withAlpha ((juce::uint8) 153);
        // Same hue as the accent but 1.8 times as bright, capped at 1: 0.4 becomes 0.72, while 0.6
        // would give 1.08 and becomes 1. An alpha of 153 is 60 percent of 255.
        const auto on = juce::Colour::fromHSV (accent.getHue(), accent.getSaturation(),
                                               juce::jmin (1.0f, accent.getBrightness() * 1.8f), 1.0f)
                            .withAlpha ((juce::uint8) 153);
        setColour (buttonColourId, accent);
        setColour (buttonOnColourId, on);
        sendAssigned();
    }
    else
    {
        setColour (buttonColourId, guiBaseColour());
        setColour (buttonOnColourId, guiLighterColour());
        sendOff();
    }
}

void PerfButton::updateLitState()
{
    if (getToggleState() && litState != 2)
    {
        // litState holds the last state announced: 2 active, 1 assigned, 0 off.
        litState = 2;
        queueNote (DmxUniverse::perfPanelVelocityActive.load());
    }
    else if (bankName.isNotEmpty() && litState != 1)
    {
        sendAssigned();
    }
    else if (litState != 0)
    {
        sendOff();
    }
}

void PerfButton::sendOff()
{
    litState = 0;
    queueNote (DmxUniverse::perfPanelVelocityOff.load());
}

void PerfButton::sendAssigned()
{
    litState = 1;
    // A fixed velocity, whereas those for active and off are settings.
    queueNote (1);
}

void PerfButton::queueNote (int velocity)
{
    // MIDI has only the notes 0 to 127; in a larger grid the buttons beyond them work on screen
    // only.
    if (index >= 128)
        return;

    // The setting counts channels from 1, the status byte from 0: channel 1 gives 0x90 and 16
    // gives 0x9F. Values outside 1 to 16 go to the nearest end.
    const int channel = juce::jlimit (0, 15, DmxUniverse::perfPanelMidiCh.load() - 1);
    // Each note is placed one delay after the last one queued, which spreads a burst out: with a
    // delay of 10, three notes land at 10, 20 and 30.
    const int position =
        (midiQueue.isEmpty() ? 0 : midiQueue.getLastEventTime()) + DmxUniverse::perfPanelMidiDelay.load();
    // Only the low byte of the velocity counts, capped at the MIDI maximum: 200 becomes 127.
    const auto message = juce::MidiMessage ((juce::uint8) (0x90 | channel), (juce::uint8) (index & 0x7F),
                                            (juce::uint8) juce::jmin (127, velocity & 0xFF));
    midiQueue.addEvent (message, position);
}

void PerfButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    juce::TextButton::paintButton (g, highlighted, down);

    g.setColour (guiTextColour().withAlpha ((juce::uint8) 128));
    g.setFont (gui::editorFont ("Arial", 12.0f));
    g.drawText (juce::String (index), getLocalBounds().reduced (3), juce::Justification::topLeft, false);
}

void PerfButton::mouseDrag (const juce::MouseEvent& event)
{
    juce::TextButton::mouseDrag (event);

    // Up to the threshold the gesture stays a click. The second test keeps further mouse moves
    // from starting another drag while one is running.
    if (juce::roundToInt (event.getDistanceFromDragStart()) > dragThreshold && !isDragAndDropActive())
    {
        // No picture follows the pointer: a transparent pixel stands in for it.
        const juce::Image nothing (juce::Image::ARGB, 1, 1, true);
        // Passing this as the source lets itemDropped() and itemDragExit() find the dragged button
        // again.
        startDragging (dragDescription, this, juce::ScaledImage (nothing), false);
    }
}

void PerfButton::lookAndFeelChanged()
{
    juce::TextButton::lookAndFeelChanged();
    // The colours are derived from the GUI colours, so they are worked out anew; this queues a
    // note for the button too.
    updateColours();
}

//==============================================================================
PerformancePanel::PerformancePanel (PresetControl* control) : ColouredBox (guiBaseColour()), presetControl (control)
{
    setName ("PerformancePanel");

    // Can come before the buttons exist, because update() only sets a flag.
    if (presetControl != nullptr)
        presetControl->addObserver (this);

    rebuildButtons();
    startTimer (timerIntervalMs);
}

PerformancePanel::~PerformancePanel()
{
    stopTimer();

    for (auto* button : buttons)
        button->removeListener (this);

    if (presetControl != nullptr)
        presetControl->removeObserver (this);

    // Stores a change the timer has not saved yet. It reads the names from the buttons, so they
    // must still exist here.
    saveAssignments();
}

void PerformancePanel::rebuildButtons()
{
    // Would otherwise point to a button deleted below.
    hoverButton = nullptr;

    for (auto* button : buttons)
    {
        button->removeListener (this);
        delete button;
    }

    buttons.clear();

    const int rows = gridRows(), cols = gridCols();
    buttons.reserve ((size_t) (rows * cols));

    for (int i = 0; i < rows * cols; ++i)
    {
        // i is both the place in buttons and the button's index; callers of buttonAt() rely on the
        // two being equal.
        auto* button = new PerfButton (midiQueue, i);
        buttons.push_back (button);
        addAndMakeVisible (button);
        button->addListener (this);
    }

    // The whole grid is emptied first, so a button without a stored entry stays empty.
    for (auto* button : buttons)
    {
        button->setAssignment ({}, {});
        button->sendOff();
    }

    if (auto* universe = DmxUniverse::getFirstUniverse())
    {
        const auto& banks = universe->getConfig().getPerfBankNames();
        const auto& presets = universe->getConfig().getPerfPresetNames();

        // The stored lists may be shorter than the grid: buttons past the end of banks stay empty,
        // and a missing preset name becomes an empty one.
        for (size_t a = 0; a < buttons.size() && a < banks.size(); ++a)
            buttons[a]->setAssignment (banks[a], a < presets.size() ? presets[a] : juce::String());
    }

    // The new buttons have no bounds until this runs.
    resized();
}

void PerformancePanel::resized()
{
    const int rows = gridRows(), cols = gridCols();
    const int origin = DmxUniverse::perfPanelOrigin.load();

    // An unknown origin leaves the buttons where they are.
    if (origin < 0 || origin > 3)
        return;

    const float cw = (float) getWidth() / (float) cols;
    const float ch = (float) getHeight() / (float) rows;

    for (auto* button : buttons)
    {
        // Origin names the corner of button 0: 0 top left, 1 top right, 2 bottom left, 3 bottom
        // right. With 8 columns and 4 rows, button 10 has k = 2 and i = 1; origin 3 mirrors both,
        // giving column 5 and row 2.
        const int k = button->getIndex() % cols, i = button->getIndex() / cols;
        const float x = (origin == 0 || origin == 2 ? (float) k : (float) (cols - 1 - k)) * cw;
        const float y = (origin == 0 || origin == 1 ? (float) i : (float) (rows - 1 - i)) * ch;
        button->setBounds ((int) (x + 3.0f), (int) (y + 3.0f), (int) (cw - 6.0f), (int) (ch - 6.0f));
    }
}

void PerformancePanel::timerCallback()
{
    if (!midiQueue.isEmpty())
    {
        if (midiSender)
            midiSender (midiQueue);

        // Cleared even without a sender, so the queue cannot grow without end.
        midiQueue.clear();
    }

    // exchange() reads and resets the flag in one step, so a change reported during the highlight
    // is kept for the next tick. Notes queued here also wait for that tick.
    if (presetChanged.exchange (false))
        highlightCurrentPreset();

    if (++tickCount > ticksPerSave)
    {
        tickCount = 0;
        saveAssignments();
    }
}

void PerformancePanel::lookAndFeelChanged()
{
    fillColour = guiBaseColour();
    repaint();
}

void PerformancePanel::highlightCurrentPreset()
{
    // Runs before the lookup, so no button stays lit when there is no current preset.
    releaseAll();

    CmPreset* preset = nullptr;
    int index = -1;

    if (presetControl == nullptr || !presetControl->getCurrentPreset (preset, index) || preset == nullptr)
        return;

    const auto bank = preset->getBank() != nullptr ? preset->getBank()->getName() : juce::String();

    // Matching is by name, and only the first match lights up if several buttons hold the same
    // preset.
    for (auto* button : buttons)
    {
        if (button->getBankName() == bank && button->getPresetName() == preset->getName())
        {
            button->setToggleState (true, juce::dontSendNotification);
            button->updateLitState();
            return;
        }
    }
}

void PerformancePanel::releaseAll()
{
    for (auto* button : buttons)
    {
        if (button->getToggleState())
        {
            button->setToggleState (false, juce::dontSendNotification);
            button->updateLitState();
        }
    }
}

void PerformancePanel::saveAssignments()
{
    auto* universe = DmxUniverse::getFirstUniverse();

    // The order of the tests matters: without a universe the flag is not reset, so the change is
    // saved once there is one.
    if (universe == nullptr || !assignmentsChanged.exchange (false))
        return;

    std::vector<juce::String> banks, presets;
    banks.reserve (buttons.size());
    presets.reserve (buttons.size());

    for (auto* button : buttons)
    {
        banks.push_back (button->getBankName());
        presets.push_back (button->getPresetName());
    }

    universe->getConfig().setPerfButtons (std::move (banks), std::move (presets));

    // A failed save has said why (log and status text); the grid tries again after its next change.
    saveDmxConfig (*universe);
}

int PerformancePanel::buttonAt (juce::Point<int> position) const
{
    for (auto* button : buttons)
    {
        const auto b = button->getBounds();

        // All four edges count as inside. The gaps that resized() leaves between buttons belong to
        // none and give -1.
        if (b.getX() <= position.x && position.x <= b.getRight() && b.getY() <= position.y &&
            position.y <= b.getBottom())
            return button->getIndex();
    }

    return -1;
}

void PerformancePanel::buttonClicked (juce::Button* clicked)
{
    auto* button = ownButton (clicked);

    if (button == nullptr)
        return;

    button->updateLitState();
    // Releases the clicked button too. It lights up again only through highlightCurrentPreset(),
    // so the grid shows the preset that is current and not merely the one asked for.
    releaseAll();

    if (button->isAssigned())
        ShowManager::instance().loadBankAndPreset (button->getBankName(), button->getPresetName());
}

void PerformancePanel::update (Observable*, int code)
{
    // The work is left to the timer, so several changes between two ticks cause a single
    // highlight.
    if (code == ChangeCode::presetControlChanged)
        presetChanged = true;
}

//==============================================================================
PerfButton* PerformancePanel::ownButton (juce::Component* component) const
{
    // Compares pointers without using the component, so null or a component from elsewhere simply
    // gives nullptr.
    for (auto* button : buttons)
        if (button == component)
            return button;

    return nullptr;
}

void PerformancePanel::forgetHoverButton()
{
    if (hoverButton != nullptr)
        hoverButton->updateColours();

    hoverButton = nullptr;
}

bool PerformancePanel::isInterestedInDragSource (const SourceDetails& details)
{
    const auto description = details.description.toString();
    return acceptDrops &&
           (description == PerfButton::dragDescription || description == OrvixPresetsList::dragDescription);
}

void PerformancePanel::itemDragMove (const SourceDetails& details)
{
    if (!isInterestedInDragSource (details))
        return;

    if (hoverButton != nullptr)
        hoverButton->updateColours();

    // Over a gap or an unassigned button the earlier hoverButton stays until forgetHoverButton().
    if (const int index = buttonAt (details.localPosition.toInt()); index >= 0 && buttons[(size_t) index]->isAssigned())
        hoverButton = buttons[(size_t) index];
}

void PerformancePanel::itemDragExit (const SourceDetails& details)
{
    forgetHoverButton();

    // Clears as soon as the drag leaves the panel, before the mouse is released. A drag that came
    // from the presets list matches no button, so nothing is cleared.
    if (auto* source = ownButton (details.sourceComponent.get()); source != nullptr && source->isAssigned())
        source->clear();

    resized();
    assignmentsChanged = true;
}

void PerformancePanel::itemDropped (const SourceDetails& details)
{
    const auto description = details.description.toString();
    const int index = buttonAt (details.localPosition.toInt());
    auto* target = index >= 0 ? buttons[(size_t) index] : nullptr;

    if (description == PerfButton::dragDescription)
    {
        auto* source = ownButton (details.sourceComponent.get());

        // A drop on a gap or on the button itself changes nothing.
        if (source != nullptr && source->isAssigned() && target != nullptr && target != source)
            source->swapWith (*target);
    }
    else if (description == OrvixPresetsList::dragDescription)
    {
        // The preset of the row that was dragged, while it still exists in that list.
        if (auto* list = dynamic_cast<OrvixPresetsList*> (details.sourceComponent.get());
            list != nullptr && target != nullptr)
            if (auto* preset = list->getDraggedPreset())
                target->assignPreset (*preset);
    }

    forgetHoverButton();
    resized();
    // Only marks the grid as changed; the timer or the destructor does the saving.
    assignmentsChanged = true;
}
