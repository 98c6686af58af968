#pragma once

#include "engine/graph/MidiDispatch.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class ADspParam;
class CompoundModule;
class DmxUniverse;
class HostParameters;

namespace gui
{
class ScopedTolerantXErrors;
}

/**
    Something the pixel mapper of a universe is; the video side makes it through the factory set
    with PluginAudioProcessor::setPixelMapperFactory(). The processor only owns it.
*/
class PixelMapperHandle
{
public:
    virtual ~PixelMapperHandle() = default;
};

/**
    The plug-in as the host sees it.

    Only the first instance in the process is live: it builds the settings, the interpreter and
    its start-up script, the DMX output, the engine loaded from the built-in algorithm, the show
    and the host parameters, and runs the host's audio and MIDI through the engine. Every later
    instance keeps no engine: its audio and MIDI pass through untouched. When every instance has
    gone, the next one is live again and starts from clean process-wide state.

    Threads: construction, destruction, the 20 ms timer and the editor run on the message thread;
    processBlock() on the host's audio thread, where it neither allocates nor blocks.
*/
class PluginAudioProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    PluginAudioProcessor();
    ~PluginAudioProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void reset() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    //==============================================================================
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    //==============================================================================
    const juce::String getName() const override { return JucePlugin_Name; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override;

    //==============================================================================
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    //==============================================================================
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** The engine of this instance: null for every instance but the live one. */
    CompoundModule* getEngine() const noexcept { return engine.get(); }

    /** True for the instance that built the process's engine. */
    bool isFirstInstance() const noexcept { return firstInstance; }

    /** The host parameters of the live instance; null for the others. */
    HostParameters* getHostParameters() const noexcept { return hostParameters.get(); }

    /**
        Installs the MIDI hook (the MIDI learn panel): while it is active, processBlock() hands it
        each block's MIDI on the audio thread and the engine gets none. The audio thread only tries
        the MIDI hand-over lock: a block that meets it held (the hook being changed) goes to the
        engine. The hook replaced is destroyed on the calling thread, outside the lock. Any thread
        but the audio thread.
    */
    void setMidiHook (std::function<void (juce::MidiBuffer&)> hook);

    /** Deactivates and drops the MIDI hook: setMidiHook (nullptr). */
    void clearMidiHook();

    /** The tempo last taken from MIDI clock (0 before the first clock). */
    double getMidiClockTempo() const noexcept { return midiClockTempo; }

    //==============================================================================
    /** The live engine of the process once start-up has finished; null otherwise. Message thread. */
    static CompoundModule* getLiveEngine() noexcept;

    /** The engine createEngine() made, set while it is being built (the editor reads it). */
    static CompoundModule* getCreatedEngine() noexcept;

    /** The live engine's "Volume" parameter (null without one). */
    static ADspParam* getVolumeParam() noexcept;

    /** The number of live processors in the process. */
    static int getInstanceCount() noexcept;

    /**
        Makes the default look-and-feel that every new instance installs, replacing the one the
        instance before installed: the editor's look, createLookAndFeel(), unless another is set;
        null installs none.
    */
    using LookAndFeelFactory = std::unique_ptr<juce::LookAndFeel> (*)();
    static void setLookAndFeelFactory (LookAndFeelFactory factory) noexcept;

    /** Makes the pixel mapper of the live instance's universe: the FX renderer (createFxRenderer)
        unless another is set; null makes none. */
    using PixelMapperFactory = std::unique_ptr<PixelMapperHandle> (*) (DmxUniverse&);
    static void setPixelMapperFactory (PixelMapperFactory factory) noexcept;

    /** The FX renderer as the pixel mapper (OpenGL where it can be used, else software), for
        setPixelMapperFactory(). */
    static std::unique_ptr<PixelMapperHandle> createFxRenderer (DmxUniverse& universe);

    /** Opens or closes the projector window (the device panel's monitor button does the same).
        The live instance also opens it after start-up when the setting "fxProjectorWindow" is 1.
        Message thread. */
    static void setProjectorWindowOpen (bool shouldBeOpen);

    /** The lowest and highest tempo taken from MIDI clock. */
    static constexpr double minMidiClockTempo = 20.0;
    static constexpr double maxMidiClockTempo = 999.0;

    /** The most MIDI events handed to the engine at once; a busier block goes in several parts. */
    static constexpr int maxEventsPerDispatch = 1024;

private:
    //==============================================================================
    bool createEngine();
    void startLiveInstance();
    void timerCallback() override;
    void updateHostInfo();
    void handleMidi (juce::MidiBuffer& midi, int numSamples);
    void handleMidiClock (int position, bool& first, int& lastPosition);
    void dispatchEvents();
    void postMonitorText();

    //==============================================================================
    // First made, last gone: the renderer's and the editor's windows may raise X errors in a host
    // that handles none.
    std::unique_ptr<gui::ScopedTolerantXErrors> xErrors;
    std::unique_ptr<CompoundModule> engine;
    std::unique_ptr<HostParameters> hostParameters;
    std::atomic<bool> notReady{true};

    // Under the MIDI hand-over lock; hookTookBlock is the audio thread's own.
    bool midiHookActive = false;
    std::function<void (juce::MidiBuffer&)> midiHook;
    bool hookTookBlock = false;

    double midiClockTempo = 0.0;
    double samplesSinceMidiClock = 0.0;
    bool useMidiClock = false;

    juce::StringArray hiddenNames, orderNames;
    std::unique_ptr<PixelMapperHandle> pixelMapper;
    bool firstInstance = false;

    std::vector<MidiEventRecord> events;
    int numEvents = 0;

    // The last note or controller seen on the audio thread, packed as
    // (kind << 24) | (data1 << 16) | (data2 << 8) | channel; the timer turns it into the
    // monitor text. 0: nothing new.
    std::atomic<juce::uint32> pendingMonitor{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioProcessor)
};
