/*
 * Opens the shared library inside a VST3 bundle and searches its class factory for the first audio
 * processor class. describeVst3 loads the module itself and leaves it open in the caller's hold,
 * while readVst3ClassId works only on a module already in memory and gives its handle back before
 * returning.
 */
#include "Vst3ClassId.h"
#include <dlfcn.h>
#include <pluginterfaces/base/ipluginbase.h>

namespace
{
using GetFactory = Steinberg::IPluginFactory* (*) ();

// For "Foo.vst3" this is "Foo.vst3/Contents/x86_64-linux/Foo.so".
juce::File moduleBinary (const juce::File& bundle)
{
    return bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

bool isAudioProcessorClass (const Steinberg::PClassInfo& info)
{
    // The size bounds the read in case the fixed array is filled without a terminating null.
    return juce::String (info.category, sizeof (info.category)).startsWith ("Audio Module Class");
}
} // namespace

Vst3ModuleHold::~Vst3ModuleHold()
{
    // Gives back one reference only; the module stays in memory while another load of it is open.
    if (handle != nullptr)
        dlclose (handle);
}

// Pass an empty hold, as its handle is overwritten. The name and id are written only when the
// result is true.
bool describeVst3 (const juce::File& bundle, juce::String& name, int& deprecatedUid, Vst3ModuleHold& hold)
{
    hold.handle = dlopen (moduleBinary (bundle).getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (hold.handle == nullptr)
        return false;

    auto getFactory = reinterpret_cast<GetFactory> (dlsym (hold.handle, "GetPluginFactory"));
    auto* factory = getFactory != nullptr ? getFactory() : nullptr;

    if (factory == nullptr)
        return false;

    bool found = false;

    for (int i = 0; i < factory->countClasses() && !found; ++i)
    {
        Steinberg::PClassInfo info{};

        if (factory->getClassInfo (i, &info) != Steinberg::kResultOk || !isAudioProcessorClass (info))
            continue;

        name = juce::String (info.name, sizeof (info.name)).trim();

        // The hash JUCE's VST3 format gives a class id: each of its sixteen (signed) characters
        // in turn, times 31 plus the character.
        std::uint32_t hash = 0;
        // Wraps at 32 bits. The cast through int keeps the sign: a character of -1 after a hash of
        // 2 gives 2 * 31 - 1 = 61.
        for (const auto c : info.cid)
            hash = hash * 31u + (std::uint32_t) (int) c;

        deprecatedUid = (int) hash;
        found = true;
    }

    factory->release();
    return found;
}

bool readVst3ClassId (const juce::File& bundle, juce::String& classIdHex, juce::String& vst2Id)
{
    classIdHex.clear();
    vst2Id.clear();

    // The host has loaded and entered the module already; this only borrows its factory.
    void* handle = dlopen (moduleBinary (bundle).getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);

    if (handle == nullptr)
        return false;

    auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
    bool found = false;

    if (getFactory != nullptr)
    {
        if (auto* factory = getFactory())
        {
            for (int i = 0; i < factory->countClasses() && !found; ++i)
            {
                Steinberg::PClassInfo info{};
                if (factory->getClassInfo (i, &info) == Steinberg::kResultOk && isAudioProcessorClass (info))
                {
                    const auto* cid = reinterpret_cast<const unsigned char*> (info.cid);
                    classIdHex = juce::String::toHexString (cid, 16, 0).toUpperCase();

                    // An id starting with the bytes of "VSTABCD" gives "ABCD".
                    if (cid[0] == 'V' && cid[1] == 'S' && cid[2] == 'T')
                        vst2Id = juce::String::fromUTF8 (reinterpret_cast<const char*> (cid + 3), 4);

                    found = true;
                }
            }
            factory->release();
        }
    }

    // RTLD_NOLOAD still counted a reference on the module, and this returns it; the host's own
    // load remains.
    dlclose (handle);
    return found;
}
