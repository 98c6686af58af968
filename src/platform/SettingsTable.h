#pragma once

#include <array>

/**
    The keys of the settings file. The text of each key, its kind and its default live in one
    table (settingTable()); code names a key by this id rather than by its text.
*/
enum class Setting
{
    // MIDI, read once at start-up
    useMidiClock,
    midiCh,
    midiBankCh,
    midiBankLo,
    midiBankHi,
    midiPresetCh,
    midiPresetLo,
    midiPresetHi,

    // show and media
    currentShow,
    mediaFolder,
    mediaWinTip,
    mediaImportDir,

    // editor window and look
    width,
    height,
    guiContrast,
    guiColour,
    visOn,
    cwidth,
    vwidth,
    vsplit,
    faderw,
    hideUnused,

    // video engine and pixel mapper
    fxEngineRefresh,
    fxEngineVideoRes,
    vis3D,
    visSmIcons,

    // DMX universe: performance grid and clock sync
    perfPanelMidiCh,
    perfPanelRows,
    perfPanelCols,
    perfPanelOrigin,
    perfPanelMidiDelay,
    perfPanelVelocityOff,
    perfPanelVelocityActive,
    syncPlugin,

    // MIDI learn: controller assignments ("Ch" channel, "Cc" number)
    tapTempoCh,
    tapTempoCc,
    midiFadeCh,
    midiFadeCc,
    midiFadeOnCh,
    midiFadeOnCc,
    audioLevelCh,
    audioLevelCc,

    // MIDI learn: key-press descriptions
    tapTempoKey,
    midiFadeOnKey,
    nextBankKey,
    prevBankKey,
    nextPresetKey,
    prevPresetKey
};

/** The number of keys in the table. */
constexpr int numSettings = (int) Setting::prevPresetKey + 1;

/** How a key's value is read. */
enum class SettingKind
{
    integer, ///< a whole number
    number,  ///< a number with a fraction
    text,    ///< text, taken as it stands
    colour   ///< a 32-bit ARGB colour written as a decimal number (it may exceed a signed 32-bit int)
};

/** One row of the key table. */
struct SettingInfo
{
    Setting id;
    const char* key; ///< the key's text in the file
    SettingKind kind;
    double defaultNumber;    ///< the default of integer, number and colour keys
    const char* defaultText; ///< the default of text keys
};

/**
    Every key of the settings file, in the order of Setting, with its default.

    Defaults that the table cannot hold:
    - "mediaFolder" defaults to the application data folder + "/Media Library" (initMediaFolder());
    - the MIDI learn panel reads the "Ch" and "Cc" keys with -1 instead of 0
      (learnPanelMissingAssignment), to tell a missing assignment from channel or number 0.
*/
const std::array<SettingInfo, numSettings>& settingTable() noexcept;

/** The table row of a key. Safe from any thread. */
const SettingInfo& settingInfo (Setting id) noexcept;

/** The value the MIDI learn panel uses for a missing "Ch" or "Cc" key. */
constexpr int learnPanelMissingAssignment = -1;

/** The lowest output resolution index "fxEngineVideoRes" may give. */
constexpr int minVideoResolutionIndex = 3;

/**
    The highest output resolution index: the video engine's table of output resolutions has nine
    entries, 0 to 8 (8 is 1920 x 1080).
*/
constexpr int maxVideoResolutionIndex = 8;
