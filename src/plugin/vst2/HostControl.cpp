// The host control table: fifteen C functions through which a host program that loaded the VST2
// plug-in attaches, lists and loads shows, banks and presets, sets tempo and volume, reads the USB
// interface state and suspends or resumes the DMX output.
//
// The functions run on the host program's thread. What touches the engine's banks and presets runs
// on the message thread (posted, and waited for up to hostControlWaitMs); the rest sets atomics or
// calls what is safe from any thread. The caches below are the table's own and unguarded: a host
// program calls the table from one thread at a time.

#include "HostControl.h"

#include "dmx/output/DmxHandler.h"
#include "dmx/universe/DmxUniverse.h"
#include "engine/clock/HostInfo.h"
#include "engine/graph/CompoundModule.h"
#include "engine/osc/OscillatorSync.h"
#include "engine/params/ADspParam.h"
#include "engine/presets/ShowManager.h"
#include "platform/Log.h"
#include "platform/MessageThread.h"
#include "plugin/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Names = std::vector<std::string>;

constexpr float minTempo = 1.0f;
constexpr float maxTempo = 999.0f;

void* hostContext = nullptr;
Names showCache;
Names bankCache;
Names presetCache;
std::string currentShowText;

Names toNames (const juce::StringArray& names)
{
    Names result;
    result.reserve ((size_t) names.size());

    for (auto& name : names)
        result.push_back (name.toStdString());

    return result;
}

const char* nameAt (const Names& names, int index) noexcept
{
    return index >= 0 && (size_t) index < names.size() ? names[(size_t) index].c_str() : nullptr;
}

void logIgnored (const juce::String& what)
{
    platform::log ("Lumora host control: " + what);
}

/**
    A name a host program passed in: false (and a log line) for a null pointer or text that is not
    UTF-8, which no show, bank or preset can carry.
*/
bool readName (const char* text, const char* entry, juce::String& name)
{
    if (text == nullptr)
    {
        logIgnored (juce::String (entry) + ": no name given; ignored");
        return false;
    }

    if (!juce::CharPointer_UTF8::isValidString (text, std::numeric_limits<int>::max()))
    {
        logIgnored (juce::String (entry) + ": the name is not UTF-8 text; ignored");
        return false;
    }

    name = juce::String::fromUTF8 (text);
    return true;
}

/**
    Runs the work on the message thread and gives its answer: at once on the message thread (or in
    a process without one), otherwise posted and waited for up to hostControlWaitMs. The fallback
    answers when the work could not be posted or did not finish in time; work that finishes late
    still runs, and its answer is dropped.
*/
template <typename Result> Result onMessageThread (std::function<Result()> work, Result fallback)
{
    if (platform::isMessageThread())
        return work();

    struct Call
    {
        std::function<Result()> work;
        Result result{};
        juce::WaitableEvent done;
    };

    auto call = std::make_shared<Call>();
    call->work = std::move (work);

    if (!juce::MessageManager::callAsync (
            [call]
            {
                call->result = call->work();
                call->done.signal();
            }))
    {
        logIgnored ("the message thread is not running; nothing was done");
        return fallback;
    }

    if (!call->done.wait (hostControlWaitMs))
    {
        logIgnored ("the message thread did not answer within " + juce::String (hostControlWaitMs) + " ms");
        return fallback;
    }

    return call->result;
}

bool hasLiveEngine() noexcept
{
    return PluginAudioProcessor::getLiveEngine() != nullptr;
}

juce::StringArray bankNamesOnMessageThread()
{
    return onMessageThread<juce::StringArray> (
        [] { return hasLiveEngine() ? ShowManager::instance().listBankNames() : juce::StringArray(); }, {});
}

juce::StringArray presetNamesOnMessageThread (const juce::String& bank)
{
    return onMessageThread<juce::StringArray> (
        [bank] { return hasLiveEngine() ? ShowManager::instance().listPresetNames (bank) : juce::StringArray(); }, {});
}

void refreshPresetCache (const char* bank, const char* entry)
{
    juce::String name;
    presetCache = readName (bank, entry, name) ? toNames (presetNamesOnMessageThread (name)) : Names();
}

//==============================================================================
// The entries. Plain functions with C calling conventions: the table's pointer types are C's.
void hostAttach (void* context)
{
    DmxUniverse::hostAttached = true;
    hostContext = context;
    showCache = toNames (ShowManager::instance().listShows());

    // In memory only: the setting "syncPlugin" keeps its value.
    clockSync.store (false);
}

void hostSetTempo (float bpm)
{
    if (!std::isfinite (bpm) || bpm < minTempo || bpm > maxTempo)
    {
        // 0 is what a host sends when it has no tempo: left alone without a word.
        if (bpm != 0.0f)
            logIgnored ("tempo " + juce::String (bpm) + " ignored (1 to 999 beats per minute)");

        return;
    }

    if (auto* engine = PluginAudioProcessor::getLiveEngine())
        engine->getHostInfo()->setTempo ((double) bpm);
}

void hostSetVolume (float value)
{
    if (!std::isfinite (value))
    {
        logIgnored ("volume " + juce::String (value) + " ignored");
        return;
    }

    if (auto* volume = PluginAudioProcessor::getVolumeParam())
        volume->setValue (value, 2);
}

int hostIsUsbInterfaceFound()
{
    int serial = 0;
    DmxHandler::visitInstance ([&serial] (DmxHandler& handler) { serial = handler.detectedSerial.load(); });
    return serial;
}

int hostGetShowCount()
{
    return (int) showCache.size();
}

const char* hostGetCurrentShowName()
{
    currentShowText = ShowManager::instance().getCurrentShowName().toStdString();
    return currentShowText.c_str();
}

const char* hostGetShowName (int index)
{
    return nameAt (showCache, index);
}

bool hostLoadShow (const char* show)
{
    juce::String name;

    if (!readName (show, "hostLoadShow", name))
        return false;

    return onMessageThread<bool> (
        [name]
        {
            // Without a live engine there is nothing to load the show into.
            if (!hasLiveEngine())
                return false;

            bool noConfiguration = false;
            return ShowManager::instance().loadShow (name, noConfiguration, false);
        },
        false);
}

int hostGetBankCount()
{
    bankCache = toNames (bankNamesOnMessageThread());
    return (int) bankCache.size();
}

const char* hostGetBankName (int index)
{
    bankCache = toNames (bankNamesOnMessageThread());
    return nameAt (bankCache, index);
}

int hostGetPresetCount (const char* bank)
{
    refreshPresetCache (bank, "hostGetPresetCount");
    return (int) presetCache.size();
}

const char* hostGetPresetName (const char* bank, int index)
{
    refreshPresetCache (bank, "hostGetPresetName");
    return nameAt (presetCache, index);
}

void hostLoadPreset (const char* bank, const char* preset, float fadeSeconds)
{
    juce::String bankName, presetName;

    if (!readName (bank, "hostLoadPreset", bankName) || !readName (preset, "hostLoadPreset", presetName))
        return;

    if (!std::isfinite (fadeSeconds) || fadeSeconds < 0.0f)
    {
        logIgnored ("hostLoadPreset: fade time " + juce::String (fadeSeconds) + " ignored (at least 0 seconds)");
        return;
    }

    // The fade is set at once and stays the fade of later preset changes too.
    DmxUniverse::fadeTime.store (fadeSeconds);

    onMessageThread<bool> (
        [bankName, presetName]
        {
            // Only a bank and preset that both exist are selected: selecting the bank alone would
            // already apply its first preset.
            auto& shows = ShowManager::instance();

            if (hasLiveEngine() && shows.listPresetNames (bankName).contains (presetName, false))
                shows.loadBankAndPreset (bankName, presetName);

            return true;
        },
        false);
}

void hostSuspendDmxOutput()
{
    DmxHandler::visitInstance ([] (DmxHandler& handler) { handler.outputSuspended = true; });
}

void hostResumeDmxOutput()
{
    DmxHandler::visitInstance ([] (DmxHandler& handler) { handler.outputSuspended = false; });
}

HostControlTable entries = {
    &hostAttach,       &hostSetTempo,           &hostSetVolume,       &hostIsUsbInterfaceFound,
    &hostGetShowCount, &hostGetCurrentShowName, &hostGetShowName,     &hostLoadShow,
    &hostGetBankCount, &hostGetBankName,        &hostGetPresetCount,  &hostGetPresetName,
    &hostLoadPreset,   &hostSuspendDmxOutput,   &hostResumeDmxOutput,
};
} // namespace

HostControlTable* hostControlTable() noexcept
{
    return &entries;
}
