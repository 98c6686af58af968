#pragma once

#include "engine/core/Observer.h"
#include "engine/core/SpscQueue.h"
#include "engine/graph/ADspModule.h"
#include "engine/graph/MidiReceiver.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <vector>

class ADspParam;
class CmPreset;
class CmPresetBank;
class CompoundModule;
class EnumParam;
class HostInfo;
class IntegerParam;
class StringParam;

/**
    The preset controller: the module through which everything that chooses banks and presets
    passes (the editor's lists, host automation of "Bank" and "Preset", MIDI notes, controller 32 and
    program changes, the footswitch, the show manager and scripts). It has no audio pins; its state
    lives in its 23 parameters, whose changes it observes and turns into operations on the compound's
    banks and presets.

    Threads:
    - construction, destruction, the editing commands, the navigation and list operations, and
      prepareBlock() run on the message thread (as JUCE's message manager tells it, whichever
      thread built the module);
    - tick() and handleMidi() run on the audio thread. They touch no parameter and no list: auto-play
      only counts requested steps, and MIDI events go into a lock-free single-producer queue;
      prepareBlock() carries both out;
    - a change of "Bank" or "Preset" that arrives on another thread (host automation) is only
      recorded; prepareBlock() then runs the selection as if the change had happened there.
    So the texts ("Now", "BankNow", "EditPreset", "EditBank") and the bank and preset lists are only
    ever written on the message thread.

    Banks and presets belong to the compound; the module keeps copies of the compound's lists and
    never deletes a bank or a preset itself (CompoundModule::removePreset and deleteBank do).
*/
class PresetControl : public ADspModule, public MidiReceiver, public Observer
{
public:
    /** The entries of "Autoplay Bank": "OFF" and the bar lengths of the auto-play period. */
    static constexpr int numAutoplayEntries = 12;

    /** The auto-play period never exceeds this many samples (about 12 hours at 48 kHz). */
    static constexpr int maxAutoplayPeriod = 2000000000;

    /**
        The capacity of the MIDI hand-over queue, in events: four times the most events the plug-in
        hands the engine at once (a host's block of 1024 events and more arrives in parts of 1024),
        so several busy blocks fit between two periods of the message thread's timer. An event that
        still finds the queue full is counted and not taken; the timer logs the count.
    */
    static constexpr int midiQueueCapacity = 4096;

    /**
        The channels (1..16) and note ranges of the MIDI bank and preset switching: the settings
        "midiBankCh", "midiBankLo", "midiBankHi", "midiPresetCh", "midiPresetLo", "midiPresetHi".
    */
    struct MidiSwitchSettings
    {
        int bankChannel = 15;
        int bankLo = 0;
        int bankHi = 127;
        int presetChannel = 16;
        int presetLo = 0;
        int presetHi = 127;
    };

    /**
        Adds the 23 parameters, registers the module as a MIDI receiver of the root and with the
        root's parameter clock, observes its compound, and reads the compound's show folder once.
        Message thread.
    */
    PresetControl (int typeId, const juce::String& name, double sampleRate, CompoundModule* owner);

    /** Leaves the receiver list, the parameter clock and every observed object. Message thread. */
    ~PresetControl() override;

    //==============================================================================
    /** Auto-play: counts the period and requests the next preset when it has passed. Audio thread. */
    void tick (int numSamples) override;

    bool needsTick() const override { return true; }

    bool isPresetController() const noexcept override { return true; }

    /**
        Carries out, in this order, the show-folder watch, the queued MIDI events, the selections
        recorded on other threads and the auto-play steps. Message thread (the processor's timer,
        through the root).
    */
    void prepareBlock() override;

    /** Nothing: no state depends on the rate. */
    void sampleRateChanged() override {}

    /**
        Lists the banks again when the compound's show folder changed. Does nothing on other threads
        (the parameter clock's audio-thread calls): prepareBlock() watches the folder too.
    */
    void paramClockTick (int numSamples) override;

    //==============================================================================
    bool wantsNotes() override { return true; }
    bool wantsControllers() override { return true; }
    bool wantsProgramChanges() override { return true; }

    /**
        Takes note-ons (velocity above 0) on the bank and preset channels, controller 32 and program
        changes, queueing them for prepareBlock(); true only when the event was queued, so that an
        event the full queue refuses still reaches the other receivers. Audio thread (one producer);
        neither waits nor allocates.
    */
    bool handleMidi (std::uint8_t status, std::uint8_t data1, std::uint8_t data2, int samplePosition,
                     bool pass) override;

    /** The dispatcher of the observed parameters and of the compound's notifications. */
    void update (Observable* source, int code) override;

    //==============================================================================
    /** Selects a bank by its index (nothing when it is already selected, unless forced). Message thread. */
    void loadBank (int index, bool force);

    /** Selects and applies the preset at the index of the current bank. Message thread. */
    void loadPreset (int index);

    /** loadBank (i, false) for every bank whose name equals the text exactly. */
    void loadBankByName (const juce::String& name);

    /** loadPreset (i) for every preset of the current bank whose name equals the text exactly. */
    void loadPresetByName (const juce::String& name);

    /** Steps to the next preset, wrapping to the first; after a bank change, to the bank's first. */
    void nextPreset();

    /** Steps to the previous preset, wrapping to the last; after a bank change, to the bank's last. */
    void previousPreset();

    /** Selects a random preset other than the current one (two entries at least). */
    void randomPreset();

    /** On: remembers the current preset and jumps to the last one; off: jumps back. */
    void jumpToLastPreset (bool on);

    /** Selects the next bank, wrapping; applies nothing by itself. */
    void nextBank();

    /** Selects the previous bank, wrapping; applies nothing by itself. */
    void previousBank();

    /** Selects a random bank other than the current one (two banks at least). */
    void randomBank();

    /**
        Takes the compound's banks and lists the presets of the current bank (the first bank's when
        none is current any more); values are kept.
    */
    void initBankList();

    /** Takes the compound's banks and lists their names; selection and presets are kept. */
    void refreshBankList();

    /** The current preset (last selected preset of the selected banks) and its index in its bank. */
    bool getCurrentPreset (CmPreset*& preset, int& index) const;

    /** The selected bank (the last with its flag set) and its index. */
    bool getSelectedBank (CmPresetBank*& bank, int& index) const;

    /** Makes the next preset request apply at once instead of queueing (for one loadPreset()). */
    void setApplyNow (bool shouldApplyNow) noexcept { applyNow = shouldApplyNow; }

    //==============================================================================
    /**
        Captures the running state as a new preset of the selected bank, writes its file, applies it
        and lists it. False with the message set when no bank is selected, the name cannot be a file
        name or the preset exists; false when the file cannot be written. Message thread.
    */
    bool newPreset (const juce::String& name, juce::String& message);

    /**
        Renames the current preset: writes the file of the new name, then deletes the old one. False
        (changing nothing) when the name cannot be a file name, another preset has it, or the write
        fails. Message thread.
    */
    bool renamePreset (const juce::String& name);

    /** Writes the running state over the current preset. False when the write fails (nothing changes). */
    bool overwritePreset();

    /** Deletes the current preset and its file. Message thread. */
    bool deletePreset();

    /**
        Makes a bank of that name with its folder in the show folder. False with the message set when
        the name cannot be a folder name or the folder exists. Message thread.
    */
    bool newBank (const juce::String& name, juce::String& message);

    /**
        Renames the selected bank and its folder. False (changing nothing) when the name cannot be a
        folder name, the folder exists, or the folder cannot be renamed. Message thread.
    */
    bool renameBank (const juce::String& name);

    /** Moves the current preset down (count > 0) or up (count < 0) in its bank and writes the bank file. */
    void moveCurrentPreset (int count);

    /**
        True when the text is a name of letters, digits, spaces and hyphens that can be a file name;
        otherwise the invalid-name message goes to the message parameter. Message thread.
    */
    bool validateName (const juce::String& text, bool isPreset);

    //==============================================================================
    /**
        The MIDI switching channels and note ranges. The channels start as the root's MIDI channels,
        the ranges as 0..127; the processor sets them from the settings before audio starts (the
        audio thread reads the channels without a lock). Message thread.
    */
    void setMidiSwitchSettings (const MidiSwitchSettings& settings) noexcept { midiSwitch = settings; }
    const MidiSwitchSettings& getMidiSwitchSettings() const noexcept { return midiSwitch; }

    /** The auto-play period in samples (0 before a mode was set). */
    int getAutoplayPeriod() const noexcept { return autoplayPeriod.load (std::memory_order_relaxed); }

    /** The auto-play mode: 1000 unset, 0 off, 1..11 the entries of "Autoplay Bank". */
    int getAutoplayMode() const noexcept { return autoplayMode.load (std::memory_order_relaxed); }

    /** The samples counted towards the next auto-play step. */
    int getAutoplayCounter() const noexcept { return autoplayCounter.load (std::memory_order_relaxed); }

    /** The banks as the module last took them from the compound. */
    const std::vector<CmPresetBank*>& getBankList() const noexcept { return banks; }

    /** The presets of the current bank as the module last listed them. */
    const std::vector<CmPreset*>& getPresetList() const noexcept { return presets; }

    /** The MIDI events refused by a full queue since the module was made. */
    std::uint64_t getDroppedMidiCount() const noexcept { return droppedMidi.load (std::memory_order_relaxed); }

    /** The preset the module last requested, or null. */
    CmPreset* getAppliedPreset() const noexcept { return appliedPreset; }

    EnumParam* getBankParam() const noexcept { return bankParam; }
    EnumParam* getPresetParam() const noexcept { return presetParam; }
    StringParam* getNowParam() const noexcept { return nowParam; }
    StringParam* getBankNowParam() const noexcept { return bankNowParam; }

private:
    bool isPressed (const ADspParam& button) const noexcept;
    void selectBankFromParam();
    bool applySelectedPreset();
    void loadBankPresets (int bankIndex);
    bool applyBankTempo();
    void selectPresetAndNotify (int target);
    void selectBank (int target);
    void carryOutMidi();
    void watchShowFolder();
    void setAutoplayMode (int entry);
    void setAutoplayTime (float seconds);
    int computePeriod (double secondsPerBeat, int mode) const noexcept;
    void forgetPresetEverywhere (CmPreset* preset);
    CmPreset* findPresetByName (const CmPresetBank& bank, const juce::String& name) const;

    void commandNewBank();
    void commandDeleteBank();
    void commandEditBank();
    void commandNewPreset();
    void commandDeletePreset();
    void commandEditPreset();
    bool isDeleteEnabled() const noexcept;
    void showMessage (const juce::String& text);

    bool addNewPreset (const juce::String& name, juce::String& message, bool viaParameters);
    bool addNewBank (const juce::String& name, juce::String& message, bool viaParameters);
    bool renameCurrentPreset (const juce::String& name, juce::String* message);
    bool renameSelectedBank (const juce::String& name, juce::String* message);
    void deleteCurrentPreset();

    //==============================================================================
    int jumpBackIndex = 0;
    std::vector<CmPresetBank*> banks;

    EnumParam* bankParam = nullptr;
    EnumParam* presetParam = nullptr;
    StringParam* descParam = nullptr;
    IntegerParam* upParam = nullptr;
    IntegerParam* downParam = nullptr;
    StringParam* nowParam = nullptr;
    StringParam* bankNowParam = nullptr;
    EnumParam* autoPlayParam = nullptr;
    IntegerParam* autoTimeSecParam = nullptr;
    EnumParam* showPresetPageParam = nullptr;
    IntegerParam* bankUpParam = nullptr;
    IntegerParam* bankDownParam = nullptr;
    StringParam* newPresetParam = nullptr;
    IntegerParam* deletePresetParam = nullptr;
    StringParam* editPresetParam = nullptr;
    StringParam* newBankParam = nullptr;
    IntegerParam* deleteBankParam = nullptr;
    StringParam* editBankParam = nullptr;
    IntegerParam* sortModeParam = nullptr;
    EnumParam* autoplayBankParam = nullptr;
    IntegerParam* overwritePresetParam = nullptr;
    ADspParam* autoTimeParam = nullptr;
    IntegerParam* deleteEnableParam = nullptr;

    std::atomic<int> autoplayMode{1000};
    std::atomic<int> autoplayCounter{0};
    std::atomic<int> autoplayPeriod{0};
    std::atomic<float> lastTempo{120.0f};
    std::atomic<int> autoplaySteps{0};

    CompoundModule* const compound;
    juce::String showFolder;
    int bankListGeneration = 0;
    CmPreset* appliedPreset = nullptr;
    CmPresetBank* currentBank = nullptr;
    std::vector<CmPreset*> presets;
    StringParam* messageParam = nullptr;
    bool bankChanged = false;
    bool applyNow = false;
    bool listBusy = false;

    struct MidiMessage
    {
        std::uint8_t status = 0, data1 = 0, data2 = 0;
    };

    // Written by the audio thread, read by the message thread.
    SpscQueue<MidiMessage, (std::size_t) midiQueueCapacity> midiQueue;
    std::atomic<std::uint64_t> droppedMidi{0};
    std::uint64_t droppedMidiLogged = 0;
    MidiSwitchSettings midiSwitch;

    HostInfo* hostInfo = nullptr;
    std::atomic<std::uint32_t> pendingSources{0};
    std::atomic<std::uint32_t> pressedSources{0};
    bool replayingPress = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetControl)
};
