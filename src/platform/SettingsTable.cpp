/*
 * Holds the one table giving each settings key its file text, kind and default, and hands out
 * references into it. Lookup is plain indexing by the enumerator's value, so the rows must stand
 * in the order of Setting, which a compile-time check enforces. The table is constant, so callers
 * share it without locking or start-up order concerns.
 */
#include "platform/SettingsTable.h"

#include <cstddef>

namespace
{
using K = SettingKind;
using S = Setting;

// Columns are id, file text, kind, numeric default and text default; the kind tells which default
// counts, the other being filler. The guiColour default is unsigned and fits a double exactly, as
// every 32-bit value does. Changing a key's text makes values stored under the old text
// unreachable.
constexpr std::array<SettingInfo, numSettings> table{{
    {S::useMidiClock, "useMidiClock", K::integer, 0, ""},
    {S::midiCh, "midiCh", K::integer, 0, ""},
    {S::midiBankCh, "midiBankCh", K::integer, 15, ""},
    {S::midiBankLo, "midiBankLo", K::integer, 0, ""},
    {S::midiBankHi, "midiBankHi", K::integer, 127, ""},
    {S::midiPresetCh, "midiPresetCh", K::integer, 16, ""},
    {S::midiPresetLo, "midiPresetLo", K::integer, 0, ""},
    {S::midiPresetHi, "midiPresetHi", K::integer, 127, ""},

    {S::currentShow, "currentShow", K::text, 0, ""},
    {S::mediaFolder, "mediaFolder", K::text, 0, ""},
    {S::mediaWinTip, "mediaWinTip", K::integer, 0, ""},
    {S::mediaImportDir, "mediaImportDir", K::text, 0, ""},

    {S::width, "width", K::integer, 1200, ""},
    {S::height, "height", K::integer, 700, ""},
    {S::guiContrast, "guiContrast", K::number, 1.4, ""},
    {S::guiColour, "guiColour", K::colour, (double) 0xFF303848u, ""},
    {S::visOn, "visOn", K::integer, 1, ""},
    {S::cwidth, "cwidth", K::number, 480, ""},
    {S::vwidth, "vwidth", K::number, 500, ""},
    {S::vsplit, "vsplit", K::number, 0.5, ""},
    {S::faderw, "faderw", K::number, 34, ""},
    {S::hideUnused, "hideUnused", K::integer, 0, ""},

    {S::fxEngineRefresh, "fxEngineRefresh", K::integer, 20, ""},
    {S::fxEngineVideoRes, "fxEngineVideoRes", K::integer, 4, ""},
    {S::vis3D, "vis3D", K::integer, 1, ""},
    {S::visSmIcons, "visSmIcons", K::integer, 0, ""},

    {S::perfPanelMidiCh, "perfPanelMidiCh", K::integer, 14, ""},
    {S::perfPanelRows, "perfPanelRows", K::integer, 8, ""},
    {S::perfPanelCols, "perfPanelCols", K::integer, 16, ""},
    {S::perfPanelOrigin, "perfPanelOrigin", K::integer, 0, ""},
    {S::perfPanelMidiDelay, "perfPanelMidiDelay", K::number, 15, ""},
    {S::perfPanelVelocityOff, "perfPanelVelocityOff", K::number, 0, ""},
    {S::perfPanelVelocityActive, "perfPanelVelocityActive", K::number, 2, ""},
    {S::syncPlugin, "syncPlugin", K::integer, 1, ""},

    {S::tapTempoCh, "tapTempoCh", K::integer, 0, ""},
    {S::tapTempoCc, "tapTempoCc", K::integer, 0, ""},
    {S::midiFadeCh, "midiFadeCh", K::integer, 0, ""},
    {S::midiFadeCc, "midiFadeCc", K::integer, 0, ""},
    {S::midiFadeOnCh, "midiFadeOnCh", K::integer, 0, ""},
    {S::midiFadeOnCc, "midiFadeOnCc", K::integer, 0, ""},
    {S::audioLevelCh, "audioLevelCh", K::integer, 0, ""},
    {S::audioLevelCc, "audioLevelCc", K::integer, 0, ""},

    {S::tapTempoKey, "tapTempoKey", K::text, 0, ""},
    {S::midiFadeOnKey, "midiFadeOnKey", K::text, 0, ""},
    {S::nextBankKey, "nextBankKey", K::text, 0, ""},
    {S::prevBankKey, "prevBankKey", K::text, 0, ""},
    {S::nextPresetKey, "nextPresetKey", K::text, 0, ""},
    {S::prevPresetKey, "prevPresetKey", K::text, 0, ""},
}};

// Compares ids only, not key texts, kinds or defaults. A forgotten row is caught too: the array's
// tail is then zero-filled, so its last row has id 0 where 47 is expected.
constexpr bool rowsFollowTheIds()
{
    for (int i = 0; i < numSettings; ++i)
        if ((int) table[(std::size_t) i].id != i)
            return false;

    return true;
}

static_assert (rowsFollowTheIds(), "the rows of the settings table must follow the order of Setting");
} // namespace

const std::array<SettingInfo, numSettings>& settingTable() noexcept
{
    return table;
}

// The id is the index, with no bounds check: guiColour is enumerator 15 and so gives row 15. Only
// declared enumerators may be passed. The reference stays valid for the whole run.
const SettingInfo& settingInfo (Setting id) noexcept
{
    return table[(std::size_t) id];
}
