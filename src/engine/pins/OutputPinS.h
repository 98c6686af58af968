#pragma once

#include "engine/core/ZObject.h"
#include "engine/pins/ADspConnectable.h"
#include "engine/pins/InputPinS.h"

#include <vector>

class ADspModule;

/**
    A stereo output pin: write() pushes a block to every connected stereo input pin, in connection
    order, and returns the smallest latency they answered, or -1 when none reached a sink.

    Connections are made and removed on the message thread while no audio runs; write() and
    setActive() run on the audio thread and allocate nothing. The module owns the pin.
*/
class OutputPinS : public ZObject, public ADspConnectable
{
public:
    /** A pin of the given module with no connections. The module adds it with ADspModule::addOutputPinS. */
    OutputPinS (ADspModule* owner, const juce::String& name, bool exposed);

    ~OutputPinS() override;

    /** Connects an input pin: lists it, then calls its InputPinS::connect with this output. */
    void connect (InputPinS* pin);

    /** Takes a pin out of the lists (its first occurrence); nothing when it is not connected. */
    void remove (InputPinS* pin) noexcept;

    /**
        Pushes a block to every connected pin and returns the smallest answer r with
        0 <= r < 1000000, or -1 when there is none. Audio thread.
    */
    int write (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;

    /**
        Tells every connected pin whether this output has gone silent (see OutputPinM::setActive).
        Audio or message thread.
    */
    void setActive (bool silent);

    /** The connected input pins, in connection order. */
    const std::vector<InputPinS*>& getConnectedPins() const noexcept { return connectedPins; }

private:
    struct Target
    {
        ADspModule* module;
        InputPinS::Callback callback;
    };

    std::vector<Target> pinTargets;
    std::vector<InputPinS*> connectedPins;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputPinS)
};
