#include "Vst3ClassId.h"
#include <dlfcn.h>

// Not in an anonymous namespace: nothing in this program derives from the interface, and the
// compiler would otherwise conclude that its functions can never be called.
namespace vst3module
{
// The few parts of a VST3 module's factory interface this needs: its virtual functions in
// order, and the class record it fills.
struct ClassInfo
{
    unsigned char cid[16];
    int cardinality;
    char category[32];
    char name[64];
};

struct __attribute__ ((visibility ("default"))) FactoryInterface
{
    virtual int queryInterface (const char*, void**) = 0;
    virtual unsigned int addRef() = 0;
    virtual unsigned int release() = 0;
    virtual int getFactoryInfo (void*) = 0;
    virtual int countClasses() = 0;
    virtual int getClassInfo (int index, ClassInfo* info) = 0;
};

using GetFactory = FactoryInterface* (*)();
} // namespace vst3module

using namespace vst3module;

bool readVst3ClassId (const juce::File& bundle, juce::String& classIdHex, juce::String& vst2Id)
{
    classIdHex.clear();
    vst2Id.clear();

    // The host has loaded and entered the module already; this only borrows its factory.
    auto binary = bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
    void* handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);

    if (handle == nullptr)
        return false;

    auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
    bool found = false;

    if (getFactory != nullptr)
    {
        if (auto* factory = getFactory())
        {
            for (int i = 0; i < factory->countClasses() && ! found; ++i)
            {
                ClassInfo info {};
                if (factory->getClassInfo (i, &info) == 0
                    && juce::String (info.category, sizeof (info.category)).startsWith ("Audio Module Class"))
                {
                    classIdHex = juce::String::toHexString (info.cid, 16, 0).toUpperCase();

                    if (info.cid[0] == 'V' && info.cid[1] == 'S' && info.cid[2] == 'T')
                        vst2Id = juce::String::fromUTF8 (reinterpret_cast<const char*> (info.cid + 3), 4);

                    found = true;
                }
            }
            factory->release();
        }
    }

    dlclose (handle);
    return found;
}
