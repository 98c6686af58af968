#pragma once

#include <juce_core/juce_core.h>

/** What one run of the project's host printed and returned. */
struct HostRun
{
    int exitCode = -1;
    juce::String output;

    /** The value of the first line "<key>: <value>"; empty when there is none. */
    juce::String field (const juce::String& key) const;

    /** The values of every line "<key>: <value>" whose key starts with the prefix, in order. */
    juce::StringArray fieldsStartingWith (const juce::String& prefix) const;
};

/** Runs the host (LUMORA_HOST_PATH) with the arguments, in the environment of this process. */
HostRun runHost (const juce::StringArray& args, int timeoutMs = 120000);
