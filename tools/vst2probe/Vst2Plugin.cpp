/*
 * Runs one VST2 plug-in as its host: loads the library, creates the instance through its entry
 * point and passes later calls to the instance's function pointers. A load() must have succeeded
 * before dispatch(), text(), offerArrangement(), process() or sendMidi(), since they use the
 * instance without checking it. The record's resvd1 field points back to the owning object, which
 * is how the static callback finds it.
 */
#include "Vst2Plugin.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <memory>

namespace
{
using EntryPoint = AEffect* (*) (audioMasterCallback);

// Stands in for resvd1 while the entry point runs, when the record is not linked yet. Being per
// thread, it keeps loads on different threads apart.
thread_local Vst2Plugin* pluginBeingCreated = nullptr;

// The block comes from calloc, so it must go back through free, not delete.
struct FreeDeleter
{
    void operator() (void* p) const { std::free (p); }
};

std::unique_ptr<VstSpeakerArrangement, FreeDeleter> makeArrangement (int channels)
{
    // Exactly the header plus the speakers in use.
    const auto size = 2 * sizeof (int) + (size_t) channels * sizeof (VstSpeakerProperties);
    auto* a = static_cast<VstSpeakerArrangement*> (std::calloc (1, size));
    a->type = channels == 1 ? kSpeakerArrMono : kSpeakerArrStereo;
    a->numChannels = channels;

    for (int i = 0; i < channels; ++i)
        a->speakers[i].type = channels == 1 ? kSpeakerM : (i == 0 ? kSpeakerL : kSpeakerR);

    return std::unique_ptr<VstSpeakerArrangement, FreeDeleter> (a);
}
} // namespace

std::string fourCharacterCode (int32_t id)
{
    std::string s;
    // Takes the highest byte first: 0x41424344 gives "ABCD".
    for (int shift = 24; shift >= 0; shift -= 8)
        s += (char) ((id >> shift) & 0xff);
    return s;
}

Vst2Plugin::~Vst2Plugin()
{
    unload();
}

intptr_t Vst2Plugin::hostCallback (AEffect* effect, int opcode, int, intptr_t, void* ptr, float)
{
    // During creation a plug-in may call with a null record or an unlinked one; both lead to the
    // object being loaded. At other times self can be null, hence the check below.
    auto* self =
        effect != nullptr && effect->resvd1 != 0 ? reinterpret_cast<Vst2Plugin*> (effect->resvd1) : pluginBeingCreated;
    switch (opcode)
    {
        case audioMasterVersion:
            return 2400;

        case audioMasterGetTime:
            return self != nullptr ? reinterpret_cast<intptr_t> (self->time.get()) : 0;

        case audioMasterGetVendorString:
            std::strcpy (static_cast<char*> (ptr), "Lumora");
            return 1;

        case audioMasterGetProductString:
            std::strcpy (static_cast<char*> (ptr), "vst2probe");
            return 1;

        default:
            return 0;
    }
}

bool Vst2Plugin::load (const std::string& path, std::string& error)
{
    unload();

    // RTLD_NOW makes an unresolved symbol fail here, with a message, instead of at a later call.
    library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        error = std::string ("cannot load: ") + dlerror();
        return false;
    }

    auto entry = reinterpret_cast<EntryPoint> (dlsym (library, "VSTPluginMain"));
    if (entry == nullptr)
    {
        error = "no VSTPluginMain";
        unload();
        return false;
    }

    *time = {};
    time->sampleRate = 48000.0;
    time->tempo = 120.0;
    time->timeSigNumerator = 4;
    time->timeSigDenominator = 4;
    time->smpteFrameRate = kVstSmpte25fps;
    time->flags = kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid | kVstBarsValid | kVstTimeSigValid |
                  kVstSmpteValid | kVstNanosValid;

    pluginBeingCreated = this;
    aeffect = entry (&hostCallback);
    pluginBeingCreated = nullptr;

    if (aeffect == nullptr || aeffect->magic != kEffectMagic)
    {
        error = "the entry point returned no plug-in";
        // Cleared first, or unload() would send effClose to a record that failed the check.
        aeffect = nullptr;
        unload();
        return false;
    }

    // Linked before effOpen, so that callbacks made while the plug-in opens already find this
    // object.
    aeffect->resvd1 = reinterpret_cast<intptr_t> (this);
    table = static_cast<const HostControlTable*> (aeffect->user);
    dispatch (effOpen);
    return true;
}

void Vst2Plugin::closeInstance()
{
    if (aeffect != nullptr)
    {
        dispatch (effClose);
        aeffect = nullptr;
    }
}

void Vst2Plugin::unload()
{
    // effClose runs code inside the library, so it has to come before dlclose.
    closeInstance();
    table = nullptr;

    if (library != nullptr)
    {
        dlclose (library);
        library = nullptr;
    }
}

intptr_t Vst2Plugin::dispatch (int opcode, int index, intptr_t value, void* ptr, float opt) const
{
    return aeffect->dispatcher (aeffect, opcode, index, value, ptr, opt);
}

std::string Vst2Plugin::text (int opcode, int index) const
{
    // Starts as zeros, so an opcode that writes nothing gives an empty string.
    char buffer[256] = {};
    dispatch (opcode, index, 0, buffer);
    buffer[sizeof (buffer) - 1] = 0;
    return buffer;
}

bool Vst2Plugin::offerArrangement (int inputs, int outputs) const
{
    auto in = makeArrangement (inputs);
    auto out = makeArrangement (outputs);
    // The inputs travel in the value argument and the outputs in the pointer. Both blocks are
    // freed on return, so they are valid only during the call.
    return dispatch (effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t> (in.get()), out.get()) != 0;
}

void Vst2Plugin::process (std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out,
                          int numSamples) const
{
    std::vector<float*> inPtrs, outPtrs;
    for (auto& c : in)
        inPtrs.push_back (c.data());
    for (auto& c : out)
        outPtrs.push_back (c.data());

    // Each channel vector must hold at least numSamples floats; only bare pointers are passed on.
    aeffect->processReplacing (aeffect, inPtrs.data(), outPtrs.data(), numSamples);
}

intptr_t Vst2Plugin::sendMidi (const std::vector<std::pair<int, std::vector<uint8_t>>>& events) const
{
    // Sized once up front, because the list below keeps pointers to its elements until the
    // dispatch returns.
    std::vector<VstMidiEvent> midi (events.size());
    // The events list ends in a flexible array of pointers.
    std::vector<unsigned char> storage (sizeof (VstEvents) + events.size() * sizeof (VstEvent*));
    auto* list = reinterpret_cast<VstEvents*> (storage.data());
    list->numEvents = (int) events.size();

    for (size_t i = 0; i < events.size(); ++i)
    {
        auto& e = midi[i];
        e.type = kVstMidiType;
        e.byteSize = sizeof (VstMidiEvent);
        e.deltaFrames = events[i].first;
        // Copies at most three bytes; a two-byte message leaves the third at 0.
        for (size_t b = 0; b < events[i].second.size() && b < 3; ++b)
            e.midiData[b] = (char) events[i].second[b];
        list->events[i] = reinterpret_cast<VstEvent*> (&e);
    }

    return dispatch (effProcessEvents, 0, 0, list);
}
