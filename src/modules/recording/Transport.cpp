/*
 * Turns changes of button parameters into settings of same-named parameters throughout a compound,
 * and keeps a running sample position. A change arrives in update(), which stores the value in an
 * atomic, passes it on through setParamOnAllModules() and, for some buttons, places the global
 * clock or notifies the transport's own observers. tick() reads those atomics for each slice,
 * moves the position and shows it in seconds. Settings made inside update() do not run it again on
 * that thread, so its branches must store by hand each copy that such a setting would otherwise
 * have changed.
 */
#include "modules/recording/Transport.h"

#include "engine/clock/GlobalClock.h"
#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/params/IntegerParam.h"
#include "modules/recording/Recorder.h"
#include "modules/recording/RecordingSupport.h"
#include "platform/ThreadLocal.h"

#include <algorithm>

namespace
{
namespace transport_detail
{
/**
    Set while a transport's update runs on this thread: the settings it makes come back as
    notifications (to itself and to any other transport) and must do nothing. Per thread, so that a
    button pressed on the audio thread never swallows one pressed on the message thread.
*/
LUMORA_STATIC_TLS thread_local bool updating = false;

// Clears the flag on every way out of update(). It does not save an earlier state: update() builds
// one only after finding the flag false, so two scopes never nest on a thread.
struct UpdateScope
{
    UpdateScope() noexcept { updating = true; }
    ~UpdateScope() { updating = false; }

    JUCE_DECLARE_NON_COPYABLE (UpdateScope)
};

// The loop does not stop at the first match, so two parameters of one name are both set, and a
// name that no parameter has changes nothing.
void setNamed (ADspModule& module, const char* name, float value)
{
    const auto& params = module.getParams();

    // By index: a setting may run code that appends to the list on this thread.
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i]->getNameRef() == name)
            params[i]->setValue (value, ChangeCode::valueChanged);
}
} // namespace transport_detail
} // namespace

// The cast gives null when there is no parent or the parent is not a compound;
// setParamOnAllModules() then falls back to the transport alone.
TkTransport::TkTransport (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule), compound (dynamic_cast<CompoundModule*> (parentModule))
{
    setClassName ("TkTransport");

    // Registers and observes in one step, so that each button reaches update(), and returns the
    // pointer in its own type for the member it is assigned to.
    auto add = [this] (auto* param)
    {
        addParam (param);
        param->addObserver (this);
        return param;
    };

    positionParam = add (new TkTimeParam (this, "Position", 600.0f));
    playParam = add (new IntegerParam (this, "Play", 0.0f, 1.0f, 0.0f, false));
    recordParam = add (new IntegerParam (this, "Record", 0.0f, 1.0f, 0.0f, false));
    goStartParam = add (new IntegerParam (this, "GoStart", 0.0f, 1.0f, 0.0f, false));
    goEndParam = add (new IntegerParam (this, "GoEnd", 0.0f, 1.0f, 0.0f, false));
    ffwdParam = add (new IntegerParam (this, "Ffwd", 0.0f, 1.0f, 0.0f, false));
    rewParam = add (new IntegerParam (this, "Rew", 0.0f, 1.0f, 0.0f, false));
    slowSpeedParam = add (new ADspParam (this, "SlowSpd", 1.0f, 4.0f, 1.4f, false, true));
    fastSpeedParam = add (new ADspParam (this, "FastSpd", 1.0f, 4.0f, 2.0f, false, true));
    speedDelayParam = add (new ADspParam (this, "SpdDelay", 0.0f, 10.0f, 2.0f, false, true));
    stopParam = add (new IntegerParam (this, "Stop", 0.0f, 1.0f, 0.0f, false));
}

// Undoes the addObserver() calls of the constructor; a parameter still holding the pointer could
// notify an object that is gone.
TkTransport::~TkTransport()
{
    for (auto* param : getParams())
        param->removeObserver (this);
}

void TkTransport::sampleRateChanged()
{
    // The position counts samples, so keeping it would change the time it stands for: 88200 is 2 s
    // at 44100 Hz but 1 s at 88200 Hz.
    position.store (0.0, std::memory_order_relaxed);
}

// A call from outside update() finds the flag clear, so a "Play" set that way also runs this
// transport's own play case, as a press would.
void TkTransport::setParamOnAllModules (const char* name, float value)
{
    if (compound == nullptr)
    {
        transport_detail::setNamed (*this, name, value);
        return;
    }

    // In place, by index: no copy of the list, so that the audio thread may press a button.
    const auto& modules = compound->getChildren();

    for (size_t i = 0; i < modules.size(); ++i)
        transport_detail::setNamed (*modules[i], name, value);
}

//==============================================================================
void TkTransport::update (Observable* source, int code)
{
    if (transport_detail::updating || code != ChangeCode::valueChanged)
        return;

    // Must exist before the first setting below: the transport's own parameters are among those
    // set, and their notifications would otherwise enter these branches again.
    const transport_detail::UpdateScope scope;
    auto is = [source] (const ADspParam* param) { return source == static_cast<const Observable*> (param); };
    auto& clock = GlobalClock::instance();

    if (is (playParam))
    {
        // A value that is not finite reads as 0 and so takes the release branch.
        const int v = recording_support::wholeValue (*playParam);

        if (v == 0)
        {
            // The button latches: only "Stop" clears it.
            playing.store (1, std::memory_order_relaxed);
            playParam->setValue (1.0f, ChangeCode::valueChanged);
        }
        else
        {
            playing.store (v, std::memory_order_relaxed);
            setParamOnAllModules ("Play", (float) v);
            clock.setSamplePosition ((std::int64_t) getPosition());
        }

        // Sent while the flag is still set, so a parameter that an observer sets in reply on this
        // thread does not run a transport's update.
        notify (ChangeCode::transportEvent2);
    }
    else if (is (recordParam))
    {
        const int v = recording_support::wholeValue (*recordParam);

        if (v == 0)
        {
            recording.store (1, std::memory_order_relaxed);
            recordParam->setValue (1.0f, ChangeCode::valueChanged);
        }
        else
        {
            recording.store (v, std::memory_order_relaxed);
            // The name is not the transport's own "Record", so its own button is passed by and
            // keeps the value it was pressed with.
            setParamOnAllModules ("tRecord", (float) v);
            // Recording implies playing. The copy is stored here because the "Play" settings below
            // come back while the flag is set and never reach the play branch.
            playing.store (1, std::memory_order_relaxed);
            playParam->setValue (1.0f, ChangeCode::valueChanged);
            setParamOnAllModules ("Play", 1.0f);
            clock.setSamplePosition ((std::int64_t) getPosition());
        }

        notify (ChangeCode::transportEvent1);
    }
    else if (is (goStartParam))
    {
        const int v = recording_support::wholeValue (*goStartParam);
        goStart.store (v, std::memory_order_relaxed);

        if (v == 1)
        {
            // A pulse: a recorder rewinds on the 1, and the 0 leaves the parameter released for
            // the next press.
            setParamOnAllModules ("Rewind", 1.0f);
            setParamOnAllModules ("Rewind", 0.0f);
            // update() has no case for "Position", so this changes only the time shown; the store
            // below is what moves the transport.
            positionParam->setValue (0.0f, ChangeCode::valueChanged);
            position.store (0.0, std::memory_order_relaxed);
            clock.setSamplePosition (0);
        }
    }
    else if (is (goEndParam))
    {
        const int v = recording_support::wholeValue (*goEndParam);
        goEnd.store (v, std::memory_order_relaxed);

        if (v == 1)
            setParamOnAllModules ("tPos", 100000.0f);
    }
    else if (is (ffwdParam))
    {
        windPressedOrReleased (fastForward, recording_support::currentValue (*ffwdParam));
    }
    else if (is (rewParam))
    {
        windPressedOrReleased (rewinding, recording_support::currentValue (*rewParam));
    }
    else if (is (slowSpeedParam))
    {
        slowSpeed.store (recording_support::currentValue (*slowSpeedParam), std::memory_order_relaxed);
    }
    else if (is (fastSpeedParam))
    {
        fastSpeed.store (recording_support::currentValue (*fastSpeedParam), std::memory_order_relaxed);
    }
    else if (is (speedDelayParam))
    {
        speedDelay.store (recording_support::currentValue (*speedDelayParam), std::memory_order_relaxed);
    }
    else if (is (stopParam))
    {
        // Pressing and releasing alike.
        playing.store (0, std::memory_order_relaxed);
        // The flag matters here: without it this 0 would look like a released button, and the play
        // branch would latch "Play" at 1 again. The same holds for "Record" below.
        playParam->setValue (0.0f, ChangeCode::valueChanged);
        recording.store (0, std::memory_order_relaxed);
        recordParam->setValue (0.0f, ChangeCode::valueChanged);
        setParamOnAllModules ("Play", 0.0f);
        setParamOnAllModules ("tRecord", 0.0f);
        notify (ChangeCode::transportEvent3);
    }
}

void TkTransport::windPressedOrReleased (std::atomic<int>& copy, float value)
{
    // While recording the wind buttons are ignored, and their copies stay as they were.
    if (recording.load (std::memory_order_relaxed) != 0)
        return;

    // A wind sets "Play" to 0 in the modules but leaves this copy at 1, which is how the release
    // knows that it has to start them again.
    const bool isPlaying = playing.load (std::memory_order_relaxed) != 0;

    if (value != 0.0f)
    {
        copy.store (1, std::memory_order_relaxed);

        if (isPlaying)
            setParamOnAllModules ("Play", 0.0f);

        return;
    }

    copy.store (0, std::memory_order_relaxed);

    if (isPlaying)
        setParamOnAllModules ("Play", 1.0f);

    // Sent on release whether or not the transport plays. Samples become seconds: 88200 at 44100
    // Hz gives 2.0.
    setParamOnAllModules ("Position", (float) (getPosition() / getSampleRate()));
}

void TkTransport::tick (int numSamples)
{
    const bool winding = fastForward.load (std::memory_order_relaxed) == 1;
    // Fast forward wins when both buttons are held.
    const bool rewindingNow = !winding && rewinding.load (std::memory_order_relaxed) == 1;

    if (fastForward.load (std::memory_order_relaxed) == 0 && rewinding.load (std::memory_order_relaxed) == 0 &&
        playing.load (std::memory_order_relaxed) == 0 && recording.load (std::memory_order_relaxed) == 0)
        return;

    // A wind replaces the normal step rather than adding to it: for a slice of 512 samples the
    // step is 4096 or -4096 while winding, and 512 otherwise.
    const double step = winding        ? (double) (windFactor * numSamples)
                        : rewindingNow ? -(double) (windFactor * numSamples)
                                       : (double) numSamples;

    // A button may set the position meanwhile: the step is added to whatever it holds.
    double now = position.load (std::memory_order_relaxed);

    // A failed exchange reloads now, so the step is applied to the newer position, such as the 0
    // of a "GoStart". The floor stops a rewind at the start: 1000 - 4096 gives 0.
    while (!position.compare_exchange_weak (now, std::max (0.0, now + step), std::memory_order_relaxed))
    {
    }

    // After the exchange succeeds, now still holds the position before the step, so the same sum
    // gives the value just stored.
    const float seconds = (float) std::max (0.0, now + step) / (float) getSampleRate();
    positionParam->setValue (seconds, ChangeCode::valueChanged);
}

//==============================================================================
void registerTransportModule (DspModuleFactory& factory)
{
    factory.registerClass (
        "TkTransport",
        [] (const ModuleCreateArgs& args) -> std::unique_ptr<ADspModule>
        { return std::make_unique<TkTransport> (args.typeId(), args.displayName(), args.rate(), args.parent); });
}
