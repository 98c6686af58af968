#pragma once

#include "dmx/config/DmxConfigFile.h"

#include <juce_core/juce_core.h>

class DmxUniverse;

/*
    A show's "DmxConfig.xml" and the DMX universe: saving gathers the universe's soft patches,
    fixtures, MIDI assignments, projected area, performance grid, outputs and channel-modifier
    profiles into a DmxConfigData and writes it whole; loading reads the file (DmxConfigFile.h) and
    applies it to the universe. Everything here runs on the message thread.
*/

/** The configuration file of the universe's show: the root compound's show folder + "/DmxConfig.xml". */
juce::File getDmxConfigFile (DmxUniverse& universe);

/** Everything the universe's configuration file holds, taken from the universe now. */
DmxConfigData collectDmxConfig (DmxUniverse& universe);

/**
    Writes the universe's configuration to its show's "DmxConfig.xml" through a temporary file
    renamed over the old one, so a failed save never leaves half a file. False when the show has no
    folder or the write fails; the failure goes to the log and to the DMX handler's status text.
*/
bool saveDmxConfig (DmxUniverse& universe);

/** saveDmxConfig() to the given file. */
bool saveDmxConfigTo (DmxUniverse& universe, const juce::File& file);

/** What loading found. */
struct DmxConfigLoadResult
{
    /** The file had a performance grid (FxPerfPanel with numButtons). */
    bool hasPerfPanel = false;

    /** The file was missing or not readable; the empty configuration was loaded instead. */
    bool usedDefaults = false;

    /** Why the defaults were loaded, empty otherwise. */
    juce::String problem;
};

/**
    Reads the file into the universe: the fixtures, soft patches, channel names, assignments, grid,
    outputs and profiles are all replaced (a missing or unreadable file loads the empty
    configuration and says so in the result and the log). The outputs then go to
    DmxHandler::configureOutputs, and the current profile is selected and published.
*/
DmxConfigLoadResult loadDmxConfigFrom (DmxUniverse& universe, const juce::File& file);

/** loadDmxConfigFrom() of the universe's show file; true when the file had a performance grid. */
bool loadDmxConfig (DmxUniverse& universe);

/** Replaces the universe's configuration by the data, as loadDmxConfigFrom() does after reading. */
void applyDmxConfig (DmxUniverse& universe, const DmxConfigData& data);

/**
    Installs the show loader's configuration reader and the universe's pending-save function, so
    that loading a show reads its "DmxConfig.xml" and the universe's timer can save it. Idempotent.
*/
void installDmxConfigHooks();
