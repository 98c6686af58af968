// The VST2 entry point. JUCE's wrapper builds the plug-in record; this file owns the exported
// symbol so that the record can be extended before it reaches the host: its user pointer carries
// the host control table (LumoraHostControl.h) for host programs, in every instance's record.
//
// The VST2 target compiles JUCE's wrapper with its entry point renamed to
// lumoraJuceVstPluginMain (see src/plugin/CMakeLists.txt).

#undef VSTPluginMain

#include "HostControl.h"

#include <pluginterfaces/vst2.x/lumora_vst2.h>

extern "C" AEffect* lumoraJuceVstPluginMain (audioMasterCallback);

extern "C" __attribute__ ((visibility ("default"))) AEffect* VSTPluginMain (audioMasterCallback hostCallback)
{
    auto* effect = lumoraJuceVstPluginMain (hostCallback);

    if (effect != nullptr)
        effect->user = hostControlTable();

    return effect;
}
