#pragma once

#include "engine/core/ZObject.h"
#include "engine/pins/ADspConnectable.h"

#include <type_traits>

class ADspModule;
class OutputPinS;

/**
    A stereo input pin: like InputPinM, with a callback that takes (left, right, count, latency,
    silent) and returns the path latency.

    The module owns the pin and deletes it; deleting a pin does not disconnect it. Connections are
    made from the output side (OutputPinS::connect) on the message thread while no audio runs;
    push() runs on the audio thread.
*/
class InputPinS : public ZObject, public ADspConnectable
{
public:
    /** The module callback: (left, right, count, latency, silent) returning the path latency. */
    using Callback = int (ADspModule::*) (const float* left, const float* right, int numSamples, int latency,
                                          bool silent);

    /**
        A pin of the given module that calls the module's member function with each block. The
        pin is not added to the module: the module's constructor calls ADspModule::addInputPinS.
    */
    template <typename ModuleType, typename CallbackClass>
    InputPinS (ModuleType* owner, const juce::String& name,
               int (CallbackClass::*callback) (const float*, const float*, int, int, bool), bool exposed)
        : InputPinS (static_cast<ADspModule*> (owner), name, toBaseCallback<ModuleType> (callback), exposed)
    {
    }

    ~InputPinS() override;

    /**
        Called by OutputPinS::connect: disconnects the pin from its current output first, then,
        unless the new output is null, stores it and calls ADspModule::stereoInputConnected on the
        owner. Message thread.
    */
    virtual void connect (OutputPinS* output);

    /**
        When connected: removes the pin from its output, forgets the output and calls
        ADspModule::stereoInputDisconnected on the owner. Nothing when not connected. Message thread.
    */
    virtual void disconnect();

    /** Feeds a block into the pin with latency 0 and not silent; returns the callback's result. Audio thread. */
    virtual int push (const float* left, const float* right, int numSamples) noexcept;

    /** The driving output, or null. */
    OutputPinS* getConnectedOutput() const noexcept { return connectedOutput; }

    bool isConnected() const noexcept { return connectedOutput != nullptr; }

    /** The module callback. */
    Callback getCallback() const noexcept { return callback; }

    /** Runs the callback on the owner. Audio thread. */
    int deliver (const float* left, const float* right, int numSamples, int latency, bool silent) noexcept;

private:
    InputPinS (ADspModule* owner, const juce::String& name, Callback callback, bool exposed);

    template <typename ModuleType, typename CallbackClass>
    static Callback toBaseCallback (int (CallbackClass::*callback) (const float*, const float*, int, int, bool))
    {
        static_assert (std::is_base_of_v<CallbackClass, ModuleType>, "the callback must be a member of the owner");
        return static_cast<Callback> (callback);
    }

    OutputPinS* connectedOutput = nullptr;
    const Callback callback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputPinS)
};
