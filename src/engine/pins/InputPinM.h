#pragma once

#include "engine/core/ZObject.h"
#include "engine/pins/ADspConnectable.h"

#include <type_traits>

class ADspModule;
class OutputPinM;

/**
    A mono input pin. It hands every block it receives to a member function of its module, the
    callback, and returns what the callback returns: the latency of the path from here to the sink,
    or -1 when no sink was reached.

    The callback takes (samples, count, latency, silent): count is 0 to 64 (0 is a latency probe,
    which carries no samples), latency is the latency accumulated so far, and silent marks a block
    that carries no signal. It must not keep the samples pointer after it returns.

    The module owns the pin and deletes it; deleting a pin does not disconnect it. Connections are
    made from the output side (OutputPinM::connect) on the message thread while no audio runs;
    push() runs on the audio thread.
*/
class InputPinM : public ZObject, public ADspConnectable
{
public:
    /** The module callback: (samples, count, latency, silent) returning the path latency. */
    using Callback = int (ADspModule::*) (const float* samples, int numSamples, int latency, bool silent);

    /**
        A pin of the given module that calls the module's member function with each block. The
        pin is not added to the module: the module's constructor calls ADspModule::addInputPinM.
    */
    template <typename ModuleType, typename CallbackClass>
    InputPinM (ModuleType* owner, const juce::String& name,
               int (CallbackClass::*callback) (const float*, int, int, bool), bool exposed)
        : InputPinM (static_cast<ADspModule*> (owner), name, toBaseCallback<ModuleType> (callback), exposed, false)
    {
    }

    ~InputPinM() override;

    //==============================================================================
    /**
        Called by OutputPinM::connect: disconnects the pin from its current output first, then, unless
        the new output is null, stores it and tells the owner (ADspModule::monoInputConnected; not for
        parameters). Message thread.
    */
    virtual void connect (OutputPinM* output);

    /**
        When connected: removes the pin from its output, forgets the output and tells the owner
        (ADspModule::monoInputDisconnected). Nothing when not connected. Message thread.
    */
    virtual void disconnect();

    /**
        Feeds a block into the pin as if an output had written it, with latency 0 and not silent,
        and returns the callback's result (-1 for a pin without a callback). Audio thread.
    */
    virtual int push (const float* samples, int numSamples) noexcept;

    //==============================================================================
    /** The driving output, or null. */
    OutputPinM* getConnectedOutput() const noexcept { return connectedOutput; }

    bool isConnected() const noexcept { return connectedOutput != nullptr; }

    /** True for a parameter: an input fed through its own modulation input, not a module callback. */
    bool isParameter() const noexcept { return parameter; }

    /** The module callback (null for a parameter). */
    Callback getCallback() const noexcept { return callback; }

    /** Runs the callback on the owner. Audio thread. */
    int deliver (const float* samples, int numSamples, int latency, bool silent) noexcept;

protected:
    /** The untyped form; a parameter passes a null callback and isParameter = true. */
    InputPinM (ADspModule* owner, const juce::String& name, Callback callback, bool exposed, bool isParameter);

    /** Forgets the driving output without telling anyone (for a parameter's own disconnect). */
    void clearConnectedOutput() noexcept { connectedOutput = nullptr; }

private:
    template <typename ModuleType, typename CallbackClass>
    static Callback toBaseCallback (int (CallbackClass::*callback) (const float*, int, int, bool))
    {
        static_assert (std::is_base_of_v<CallbackClass, ModuleType>, "the callback must be a member of the owner");
        return static_cast<Callback> (callback);
    }

    OutputPinM* connectedOutput = nullptr;
    const Callback callback;
    const bool parameter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputPinM)
};
