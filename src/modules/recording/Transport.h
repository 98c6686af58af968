#pragma once

#include "engine/core/Observer.h"
#include "engine/graph/ADspModule.h"

#include <atomic>

class CompoundModule;
class DspModuleFactory;
class IntegerParam;
class TkTimeParam;

/**
    A tape-machine transport for the modules of its compound (id 12001). Its buttons are parameters:
    "Play" and "Record" latch (releasing puts them back to 1; "Stop" clears both), "GoStart" rewinds,
    "GoEnd", "Ffwd" and "Rew". Each button sets every parameter of a given name ("Play", "tRecord",
    "Rewind", "tPos", "Position") in every module of the compound, its own included, so that the
    recorders there follow it. It keeps a position of its own, which runs while it plays or records
    and winds at eight times speed while "Ffwd" or "Rew" is held, and it places the process's sample
    clock at that position when play or record starts, and at 0 on "GoStart".

    Threads: update() runs on the thread that pressed a button, and the settings it makes, and the
    notifications they cause, run there too. A flag per thread, shared by every transport, keeps
    those notifications from running a transport's update again. The modules and their parameters
    are walked in place, never copied, so a button pressed on the audio thread allocates nothing.
    The position is an atomic: tick() advances it on the audio thread while a button may reset it.
*/
class TkTransport : public ADspModule, public Observer
{
public:
    /** The winding speed, in samples per sample. */
    static constexpr int windFactor = 8;

    TkTransport (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    /** Leaves its parameters. Message thread. */
    ~TkTransport() override;

    /** Advances the position while a button runs it. Audio thread. */
    void tick (int numSamples) override;

    bool needsTick() const override { return true; }

    /** Position 0, without a notification. */
    void sampleRateChanged() override;

    void paramClockTick (int) override {}

    /** The button's action; notifications of other codes, or made by a transport's own settings, do nothing. */
    void update (Observable* source, int code) override;

    /**
        Sets every parameter of exactly that name in every module of the compound that holds the
        transport (the transport alone when it has none) with code 2. Allocates nothing.
    */
    void setParamOnAllModules (const char* name, float value);

    /** The transport's position in samples. Any thread. */
    double getPosition() const noexcept { return position.load (std::memory_order_relaxed); }

    /** Whether it counts as playing (the "Play" copy, also while a wind shows "Play" 0). */
    bool isPlaying() const noexcept { return playing.load (std::memory_order_relaxed) != 0; }

    TkTimeParam* getPositionParam() const noexcept { return positionParam; }

private:
    void windPressedOrReleased (std::atomic<int>& copy, float value);

    CompoundModule* const compound;

    TkTimeParam* positionParam = nullptr;
    IntegerParam* playParam = nullptr;
    IntegerParam* recordParam = nullptr;
    IntegerParam* goStartParam = nullptr;
    IntegerParam* goEndParam = nullptr;
    IntegerParam* ffwdParam = nullptr;
    IntegerParam* rewParam = nullptr;
    ADspParam* slowSpeedParam = nullptr;
    ADspParam* fastSpeedParam = nullptr;
    ADspParam* speedDelayParam = nullptr;
    IntegerParam* stopParam = nullptr;

    std::atomic<double> position{0.0};
    std::atomic<int> playing{0}, recording{0}, goStart{0}, goEnd{0}, fastForward{0}, rewinding{0};
    std::atomic<float> slowSpeed{1.4f}, fastSpeed{2.0f}, speedDelay{2.0f};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TkTransport)
};

/** Registers the transport (id 12001). Message thread. */
void registerTransportModule (DspModuleFactory& factory);
