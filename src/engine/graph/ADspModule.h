#pragma once

#include "engine/clock/ParamClock.h"
#include "engine/core/Changeable.h"
#include "engine/core/Observable.h"
#include "engine/core/ZObject.h"

#include <juce_core/juce_core.h>

#include <vector>

class ADspConnectable;
class ADspParam;
class EngineRoot;
class InputPinM;
class InputPinS;
class OutputPinM;
class OutputPinS;

/**
    Base of every module of an algorithm: its identity (type id, display name, help key, layout
    position), its sample rate, its parent compound and the lists of its pins and parameters, which
    it owns.

    The compound drives a module through the virtual operations below. Construction, destruction,
    graph changes and prepareBlock() run on the message thread; tick(), the pin callbacks,
    paramClockTick() and the compound's audio-path calls of sampleRateChanged() run on the audio
    thread inside the engine's busy flag. Nothing here locks.

    The parent is the compound that holds the module (null for the root). It is kept as an
    ADspModule pointer, so that the core never needs to know the compound's class; the services
    the root gives its modules are its EngineRoot part (getEngineRoot()).
*/
class ADspModule : public ZObject, public Observable, public ParamClockObserver, public Changeable
{
public:
    /** A module with empty lists and the help key "nohelp". Message thread. */
    ADspModule (int typeId, const juce::String& name, double sampleRate, ADspModule* parent);

    /**
        Deletes every pin and parameter, in the order mono inputs, stereo inputs, mono outputs,
        stereo outputs, parameters, without disconnecting them; their owner is going, so whatever
        they were connected to is going too (the compound deletes its modules all together).
    */
    ~ADspModule() override;

    //==============================================================================
    /** Called by the compound after the module has been added. Does nothing unless overridden. */
    virtual void onAdded() {}

    /** Appends one child element with the module's own state to the element. Nothing by default. */
    virtual void writeState (juce::XmlElement& parentElement) { juce::ignoreUnused (parentElement); }

    /**
        Reads the module's state from its own child of a preset element; changes nothing when there
        is none. Nothing by default. Message thread.
    */
    virtual void readState (const juce::XmlElement& presetElement) { juce::ignoreUnused (presetElement); }

    /** Stores the rate, then calls sampleRateChanged(). Message thread. */
    virtual void setSampleRate (int newSampleRate);

    /**
        Called when the output driving one of this module's pins or parameters goes silent (true) or
        sends again (false). By default it passes the flag on through every output pin, so everything
        downstream learns of it. Switch-type modules replace it.
    */
    virtual void setInputActive (ADspConnectable* input, bool silent);

    /** Called once per 64-sample slice while needsTick() is true. Nothing by default. Audio thread. */
    virtual void tick (int numSamples) { juce::ignoreUnused (numSamples); }

    /** Whether the compound should tick() the module every slice. False by default. */
    virtual bool needsTick() const { return false; }

    /** Work that must not run on the audio thread, from the processor's timer. Message thread. */
    virtual void prepareBlock() {}

    /** Re-reads the parameters outside the clock: paramClockTick (0) by default. */
    virtual void refreshParams() { paramClockTick (0); }

    /** A source was connected to one of the module's mono input pins (not a parameter). */
    virtual void monoInputConnected (InputPinM* pin) { juce::ignoreUnused (pin); }

    /** A mono input pin, or a parameter, lost its source. */
    virtual void monoInputDisconnected (InputPinM* pin) { juce::ignoreUnused (pin); }

    /** A source was connected to one of the module's stereo input pins. */
    virtual void stereoInputConnected (InputPinS* pin) { juce::ignoreUnused (pin); }

    /** A stereo input pin lost its source. */
    virtual void stereoInputDisconnected (InputPinS* pin) { juce::ignoreUnused (pin); }

    /** Rebuilds the rate-dependent state; every module class provides it. */
    virtual void sampleRateChanged() = 0;

    /**
        Called on every module before a latency probe; modules that count arriving inputs clear their
        counts, so that they forward only the first probe. Nothing by default.
    */
    virtual void reset() {}

    /**
        True for a module whose parameters depend on the other modules' having refreshed theirs:
        the compound refreshes it a second time, after all of its children. False by default.
    */
    virtual bool needsSecondRefresh() const noexcept { return false; }

    /**
        True for the preset controller: presets never store or change its parameters, and the
        compound finds it by this. False by default.
    */
    virtual bool isPresetController() const noexcept { return false; }

    /**
        True for a module whose parameters are all published, whatever an algorithm text says of
        them (the channels of a lighting universe). False by default.
    */
    virtual bool publishesAllParams() const noexcept { return false; }

    /**
        True for a module that takes a show's configuration when the show loads: the root's first
        such child is handed to the installed ShowConfigReader (ShowHooks.h). False by default.
    */
    virtual bool takesShowConfig() const noexcept { return false; }

    //==============================================================================
    /** Appends a parameter to the parameter list and the mono-input list; the module owns it. */
    void addParam (ADspParam* param);

    /** Appends a mono input pin to its list and the mono-input list; the module owns it. */
    void addInputPinM (InputPinM* pin);

    /** Appends a stereo input pin; the module owns it. */
    void addInputPinS (InputPinS* pin);

    /** Appends a mono output pin; the module owns it. */
    void addOutputPinM (OutputPinM* pin);

    /** Appends a stereo output pin; the module owns it. */
    void addOutputPinS (OutputPinS* pin);

    const std::vector<ADspParam*>& getParams() const noexcept { return params; }

    /** The mono input pins and the parameters, in the order they were added. */
    const std::vector<InputPinM*>& getMonoInputs() const noexcept { return monoInputs; }

    const std::vector<InputPinM*>& getInputPinsM() const noexcept { return inputPinsM; }
    const std::vector<InputPinS*>& getInputPinsS() const noexcept { return inputPinsS; }
    const std::vector<OutputPinM*>& getOutputPinsM() const noexcept { return outputPinsM; }
    const std::vector<OutputPinS*>& getOutputPinsS() const noexcept { return outputPinsS; }

    /** The first parameter whose name equals the text exactly (case included), or null. */
    ADspParam* findParam (const juce::String& name) const noexcept;

    //==============================================================================
    /** The compound that holds the module, or null for the root. */
    ADspModule* getParent() const noexcept { return parent; }

    /** The top of the parent chain: the root compound, or the module itself when it has no parent. */
    ADspModule* getRoot() noexcept;

    /** The root's services, or null when the top of the parent chain provides none. */
    EngineRoot* getEngineRoot() noexcept;

    /** The root's parameter clock, or null when the module has no engine root. */
    ParamClock* getParamClock() noexcept;

    /**
        When the module is in the root clock's slow or per-slice list, moves it to the end of the
        per-slice list, so that it is ticked every slice from now on; otherwise nothing. Message thread.
    */
    void promoteToBlockList();

    //==============================================================================
    int getTypeId() const noexcept { return typeId; }

    const juce::String& getModuleName() const noexcept { return moduleName; }

    /** Replaces the display name; counts nothing and notifies nobody. */
    void setModuleName (const juce::String& newName) { moduleName = newName; }

    const juce::String& getHelpKey() const noexcept { return helpKey; }

    void setHelpKey (const juce::String& newHelpKey) { helpKey = newHelpKey; }

    double getSampleRate() const noexcept { return sampleRate; }

    int getPosX() const noexcept { return posX; }
    int getPosY() const noexcept { return posY; }

    /** Sets the position in the algorithm editor's layout. */
    void setPosition (int x, int y) noexcept
    {
        posX = x;
        posY = y;
    }

protected:
    /**
        Empties every pin and parameter list without deleting anything: for a compound, whose lists
        hold its children's pins and parameters, which the children own.
    */
    void forgetPinLists() noexcept;

    /** Stores a new sample rate without calling sampleRateChanged(). */
    void storeSampleRate (double newSampleRate) noexcept { sampleRate = newSampleRate; }

private:
    ADspModule* const parent;
    int posX = 0;
    int posY = 0;
    double sampleRate;
    juce::String moduleName;
    juce::String helpKey{"nohelp"};
    std::vector<ADspParam*> params;
    std::vector<InputPinM*> monoInputs;
    std::vector<InputPinM*> inputPinsM;
    std::vector<InputPinS*> inputPinsS;
    std::vector<OutputPinM*> outputPinsM;
    std::vector<OutputPinS*> outputPinsS;
    const int typeId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ADspModule)
};
