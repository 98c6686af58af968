#pragma once

#include <juce_core/juce_core.h>

/**
    Reads the class id of the first audio processor class in the factory of a VST3 bundle that the
    host has already loaded, as hex text
    (empty when the bundle cannot be read), and the VST2 id embedded in it by the rule that makes
    a VST3 build replace its VST2 twin (four characters at bytes 3 to 6; empty when the id does
    not follow that rule).
*/
bool readVst3ClassId (const juce::File& bundle, juce::String& classIdHex, juce::String& vst2Id);

/**
    What a host needs to create the plug-in of a VST3 bundle without building it first: the name
    and the class-id hash JUCE's VST3 format matches a description by (the deprecated id), read
    from the factory of the module's first audio processor class. The module stays loaded while
    the returned handle lives, so that loading it again for the plug-in finds it in place. False
    when the bundle has no such class.
*/
struct Vst3ModuleHold
{
    void* handle = nullptr;
    ~Vst3ModuleHold();
};

bool describeVst3 (const juce::File& bundle, juce::String& name, int& deprecatedUid, Vst3ModuleHold& hold);
