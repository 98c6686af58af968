/*
 * Turns MIDI notes into voices from a fixed pool and mixes them into stereo outputs. The message
 * thread hands samples, pans and filter values to the audio thread through one mailbox per pad,
 * and applyMailboxes takes them over before a block is mixed or a note is played. The arrays
 * played, active and freeVoices belong to the audio thread, so other threads ask for changes by
 * setting atomics. padBusy guards the pad fields a note reads, and the audio side tries it once
 * instead of waiting. Parameter changes arrive in update, which does its work on the message
 * thread and defers what comes from elsewhere.
 */
#include "modules/sampler/KtSampler.h"

#include "engine/core/ChangeCodes.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/EngineRoot.h"
#include "engine/params/ADspParam.h"
#include "engine/params/EnumParam.h"
#include "engine/params/IntegerParam.h"
#include "engine/pins/OutputPinS.h"
#include "modules/processing/ModuleSupport.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/MessageThread.h"
#include "sampler/pads/KtLock.h"
#include "sampler/params/KtParams.h"
#include "sampler/store/SampleLibrary.h"

#include <algorithm>
#include <cmath>

namespace
{
namespace sampler_detail
{
// Code below compares the indices of these lists, so the order of the entries is fixed: index 1 is
// read as on.
const char* const offOn[] = {"OFF", "ON"};
// The order matches the voice's filter modes: 1 low-pass, 2 high-pass, 3 band-pass.
const char* const filterModes[] = {"OFF", "LP", "HP", "BP"};
const char* const directions[] = {"Fwd", "Rev"};
const char* const muteGroups[] = {"OFF", "1", "2", "3", "4", "5", "6", "7", "8"};
// handleMidi tests for index 1, so a note-off releases the voices of "Key Hold" pads and lets "One
// Shot" pads play on.
const char* const triggers[] = {"One Shot", "Key Hold"};
const char* const outputNames[] = {"ST1", "ST2",  "ST3",  "ST4",  "ST5",  "ST6",  "ST7",  "ST8",
                                   "ST9", "ST10", "ST11", "ST12", "ST13", "ST14", "ST15", "ST16"};
// update clears the kit at index 2 and then sets the parameter back to 0.
const char* const resetEntries[] = {"OFF", "Enabled", "ON"};
const char* const tunings[] = {"Just", "Equal"};

/** The mailbox value of a pad published without samples. */
constexpr std::uintptr_t emptyPad = 1;

/** The cents-to-factor constant of "Pitch". */
constexpr double centsToFactor = 0.00057762267136;

/** The samples of a mute group 3 pad wait this long after their note. */
constexpr int muteGroup3Delay = 22050;
} // namespace sampler_detail
} // namespace

//==============================================================================
KtSampler::KtSampler (int typeId, const juce::String& name, double rate, ADspModule* parentModule)
    : ADspModule (typeId, name, rate, parentModule)
{
    setClassName ("KtSampler");

    // Stays null when the root is not a CompoundModule; the library is then built without a pool.
    SampleFilePool* pool = nullptr;

    if (auto* compound = dynamic_cast<CompoundModule*> (getRoot()))
        pool = &compound->getSampleFilePool();

    library = std::make_unique<SampleLibrary> (pool);
    library->sampleRate = 44100;

    // The root may be null, so the destructor makes the same test before it removes the receiver.
    if (auto* root = getEngineRoot())
        root->addMidiReceiver (this);

    for (int k = 0; k < numOutputs; ++k)
        addOutputPinS (outputs[(size_t) k] = new OutputPinS (this, "Out " + juce::String (k + 1), false));

    addParam (pitch = new IntegerParam (this, "Pitch", -100.0f, 100.0f, 0.0f, true));
    addParam (new ADspParam (this, "Decay", -64.0f, 0.0f, -32.0f, false, false));
    addParam (new ADspParam (this, "Velocity", -64.0f, 64.0f, 0.0f, false, false));
    addParam (new ADspParam (this, "Master", -60.0f, 0.0f, 0.0f, false, true));

    pads.reserve (numPads);

    for (int i = 0; i < numPads; ++i)
    {
        // Pads are numbered off in blocks of sixteen: index 15 still gets 0, and index 20 gets 1.
        pads.push_back (
            std::make_unique<KtPadParam> (this, this, (std::uint64_t) (i / 16), i, i, "Pad " + juce::String (i + 1)));
        // The pads are observed apart from the parameters in observed, and update tells the two
        // kinds apart by a cast.
        pads.back()->addObserver (this);
    }

    addParam (midiFollowParam = new EnumParam (this, "MidiFollow", sampler_detail::offOn, 2));

    for (int g = 0; g < 8; ++g)
        addParam (groupIds[(size_t) g] =
                      new EnumParam (this, "Group ID " + juce::String (g + 1), sampler_detail::offOn, 2));

    addParam (kitName = new GAOneStringParam (this, "Kitname", {}));
    addParam (padsText = new GAOneStringParam (this, "Pads", "0"));
    addParam (samplesText = new GAOneStringParam (this, "Samples", "0"));
    addParam (sizeText = new GAOneStringParam (this, "Size", "0.0 MB"));
    addParam (polyphonyText = new GAOneStringParam (this, "Polyphony", "0"));
    addParam (freq = new KtFreqParam (this, this, "Freq", 20.0f, 1000.0f, false));
    addParam (filterMode = new KtEnumParam (this, this, "Filter Mode", sampler_detail::filterModes, 4));
    addParam (filterQ = new KtADspParam (this, this, "Filter Q", 0.5f, 10.0f, 0.5f, false, true));
    addParam (filterVel = new KtPercentParam (this, this, "Filter Vel"));
    addParam (direction = new KtWaveDirection (this, this, "Direction", sampler_detail::directions, 2));
    addParam (coarse = new KtIntegerParam (this, this, "Coarse", -12.0f, 12.0f));
    addParam (fine = new KtIntegerParam (this, this, "Fine", -100.0f, 100.0f));
    addParam (muteGroup = new EnumParam (this, "Mute Group", sampler_detail::muteGroups, 9));
    addParam (trigger = new EnumParam (this, "Trigger", sampler_detail::triggers, 2));
    addParam (output = new EnumParam (this, "Output", sampler_detail::outputNames, 16));
    addParam (volume = new KtVolParam (this, this, "Volume", 0.0f));
    addParam (pan = new KtPanParam (this, this, "Pan"));
    addParam (attack = new KtPercentParam (this, this, "Attack"));
    addParam (release = new KtPercentParam (this, this, "Release"));
    addParam (ampMod = new KtPercentParam (this, this, "Amp Mod"));
    addParam (attackMod = new KtPercentParam (this, this, "Attack Mod"));
    addParam (layerVol = new KtHSdliderVolumeParam (this, this, "Layer Vol"));
    addParam (layerCoarse = new KtIntegerParam (this, this, "Layer Coarse", -12.0f, 12.0f));
    addParam (layerFine = new KtIntegerParam (this, this, "Layer Fine", -100.0f, 100.0f));
    addParam (fullLevel = new EnumParam (this, "Full Level", sampler_detail::offOn, 2));
    addParam (new ADspParam (this, "Contrast", 0.0f, 1.0f, 0.5f, false, true));
    addParam (reset = new KtResetParam (this, "Reset", sampler_detail::resetEntries));
    addParam (new KtMidiExport (this, this, "MIDI Export", sampler_detail::offOn));
    addParam (soloAttack = new ADspParam (this, "Solo Attack", 0.0f, 50.0f, 4.0f, false, true));
    addParam (soloDecay = new ADspParam (this, "Solo Decay", 0.0f, 50.0f, 4.0f, false, true));
    addParam (tuning = new EnumParam (this, "Tuning", sampler_detail::tunings, 2));

    // The position in this list is the parameter's bit in deferred, so the list may not grow past
    // 64 entries. The destructor stops observing through the same list.
    observed = {soloAttack, soloDecay,       tuning,    filterMode, freq,      filterQ,  filterVel,
                direction,  coarse,          fine,      muteGroup,  trigger,   output,   volume,
                pan,        attack,          release,   ampMod,     attackMod, layerVol, layerCoarse,
                layerFine,  midiFollowParam, fullLevel, reset};

    for (auto* param : observed)
        param->addObserver (this);

    // The voices allocate their buffers and filters here, so that starting a note takes one from
    // the pool without allocating.
    voicePool.reserve (numVoices);

    for (int v = 0; v < numVoices; ++v)
    {
        voicePool.push_back (std::make_unique<KtPlayingNote> ((float) rate));
        // voicePool owns the voices; freeVoices and active hold plain pointers to them, and a
        // voice at rest is in one of the two.
        freeVoices[(size_t) v] = voicePool.back().get();
    }

    freeCount = numVoices;

    // Joined once the parameters, pads and voices are in place.
    module_support::joinParamClock (*this);

    // MIDI follow starts on and the "Equal" kit loads: the parameters show both.
    midiFollowParam->setIndex (1, ChangeCode::silent);
    tuning->setIndex (1, ChangeCode::silent);
    loadBuiltInKit (true);

    // A JUCE timer needs the message manager; where none exists, the module is built without its
    // timer.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer (100);
}

KtSampler::~KtSampler()
{
    // The timer goes first, so that no callback meets a half-dismantled sampler.
    stopTimer();

    // Observers are taken off before the releases below, so a late notification cannot reach
    // update while the pads are let go.
    for (auto* param : observed)
        param->removeObserver (this);

    for (auto& pad : pads)
        pad->removeObserver (this);

    if (auto* root = getEngineRoot())
        root->removeMidiReceiver (this);

    module_support::leaveParamClock (*this);

    // No audio runs any more: what the audio thread held is let go here.
    for (int i = 0; i < activeCount; ++i)
        active[(size_t) i]->finish();

    // These are the holds that came through the mailboxes; the voices had holds of their own,
    // given back by finish above.
    for (auto& pad : played)
        if (pad.layered != nullptr)
            std::exchange (pad.layered, nullptr)->releaseShared();

    for (auto& box : mailboxes)
    {
        // A layered sample published but not yet taken is still held by its mailbox. The emptyPad
        // mark is no pointer and must not be released.
        const auto incoming = box.incoming.exchange (0);

        if (incoming != 0 && incoming != sampler_detail::emptyPad)
            reinterpret_cast<LayeredSample*> (incoming)->releaseShared();
    }

    // Comes last, so that whatever the releases above retired is covered too.
    LayeredSample::deleteRetired();
}

//==============================================================================
// Message thread → audio thread

void KtSampler::requestStopAll() noexcept
{
    // Sets a flag and nothing more, because the voices belong to the audio thread; the next tick
    // or note ends them.
    stopAllRequested.store (true, std::memory_order_release);
}

// Hands a pad's layered sample, or null for a pad without samples, to the audio thread. The
// mailbox keeps one value, so publishing twice before the audio thread looks leaves the later one.
void KtSampler::publishPad (int pad, LayeredSample* layered)
{
    if (pad < 0 || pad >= numPads)
        return;

    // This hold belongs to the mailbox and moves on to played when the audio thread takes the
    // value; it has to exist before the pointer can be seen there.
    if (layered != nullptr)
        layered->acquire();

    // An empty pad needs a mark of its own, since 0 in the mailbox means that nothing new has
    // arrived.
    const auto value = layered != nullptr ? reinterpret_cast<std::uintptr_t> (layered) : sampler_detail::emptyPad;
    const auto replaced = mailboxes[(size_t) pad].incoming.exchange (value, std::memory_order_acq_rel);

    // One the audio thread never took: nobody else holds it through this mailbox.
    if (replaced != 0 && replaced != sampler_detail::emptyPad)
        reinterpret_cast<LayeredSample*> (replaced)->releaseShared();

    // Set after the mailbox is filled, so an audio thread that sees the flag also finds the value.
    mailboxesDirty.store (true, std::memory_order_release);
}

void KtSampler::panPad (int pad, float samplePan) noexcept
{
    if (pad < 0 || pad >= numPads)
        return;

    auto& box = mailboxes[(size_t) pad];
    // The value goes in before the serial; the audio thread reads the serial first with acquire
    // and so gets this pan or a newer one.
    box.samplePan.store (samplePan, std::memory_order_relaxed);
    // A changed serial tells that there is something to apply, even when the same pan is sent
    // twice. Several pans before the next look count as one, with the last value.
    box.panSerial.fetch_add (1, std::memory_order_release);
    mailboxesDirty.store (true, std::memory_order_release);
}

void KtSampler::retuneVoicesOfPad (int pad)
{
    // The pad index is used as it comes, so it has to be within the pads.
    auto& box = mailboxes[(size_t) pad];
    // Both values come from the sampler's own Freq and Filter Q parameters, not from the fields of
    // the pad.
    box.retuneFrequency.store (freq->getValue(), std::memory_order_relaxed);
    box.retuneQ.store (filterQ->getValue(), std::memory_order_relaxed);
    box.retuneSerial.fetch_add (1, std::memory_order_release);
    mailboxesDirty.store (true, std::memory_order_release);
}

// Runs on the audio thread, from tick and handleMidi, and brings played and the active voices up
// to date with what the other side asked for.
void KtSampler::applyMailboxes() noexcept
{
    // Tested ahead of the dirty flag, because requestStopAll does not set that one.
    if (stopAllRequested.exchange (false, std::memory_order_acq_rel))
        endAllVoices();

    // Cleared before the mailboxes are read: a change that arrives during the loop sets it again
    // and is found by the next call.
    if (!mailboxesDirty.exchange (false, std::memory_order_acq_rel))
        return;

    for (int p = 0; p < numPads; ++p)
    {
        auto& box = mailboxes[(size_t) p];
        auto& mine = played[(size_t) p];

        // Samples are taken before the pan below, so a pan sent along with them lands on the new
        // layers.
        if (const auto incoming = box.incoming.exchange (0, std::memory_order_acq_rel); incoming != 0)
        {
            // Voices of the old samples end here rather than play on beside the new ones.
            endVoicesOfPad (p);
            auto* previous = mine.layered;
            // The mailbox's hold passes to played, so nothing is acquired here.
            mine.layered = incoming == sampler_detail::emptyPad ? nullptr : reinterpret_cast<LayeredSample*> (incoming);

            // Let go by the audio thread's own path, unlike the releaseShared calls made on the
            // message thread.
            if (previous != nullptr)
                previous->releaseFromAudioThread();
        }

        if (const auto serial = box.panSerial.load (std::memory_order_acquire); serial != mine.panSerial)
        {
            // Marked as seen even when the pad has no samples, so such a pan is dropped and not
            // kept for a later publish.
            mine.panSerial = serial;
            const float samplePan = box.samplePan.load (std::memory_order_relaxed);

            if (mine.layered != nullptr)
                for (const auto& sample : mine.layered->getLayers())
                    sample->pan = samplePan;
        }

        if (const auto serial = box.retuneSerial.load (std::memory_order_acquire); serial != mine.retuneSerial)
        {
            mine.retuneSerial = serial;
            const float f = box.retuneFrequency.load (std::memory_order_relaxed);
            const float q = box.retuneQ.load (std::memory_order_relaxed);

            for (int i = 0; i < activeCount; ++i)
            {
                auto& voice = *active[(size_t) i];

                // Voices that already have both values are left alone; for the others
                // filterPending makes the next render retune the filter.
                if (voice.padNumber == p && (voice.filterFrequency != f || voice.filterQ != q))
                {
                    voice.filterFrequency = f;
                    voice.filterQ = q;
                    voice.filterPending = true;
                }
            }
        }
    }

    applyVoiceMutes();
}

// Compares each pad's mute with the state last applied to its voices and acts on a difference
// alone. A second pass over a muted pad would save a gain of 0 and lose the one to restore.
void KtSampler::applyVoiceMutes() noexcept
{
    for (int p = 0; p < numPads; ++p)
    {
        const bool muted = pads[(size_t) p]->muted.load (std::memory_order_acquire);
        auto& mine = played[(size_t) p];

        if (muted == mine.muted)
            continue;

        mine.muted = muted;

        for (int i = 0; i < activeCount; ++i)
        {
            auto& voice = *active[(size_t) i];

            if (voice.padNumber != p)
                continue;

            if (muted)
            {
                // Muting sets the gain to 0 and leaves the voice running, so after unmuting it
                // sounds from where it has got to by then.
                voice.savedGain = voice.gain;
                voice.gain = 0.0f;
            }
            else
            {
                voice.gain = voice.savedGain;
            }
        }
    }
}

//==============================================================================
// Voices (audio thread)

KtPlayingNote* KtSampler::takeVoice() noexcept
{
    // Voices are appended as they start and endVoice keeps their order, which puts the oldest at
    // index 0. Ending it refills the free list, so the line below has a voice to take.
    if (freeCount == 0)
        endVoice (0); // the oldest

    // The caller has to put the voice into active or back into freeVoices, or it is lost to the
    // pool.
    return freeVoices[(size_t) --freeCount];
}

// Moves a voice from active to the free list and closes the gap, keeping the order of start:
// ending index 1 of A, B, C leaves A, C. Indices above the ended one drop by one, which loops over
// active have to allow for.
void KtSampler::endVoice (int activeIndex) noexcept
{
    auto* voice = active[(size_t) activeIndex];
    // Finished before it goes back, so a voice on the free list holds no layered sample.
    voice->finish();
    std::copy (active.begin() + activeIndex + 1, active.begin() + activeCount, active.begin() + activeIndex);
    --activeCount;
    freeVoices[(size_t) freeCount++] = voice;
}

void KtSampler::endVoicesOfPad (int pad) noexcept
{
    // Runs from the end, because endVoice shifts the later entries down; those have been checked
    // already.
    for (int i = activeCount; --i >= 0;)
        if (active[(size_t) i]->padNumber == pad)
            endVoice (i);
}

void KtSampler::endAllVoices() noexcept
{
    // Taking the last voice each time leaves nothing to shift.
    while (activeCount > 0)
        endVoice (activeCount - 1);
}

// Mixes one block: voices add into a pair of buffers per output, finished ones go back to the
// pool, and the outputs are then written.
void KtSampler::tick (int numSamples)
{
    const int n = std::clamp (numSamples, 0, module_support::maxBlock);
    applyMailboxes();

    module_support::Buffers<numOutputs * 2> buffers;
    // Voices add to what is in the buffers, so these have to start at zero.
    module_support::silence<numOutputs * 2> (buffers, n);

    for (int i = 0; i < activeCount; ++i)
    {
        auto& voice = *active[(size_t) i];

        if (voice.state != KtPlayingNote::finished)
        {
            // Output k uses buffers 2k and 2k + 1, so pair 3 mixes into 6 and 7.
            const auto pair = (size_t) voice.outputPair * 2;
            voice.render (n, buffers[pair].data(), buffers[pair + 1].data());
        }
    }

    // A pass of its own, since ending a voice inside the loop above would shift the next one into
    // its place and skip it for this block.
    for (int i = activeCount; --i >= 0;)
        if (active[(size_t) i]->state == KtPlayingNote::finished)
            endVoice (i);

    polyphony.store (activeCount, std::memory_order_relaxed);

    // Outputs are written even when no voice used them; they then carry the zeros from above.
    for (int k = 0; k < numOutputs; ++k)
        outputs[(size_t) k]->write (buffers[(size_t) k * 2].data(), buffers[(size_t) k * 2 + 1].data(), n, 0, false);
}

void KtSampler::sampleRateChanged()
{
    // Sounding voices keep the read step worked out at their start, so they are ended; notes
    // played later take the rate from the root.
    requestStopAll();
}

void KtSampler::paramClockTick (int)
{
    // The status texts are set from the timer, on the message thread.
}

//==============================================================================
bool KtSampler::handleMidi (std::uint8_t status, std::uint8_t data1, std::uint8_t data2, int samplePosition, bool)
{
    // The high half of the status is the kind and the low half the channel: 0x93 is a note-on
    // (0x90) on channel 4.
    const int kind = status & 0xF0;

    if (kind != 0x80 && kind != 0x90)
        return false;

    // Done ahead of the note, so that it plays samples published just before it.
    applyMailboxes();

    const int channel = (status & 0x0F) + 1;
    const int note = data1 & 0x7F;
    // A note-off counts as velocity 0, and so does a note-on with velocity 0, which MIDI treats as
    // a note-off.
    int velocity = kind == 0x80 ? 0 : (data2 & 0x7F);

    std::array<std::uint8_t, numPads> matched;
    int matchedCount = 0;
    std::array<std::uint8_t, numPads> stateChanged;
    int stateCount = 0;
    int follow = -1;

    {
        KtLock lock (padBusy, KtLock::Mode::tryOnce);

        // The message thread is changing the pads this very moment: the note is dropped.
        if (!lock.isHeld())
            return true;

        // Several pads may share a note; they are handled in pad order.
        for (int p = 0; p < numPads; ++p)
            if (pads[(size_t) p]->note == note)
                matched[(size_t) matchedCount++] = (std::uint8_t) p;

        if (matchedCount == 0)
            return false;

        // 100 cents give a factor of about 1.0595, -100 about 0.9439, and 0 exactly 1.
        const float pitchFactor = (float) std::exp ((double) pitch->getValueAt (0) * sampler_detail::centsToFactor);
        const float rootRate = (float) getRoot()->getSampleRate();

        for (int m = 0; m < matchedCount; ++m)
        {
            const int p = matched[(size_t) m];
            auto& pad = *pads[(size_t) p];
            int v = velocity;

            // Skips the rest for this pad, its state change included, so a muted pad does not
            // light up either.
            if (pad.muted.load (std::memory_order_acquire))
                continue;

            // Voices already releasing are passed over, since release would start them again from
            // full level. The pad's time is cut to whole milliseconds.
            if (v == 0 && pad.trigger == 1)
                for (int i = 0; i < activeCount; ++i)
                    if (auto& voice = *active[(size_t) i];
                        voice.padNumber == p && voice.state != KtPlayingNote::releasing)
                        voice.release ((float) (int) pad.release);

            // A hit silences what sounds in the same mute group, earlier voices of this pad
            // included. It comes before the new voice starts, which would otherwise be released as
            // well.
            if (pad.muteGroup > 0 && v > 0)
                for (int i = 0; i < activeCount; ++i)
                    if (auto& voice = *active[(size_t) i]; voice.state != KtPlayingNote::releasing &&
                                                           pads[(size_t) voice.padNumber]->muteGroup == pad.muteGroup)
                        voice.release ((float) (int) pad.release);

            // The first layer whose velocity range holds v sets the gain; with no such layer it
            // stays 1.
            float layerGain = 1.0f;

            for (const auto& layer : pad.layers)
                if (layer.velocityLow <= v && v <= layer.velocityHigh)
                {
                    layerGain = layer.gain;
                    break;
                }

            // Raised after the layer gain was chosen, so that choice follows the velocity played;
            // the layer to follow is looked up with 127.
            if (v > 0 && pad.fullLevel)
                v = 127;

            // The fixed wait takes the place of the note's position within the block; it does not
            // add to it.
            const int startOffset = pad.muteGroup == 3 ? sampler_detail::muteGroup3Delay : samplePosition;

            // played is the audio thread's own view of the samples, so no lock or mailbox is
            // needed here.
            if (v > 0 && played[(size_t) p].layered != nullptr)
            {
                KtPlayingNote::Settings settings;
                settings.channel = channel;
                settings.pad = p;
                settings.startDelay = startOffset;
                settings.pitchFactor = pitchFactor;
                settings.sampleRate = rootRate;
                settings.libraryRate = library->sampleRate;
                settings.filterMode = pad.filterMode;
                settings.filterFrequency = pad.filterFreq;
                settings.filterQ = pad.filterQ;
                settings.filterVelocity = pad.filterVel;
                settings.outputPair = pad.output;
                settings.gain = pad.volume * layerGain;
                settings.attackMs = pad.attack;
                settings.releaseMs = pad.release;
                settings.ampMod = pad.ampMod;

                // May end the oldest voice when the pool is used up.
                auto* voice = takeVoice();

                if (voice->start (played[(size_t) p].layered, settings))
                {
                    voice->setFilterRate (rootRate);
                    active[(size_t) activeCount++] = voice;

                    if (pad.muted.load (std::memory_order_acquire))
                    {
                        voice->savedGain = voice->gain;
                        voice->gain = 0.0f;
                    }
                }
                else
                {
                    // A voice that did not start goes straight back, which keeps the pool
                    // complete.
                    freeVoices[(size_t) freeCount++] = voice;
                }
            }

            stateChanged[(size_t) stateCount++] = (std::uint8_t) p;

            int layerIndex = 0;

            // Packs pad and layer into one number so that a single atomic carries both: pad 3 and
            // layer 2 give 3074, and dividing by 1024 gives back 3. With several matching pads the
            // last one is followed.
            if (v > 0 && midiFollow.load (std::memory_order_relaxed) && pad.findLayerForVelocity (v, layerIndex))
                follow = p * 1024 + layerIndex;
        }
    }

    polyphony.store (activeCount, std::memory_order_relaxed);

    // Outside the lock: the pads tell their observers.
    for (int s = 0; s < stateCount; ++s)
        pads[stateChanged[(size_t) s]]->setIndex (velocity > 0 ? KtPadParam::on : KtPadParam::off,
                                                  PadChange::notePlayed);

    if (follow >= 0)
    {
        // Stored before the notification, so an observer that reads it in response finds this
        // request.
        followRequest.store (follow, std::memory_order_relaxed);
        pads[(size_t) (follow / 1024)]->notify (PadChange::noteFollowed);
    }

    return true;
}

//==============================================================================
// Parameter and pad changes

int KtSampler::indexOfObserved (Observable* source) const noexcept
{
    // The index found here serves as the bit in deferred and as the way back to the parameter; -1
    // stands for a source that is not in the list.
    for (size_t i = 0; i < observed.size(); ++i)
        if (static_cast<Observable*> (observed[i]) == source)
            return (int) i;

    return -1;
}

// Receives the changes of pads and parameters. Pads are dealt with first and return; a parameter
// may then pass several of the blocks below, which is why they are separate tests.
void KtSampler::update (Observable* source, int code)
{
    // Tested before the cast, which asks the source for its full type and so needs it whole.
    if (code == ChangeCode::paramDestroyed)
        return;

    if (auto* pad = dynamic_cast<KtPadParam*> (source))
    {
        if (code == PadChange::layerAdded || code == PadChange::padsReset || code == 31)
        {
            const auto g = (int) pad->group;

            // Shows whether the group has samples; a pad with layers answers that by itself, and
            // the other pads are asked about only when it has none.
            if (g >= 0 && g < 8)
                groupIds[(size_t) g]->setIndex (!pad->layers.empty() || groupHasSamples (g) ? 1 : 0,
                                                ChangeCode::valueChanged);
        }

        // Other pad codes, such as a followed note, leave mute and solo alone.
        if (code == ChangeCode::valueChanged || code == PadChange::notePlayed)
            padStateChanged (*pad);

        return;
    }

    const int bit = indexOfObserved (source);

    if (bit < 0)
        return;

    // Off the message thread (a parameter driven by an output, say), the work waits for the timer.
    if (!platform::isMessageThread())
    {
        // Changes of the same parameter fold into one bit, and the code that came with them is not
        // kept: position 3 in the list sets 8.
        deferred.fetch_or (std::uint64_t (1) << bit, std::memory_order_relaxed);
        return;
    }

    auto* param = observed[(size_t) bit];

    if (param == soloAttack)
    {
        // Waits for the lock, which the message thread may do; a note that arrives meanwhile is
        // dropped by handleMidi, so the lock is held for the loop alone.
        KtLock lock (padBusy, KtLock::Mode::wait);

        for (auto& pad : pads)
            pad->attack = soloAttack->getValue();
    }
    else if (param == soloDecay)
    {
        KtLock lock (padBusy, KtLock::Mode::wait);

        for (auto& pad : pads)
            pad->release = soloDecay->getValue();
    }
    else if (param == tuning)
    {
        // Index 0, "Just", passes false, and "Equal" passes true.
        loadBuiltInKit (tuning->getIndex (false, true) != 0);
    }

    // The pad controls act on the selected pad; while selectedPad is negative they change no pad.
    if (selectedPad >= 0)
    {
        const int i = selectedPad;

        if (param == filterMode)
            editFilterMode (i, code);
        else if (param == freq)
            editFreq (i, code);
        else if (param == filterQ)
            editFilterQ (i, code);
        else if (param == filterVel)
            editFilterVel (i, code);
        else if (param == direction)
            editDirection (i, code);
        else if (param == coarse)
            editCoarse (i, code);
        else if (param == fine)
            editFine (i, code);
        else if (param == muteGroup)
            editMuteGroup (i, code);
        else if (param == trigger)
            editTrigger (i, code);
        else if (param == output)
            editOutput (i, code);
        else if (param == volume)
            editVolume (i, code);
        else if (param == pan)
            editPan (i, code);
        else if (param == attack)
            editAttack (i, code);
        else if (param == release)
            editRelease (i, code);
        else if (param == ampMod)
            editAmpMod (i, code);
        else if (param == attackMod)
            editAttackMod (i, code);

        // Layer edits need a selected layer as well, and they react to value changes alone, while
        // the pad edits above are handed the code.
        if (selectedLayer >= 0 && code == ChangeCode::valueChanged)
        {
            auto& pad = *pads[(size_t) i];

            if (param == layerVol)
                pad.setLayerGain (selectedLayer, layerVol->getValue());
            else if (param == layerCoarse)
                pad.setLayerCoarse (selectedLayer, (int) layerCoarse->getValue());
            else if (param == layerFine)
                pad.setLayerFine (selectedLayer, (int) layerFine->getValue());
        }
    }

    if (param == midiFollowParam)
    {
        const bool on = midiFollowParam->getIndex (false, true) == 1;
        // The audio thread reads this copy and not the parameter.
        midiFollow.store (on, std::memory_order_relaxed);

        // Switching off puts the pads back to off, a state that padStateChanged ignores, so mutes
        // and solos survive.
        if (!on)
            for (auto& pad : pads)
                pad->setIndex (KtPadParam::off, ChangeCode::valueChanged);
    }

    if (param == fullLevel)
    {
        // handleMidi reads fullLevel under the same lock, so one note sees the pads either before
        // or after the change.
        KtLock lock (padBusy, KtLock::Mode::wait);
        const bool on = fullLevel->getIndex (false, true) == 1;

        for (auto& pad : pads)
            pad->fullLevel = on;
    }

    // The write back to 0 may come round to update again, but it fails this test and so does not
    // clear twice.
    if (param == reset && reset->getIndex (false, true) == 2)
    {
        clearKit();
        reset->setIndex (0, ChangeCode::valueChanged);
    }
}

// Turns a pad's new state into the muted and soloed flags. The flags alone are set here; the audio
// thread finds the differences in applyVoiceMutes.
void KtSampler::padStateChanged (KtPadParam& pad)
{
    const int state = pad.getIndex (false, true);

    switch (state)
    {
        case KtPadParam::mute:
            if (!pad.muted.load())
                pad.muted.store (true);
            break;

        case KtPadParam::muteOff:
            if (pad.muted.load())
                pad.muted.store (false);
            break;

        case KtPadParam::soloOn:
            if (!pad.soloed.load())
            {
                // This pad is marked as soloed before the loop, which therefore passes over it.
                // Pads soloed earlier are passed over too: soloing pad 1 and then pad 2 leaves
                // both sounding.
                pad.muted.store (false);
                pad.soloed.store (true);

                for (auto& other : pads)
                    if (!other->soloed.load())
                        other->muted.store (true);
            }
            break;

        case KtPadParam::soloOff:
            if (pad.soloed.load())
            {
                // Cleared first, so that anyPadSoloed counts the other pads and not this one. When
                // the last solo ends, every mute is lifted, those set by hand included.
                pad.soloed.store (false);

                // While another pad stays soloed, this one falls silent with the rest.
                if (anyPadSoloed())
                    pad.muted.store (true);
                else
                    for (auto& other : pads)
                        other->muted.store (false);
            }
            break;

        // States such as on and off change no mute, so the audio thread is not asked to look.
        default:
            return;
    }

    // The audio thread silences or restores the voices of the pads whose mute changed.
    mailboxesDirty.store (true, std::memory_order_release);
}
