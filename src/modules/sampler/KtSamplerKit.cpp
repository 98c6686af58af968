// The sampler's built-in kit, pad and layer selection, the library entries and the status texts.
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
namespace sampler_kit_detail
{
/** The built-in kit: the first pad of each of the four groups, the drone's file and the group's instrument. */
constexpr int kitGroupStart[] = {10, 30, 50, 70};
// Entry k belongs to kitGroupStart[k] and is part of the file names: the second group loads "Pluck
// 1.wav" to "Pluck 11.wav". Both arrays must keep the same order.
const char* const kitInstruments[] = {"Bell", "Pluck", "Glass", "Marimba"};

/** The notes of the twelve pads of a kit group, in pad order. */
constexpr int kitNotes[] = {46, 56, 58, 60, 61, 62, 63, 65, 66, 67, 68, 70};

/** Half away from zero. */
int roundHalfAway (float x) noexcept
{
    // 2.5 gives 3 and -2.5 gives -3, so positive and negative tunings are rounded alike.
    return (int) std::lround (x);
}
} // namespace sampler_kit_detail
} // namespace

//==============================================================================
// Kit, selection, status

juce::File KtSampler::kitFolder()
{
    return platform::installFolder().getChildFile ("Samples");
}

// Loads one of two tunings of the kit, "Equal" or "Just". The old contents are stopped and cleared
// first, then files, envelopes and outputs are set group by group, and the final notes are
// assigned last.
void KtSampler::loadBuiltInKit (bool tuningOne)
{
    const auto wanted = (size_t) (tuningOne ? 1 : 0);

    if (kitLoaded[wanted])
        return;

    // At most one of the two flags is set, so asking for the same tuning again does nothing while
    // changing to the other one reloads. The flag is set before the folder is looked at, so it
    // does not tell whether files were found.
    kitLoaded[wanted] = true;
    kitLoaded[1 - wanted] = false;

    // The stop request goes out before clearKit removes the layers from the pads.
    requestStopAll();
    clearKit();

    {
        KtLock lock (padBusy, KtLock::Mode::wait);

        // During loading each pad has its own index as its note. The end of the method replaces it
        // with 0 or a kit note.
        for (auto& pad : pads)
            pad->note = pad->index;
    }

    const auto folder = kitFolder();
    const bool present = folder.isDirectory();

    // A missing folder is logged and the method goes on: the pads get their envelopes, outputs,
    // triggers and notes, but no samples.
    if (!present)
        platform::log ("The built-in sample kit is missing: " + folder.getFullPathName());

    const auto tuningFolder = folder.getChildFile (tuningOne ? "Equal" : "Just");

    for (int k = 0; k < 4; ++k)
    {
        const int s = sampler_kit_detail::kitGroupStart[k];

        if (present)
        {
            // The drone goes on the group's first pad and comes from a folder shared by both
            // tunings. For k = 1 that is "Drone 2.wav" on pad 30.
            pads[(size_t) s]->loadSampleFile (folder.getChildFile ("Drones")
                                                  .getChildFile ("Drone " + juce::String (k + 1) + ".wav")
                                                  .getFullPathName());

            const auto groupFolder = tuningFolder.getChildFile ("Group " + juce::String (k + 1));

            // The file number is also the pad's offset in the group, so files 1 to 11 of the
            // second group fill pads 31 to 41.
            for (int j = 1; j <= 11; ++j)
                pads[(size_t) (s + j)]->loadSampleFile (
                    groupFolder
                        .getChildFile (juce::String (sampler_kit_detail::kitInstruments[k]) + " " + juce::String (j) +
                                       ".wav")
                        .getFullPathName());
        }

        for (int j = 0; j < 12; ++j)
        {
            auto& pad = *pads[(size_t) (s + j)];
            {
                // The lock covers just the two envelope fields and is released before the output
                // is set.
                KtLock lock (padBusy, KtLock::Mode::wait);
                pad.attack = soloAttack->getValue();
                pad.release = soloDecay->getValue();
            }
            pad.setOutputPair (2 * k);
        }

        // The loop above has given all twelve pads pair 2k, so this has to follow it to move the
        // drone to a pair of its own. For k = 2, pads 51 to 61 use pair 4 and pad 50 uses pair 5.
        pads[(size_t) s]->setOutputPair (2 * k + 1);
    }

    // This lock is held to the end of the method, so the clearing of the notes and the new
    // assignment happen under one hold.
    KtLock lock (padBusy, KtLock::Mode::wait);

    for (auto& pad : pads)
        pad->note = 0;

    // This covers five groups, one more than the loading loop: pads 90 to 101 get a trigger and
    // notes but no kit file. The pad array must therefore have at least 102 entries.
    for (int s = 10; s <= 90; s += 20)
        for (int j = 0; j < 12; ++j)
        {
            auto& pad = *pads[(size_t) (s + j)];
            pad.trigger = 1;
            pad.note = sampler_kit_detail::kitNotes[j];
        }
}

// Copies the pad's stored settings into the edit parameters. Selecting the current pad again, or
// an index out of range, changes nothing.
void KtSampler::selectPad (int i)
{
    if (i == selectedPad || i < 0 || i >= numPads)
        return;

    // The selection changes before the parameters do, so code that looks up the selected pad while
    // they are being set finds the new pad.
    selectedPad = i;
    auto& pad = *pads[(size_t) i];
    const auto code = ChangeCode::valueChanged;

    direction->setIndex (pad.reversed ? 1 : 0, code);
    filterMode->setValue (pad.filterModeValue, code);
    freq->setValue (pad.filterFreq, code);
    filterQ->setValue (pad.filterQ, code);
    filterVel->setValue (pad.filterVel, code);
    coarse->setValue ((float) sampler_kit_detail::roundHalfAway (pad.coarse), code);
    // The parameter receives a whole number, so a stored 12.5 is shown as 13.
    fine->setValue ((float) sampler_kit_detail::roundHalfAway (pad.fine), code);
    muteGroup->setIndex (pad.muteGroup, code);
    trigger->setIndex (pad.trigger, code);
    output->setIndex (pad.output, code);
    volume->setValue (pad.volume, code);
    pan->setValue (pad.pan, code);
    attack->setValue (pad.attack, code);
    release->setValue (pad.release, code);
    ampMod->setValue (pad.ampMod, code);
    attackMod->setValue (pad.attackMod, code);
}

bool KtSampler::selectLayer (int k)
{
    // Cleared first, so a call that fails leaves no layer selected instead of the previous one.
    selectedLayer = -1;

    if (selectedPad < 0 || k < 0 || k >= (int) pads[(size_t) selectedPad]->layers.size())
        return false;

    selectedLayer = k;
    const auto& layer = pads[(size_t) selectedPad]->layers[(size_t) k];
    layerVol->setValue (layer.gain, ChangeCode::valueChanged);
    layerCoarse->setValue ((float) layer.coarse, ChangeCode::valueChanged);
    layerFine->setValue ((float) layer.fine, ChangeCode::valueChanged);
    // The refresh notices are sent once all three layer values are in place.
    layerCoarse->notify (PadChange::editRefreshed);
    layerFine->notify (PadChange::editRefreshed);
    return true;
}

// Puts the layer controls at gain 1 and no detuning, clears the name and resets the pads. It
// leaves the kitLoaded flags alone; loadBuiltInKit sets them itself.
void KtSampler::clearKit()
{
    layerVol->setValue (1.0f, ChangeCode::valueChanged);
    layerCoarse->setValue (0.0f, ChangeCode::valueChanged);
    layerFine->setValue (0.0f, ChangeCode::valueChanged);
    setKitName ({});
    resetPads();
}

void KtSampler::resetPads()
{
    for (auto& pad : pads)
    {
        pad->muted.store (false);
        pad->soloed.store (false);
        // The layers go before the rebuild, so the samples are rebuilt from an empty pad and the
        // notices follow when that is done.
        pad->clearLayers();
        pad->rebuildSamples();
        pad->notify (PadChange::editRefreshed);
        pad->notify (PadChange::padsReset);
    }

    // The release store comes after the loop, so a thread that reads the flag with acquire order
    // and sees true also sees the pad changes made above.
    mailboxesDirty.store (true, std::memory_order_release);
}

void KtSampler::setKitName (const juce::String& name)
{
    kitName->setText (name, false);
}

bool KtSampler::groupHasSamples (int g) const
{
    // Group numbers run from 0 to 7; any other number counts as a group without samples.
    if (g < 0 || g >= 8)
        return false;

    for (const auto& pad : pads)
        if ((int) pad->group == g && !pad->layers.empty())
            return true;

    return false;
}

bool KtSampler::anyPadSoloed() const
{
    return std::any_of (pads.begin(), pads.end(), [] (const auto& pad) { return pad->soloed.load(); });
}

bool KtSampler::addLibrarySample (const juce::String& path, int pad, std::int16_t velocityLow,
                                  std::int16_t velocityHigh, int start, int end)
{
    auto* pool = library->getPool();

    // Without a pool nothing is added and the caller gets false.
    if (pool == nullptr)
        return false;

    FenwoldFileWrapper* pooled = nullptr;
    // A file already in the pool is added as a pool sample, otherwise by its path. The pointer
    // that the search fills in is not used further; the search result alone picks the kind.
    const int kind = SampleLibrary::findPooledFile (*pool, path, pooled) ? Sample::fromPoolAgain : Sample::fromPath;
    return library->addSample (kind, pad, path, 0.0f, velocityLow, velocityHigh, start, end);
}

void KtSampler::removeLibraryEntry (int pad)
{
    // The entry is removed from the set found under 0; if there is none, nothing happens.
    if (auto* set = library->findSampleSet (0))
        set->removeKey (pad);
}

// Works out four figures and compares each with the one last shown, so a text is set again only
// when its figure has changed.
void KtSampler::refreshStatusTexts()
{
    std::uint32_t bytes = 0;

    for (const auto& set : library->getSets())
        for (int key = 0; key < numPads; ++key)
            if (auto* layered = set->getLayeredSample (key))
                for (const auto& sample : layered->getLayers())
                    if (auto* data = sample->getData())
                        bytes += (std::uint32_t) data->frames * 8u;

    const float megabytes = (float) (bytes >> 10) * (1.0f / 1024.0f);

    if (megabytes != shownSize)
    {
        shownSize = megabytes;
        sizeText->setText (juce::String::formatted ("%.1f MB", (double) megabytes), false);
    }

    int padsWithLayers = 0;
    int layerCount = 0;

    for (const auto& pad : pads)
    {
        // Pads with 0, 1 and 3 layers count as 2 filled pads and 4 layers.
        padsWithLayers += pad->layers.empty() ? 0 : 1;
        layerCount += (int) pad->layers.size();
    }

    if (padsWithLayers != shownPads)
    {
        shownPads = padsWithLayers;
        padsText->setText (juce::String (padsWithLayers), false);
    }

    if (layerCount != shownLayers)
    {
        shownLayers = layerCount;
        samplesText->setText (juce::String (layerCount), false);
    }

    if (const int voices = getPolyphony(); voices != shownPolyphony)
    {
        shownPolyphony = voices;
        polyphonyText->setText (juce::String (voices), false);
    }
}

// Carries out work that was left for the message thread: retired samples, postponed parameter
// updates, a requested selection and, less often, the status texts.
void KtSampler::runMessageThreadWork()
{
    LayeredSample::deleteRetired();

    // The exchange reads and clears the bits in one step, so a bit set later stays for the next
    // run. Bit b stands for observed[b]: bits 101 update entries 0 and 2, once each however often
    // the bit was set.
    if (const auto bits = deferred.exchange (0, std::memory_order_relaxed); bits != 0)
        for (size_t b = 0; b < observed.size(); ++b)
            if ((bits >> b) & 1u)
                update (observed[b], ChangeCode::valueChanged);

    // -1 means no request. Otherwise the number is pad * 1024 + layer, so 5123 selects pad 5 and
    // layer 3. The pad must be selected first because selectLayer looks in the selected pad's
    // layers.
    if (const int follow = followRequest.exchange (-1, std::memory_order_relaxed); follow >= 0)
    {
        selectPad (follow / 1024);
        selectLayer (follow % 1024);
    }

    // The status texts need a walk over all library sets and pads, so they are refreshed on every
    // tenth run only.
    if (++timerTicks >= 10)
    {
        timerTicks = 0;
        refreshStatusTexts();
    }
}

void KtSampler::timerCallback()
{
    runMessageThreadWork();
}
