#pragma once

#include "engine/core/Observer.h"
#include "engine/graph/ADspModule.h"
#include "engine/params/ADspParam.h"

#include <atomic>

class EnumParam;
class HostInfo;
class OutputPinM;

//==============================================================================
/**
    The range display's "Value": a parameter whose range is the module's output range and whose
    text shows the value mapped onto a second range, the display range, in one of six kinds
    (0 Float, 1 Int, 2 Time, 3 Decibels, 4 Percent, 5 Hertz). In the Time kind with the host-sync
    switch on, the text is the name of the note length the value snapped to.

    The display settings are written by the module (any thread) and read by the text functions
    (message thread); each is one atomic field.
*/
class RangeDisplayParam : public ADspParam
{
public:
    enum Kind
    {
        floatKind = 0,
        intKind = 1,
        timeKind = 2,
        decibelKind = 3,
        percentKind = 4,
        hertzKind = 5
    };

    /** Unbounded, default 0, smoothed, not exposed; shown as Percent until the module says otherwise. */
    RangeDisplayParam (ADspModule* owner, const juce::String& name);

    /**
        Reads a number in display units (an integer for Int, a percentage of the range for
        Percent) and maps it into the parameter's range; units after it are ignored. Text that holds
        no number, and any text while the display range is empty, keep the current value (logged).
    */
    float parse (const juce::String& text) override;

    /** The value in display units as its kind shows it ("0.500", "1.50s", "10.0 kHz", "1/4 t"). */
    juce::String format (float value, bool raw) override;

    void setDisplayKind (int kind) noexcept { displayKind.store (kind, std::memory_order_relaxed); }
    int getDisplayKind() const noexcept { return displayKind.load (std::memory_order_relaxed); }
    void setDisplayMin (float x) noexcept { displayMin.store (x, std::memory_order_relaxed); }
    float getDisplayMin() const noexcept { return displayMin.load (std::memory_order_relaxed); }
    void setDisplayMax (float x) noexcept { displayMax.store (x, std::memory_order_relaxed); }
    float getDisplayMax() const noexcept { return displayMax.load (std::memory_order_relaxed); }

    /** The row of the note-length table whose name the Time kind shows with host sync (-1: none yet). */
    void setNoteIndex (int index) noexcept { noteIndex.store (index, std::memory_order_relaxed); }
    int getNoteIndex() const noexcept { return noteIndex.load (std::memory_order_relaxed); }

    /** The note name shown with host sync: the text of the note-length row, empty before any snap. */
    juce::String getNoteText() const;

private:
    std::atomic<int> displayKind{percentKind};
    std::atomic<float> displayMin{0.0f};
    std::atomic<float> displayMax{1.0f};
    std::atomic<int> noteIndex{-1};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RangeDisplayParam)
};

//==============================================================================
/**
    A value with an output range ("Out Min".."Out Max", the range of "Value" and the unit of "out")
    and a display range ("Disp Min".."Disp Max", the unit of its text). In the Time kind with the
    process-wide host-sync switch on, the value snaps up to the next note length at the host tempo,
    and a tempo change rescales it so that it keeps its note length.

    update() runs on whichever thread changed what the module watches (its parameters, the root's
    host tempo): the message thread for the editor, presets and refreshes, the audio thread for host
    tempo changes and modulation. It only stores the value to send; the next tick writes it to "out"
    as one 64-sample block, so "out" is only ever written on the audio thread.

    The compound refreshes a range display a second time after all its children, so that it
    computes last.
*/
class RangeDisplay : public ADspModule, public Observer
{
public:
    /** Builds the pin and parameters and watches them and the root's host information. Message thread. */
    RangeDisplay (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    /** Stops watching, leaves nothing behind. Message thread. */
    ~RangeDisplay() override;

    /** The process-wide host-sync switch, shared by every range display (off at load). */
    static std::atomic<bool>& hostSyncSwitch() noexcept;

    /** Takes the change over (see the class comment); a null source refreshes everything. */
    void update (Observable* source, int code) override;

    /** update() with no source. */
    void refreshParams() override { update (nullptr, 0); }

    bool needsSecondRefresh() const noexcept override { return true; }
    bool needsTick() const override { return true; }

    /** Writes the value stored since the last tick, if any, to "out". Audio thread. */
    void tick (int numSamples) override;

    void sampleRateChanged() override {}
    void paramClockTick (int) override {}

    /**
        Snaps a time in milliseconds up to the first note length above it at the cached tempo and
        records that note's name; anything at or beyond one bar, at or below 0, or exactly on a length
        gives one bar.
    */
    float hostSyncValue (float milliseconds) noexcept;

    /** The value the next tick writes (or wrote last). */
    float getOutputValue() const noexcept { return outputValue.load (std::memory_order_relaxed); }

    OutputPinM* getOutput() const noexcept { return output; }
    EnumParam* getUnitsParam() const noexcept { return unitsParam; }
    EnumParam* getHostSyncParam() const noexcept { return hostSyncParam; }
    ADspParam* getDispMinParam() const noexcept { return dispMinParam; }
    ADspParam* getDispMaxParam() const noexcept { return dispMaxParam; }
    ADspParam* getOutMinParam() const noexcept { return outMinParam; }
    ADspParam* getOutMaxParam() const noexcept { return outMaxParam; }
    RangeDisplayParam* getValueParam() const noexcept { return valueParam; }

private:
    OutputPinM* output;
    EnumParam* unitsParam;
    ADspParam* dispMinParam;
    ADspParam* dispMaxParam;
    ADspParam* outMinParam;
    ADspParam* outMaxParam;
    RangeDisplayParam* valueParam;
    EnumParam* hostSyncParam;
    HostInfo* hostInfo = nullptr;

    std::atomic<int> cachedKind{-1};
    std::atomic<float> cachedValue{-1.0f};
    std::atomic<float> cachedTempo{120.0f};
    std::atomic<float> outputValue{0.0f};
    std::atomic<bool> outputPending{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RangeDisplay)
};

class DspModuleFactory;

/** Registers the range display. */
void registerRangeDisplay (DspModuleFactory& factory);
