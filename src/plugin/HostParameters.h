#pragma once

#include "engine/params/ADspParamListener.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstddef>
#include <vector>

class ADspParam;
class CmPreset;
class CompoundModule;
class HostParameters;

//==============================================================================
/**
    The host's view of one published engine parameter: ID = its host index as text ("0", "1", ...),
    the engine parameter's name, range 0..1 in steps of 0.01, default 0, no label, generic category.

    It keeps no value of its own: the value, the text and every change go through the
    HostParameters that made it, by host index, so a host call after the engine is gone returns
    the empty value instead of touching a deleted parameter. The processor owns it through JUCE's
    parameter list.
*/
class ZarnAudioParameterFloat : public juce::AudioParameterFloat
{
public:
    ZarnAudioParameterFloat (ADspParam& engineParam, HostParameters& owner, int hostIndex);

    /** Made by the thousand with a lighting universe published: in bulk storage (see BulkStorage). */
    static void* operator new (std::size_t size);
    static void operator delete (void* block, std::size_t size) noexcept;

    /** The engine parameter it publishes (not owned; valid while the engine lives). */
    ADspParam& getEngineParam() const noexcept { return engineParam; }

    /** Its position in the host's parameter list. */
    int getHostIndex() const noexcept { return hostIndex; }

private:
    /** HostParameters::getParameter (host index). */
    float getValue() const override;

    /** HostParameters::setParameter (host index, value). */
    void setValue (float newValue) override;

    /** The engine parameter's current text (the value argument is not used). */
    juce::String getText (float value, int maximumStringLength) const override;

    ADspParam& engineParam;
    HostParameters& owner;
    const int hostIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZarnAudioParameterFloat)
};

//==============================================================================
/**
    The host-facing side of the engine: host parameters, programs and the state chunk. The first
    processor instance owns one and delegates its parameter, program and state calls to it; a later
    instance owns one without an engine, which publishes nothing and answers every call with the
    empty value.

    Host parameters are the engine's published parameters: those named in the order list first (every
    parameter of each name in turn), then the others in the engine's order; parameters named in the
    hidden list and meter parameters are left out. The list is built once and never changes.

    Programs are the engine's presets: every preset of every bank of the show, in the order the show
    was read (bank folders and each bank's files by name). Choosing one queues it on the engine; the
    processor's 20 ms timer applies it on the message thread. The state chunk is the running state
    as a preset document (FenwoldPreset) with its terminating NUL; a state given back by the host is
    not read.

    Threads: the host calls from its own threads. The names, texts, counts and programs are
    serialised by the host-call lock. getParameter() and setParameter() take no lock, so the host may
    call them on its audio thread: the index map is fixed once built and the engine pointer is atomic.
    setEngine (nullptr) waits for running locked calls, so after it returns no host call reaches the
    engine that is about to be deleted.
*/
class HostParameters : public ADspParamListener
{
public:
    /** Host parameters of the processor; there is no engine until setEngine(). */
    explicit HostParameters (juce::AudioProcessor& processor);

    ~HostParameters() override;

    //==============================================================================
    /**
        Sets the engine the calls reach, or null when there is none (a later instance, or before the
        engine is deleted). Clearing it takes the host-call lock. Message thread.
    */
    void setEngine (CompoundModule* newEngine);

    CompoundModule* getEngine() const noexcept { return engine.load(); }

    /**
        Reads the order and hidden names from the design text: the name attributes of the PARAM
        children of PARAMORDER and of HIDDENPARAMS, in document order. A text that is not XML, or
        lacks either element, leaves that list empty. Message thread.
    */
    void readNameLists (const juce::String& designText);

    /** Replaces the order and hidden names. Message thread, before build(). */
    void setNameLists (const juce::StringArray& newOrderNames, const juce::StringArray& newHiddenNames);

    const juce::StringArray& getOrderNames() const noexcept { return orderNames; }
    const juce::StringArray& getHiddenNames() const noexcept { return hiddenNames; }

    /**
        Publishes the engine's parameters as host parameters (see the class notes), gives each its
        host index and adds a ZarnAudioParameterFloat per parameter to the processor. Does nothing
        without an engine or when the list was built already. Message thread, in the processor's
        constructor.
    */
    void build();

    //==============================================================================
    /** The number of host parameters; 0 without an engine. */
    int getNumParameters();

    /** The engine parameter published at the host index, or null (no engine, or an unknown index). */
    ADspParam* getEngineParam (int hostIndex) const noexcept;

    /** The host parameter object at the host index, or null. */
    ZarnAudioParameterFloat* getHostParam (int hostIndex) const noexcept;

    /** The name of the parameter at the host index; empty without an engine or for an unknown index. */
    juce::String getParameterName (int hostIndex);

    /**
        The value of the parameter at the host index mapped to 0..1 over its range (0 when the range is
        empty); 0 without an engine or for an unknown index. No lock; allocates nothing.
    */
    float getParameter (int hostIndex) const noexcept;

    /** The parameter's current text (not raw); empty without an engine or for an unknown index. */
    juce::String getParameterText (int hostIndex);

    /**
        Sets the parameter at the host index to minimum + (maximum − minimum) × value, with change
        code 2. Nothing without an engine, for an unknown index or a value that is not a number.
        No lock.
    */
    void setParameter (int hostIndex, float value);

    //==============================================================================
    /** Begins the host's change gesture of the parameter, when it is published. */
    void beginGesture (ADspParam* param) override;

    /**
        Reports the parameter's new value (normalised) to the host, when it is published, and makes
        program 0 the current program. The engine parameter keeps its value exactly.
    */
    void parameterChanged (ADspParam* param) override;

    /** Ends the host's change gesture of the parameter, when it is published. */
    void endGesture (ADspParam* param) override;

    //==============================================================================
    /** The number of the engine's presets; 0 without an engine. */
    int getNumPrograms();

    /** The current program (0 at start and after each change reported to the host). No lock. */
    int getCurrentProgram() const noexcept { return currentProgram.load(); }

    /**
        Makes the index the current program and, when it names one of the engine's presets, queues
        that preset on the engine (not immediate). Nothing without an engine, or when the index is the
        current program already and no change has been reported to the host since it was chosen.
        No lock besides the engine's preset queue.
    */
    void setCurrentProgram (int index);

    /** The name of the engine's preset at the index; empty when there is none. */
    juce::String getProgramName (int index);

    //==============================================================================
    /**
        Appends the running state as a preset document (UTF-8 text and its terminating NUL) to the
        block, and keeps those bytes until the next call. Nothing without an engine. Message thread or
        a host thread, never the audio thread.
    */
    void getStateInformation (juce::MemoryBlock& destination);

    /** The bytes of the last state chunk (empty before the first). */
    const juce::MemoryBlock& getLastState() const noexcept { return lastState; }

private:
    CmPreset* programPreset (int index) const;

    juce::AudioProcessor& processor;
    std::atomic<CompoundModule*> engine{nullptr};

    juce::StringArray orderNames, hiddenNames;

    // Host index → position in the engine's parameter list, and the host parameter objects (owned
    // by the processor), by host index. Fixed once built.
    std::vector<int> positions;
    std::vector<ZarnAudioParameterFloat*> hostParams;
    std::atomic<bool> built{false};

    std::atomic<int> cachedCount{-1};
    std::atomic<int> currentProgram{0};
    std::atomic<bool> changedSinceProgram{false};
    juce::MemoryBlock lastState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostParameters)
};
