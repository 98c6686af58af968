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
