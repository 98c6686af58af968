#pragma once

#include "gui/GuiDialogService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class DmxUniverse;
struct DmxOut;

/**
    The editor of the universe's output records (the USB output and the Art-Net outputs), the
    content of the "Configure Universes" dialog. Every change is saved to DmxConfig.xml and applied
    at once to the running DMX handler's outputs, which are re-configured in place.

    Panels name their record by its index in the universe's list, never by a pointer into it, so
    that adding a record (which may move the list) leaves every panel valid.

    Message thread only.
*/
namespace outputs
{
/** Saves the universe's DmxConfig.xml and applies its output records to the DMX handler; a failed
    save is shown in a warning box. */
void saveAndApply (DmxUniverse& universe, platform::DialogOwner* owner);
} // namespace outputs

//==============================================================================
/** A row of one toggle per universe; at most maxSelected may be on. Writes the record's mask. */
class UnivSel : public juce::Component, public juce::Button::Listener
{
public:
    UnivSel (DmxUniverse& universe, size_t outputIndex, int maxSelected, std::function<void()> onChange);
    ~UnivSel() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;

    int getMaxSelected() const noexcept { return maxSelected; }
    juce::Button& getButton (int index) const { return *buttons[(size_t) index]; }
    int getNumButtons() const noexcept { return (int) buttons.size(); }

private:
    DmxUniverse& universe;
    const size_t outputIndex;
    const int maxSelected;
    std::function<void()> onChange;
    std::vector<std::unique_ptr<juce::TextButton>> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnivSel)
};

class OutputHolder;

//==============================================================================
/** The panel of one output: a group with its title, the universe row and an "X" button. */
class DmxOutput : public juce::Component, public juce::Button::Listener
{
public:
    static constexpr int panelHeight = 135;

    DmxOutput (OutputHolder& holder, DmxUniverse& universe, size_t outputIndex, const juce::String& title,
               int maxSelected);
    ~DmxOutput() override;

    virtual int preferredHeight() const { return panelHeight; }
    virtual bool isUsb() const = 0;

    void resized() override;
    void buttonClicked (juce::Button* button) override;

    size_t getOutputIndex() const noexcept { return outputIndex; }
    UnivSel& getUniverseRow() const noexcept { return *row; }
    juce::Button& getRemoveButton() const noexcept { return *removeButton; }

protected:
    /** The record, looked up by index each time; null when it is gone. */
    DmxOut* record() const;

    /** The area of the panel kind's own controls. */
    juce::Rectangle<int> controlsArea() const;

    /** Saves and applies the configuration. */
    void changed();

    OutputHolder& holder;
    DmxUniverse& universe;
    const size_t outputIndex;

private:
    std::unique_ptr<juce::GroupComponent> group;
    std::unique_ptr<UnivSel> row;
    std::unique_ptr<juce::TextButton> removeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DmxOutput)
};

//==============================================================================
/**
    The USB output: the box type, and the box's serial, chosen among the USB-serial devices found
    (a device without a serial number is listed by its path) or typed; blank accepts any box.
*/
class UsbOutput : public DmxOutput, public juce::ComboBox::Listener
{
public:
    UsbOutput (OutputHolder& holder, DmxUniverse& universe, size_t outputIndex);
    ~UsbOutput() override;

    bool isUsb() const override { return true; }
    void resized() override;
    void comboBoxChanged (juce::ComboBox* box) override;

    juce::ComboBox& getBoxType() const noexcept { return *boxType; }
    juce::ComboBox& getSerial() const noexcept { return *serial; }

private:
    std::unique_ptr<juce::ComboBox> boxType;
    std::unique_ptr<juce::Label> serialLabel;
    std::unique_ptr<juce::ComboBox> serial;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UsbOutput)
};

//==============================================================================
/** An Art-Net output: broadcast or unicast to the node's address, and its Net, SubNet and Universe. */
class ArtNetOutput : public DmxOutput, public juce::ComboBox::Listener, public juce::TextEditor::Listener
{
public:
    ArtNetOutput (OutputHolder& holder, DmxUniverse& universe, size_t outputIndex);
    ~ArtNetOutput() override;

    bool isUsb() const override { return false; }
    void resized() override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;

    /** Takes every field's text into the record, as leaving the field would; saves and applies
        only when the record changed. */
    void commitFields();

    juce::ComboBox& getMode() const noexcept { return *mode; }
    juce::TextEditor& getAddress() const noexcept { return *address; }
    juce::TextEditor& getNet() const noexcept { return *net; }
    juce::TextEditor& getSubNet() const noexcept { return *subnet; }
    juce::TextEditor& getUniverseField() const noexcept { return *uni; }

private:
    void showMode (bool broadcast);

    std::unique_ptr<juce::ComboBox> mode;
    std::unique_ptr<juce::Label> addressLabel, netLabel, subnetLabel, uniLabel;
    std::unique_ptr<juce::TextEditor> address, net, subnet, uni;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArtNetOutput)
};

//==============================================================================
/** The list of output panels, one per record in the record order. */
class OutputHolder : public juce::Component
{
public:
    static constexpr int gap = 10;

    OutputHolder (DmxUniverse& universe, platform::DialogOwner* owner);
    ~OutputHolder() override;

    /** Builds one panel per record again. */
    void rebuild();

    /** Adds the panel of the record at the index (the last record, just appended). */
    void addPanelFor (size_t outputIndex);

    /** Removes the panel's record (not the USB output's: that is explained instead). The removal
        runs after the button's click has returned, since it deletes the panel. */
    void removeOutput (DmxOutput& panel);

    void resized() override;

    int getNumPanels() const noexcept { return (int) panels.size(); }
    DmxOutput& getPanel (int index) const { return *panels[(size_t) index]; }
    platform::DialogOwner* getOwner() const noexcept { return owner; }

private:
    void layOut();

    DmxUniverse& universe;
    platform::DialogOwner* owner;
    std::vector<std::unique_ptr<DmxOutput>> panels;

    JUCE_DECLARE_WEAK_REFERENCEABLE (OutputHolder)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputHolder)
};

//==============================================================================
/** The content of "Configure Universes": "New USB output...", "New Art-Net output..." and the list. */
class AllOutputs : public juce::Component, public juce::Button::Listener
{
public:
    /** The dialog's background, which the editor paints itself so that it reads the same in any
        window: the group titles and labels are drawn on it in the GUI's text colour. */
    static constexpr juce::uint32 backgroundColour = 0xFF808080;

    explicit AllOutputs (DmxUniverse& universe);
    ~AllOutputs() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    juce::Button& getNewUsbButton() const noexcept { return *newUsb; }
    juce::Button& getNewArtNetButton() const noexcept { return *newArtNet; }
    OutputHolder& getHolder() const noexcept { return *holder; }
    juce::Viewport& getViewport() const noexcept { return *viewport; }

private:
    DmxUniverse& universe;
    gui::ComponentDialogOwner dialogs{*this};
    std::unique_ptr<juce::TextButton> newUsb, newArtNet;
    std::unique_ptr<OutputHolder> holder;
    std::unique_ptr<juce::Viewport> viewport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AllOutputs)
};
