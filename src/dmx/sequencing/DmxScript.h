#pragma once

#include "dmx/sequencing/DmxMacro.h"
#include "engine/graph/ADspModule.h"

#include <atomic>
#include <memory>

class CompoundModule;
class EnumParam;
class HostInfo;
class StringParam;

/**
    Runs a DMX macro file in time with the music: it starts the macro on the next bar line, counts
    its waits in samples at the host tempo and executes its commands on the channel units of the
    running algorithm (compounds whose parameters include "OscOn" and "OscLevel").

    Threads: prepareBlock() (message thread) notices a changed "Script" or "Go", reads the macro
    files, finds the parameters each command sets, and hands the result to the audio thread through
    an atomic slot; the audio thread's tick() takes it over, keeping the one it replaced in a second
    slot for the message thread to free. The audio thread reads no file, converts no text and
    allocates nothing. When a "Once" run ends, the tick only flags it; prepareBlock() sets "Go" to
    "OFF" and "Executing" to "stopped".
*/
class DmxScript : public ADspModule
{
public:
    /** The module's type id. */
    static constexpr int typeId = 11004;

    /** The entries of "Go". */
    enum GoMode
    {
        goOff = 0,
        goOnce,
        goLoop
    };

    /** Builds "Script", "Go" and "Executing". Message thread. */
    DmxScript (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    ~DmxScript() override;

    bool needsTick() const override { return true; }

    /** Follows the tempo, waits, and executes the commands up to the next wait. Audio thread. */
    void tick (int numSamples) override;

    /** Reads a changed script, reports a finished run and dropped "run" lines. Message thread. */
    void prepareBlock() override;

    /** Nothing: the script is read in prepareBlock() and the tempo followed in tick(). */
    void paramClockTick (int) override {}

    void sampleRateChanged() override;

    /**
        The channel units below a compound, in order: child compounds whose parameters include
        "OscOn" and "OscLevel"; a child compound without parameters, or without those two, is
        searched inside. Message thread.
    */
    static void collectChannelUnits (const CompoundModule& compound, std::vector<CompoundModule*>& units);

    StringParam* getScriptParam() const noexcept { return scriptParam; }
    EnumParam* getGoParam() const noexcept { return goParam; }
    StringParam* getExecutingParam() const noexcept { return executingParam; }

    /** The running macros. For tests, between ticks. */
    DmxMacroStack& getStack() noexcept { return stack; }

    /** The last "zone" name; empty when none ran since the script loaded. For tests, between ticks. */
    juce::String getZone() const { return zone != nullptr ? *zone : juce::String(); }

private:
    /** A loaded script: its macro files with their commands' targets, and the "Go" it was loaded for. */
    struct Program
    {
        std::unique_ptr<DmxMacroSet> macros;
        int go = goOff;
        int serial = 0; ///< counts the loads, from 1
    };

    void load (const juce::String& scriptText, int go);
    void findTargets (DmxCommand& command, const std::vector<CompoundModule*>& units) const;
    void takeOverProgram() noexcept;
    void followTempo (float tempo) noexcept;
    float hostTempo() const noexcept;
    double songPositionSamples() const noexcept;
    void execute (const DmxCommand& command) noexcept;

    StringParam* scriptParam = nullptr;
    EnumParam* goParam = nullptr;
    StringParam* executingParam = nullptr;
    HostInfo* hostInfo = nullptr;

    // Message thread.
    juce::String lastScript;
    int lastGo = -1;
    int lastSerial = 0;

    // The hand-over: the message thread fills `pending`, the audio thread empties it and fills
    // `retired` (only while `retired` is empty), the message thread empties `retired`.
    std::atomic<Program*> pending{nullptr};
    std::atomic<Program*> retired{nullptr};
    std::atomic<int> finishedSerial{0}; ///< the program whose "Once" run ended, 0 for none
    std::atomic<int> refusedRuns{0};

    // Audio thread.
    Program* running = nullptr;
    int runningGo = goOff;
    DmxMacroStack stack;
    const juce::String* zone = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DmxScript)
};
