#pragma once

#include "platform/SettingsTable.h"

#include <juce_data_structures/juce_data_structures.h>

/*
    The settings file: one per user, "Lumora.settings" in the settings folder (platform::configFolder(),
    that is $LUMORA_CONFIG_DIR or ~/.config/Lumora), stored as XML and written 3000 ms after the last
    change by a JUCE timer. The whole process shares one holder.

    Every function here is for the message thread only (the saving timer runs there too).
*/

/** The file name of the settings file inside the settings folder. */
constexpr const char* settingsFileName = "Lumora.settings";

/** The delay between the last change and the writing of the file. */
constexpr int settingsSaveDelayMs = 3000;

/**
    Creates the process-wide settings holder unless it exists. The holder takes the settings folder
    as it is at this moment. It lives until JUCE shuts down (the last plug-in instance going) or
    releaseSettings(), and writes pending changes when it goes.
*/
void createSettings();

/**
    Writes pending changes at once and deletes the holder, so that the next use opens the file
    again. For shutting down and for tests.
*/
void releaseSettings();

/**
    The user settings file, opened on first use (the holder is created when missing). A file that
    cannot be read leaves the values empty; a settings folder that cannot be found keeps the values
    in memory only. Both are logged.
*/
juce::PropertiesFile& getUserSettings();

/** True when the file holds the key. */
bool hasSetting (Setting id);
bool hasSetting (const juce::String& key);

/**
    A whole number: the number at the start of the stored text (leading white space allowed, the
    rest ignored, as C's "%d" reads it). The default when the key is missing or its text does not
    start with a number that fits an int.
*/
int getSettingInt (Setting id);
int getSettingInt (const juce::String& key, int defaultValue);

/** A number, read like getSettingInt but with a fraction ("1.4", "2"). */
double getSettingDouble (Setting id);
double getSettingDouble (const juce::String& key, double defaultValue);

/** The stored text, or the default when the key is missing. */
juce::String getSettingText (Setting id);
juce::String getSettingText (const juce::String& key, const juce::String& defaultValue);

/** Stores a value; the file is written after the save delay. */
void setSetting (Setting id, const juce::var& value);
void setSetting (const juce::String& key, const juce::var& value);

/**
    "guiColour" as a 32-bit ARGB value. The file holds a decimal number that may exceed a signed
    32-bit int (4281350216 is 0xFF303848); it is read as a 64-bit number and its low 32 bits kept,
    so -1 gives 0xFFFFFFFF. Missing, empty or unreadable text gives the default 0xFF303848.
*/
juce::uint32 readGuiColour();

/**
    "fxEngineVideoRes", the index of the video output resolution: default 4, limited to
    minVideoResolutionIndex..maxVideoResolutionIndex (3..8).
*/
int readFxEngineVideoRes();
