#pragma once

#include "engine/core/ZObject.h"
#include "engine/pins/ADspConnectable.h"
#include "engine/pins/InputPinM.h"

#include <vector>

class ADspModule;
class ADspParam;

/**
    A mono output pin. write() pushes a block to every connected input pin, in connection order,
    then to every connected parameter, and returns the smallest latency that the input pins
    answered (parameters never count), or -1 when none reached a sink.

    Connections are made and removed on the message thread while no audio runs; write() and
    setActive() run on the audio thread and allocate nothing. The module owns the pin.
*/
class OutputPinM : public ZObject, public ADspConnectable
{
public:
    /** A pin of the given module with no connections. The module adds it with ADspModule::addOutputPinM. */
    OutputPinM (ADspModule* owner, const juce::String& name, bool exposed);

    ~OutputPinM() override;

    //==============================================================================
    /**
        Connects an input pin: lists it, then calls its InputPinM::connect with this output. A
        parameter passed here is connected as connectParam() would.
    */
    void connect (InputPinM* pin);

    /** Connects a parameter as a modulation target: lists it, then calls its ADspParam::connect. */
    void connectParam (ADspParam* param);

    /**
        Takes a pin or parameter out of the lists (its first occurrence). Nothing happens when it is
        not connected. Called by the input side's disconnect.
    */
    void remove (InputPinM* pinOrParam) noexcept;

    //==============================================================================
    /**
        Pushes a block: each connected pin's callback gets (samples, count, latency, silent) and
        each connected parameter's modulation input gets (samples, count, 0, silent). Returns the
        smallest answer r of the pins with 0 <= r < 1000000, or -1 when there is none. A count of 0
        is a latency probe, with no samples. Audio thread.
    */
    int write (const float* samples, int numSamples, int latency, bool silent) noexcept;

    /**
        Tells everything downstream whether this output has gone silent (true: it stopped sending
        blocks; false: it sends again). Each connected pin, then each connected parameter, takes
        the inverse as its input-active flag, and its owner's ADspModule::setInputActive is called
        with it and the flag. Audio or message thread.
    */
    void setActive (bool silent);

    //==============================================================================
    /** The connected input pins, in connection order. */
    const std::vector<InputPinM*>& getConnectedPins() const noexcept { return connectedPins; }

    /** The connected parameters, in connection order. */
    const std::vector<ADspParam*>& getConnectedParams() const noexcept { return connectedParams; }

private:
    /** A connected pin's callback, kept beside the pin list so that write() calls it directly. */
    struct Target
    {
        ADspModule* module;
        InputPinM::Callback callback;
    };

    std::vector<Target> pinTargets;
    std::vector<InputPinM*> connectedPins;
    std::vector<ADspParam*> connectedParams;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputPinM)
};
