#pragma once

#include <juce_core/juce_core.h>

#include <array>

/*
    Process-wide values that exist from the moment the library is loaded.
    The tables are constants; the texts are guarded, so their functions are safe from any thread
    except the audio thread (they copy text).
*/

/** The number of entries of the note-length table. */
constexpr int numNoteLengths = 21;

/** The names of the note lengths, shortest first; they parallel noteLengthValues. */
inline constexpr std::array<const char*, numNoteLengths> noteLengthNames{
    "1/16 bar", "1/8 bar", "3/16 bar", "1/4 bar", "3/8 bar", "1/2 bar", "3/4 bar",
    "1 bar",    "2 bars",  "3 bars",   "4 bars",  "6 bars",  "8 bars",  "12 bars",
    "16 bars",  "24 bars", "32 bars",  "48 bars", "64 bars", "96 bars", "128 bars"};

/** The note lengths in sixteenth notes (16 to the bar). */
inline constexpr std::array<float, numNoteLengths> noteLengthValues{
    1.0f,  2.0f,   3.0f,   4.0f,   6.0f,   8.0f,   12.0f,  16.0f,   32.0f,   48.0f,  64.0f,
    96.0f, 128.0f, 192.0f, 256.0f, 384.0f, 512.0f, 768.0f, 1024.0f, 1536.0f, 2048.0f};

/** The product name: "PRODUCT_NAME_UNDEFINED" until start-up sets "Lumora". */
juce::String getProductName();

/** Sets the product name (start-up). */
void setProductName (const juce::String& name);

/** The media folder that initMediaFolder() found, ending with "/"; empty before that. */
juce::String getMediaFolder();

/**
    Reads the media folder from the settings ("mediaFolder"). When the setting is missing or empty,
    the default, the application data folder + "/Media Library", is used and written to the
    settings. The process-wide value gets a "/" appended when it lacks one; the setting keeps the
    text as it was. With no setting and no application data folder the media folder stays empty
    (logged). Message thread only (it uses the settings).
*/
void initMediaFolder();

/**
    The folder Lumora is installed in. Linux has no Program Files folder: this is the installation
    folder itself (platform::installFolder(): $LUMORA_INSTALL_DIR, or the plug-in's resources
    folder), so start-up takes it as the installation folder without adding anything to it.
    Safe from any thread except the audio thread.
*/
juce::String getProgramFilesFolder();
