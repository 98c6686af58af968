#include "Vst3ClassId.h"
#include <dlfcn.h>
#include <pluginterfaces/base/ipluginbase.h>

namespace
{
using GetFactory = Steinberg::IPluginFactory* (*) ();
} // namespace

bool readVst3ClassId (const juce::File& bundle, juce::String& classIdHex, juce::String& vst2Id)
{
    classIdHex.clear();
    vst2Id.clear();

    // The host has loaded and entered the module already; this only borrows its factory.
    auto binary =
        bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
    void* handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);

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
                if (factory->getClassInfo (i, &info) == Steinberg::kResultOk &&
                    juce::String (info.category, sizeof (info.category)).startsWith ("Audio Module Class"))
                {
                    const auto* cid = reinterpret_cast<const unsigned char*> (info.cid);
                    classIdHex = juce::String::toHexString (cid, 16, 0).toUpperCase();

                    if (cid[0] == 'V' && cid[1] == 'S' && cid[2] == 'T')
                        vst2Id = juce::String::fromUTF8 (reinterpret_cast<const char*> (cid + 3), 4);

                    found = true;
                }
            }
            factory->release();
        }
    }

    dlclose (handle);
    return found;
}
