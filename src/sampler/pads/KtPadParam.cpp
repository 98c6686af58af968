/*
 * Holds what a sampler pad plays and turns its layers into samples ready for the audio thread.
 * Loading a file appends a layer; adding a layer or changing direction ends in rebuildSamples(),
 * which registers the layers with the owner's library, prepares the resulting samples (direction,
 * play range, loop, pan) and publishes them by pad index. Layer edits are made under the owner's
 * busy flag, which is released before the rebuild begins. Clearing layers or copying another pad
 * changes only the settings, so a rebuild has to follow before they reach the library.
 */
#include "sampler/pads/KtPadParam.h"

#include "engine/files/FenwoldFileWrapper.h"
#include "platform/DialogService.h"
#include "sampler/files/AudioFileHandle.h"
#include "sampler/pads/KtLock.h"
#include "sampler/store/SampleLibrary.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The order must match the State enum, whose values index this table, and the length must match
// the count given to EnumParam in the constructor.
const char* const KtPadParam::stateNames[7] = {"OFF", "ON", "SEL", "MUTE", "SOLO_ON", "SOLO_OFF", "MUTE_OFF"};

juce::String padNoteName (int note)
{
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Clamping first keeps the table index within 0..11: 130 is named as 127, and a negative note
    // as 0.
    const int n = std::clamp (note, 0, 127);
    // Note 42 gives 42 % 12 = 6 and 42 / 12 - 2 = 1, hence "[F#1]".
    return "[" + juce::String (names[n % 12]) + juce::String (n / 12 - 2) + "]";
}

//==============================================================================
KtPadParam::KtPadParam (KtPadOwner* padOwner, ADspModule* module, std::uint64_t padGroup, int padIndex, int padNote,
                        const juce::String& name)
    : EnumParam (module, name, stateNames, 7), index (padIndex), note (padNote), owner (padOwner), group (padGroup)
{
}

KtPadParam::~KtPadParam() = default;

juce::String KtPadParam::displayName() const
{
    return padName + " " + padNoteName (note);
}

// Both codes go out after the name is stored, so a receiver of nameChanging already reads the new
// name.
void KtPadParam::setName (const juce::String& newName)
{
    padName = newName;
    notify (PadChange::nameChanging);
    notify (PadChange::nameChanged);
}

bool KtPadParam::setOutputPair (int pair)
{
    const int clamped = std::clamp (pair, 0, 15);
    {
        // The inner block frees the flag as soon as the value is stored; while it is held, the
        // audio thread's single attempt fails.
        KtLock lock (owner->getPadBusyFlag(), KtLock::Mode::wait);
        output = clamped;
    }
    return clamped != pair;
}

bool KtPadParam::setPan (float x)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(x >= 0.0f && x <= 1.0f))
        return false;

    pan = x;

    // Maps 0..1 to -1..1 before shaping, so 0.25 becomes -0.5. Existing samples get the new pan
    // through the owner without a rebuild; prepareSamples() applies the same formula to new ones.
    if (owner != nullptr)
        owner->panPad (index, shapedPan (2.0f * x - 1.0f));

    return true;
}

bool KtPadParam::setReverse (bool shouldReverse)
{
    // The early return matters because the step below mirrors the stored ranges on every run,
    // whatever the requested direction.
    if (reversed == shouldReverse)
        return false;

    {
        KtLock lock (owner->getPadBusyFlag(), KtLock::Mode::wait);
        reversed = shouldReverse;

        // The play range mirrors within the file range; reversing twice restores it.
        for (auto& layer : layers)
        {
            // fileEnd is inclusive, hence the + 1. With 1000 frames, a play range of 100 to 400
            // (exclusive) becomes 600 to 900, which is where those frames lie once the data is
            // reversed.
            const int frames = layer.fileEnd - layer.fileStart + 1;
            const int end = layer.playEnd != -1 ? layer.playEnd : layer.fileEnd;
            const int start = layer.playStart != -1 ? layer.playStart : layer.fileStart;
            layer.playStart = frames - end;
            layer.playEnd = frames - start;
        }
    }

    // Runs after the lock's block has closed, so the audio thread is not kept from the settings
    // while files are loaded.
    rebuildSamples();
    notify (PadChange::directionChanged);
    return true;
}

// An existing name is kept while there are layers. With an empty name, "/kits/Kick.wav" first
// gives "Kick.wav" and then "Kick"; each setName() call sends its own pair of notifications.
void KtPadParam::updateNameFromLayers()
{
    if (padName.isEmpty() && !layers.empty())
    {
        const auto& path = layers.front().path;
        // Accepts both separators. Without one the result is -1, and the whole path becomes the
        // name.
        const int slash = std::max (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
        setName (path.substring (slash + 1));
    }
    else if (layers.empty())
    {
        setName ({});
    }

    if (padName.length() >= 4)
        for (const char* extension : {".wav", ".WAV", ".aif", ".AIF"})
            if (padName.contains (extension))
            {
                setName (padName.dropLastCharacters (4));
                // Stops after one match, so at most one extension is removed per call.
                break;
            }
}

void KtPadParam::rebuildSamples()
{
    if (owner == nullptr)
        return;

    owner->removeLibraryEntry (index);

    // The layers whose files loaded, in the order of their Samples.
    std::vector<KtSample> registered;

    // A layer whose file fails is left out of registered but stays in layers. This keeps
    // registered[k] in step with the k-th sample, which prepareSamples() relies on.
    for (const auto& layer : layers)
        if (owner->addLibrarySample (layer.path, index, (std::int16_t) layer.velocityLow,
                                     (std::int16_t) layer.velocityHigh, layer.fileStart, layer.fileEnd))
            registered.push_back (layer);

    updateNameFromLayers();

    LayeredSample* layered = nullptr;

    if (auto* library = owner->getSampleLibrary())
        if (auto* set = library->findSampleSet (0))
            layered = set->getLayeredSample (index);

    if (layered != nullptr)
        prepareSamples (*layered, registered);

    // Also called when no layered sample was found; the null then tells the audio thread that the
    // pad has none.
    owner->publishPad (index, layered);
}

void KtPadParam::prepareSamples (LayeredSample& layered, const std::vector<KtSample>& registered)
{
    // The layered sample is new and not yet published: nothing else reads it while it is prepared.
    const auto& samples = layered.getLayers();
    const float samplePan = shapedPan (2.0f * pan - 1.0f);

    for (size_t k = 0; k < samples.size(); ++k)
    {
        auto& sample = *samples[k];
        auto* data = sample.getData();
        const KtSample* layer = k < registered.size() ? &registered[k] : nullptr;

        // Besides skipping absent data, this guarantees at least one frame, without which the
        // clamp to frames - 1 below would have an upper bound under its lower one.
        if (data == nullptr || !sample.hasData() || data->frames <= 0)
        {
            if (layer != nullptr)
            {
                if (layer->playStart != -1)
                    sample.playStart = layer->playStart;
                if (layer->playEnd != -1)
                    sample.playEnd = layer->playEnd;
            }
            continue;
        }

        // Reverses the buffers in place, so it must run once per freshly loaded data; a second
        // pass would undo it. The layer's play range was already mirrored by setReverse() and is
        // applied as it stands.
        if (reversed)
        {
            std::reverse (data->left.get(), data->left.get() + data->frames);
            std::reverse (data->right.get(), data->right.get() + data->frames);
        }

        if (layer != nullptr)
        {
            if (layer->playStart != -1)
                sample.playStart = layer->playStart;
            if (layer->playEnd != -1)
                sample.playEnd = layer->playEnd;
        }

        // Play positions stay inside the data.
        sample.playStart = std::clamp (sample.playStart, 0, data->frames - 1);
        sample.playEnd = std::clamp (sample.playEnd, sample.playStart, data->frames);

        // A one-second crossfade loop; a range shorter than two crossfades plays once.
        const int rate = std::max (1, data->sampleRate);
        // At 44100 Hz, a range of 0 to 132300 (3 s) passes the two-second test and loops from 0 to
        // 88200, leaving the last 44100 frames for the crossfade, whose step is 1/44100. The rate
        // is at least 1, so the divisions are defined.
        const int s = sample.playStart;
        const int e = sample.playEnd;

        if ((std::int64_t) e - s >= 2 * (std::int64_t) rate)
        {
            data->loops = true;
            data->loopStart = (float) (e - s) / (float) rate <= 10.0f ? s : (int) ((float) rate * 5.0f);
            data->loopEnd = e - rate;
            sample.loopCrossfadeLength = rate;
            sample.loopCrossfadeStep = 1.0f / (float) rate;
        }
        else
        {
            data->loops = false;
            sample.loopCrossfadeLength = 0;
            sample.loopCrossfadeStep = 0.0f;
        }

        sample.pan = samplePan;
    }
}

void KtPadParam::loadSampleFile (const juce::String& path)
{
    // A path that is not absolute becomes an empty File, which does not exist, and so ends in the
    // message box.
    const juce::File file (juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File());

    if (path.isEmpty() || !file.existsAsFile())
    {
        platform::showMessageBox (platform::DialogIcon::info, "Sample not found", path);
        return;
    }

    // The handle only reads the headers, to judge the format and count the frames; the samples are
    // loaded later, when the layer is registered.
    AudioFileHandle handle;

    if (!handle.load (path) || !handle.checkSupported())
        return;

    const auto frames = handle.getInformation().frames;

    // Layer positions are 32-bit, and the limit also leaves room for the fileEnd - fileStart + 1
    // computed when reversing.
    if (frames <= 0 || frames > std::numeric_limits<int>::max())
        return;

    addLayer (path, 0, (int) (frames - 1));
}

void KtPadParam::addLayer (const juce::String& path, int fileStart, int fileEnd)
{
    if (owner != nullptr)
        owner->requestStopAll();

    {
        KtLock lock (owner->getPadBusyFlag(), KtLock::Mode::wait);
        KtSample layer;
        layer.path = path;
        layer.fileStart = fileStart;
        layer.fileEnd = fileEnd;
        layer.playStart = 0;
        layer.playEnd = fileEnd - fileStart;
        layer.owner = owner;
        layers.push_back (layer);

        // Adding a layer resets the velocity range of the existing ones too, so earlier splits are
        // lost and findLayerForVelocity() returns the first layer for 1..127.
        for (auto& each : layers)
        {
            each.velocityLow = 0;
            each.velocityHigh = 127;
        }
    }

    rebuildSamples();
    notify (PadChange::layerAdded);
}

bool KtPadParam::findLayerForVelocity (int velocity, int& layerIndex) const
{
    // The lower bound is exclusive, so adjacent ranges can share a limit: with 0..64 and 64..127,
    // velocity 64 picks the first and 65 the second. Velocity 0 misses a layer that starts at 0.
    for (size_t k = 0; k < layers.size(); ++k)
        if (layers[k].velocityLow < velocity && velocity <= layers[k].velocityHigh)
        {
            layerIndex = (int) k;
            return true;
        }

    return false;
}

bool KtPadParam::setLayerGain (int layerIndex, float gain)
{
    // The negated gain test refuses NaN as well as values outside 0..2.
    if (layerIndex < 0 || layerIndex >= (int) layers.size() || !(gain >= 0.0f && gain <= 2.0f))
        return false;

    KtLock lock (owner->getPadBusyFlag(), KtLock::Mode::wait);
    layers[(size_t) layerIndex].gain = gain;
    return true;
}

bool KtPadParam::setLayerCoarse (int layerIndex, int semitones)
{
    if (layerIndex < 0 || layerIndex >= (int) layers.size() || semitones < -12 || semitones > 12)
        return false;

    layers[(size_t) layerIndex].coarse = semitones;
    return true;
}

bool KtPadParam::setLayerFine (int layerIndex, int cents)
{
    if (layerIndex < 0 || layerIndex >= (int) layers.size() || cents < -100 || cents > 100)
        return false;

    layers[(size_t) layerIndex].fine = cents;
    return true;
}

// The library entry and the published samples are not touched here; the next rebuildSamples()
// drops the entry and clears the pad's name.
void KtPadParam::clearLayers()
{
    KtLock lock (owner->getPadBusyFlag(), KtLock::Mode::wait);
    layers.clear();
}

void KtPadParam::copyFrom (const KtPadParam& other)
{
    if (&other == this)
        return;

    KtLock lock (owner->getPadBusyFlag(), KtLock::Mode::wait);
    note = other.note;
    padName = other.padName;
    // The layers' play ranges are already mirrored when the other pad is reversed, so layers and
    // reversed must be copied together. Calling setReverse() instead would mirror them again.
    layers = other.layers;
    reversed = other.reversed;
    // Atomics cannot be copy-assigned, so each flag is loaded and stored separately.
    muted.store (other.muted.load());
    soloed.store (other.soloed.load());
    coarse = other.coarse;
    coarseValue = other.coarseValue;
    fine = other.fine;
    volume = other.volume;
    pan = other.pan;
    muteGroup = other.muteGroup;
    trigger = other.trigger;
    output = other.output;
    attack = other.attack;
    release = other.release;
    attackMod = other.attackMod;
    ampMod = other.ampMod;
    filterMode = other.filterMode;
    filterModeValue = other.filterModeValue;
    filterFreq = other.filterFreq;
    filterQ = other.filterQ;
    filterVel = other.filterVel;
    fullLevel = other.fullLevel;
    group = other.group;
}
