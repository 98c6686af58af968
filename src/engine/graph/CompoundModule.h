#pragma once

#include "engine/core/Observer.h"
#include "engine/files/SampleFilePool.h"
#include "engine/graph/ADspModule.h"
#include "engine/graph/EngineRoot.h"
#include "engine/graph/MidiDispatch.h"
#include "engine/graph/SliceRunner.h"
#include "engine/presets/PresetStore.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <memory>
#include <span>
#include <vector>

struct AlgorithmReadContext;
enum class LegacyAlgorithmForm : int;
class CmPreset;
class CmPresetBank;
class HostInfo;
class InputPinM;
class InputPinS;
class OutputPinM;
class OutputPinS;
class ParamTweaks;
class SidechainInput;
class StringParam;
class Terminator;
class TerminatorS;
class TextViewTweak;

/**
    An algorithm: a module that owns a graph of child modules and a publishing record (ParamTweaks)
    for every parameter of its children. Its PresetStore keeps the presets and banks of the current
    show; the preset and bank members below forward to it.

    A compound without a parent is the root of the engine: it provides the engine services
    (EngineRoot: the parameter clock, the MIDI lists, the receivers), owns the HostInfo, and runs the
    host's audio through its graph in 64-sample slices (processMono(), processStereo(),
    processSidechainStereo()) with its SliceRunner. The output lags the input by exactly 64 samples.

    Thread rules:
    - construction, loading, adding modules, the publishing operations and prepareAudio() run on the
      message thread before the host starts audio;
    - the block operations and processMidi() run on the audio thread, allocate nothing once
      prepareAudio() has sized the buffers, and hold the engine's busy flag (an atomic
      test-and-set) for their whole run; a block that finds the flag taken does not wait: it writes
      silence and returns false;
    - computeLatency() and the destructor take the busy flag too, waiting for a running block;
    - prepareBlock() runs on the message thread.
*/
class CompoundModule : public ADspModule, public EngineRoot, public Observer
{
public:
    /** The type id of a compound module. */
    static constexpr int typeId = 20002;

    /** The number of samples the graph runs at once; the output lags the input by this much. */
    static constexpr int sliceSize = SliceRunner::sliceSize;

    /**
        A compound; with a null parent it is the root of an engine and also gets a HostInfo (stopped,
        120 bpm, 4/4). Message thread.
    */
    CompoundModule (int typeId, const juce::String& name, int sampleRate, CompoundModule* parent,
                    bool additiveModulation);

    /**
        Waits for a running block, then deletes the banks with their presets, the modules, the
        other presets, the records, the text view and the capture bus. Message thread.
    */
    ~CompoundModule() override;

    //==============================================================================
    /**
        Creates a module of the type id through the factory, appends it to the children (and to the
        tick list when it needs ticks), gives each of its parameters a publishing record, calls its
        onAdded() and rebuilds the compound's pins. The name is not used. Returns null, adding
        nothing, when the factory makes no module for the id. Message thread.
    */
    ADspModule* addModule (int typeId, const juce::String& name);

    /**
        As addModule(); for type id 20002 the new compound is first filled from the algorithm text
        with the algorithm of the nested name. Null, adding nothing, when the factory makes no module
        or the nested algorithm does not load. Message thread.
    */
    ADspModule* addModuleXml (int typeId, const juce::String& text, const juce::String& nestedName,
                              AlgorithmReadContext& context);

    /**
        As addModuleXml(), for the line-oriented texts: a nested compound is filled from the block of
        the nested name, read in the given form. The version 3 and 4 to 7 forms do not call the new
        compound's onAdded(). Message thread.
    */
    ADspModule* addModuleFromText (int typeId, const juce::String& text, const juce::String& nestedName,
                                   AlgorithmReadContext& context, LegacyAlgorithmForm form);

    /**
        Adds a module that stands for a type id the factory cannot build: it has no pins and no
        parameters and passes nothing, but keeps the numbering of the modules after it. Message thread.
    */
    ADspModule* addPlaceholderModule (int typeId);

    /** Deletes every child module and empties the children and tick lists. Message thread. */
    void deleteAllModules();

    //==============================================================================
    const std::vector<ADspModule*>& getChildren() const noexcept { return children; }

    /** The first parameter with exactly that name, searching the children in order; null when none. */
    ADspParam* findParamByName (const juce::String& name) const noexcept;

    /** The entries of the compound's own parameter list that are selected DMX channel parameters. */
    std::vector<ADspParam*> collectDmxChannelParams() const;

    /** The input pin of the first mono terminator whose "IsInput" is 1, or null. */
    InputPinM* findInputTerminatorM() const noexcept;

    /** The input pin of the first stereo terminator whose "IsInput" is 1, or null. */
    InputPinS* findInputTerminatorS() const noexcept;

    /** The output pin of the first mono terminator whose "IsInput" is not 1, or null. */
    OutputPinM* findOutputTerminatorM() const noexcept;

    /** The output pin of the first stereo terminator whose "IsInput" is not 1, or null. */
    OutputPinS* findOutputTerminatorS() const noexcept;

    /** Adds the pin or parameter to the visible-pin list (once), or removes its first occurrence. */
    void setPinVisible (ADspConnectable* pin, bool visible);

    bool isPinVisible (const ADspConnectable* pin) const noexcept;

    /** The last child that is a preset controller, or null. */
    ADspModule* findPresetControl() const noexcept;

    /**
        Rebuilds the compound's own lists (parameters, mono inputs, input and output pins) from its
        children: the input terminators' inputs, the output terminators' outputs, the visible pins,
        the published parameters and the parameters a nested compound exposes. Message thread.
    */
    void rebuildPins();

    /**
        While a hold is on, a change of a published flag leaves the pins to the next rebuildPins()
        instead of rebuilding them at once; the algorithm reader holds them while it publishes
        thousands of parameters and rebuilds once. Message thread.
    */
    void holdPinRebuilds (bool hold) noexcept { pinRebuildHolds += hold ? 1 : -1; }

    //==============================================================================
    /** The publishing record of a parameter of a child, or null. */
    ParamTweaks* getParamTweaks (const ADspParam* param) const noexcept;

    void setParamPageVisible (ADspParam* param, int page, bool visible);
    void setParamX (ADspParam* param, int x);
    void setParamY (ADspParam* param, int y);
    void setParamGraphicsFile (ADspParam* param, const juce::String& fileName);
    void setParamShowName (ADspParam* param, bool show);
    void setParamShowValue (ADspParam* param, bool show);
    void setParamControlType (ADspParam* param, int controlType);

    /** The record's control type; 0 when the parameter has no record. */
    int getParamControlType (const ADspParam* param) const noexcept;

    TextViewTweak* getTextViewTweak() const noexcept { return textView.get(); }

    /** The "Error" text parameter that shows MIDI monitor texts and script messages. */
    StringParam* getMessageParam() const noexcept { return message; }

    //==============================================================================
    int getBackgroundWidth() const noexcept { return backgroundWidth; }
    int getBackgroundHeight() const noexcept { return backgroundHeight; }
    void setBackgroundWidth (int width) noexcept { backgroundWidth = width; }
    void setBackgroundHeight (int height) noexcept { backgroundHeight = height; }

    const juce::String& getMainPage() const noexcept { return mainPage; }
    void setMainPage (const juce::String& graphicsFile) { mainPage = graphicsFile; }

    const juce::String& getPresetPage() const noexcept { return presetPage; }

    /** Sets the preset page's graphics and notifies ChangeCode::presetPageChanged. */
    void setPresetPage (const juce::String& graphicsFile);

    const juce::String& getDescription() const noexcept { return description; }
    void setDescription (const juce::String& text) { description = text; }

    const juce::String& getProductName() const noexcept { return productName; }
    void setProductName (const juce::String& name) { productName = name; }

    int getAlgorithmVersion() const noexcept { return algorithmVersion; }
    void setAlgorithmVersion (int version) noexcept { algorithmVersion = version; }

    /** The first child that is a side-chain bus, as the algorithm reader found it; null when none. */
    SidechainInput* getSidechainModule() const noexcept { return sidechainModule; }
    void setSidechainModule (SidechainInput* module) noexcept { sidechainModule = module; }

    /** The root's host transport record; null in a nested compound. */
    HostInfo* getHostInfo() const noexcept { return hostInfo; }

    /** The sample files the samplers of this compound opened, shared by path. Message thread. */
    SampleFilePool& getSampleFilePool() noexcept { return sampleFilePool; }

    //==============================================================================
    /** The presets, the preset queue and the banks of the current show. */
    PresetStore& getPresetStore() noexcept { return presetStore; }
    const PresetStore& getPresetStore() const noexcept { return presetStore; }

    // The preset and bank operations of the store (see PresetStore), for the compound's callers.
    void addPreset (CmPreset* preset) { presetStore.addPreset (preset); }
    void removePreset (CmPreset* preset) { presetStore.removePreset (preset); }
    const std::vector<CmPreset*>& getPresets() const noexcept { return presetStore.getPresets(); }
    void deleteAllPresets() { presetStore.deleteAllPresets(); }
    CmPreset* captureCurrentPreset() { return presetStore.captureCurrentPreset(); }
    bool savePreset (CmPreset* preset, const juce::String& path) { return presetStore.savePreset (preset, path); }
    juce::String presetFilePath (const CmPreset* preset) const { return presetStore.presetFilePath (preset); }
    void deletePresetFile (const CmPreset* preset) { presetStore.deletePresetFile (preset); }
    CmPreset* getCurrentPreset() const noexcept { return presetStore.getCurrentPreset(); }
    void requestPreset (CmPreset* preset, bool immediate) { presetStore.requestPreset (preset, immediate); }
    void applyPreset (CmPreset* preset) { presetStore.applyPreset (preset); }
    bool isApplyingPreset() const noexcept { return presetStore.isApplyingPreset(); }
    bool getPresetMidi() const noexcept { return presetStore.getPresetMidi(); }
    void setPresetMidi (bool shouldApplyMidi) noexcept { presetStore.setPresetMidi (shouldApplyMidi); }
    std::vector<CmPreset*> getQueuedPresets() const { return presetStore.getQueuedPresets(); }
    void forgetPreset (const CmPreset* preset) { presetStore.forgetPreset (preset); }

    std::vector<CmPresetBank*>& getBanks() noexcept { return presetStore.getBanks(); }
    CmPresetBank* getCurrentBank() const noexcept { return presetStore.getCurrentBank(); }
    void setCurrentBank (CmPresetBank* bank) noexcept { presetStore.setCurrentBank (bank); }
    const juce::String& getShowFolder() const noexcept { return presetStore.getShowFolder(); }
    void setShowFolder (const juce::String& folder) { presetStore.setShowFolder (folder); }
    const juce::String& getPresetFileExtension() const noexcept { return presetStore.getPresetFileExtension(); }
    void setPresetFileExtension (const juce::String& extension) { presetStore.setPresetFileExtension (extension); }
    bool loadBanksAndPresets (const juce::String& showFolderPath)
    {
        return presetStore.loadBanksAndPresets (showFolderPath);
    }
    void sortBanks() { presetStore.sortBanks(); }
    bool addPresetToBank (CmPreset* preset) { return presetStore.addPresetToBank (preset); }
    juce::String bankFolderPath (const CmPresetBank* bank) const { return presetStore.bankFolderPath (bank); }
    bool createBankFolder (CmPresetBank* bank) { return presetStore.createBankFolder (bank); }
    bool deleteBankFolder (CmPresetBank* bank) { return presetStore.deleteBankFolder (bank); }
    void deleteBank (int index) { presetStore.deleteBank (index); }
    int getBankListGeneration() const noexcept { return presetStore.getBankListGeneration(); }
    void deleteAllBanks() { presetStore.deleteAllBanks(); }

    //==============================================================================
    int getVersionMajor() const noexcept { return versionMajor; }
    int getVersionMinor() const noexcept { return versionMinor; }
    int getVersionPatch() const noexcept { return versionPatch; }

    void setVersion (int major, int minor, int patch) noexcept
    {
        versionMajor = major;
        versionMinor = minor;
        versionPatch = patch;
    }

    //==============================================================================
    void writeState (juce::XmlElement& parentElement) override;
    void readState (const juce::XmlElement& presetElement) override;
    void setSampleRate (int newSampleRate) override;
    void tick (int numSamples) override;
    bool needsTick() const override { return true; }
    void prepareBlock() override;
    void refreshParams() override;
    void sampleRateChanged() override;
    void reset() override;
    void paramClockTick (int) override {}

    void update (Observable* source, int code) override;

    //==============================================================================
    /**
        Sizes the audio buffers for blocks of up to maximumBlockSize samples and creates the capture
        bus, waiting for a running block. Larger blocks are run in pieces of this size, so the audio
        thread never allocates. Message thread, when the host prepares.
    */
    void prepareAudio (int maximumBlockSize);

    /**
        Runs one mono block (input and output may be the same buffer). False when the compound has
        no terminator pair (the buffers are untouched) or another block is running (the output is
        silence). Audio thread.
    */
    bool processMono (const float* input, float* output, int numSamples) noexcept;

    /** Runs one stereo block; outRight may be null. As processMono(). Audio thread. */
    bool processStereo (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                        int numSamples) noexcept;

    /** Runs one stereo block with the host's side-chain input. As processMono(). Audio thread. */
    bool processSidechainStereo (const float* inLeft, const float* inRight, const float* scLeft, const float* scRight,
                                 float* outLeft, float* outRight, int numSamples) noexcept;

    /** Probes the graph: its latency plus 64, stored; 0 without a terminator pair. Message thread. */
    int computeLatency();

    int getLatency() const noexcept { return sliceRunner.getLatency(); }

    /**
        Stores the sample-accurate flag, has every module rebuild its rate-dependent state, and
        makes the next block prime the input queue. Waits for a running block. Message thread (the
        processor calls it when the host prepares and releases).
    */
    void setSampleAccurateParams (bool shouldBeSampleAccurate);

    /** The engine's busy flag, which the block operations hold. */
    std::atomic<bool>& getBusyFlag() noexcept { return busy; }

    /**
        A function the block operations call once per slice, before the tick list (the DMX output
        keeps its table fed through it). Set by the plug-in at start-up; null by default.
    */
    using SliceHook = void (*)();
    static void setSliceHook (SliceHook hook) noexcept;

    //==============================================================================
    /** Hands a block's MIDI events to the parameters and receivers of the root. Audio thread. */
    void processMidi (std::span<const MidiEventRecord> events) noexcept;

    /** The MIDI channels processMidi() listens on (read once from the settings at start-up). */
    void setMidiChannels (const MidiChannelSettings& settings) noexcept { midiChannels = settings; }

    const MidiChannelSettings& getMidiChannels() const noexcept { return midiChannels; }

private:
    using Form = SliceRunner::Form;
    class GraphSlices;

    struct Pairs
    {
        InputPinM* inM;
        InputPinS* inS;
        OutputPinM* outM;
        OutputPinS* outS;

        bool hasMono() const noexcept { return inM != nullptr && outM != nullptr; }
        bool hasStereo() const noexcept { return inS != nullptr && outS != nullptr; }
    };

    Pairs findPairs() const noexcept;
    bool runBlock (Form form, const SliceRunner::Inputs& inputs, float* outLeft, float* outRight,
                   int numSamples) noexcept;
    void primeInputPin (const Pairs& pairs) noexcept;
    void connectCapture (const Pairs& pairs, Form form) noexcept;
    void addRecordsFor (ADspModule* module);
    ADspModule* adopt (std::unique_ptr<ADspModule> module, bool callOnAdded);

    //==============================================================================
    SidechainInput* sidechainModule = nullptr;
    int algorithmVersion = 13;

    std::vector<ADspModule*> children;
    std::vector<ADspModule*> tickList;
    /** The children that are mono and stereo terminators, in child order (findPairs() reads them). */
    std::vector<Terminator*> monoTerminators;
    std::vector<TerminatorS*> stereoTerminators;
    juce::String description;
    std::map<const ADspParam*, std::unique_ptr<ParamTweaks>> tweaks;
    std::vector<ADspConnectable*> visiblePins;
    int backgroundWidth = 500;
    int backgroundHeight = 200;
    juce::String mainPage;
    juce::String presetPage;
    PresetStore presetStore{*this};
    std::unique_ptr<TextViewTweak> textView;
    StringParam* message = nullptr;
    SliceRunner sliceRunner;
    HostInfo* hostInfo = nullptr;
    int versionMajor = 0, versionMinor = 0, versionPatch = 0;
    juce::String productName;
    std::atomic<bool> busy{false};
    bool destroying = false;
    int pinRebuildHolds = 0;

    MidiChannelSettings midiChannels;
    MidiDispatcher midiDispatcher;
    SampleFilePool sampleFilePool; // released after the modules, whose samples hold its files

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompoundModule)
};
