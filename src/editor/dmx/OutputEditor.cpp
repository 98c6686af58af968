/*
 * Builds and runs the controls that edit the DMX output records: AllOutputs holds two buttons and
 * a scrolled OutputHolder, which stacks a UsbOutput or ArtNetOutput panel per record. A control's
 * callback looks up its record by index, writes the new value into it and calls changed(), which
 * goes through outputs::saveAndApply() to the config file and then to the DmxHandler. The records
 * in the universe's config are the shared state behind all panels. Because a panel's index must
 * match its record's place in the list, removing a record is followed by a full rebuild, while
 * adding one only appends a panel.
 */
#include "editor/dmx/OutputEditor.h"

#include "dmx/config/DmxConfig.h"
#include "dmx/config/DmxConfigFile.h"
#include "dmx/output/DmxHandler.h"
#include "dmx/output/DmxOut.h"
#include "dmx/universe/DmxUniverse.h"
#include "dmx/usb/SerialDevice.h"
#include "editor/look/GuiColours.h"
#include "platform/DialogService.h"
#include "platform/Log.h"

#include <algorithm>

namespace
{
// Also the number of mask bits UnivSel writes, and the selection limit of an Art-Net panel, whose
// row therefore never has to switch a toggle off.
constexpr int numUniverses = DmxUniverse::numUniverses;
constexpr int fieldIndent = 8;

void styleField (juce::TextEditor& field)
{
    field.setMultiLine (false);
    field.setIndents (fieldIndent, fieldIndent);
}

std::unique_ptr<juce::Label> makeLabel (const juce::String& text)
{
    auto label = std::make_unique<juce::Label> (juce::String(), text);
    label->setJustificationType (juce::Justification::centredRight);
    return label;
}

/** Places the components left to right in the area with the given widths and gap, each width
    limited to what is left; the last one takes the rest. */
void placeRow (juce::Rectangle<int> area, const std::vector<std::pair<juce::Component*, int>>& items, int gap)
{
    int x = area.getX();
    const int right = area.getRight();

    for (size_t i = 0; i < items.size(); ++i)
    {
        // x can pass the right edge, because the gap is added even after a component that used up
        // the space; the floor of 0 then gives the remaining ones zero width.
        const int left = std::max (0, right - x);
        // With an area 100 wide, a gap of 10 and widths 60, 50 and 0, the first gets 60, the
        // second min (50, 30) = 30 and the last 0, since x then stands at 110.
        const int width = i + 1 == items.size() ? left : std::min (items[i].second, left);
        items[i].first->setBounds (x, area.getY(), std::max (0, width), area.getHeight());
        x += width + gap;
    }
}
} // namespace

void outputs::saveAndApply (DmxUniverse& universe, platform::DialogOwner* owner)
{
    // A failed save does not stop the change: after the warning the handler still gets the records
    // held in memory, so the running output follows the editor while the file keeps its old
    // content.
    if (!saveDmxConfig (universe))
        platform::showMessageBox (platform::DialogIcon::warning, "Configure Universes",
                                  "The output configuration could not be saved to DmxConfig.xml; "
                                  "the file on disk is unchanged.",
                                  {}, owner);

    DmxHandler::getInstance()->configureOutputs (universe.getConfig().getOutputs());
}

//==============================================================================
UnivSel::UnivSel (DmxUniverse& u, size_t index, int maximum, std::function<void()> onChangeToCall)
    : universe (u), outputIndex (index), maxSelected (maximum), onChange (std::move (onChangeToCall))
{
    // A missing record counts as mask 0, so the row starts with everything off.
    const auto* out = universe.getConfig().getOutput (outputIndex);
    const int mask = out != nullptr ? out->universeMask : 0;

    for (int i = 0; i < numUniverses; ++i)
    {
        auto button = std::make_unique<juce::TextButton> (juce::String (i + 1));
        button->setClickingTogglesState (true);
        // Bit i of the mask stands for the toggle labelled i + 1: a mask of 5 (binary 101) turns
        // on 1 and 3.
        button->setToggleState ((mask >> i) & 1, juce::dontSendNotification);
        button->addListener (this);
        addAndMakeVisible (*button);
        buttons.push_back (std::move (button));
    }
}

UnivSel::~UnivSel()
{
    for (auto& button : buttons)
        button->removeListener (this);
}

void UnivSel::resized()
{
    // The row keeps a margin of 10 on each side; the division rounds down, so a few pixels, fewer
    // than numUniverses, can stay free at the right end.
    const int each = std::max (0, (getWidth() - 20) / numUniverses);
    const int height = std::max (0, getHeight() - 20);
    int x = 10;

    for (auto& button : buttons)
    {
        const int width = std::min (each, std::max (0, getWidth() - 10 - x));
        button->setBounds (x, 10, width, height);
        x += width;
    }
}

void UnivSel::buttonClicked (juce::Button* clicked)
{
    auto* out = universe.getConfig().getOutput (outputIndex);

    if (out == nullptr)
        return;

    const auto isOn = [] (const std::unique_ptr<juce::TextButton>& b) { return b->getToggleState(); };

    // JUCE has already flipped the clicked toggle, so the count includes it. From a state within
    // the limit one click exceeds it by one at most, which is why switching off a single other
    // toggle is enough. With a limit of 1 the row acts like radio buttons: when 1 is on, a click
    // on 3 switches 1 off and leaves mask 4.
    if (std::count_if (buttons.begin(), buttons.end(), isOn) > maxSelected)
    {
        for (auto& button : buttons)
        {
            if (button.get() != clicked && button->getToggleState())
            {
                // Silent, so that this change does not lead back into buttonClicked() before the
                // mask is written.
                button->setToggleState (false, juce::dontSendNotification);
                break;
            }
        }
    }

    // The mask is rebuilt from all toggles instead of flipping one bit, so it also takes in a
    // toggle switched off above. Switching the last one off is allowed and stores 0.
    int mask = 0;

    for (int i = 0; i < numUniverses; ++i)
        if (buttons[(size_t) i]->getToggleState())
            mask |= 1 << i;

    out->universeMask = mask;

    // Must follow the write to the record, because the panel's callback saves and applies what the
    // record holds.
    if (onChange)
        onChange();
}

//==============================================================================
DmxOutput::DmxOutput (OutputHolder& owner, DmxUniverse& u, size_t index, const juce::String& title, int maxSelected)
    : holder (owner), universe (u), outputIndex (index)
{
    group = std::make_unique<juce::GroupComponent> (juce::String(), title);
    group->setColour (juce::GroupComponent::textColourId, guiTextColour());
    addAndMakeVisible (*group);

    // The panel owns the row, so the captured this outlives the callback stored in it.
    row = std::make_unique<UnivSel> (universe, outputIndex, maxSelected, [this] { changed(); });
    addAndMakeVisible (*row);

    removeButton = std::make_unique<juce::TextButton> ("X");
    removeButton->addListener (this);
    addAndMakeVisible (*removeButton);
}

DmxOutput::~DmxOutput()
{
    removeButton->removeListener (this);
}

DmxOut* DmxOutput::record() const
{
    return universe.getConfig().getOutput (outputIndex);
}

void DmxOutput::changed()
{
    outputs::saveAndApply (universe, holder.getOwner());
}

juce::Rectangle<int> DmxOutput::controlsArea() const
{
    // Starts at 85, where the universe row (25 to 85) ends. With the panelHeight of 135 this
    // leaves a strip 135 - 105 = 30 high, ending 20 above the panel's bottom.
    return {25, 85, std::max (0, getWidth() - 50), std::max (0, getHeight() - 105)};
}

void DmxOutput::resized()
{
    const int w = getWidth(), h = getHeight();
    group->setBounds (10, 5, std::max (0, w - 20), std::max (0, h - 10));
    removeButton->setBounds (w - 10 - 10 - 20, 5, 20, 20);
    row->setBounds (10, 25, std::max (0, w - 20), 60);
}

void DmxOutput::buttonClicked (juce::Button* button)
{
    // The holder decides whether the record may go, and puts off deleting this panel until the
    // click is over.
    if (button == removeButton.get())
        holder.removeOutput (*this);
}

//==============================================================================
UsbOutput::UsbOutput (OutputHolder& owner, DmxUniverse& u, size_t index)
    : DmxOutput (owner, u, index, "Send to USB", 1)
{
    const auto* out = record();

    boxType = std::make_unique<juce::ComboBox>();
    boxType->addItem ("Pro widget compatible box", 1);
    boxType->addItem ("Open DMX compatible box", 2);
    // Id 1 stands for isOpenBox false and 2 for true; comboBoxChanged() relies on the same
    // pairing. Ids start at 1 because JUCE uses 0 for no selection.
    boxType->setSelectedId (out != nullptr && out->isOpenBox ? 2 : 1, juce::dontSendNotification);
    boxType->addListener (this);
    addAndMakeVisible (*boxType);

    serialLabel = makeLabel ("Serial (blank=any)");
    addAndMakeVisible (*serialLabel);

    // The boxes found now, by serial number, or by path when the device reports none.
    serial = std::make_unique<juce::ComboBox>();
    serial->setEditableText (true);
    int id = 1;

    for (const auto& device : listSerialDevices())
        serial->addItem (device.serialNumber.isNotEmpty() ? device.serialNumber : device.path, id++);

    // Set as text, not by item id, so a stored serial still shows when its device is not among
    // those just listed.
    serial->setText (out != nullptr ? out->hwSerial : juce::String(), juce::dontSendNotification);
    serial->addListener (this);
    addAndMakeVisible (*serial);
}

UsbOutput::~UsbOutput()
{
    boxType->removeListener (this);
    serial->removeListener (this);
}

void UsbOutput::resized()
{
    DmxOutput::resized();
    const auto area = controlsArea();
    // Takes off the two gaps of 10. In an area 530 wide w is 510: the type box gets 255, the label
    // 127 and the serial box the remaining 128.
    const int w = area.getWidth() - 20;
    placeRow (area, {{boxType.get(), (int) (w * 0.5)}, {serialLabel.get(), (int) (w * 0.25)}, {serial.get(), 0}}, 10);
}

void UsbOutput::comboBoxChanged (juce::ComboBox* box)
{
    auto* out = record();

    if (out == nullptr)
        return;

    if (box == boxType.get())
    {
        const bool openDmx = boxType->getSelectedId() == 2;

        // Picking the type already stored ends here, so the file is not written and the outputs
        // are not re-configured for nothing.
        if (openDmx == out->isOpenBox)
            return;

        // The running handler's outputs are re-configured in place; the handler itself, with the
        // processor's reference and its channel tables, stays.
        out->isOpenBox = openDmx;
        changed();
    }
    else if (box == serial.get())
    {
        // Trimmed so that stray spaces do not count as a change, and a field holding only spaces
        // becomes the blank entry.
        const auto text = serial->getText().trim();

        if (text == out->hwSerial)
            return;

        out->hwSerial = text;
        changed();
    }
}

//==============================================================================
ArtNetOutput::ArtNetOutput (OutputHolder& owner, DmxUniverse& u, size_t index)
    : DmxOutput (owner, u, index, "Send to Art-Net", numUniverses)
{
    // Fills the fields when the record is missing. r refers to either this object or the record,
    // so defaults has to live as long as r is used.
    const DmxOut defaults;
    const auto* out = record();
    const auto& r = out != nullptr ? *out : defaults;

    mode = std::make_unique<juce::ComboBox>();
    mode->addItem ("Broadcast", 1);
    mode->addItem ("Unicast", 2);
    mode->addListener (this);
    addAndMakeVisible (*mode);

    addressLabel = makeLabel ("Node IP");
    netLabel = makeLabel ("Net");
    subnetLabel = makeLabel ("SubNet");
    uniLabel = makeLabel ("Uni");

    for (auto* label : {addressLabel.get(), netLabel.get(), subnetLabel.get(), uniLabel.get()})
        addAndMakeVisible (*label);

    address = std::make_unique<juce::TextEditor> ("Node IP");
    net = std::make_unique<juce::TextEditor> ("Net");
    subnet = std::make_unique<juce::TextEditor> ("SubNet");
    uni = std::make_unique<juce::TextEditor> ("Uni");

    for (auto* field : {address.get(), net.get(), subnet.get(), uni.get()})
    {
        styleField (*field);
        field->addListener (this);
        addAndMakeVisible (*field);
    }

    net->setText (juce::String (r.net), false);
    subnet->setText (juce::String (r.subnet), false);
    uni->setText (juce::String (r.universe), false);
    // Sets the address field at once, because the notification queued below arrives only later.
    showMode (r.broadcast);

    // A new panel's handler runs once after it is shown, which saves and applies a new record.
    mode->setSelectedId (r.broadcast ? 1 : 2, juce::sendNotificationAsync);
}

ArtNetOutput::~ArtNetOutput()
{
    mode->removeListener (this);

    for (auto* field : {address.get(), net.get(), subnet.get(), uni.get()})
        field->removeListener (this);
}

void ArtNetOutput::resized()
{
    DmxOutput::resized();
    const auto area = controlsArea();
    // Leaves out the eight gaps of 4 between the nine components. The listed shares add up to
    // 0.925, so the last field gets about 0.075 of x plus what rounding down left over.
    const double x = area.getWidth() - 32;
    placeRow (area,
              {{mode.get(), (int) (0.2 * x)},
               {addressLabel.get(), (int) (0.1 * x)},
               {address.get(), (int) (0.225 * x)},
               {netLabel.get(), (int) (0.075 * x)},
               {net.get(), (int) (0.075 * x)},
               {subnetLabel.get(), (int) (0.1 * x)},
               {subnet.get(), (int) (0.075 * x)},
               {uniLabel.get(), (int) (0.075 * x)},
               {uni.get(), 0}},
              4);
}

void ArtNetOutput::showMode (bool broadcast)
{
    const auto* out = record();
    // In broadcast mode the field is blanked but the record keeps its ipAddress, so going back to
    // unicast shows the stored address again. This blank is why commitFields() and
    // textEditorFocusLost() skip a disabled address field: they would otherwise overwrite the
    // stored address with nothing.
    address->setText (broadcast || out == nullptr ? juce::String() : out->ipAddress, false);
    address->setEnabled (!broadcast);
    addressLabel->setEnabled (!broadcast);
}

void ArtNetOutput::comboBoxChanged (juce::ComboBox* box)
{
    auto* out = record();

    if (box != mode.get() || out == nullptr)
        return;

    // Also reached through the notification queued by the constructor, without any choice by the
    // user, so a rebuild leads here once for each Art-Net panel.
    out->broadcast = mode->getSelectedId() == 1;
    showMode (out->broadcast);
    changed();
}

void ArtNetOutput::commitFields()
{
    auto* out = record();

    if (out == nullptr)
        return;

    // A copy taken before the first write lets the whole record be compared at the end, so fields
    // that already match it cause no save.
    const auto before = *out;

    if (address->isEnabled())
        out->ipAddress = address->getText();

    // The limits must stay equal to those in textEditorFocusLost(). A value of 20 for SubNet is
    // stored as 15; here the field's own text is left as typed.
    out->net = juce::jlimit (0, 7, parseLeadingInt (net->getText()));
    out->subnet = juce::jlimit (0, 15, parseLeadingInt (subnet->getText()));
    out->universe = juce::jlimit (0, 15, parseLeadingInt (uni->getText()));

    if (!(*out == before))
        changed();
}

void ArtNetOutput::textEditorReturnKeyPressed (juce::TextEditor& field)
{
    // Return enters the value just as leaving the field does, although the focus stays.
    textEditorFocusLost (field);
}

void ArtNetOutput::textEditorFocusLost (juce::TextEditor& field)
{
    auto* out = record();

    if (out == nullptr)
        return;

    // Clamps the field's number, writes the result back as text and returns it: 9 with a maximum
    // of 7 becomes 7 both on screen and in the record.
    const auto number = [&field] (int maximum)
    {
        const int value = juce::jlimit (0, maximum, parseLeadingInt (field.getText()));
        field.setText (juce::String (value), false);
        return value;
    };

    if (&field == address.get())
    {
        if (!address->isEnabled())
            return;

        out->ipAddress = address->getText();
    }
    else if (&field == net.get())
        out->net = number (7);
    else if (&field == subnet.get())
        out->subnet = number (15);
    else if (&field == uni.get())
        out->universe = number (15);
    else
        return;

    // Reached once a field has been taken into the record. Unlike commitFields() there is no
    // comparison with the earlier values, so each finished entry is saved and applied.
    changed();
}

//==============================================================================
OutputHolder::OutputHolder (DmxUniverse& u, platform::DialogOwner* dialogOwner) : universe (u), owner (dialogOwner)
{
    setName ("OutputHolder");
    setSize (300, 0);
}

OutputHolder::~OutputHolder()
{
    // Done before the members go, so that a removal still waiting in the message queue finds no
    // holder and does nothing.
    masterReference.clear();
}

void OutputHolder::rebuild()
{
    // The old panels are bound to indices that may now name other records, so none of them is
    // reused.
    panels.clear();
    const auto& records = universe.getConfig().getOutputs();

    for (size_t i = 0; i < records.size(); ++i)
        addPanelFor (i);

    // addPanelFor() has already laid out after each panel; this call matters for an empty list,
    // where it brings the height down to 0.
    layOut();
    repaint();
}

void OutputHolder::addPanelFor (size_t index)
{
    const auto* out = universe.getConfig().getOutput (index);

    if (out == nullptr)
        return;

    std::unique_ptr<DmxOutput> panel;

    if (out->isArtnet)
        panel = std::make_unique<ArtNetOutput> (*this, universe, index);
    else
        panel = std::make_unique<UsbOutput> (*this, universe, index);

    addAndMakeVisible (*panel);
    // The panel goes to the end, so the index must be that of the first record not yet shown;
    // otherwise panels and records fall out of step.
    panels.push_back (std::move (panel));
    layOut();
}

void OutputHolder::removeOutput (DmxOutput& panel)
{
    if (panel.isUsb())
    {
        platform::showMessageBox (platform::DialogIcon::info, "USB Output",
                                  "This release supports exactly one DMX-USB output box", {}, owner);
        return;
    }

    // The panel goes with the rebuild, so the work waits until its button's click has returned.
    const auto index = panel.getOutputIndex();
    // The index was copied because the panel may be gone when the callback runs; the weak
    // reference covers the holder itself being deleted first, for example when the dialog closes.
    juce::WeakReference<OutputHolder> self (this);

    juce::MessageManager::callAsync (
        [self, index]
        {
            // Nothing is saved or rebuilt unless a record was removed. The rebuild renumbers the
            // panels: with records 0, 1 and 2, removing 1 moves the old 2 to index 1, while its
            // old panel would still look up index 2.
            if (auto* holder = self.get(); holder != nullptr && holder->universe.getConfig().removeOutput (index))
            {
                outputs::saveAndApply (holder->universe, holder->owner);
                holder->rebuild();
            }
        });
}

void OutputHolder::layOut()
{
    int y = 0;

    for (auto& panel : panels)
    {
        panel->setBounds (0, y, getWidth(), panel->preferredHeight());
        y += panel->preferredHeight() + gap;
    }

    // The height includes a gap below the last panel: two panels 135 high stand at 0 and 145 and
    // give 290. It tells the viewport how far it can scroll.
    setSize (getWidth(), y);
}

void OutputHolder::resized()
{
    // Only the width follows the holder; the positions set by layOut() stay valid because the
    // panels' heights do not depend on the width.
    for (auto& panel : panels)
        panel->setSize (getWidth(), panel->preferredHeight());
}

//==============================================================================
AllOutputs::AllOutputs (DmxUniverse& u) : universe (u)
{
    setName ("AllOutputs");

    newUsb = std::make_unique<juce::TextButton> ("New USB output...");
    newArtNet = std::make_unique<juce::TextButton> ("New Art-Net output...");

    for (auto* button : {newUsb.get(), newArtNet.get()})
    {
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    // The holder keeps the address of dialogs, which is declared earlier in the class and so is
    // destroyed after it.
    holder = std::make_unique<OutputHolder> (universe, &dialogs);
    holder->rebuild();

    viewport = std::make_unique<juce::Viewport>();
    viewport->setScrollBarsShown (true, false);
    viewport->setScrollBarThickness (20);
    // The false leaves ownership with the holder member instead of handing it to the viewport.
    viewport->setViewedComponent (holder.get(), false);
    addAndMakeVisible (*viewport);

    setOpaque (true);
    // Comes last because it triggers resized(), which uses the buttons, the holder and the
    // viewport.
    setSize (600, 500);
}

AllOutputs::~AllOutputs()
{
    // Text typed into a field that still has the keyboard focus counts as entered.
    for (int i = 0; i < holder->getNumPanels(); ++i)
        if (auto* artNet = dynamic_cast<ArtNetOutput*> (&holder->getPanel (i)))
            artNet->commitFields();

    newUsb->removeListener (this);
    newArtNet->removeListener (this);
    // Comes after the commits above, since a failed save there opens a warning box that belongs to
    // dialogs.
    dialogs.closeAll();
    viewport->setViewedComponent (nullptr, false);
}

void AllOutputs::paint (juce::Graphics& g)
{
    // Covers the whole area, as setOpaque (true) promises; JUCE then skips painting what lies
    // behind.
    g.fillAll (juce::Colour (backgroundColour));
}

void AllOutputs::resized()
{
    const int w = getWidth(), h = getHeight();
    // The two buttons and the gap of 10 are centred as one block: at a width of 600 each is 193
    // wide, the block 396, and left is 102.
    const int buttonWidth = std::max (0, (w - 20) / 3);
    const int left = (w - (2 * buttonWidth + 10)) / 2;
    newUsb->setBounds (left, 15, buttonWidth, 30);
    newArtNet->setBounds (left + buttonWidth + 10, 15, buttonWidth, 30);
    viewport->setBounds (0, 55, w, std::max (0, h - 55));
    // Keeps 20 free for the vertical scroll bar, matching the thickness set in the constructor.
    // The height belongs to layOut() and is passed on unchanged.
    holder->setSize (std::max (0, w - 20), holder->getHeight());
}

void AllOutputs::buttonClicked (juce::Button* button)
{
    if (button == newUsb.get())
    {
        platform::showMessageBox (platform::DialogIcon::info, "USB Output",
                                  "This release supports exactly one USB-DMX output box", {}, &dialogs);
    }
    else if (button == newArtNet.get())
    {
        DmxOut record;
        record.isArtnet = true;
        universe.getConfig().addOutput (record);
        // The new record is the last in the list. Nothing is saved here: the new panel's mode box
        // sends its queued notification, and ArtNetOutput::comboBoxChanged() then saves and
        // applies.
        holder->addPanelFor (universe.getConfig().getOutputs().size() - 1);
    }
}
