#pragma once

#include <juce_core/juce_core.h>

class CmPresetBank;
class CompoundModule;
class DmxUniverse;
class PresetControl;

/**
    The engine side of the scripting module `_DmxApi`: plain functions over the last constructed DMX
    universe, the root compound above it, its preset controller and the video effects. The Python
    binding checks and converts the arguments and calls these; the plug-in's own code may call them
    too (the editor's fixture menu uses GetNumSelCh and GetSelCh).

    Channels are 0-based indexes 0 .. universe count × 512 − 1. Every function tolerates a missing
    universe, a missing preset controller and indexes out of range: it then does nothing and returns
    its neutral result (0, 0.0f, or null for a text). None of them throws.

    Threads: the message thread (the thread that runs scripts). The channel setters take the
    universe's channel state lock briefly; none of them may run on the audio thread.
*/
namespace dmxapi
{

//==============================================================================
// What the functions reach

/** The universe scripts control: the last constructed one, or null. */
DmxUniverse* getUniverse() noexcept;

/** The root compound above the universe, or null. */
CompoundModule* getRootCompound() noexcept;

/** The root compound's preset controller, or null. */
PresetControl* getPresetControl() noexcept;

/** The preset controller's selected bank (the last of its banks whose flag is set), or null. */
CmPresetBank* scriptSelectedBank() noexcept;

//==============================================================================
// Messages and the console

/** Shows the warning that new fixtures are made in the visualiser's edit mode. */
void RepeatLastFixture();

/** Shows the warning that fixtures are deleted in the visualiser's edit mode. */
void RemoveFixture();

/** Hands the text to the script console; null writes nothing. Returns 0. */
int OrvixWrite (const char* text);

/** Sets the root compound's message text (not forced); null changes nothing. */
void Message (const char* text);

//==============================================================================
// Channels

/** The number of channels: universe count × 512. */
int GetMaxNumCh() noexcept;

/** Rebuilds the list of selected channel indexes (ascending) and returns its length; 0 without a universe. */
int GetNumSelCh();

/** Entry n of the selected-channel list, or −1 past its end. */
int GetSelCh (unsigned int n) noexcept;

/** Sets or clears the channel's selected flag; notifies ChangeCode::selectionChanged when it changes. */
void SelectCh (int channel, int state);

/**
    The channel's function text, or null out of range. The text stays valid until the next call of
    this function.
*/
const char* GetChName (int channel);

/** Selects the DMX value 0..255 (clamped by the parameter) with ChangeCode::valueChanged. */
void SetChVal (int channel, int value);

/** The DMX value 0..255 the channel parameter holds. */
int GetChVal (int channel) noexcept;

/** Stores the invert flag (0 or 1) in the universe and in the DMX handler's invert table. */
void SetChInvert (int channel, int value);
int GetChInvert (int channel) noexcept;

/** Enables (1) or disables (0) the channel. */
void SetChEnabled (int channel, int value);
int GetChEnabled (int channel) noexcept;

//==============================================================================
// Oscillators and sound-to-light (every setter notifies ChangeCode::displayChanged on the universe)

/** The maximum of the oscillator's amount, chase and shape. */
constexpr float maxOscFraction = 1.0f;

/** The note-length indexes 0..20. */
constexpr int maxOscSpeed = 20;

/** The sound-to-light limits. */
constexpr float maxStLevel = 5.0f;
constexpr int maxStBand = 3;
constexpr float maxStAttack = 10.0f;
constexpr float maxStRelease = 250.0f;

/** Amount clamped to 0..1. */
void SetOscAmount (int channel, float amount);
float GetOscAmount (int channel) noexcept;

/** Chase (phase offset as a fraction of a cycle) clamped to 0..1; the running oscillator resyncs. */
void SetOscChase (int channel, float chase);
float GetOscChase (int channel) noexcept;

/** Note-length index clamped to 0..20. */
void SetOscSpeed (int channel, int speed);
int GetOscSpeed (int channel) noexcept;

/** Shape clamped to 0..1. */
void SetOscShape (int channel, float shape);
float GetOscShape (int channel) noexcept;

/** Oscillator type clamped to the types that exist: 0 (off) .. 5. */
void SetOscType (int channel, int type);
int GetOscType (int channel) noexcept;

/** Sound-to-light level clamped to 0..5 (0 is off). */
void SetStLevel (int channel, float level);
float GetStLevel (int channel) noexcept;

/** Band clamped to 0..3 (Sub, Lo, Mid, Hi). */
void SetStBand (int channel, int band);
int GetStBand (int channel) noexcept;

/** Follower attack clamped to 0..10. */
void SetStAttack (int channel, float attack);
float GetStAttack (int channel) noexcept;

/** Follower release clamped to 0..250. */
void SetStRelease (int channel, float release);
float GetStRelease (int channel) noexcept;

/** Direction clamped to 0..1 (0 adds, 1 subtracts the follower output). */
void SetStDir (int channel, int direction);
int GetStDir (int channel) noexcept;

//==============================================================================
// Banks and presets

/** The number of banks of the preset controller. */
int GetNumBanks() noexcept;

/** The name of bank i, or null outside the banks; valid until the next call of this function. */
const char* GetBankName (int index);

/** Selects bank i (not forced). */
void LoadBank (int index);

/** Selects the last bank whose name equals the text exactly; nothing for null or no match. */
void LoadBank (const char* name);

/** The number of presets of the selected bank; 0 without one. */
int GetNumPresets() noexcept;

/**
    The name of preset i of the selected bank, or null without a selected bank or outside its
    presets; valid until the next call of this function.
*/
const char* GetPresetName (int index);

/**
    Applies preset i of the current bank at once, without crossfade: the process-wide fade time is
    0 during the call and restored afterwards. Nothing is left pending when no preset was selected.
*/
void LoadPreset (int index);

/**
    Queues the last preset of the selected bank whose name equals the text exactly, with the current
    fade time; nothing for null, without a selected bank, or no match.
*/
void LoadPreset (const char* name);

/**
    Writes the live state over the current preset of the selected bank. The new file is written
    before the old one is removed, so a failed write keeps the preset and its file as they were.
*/
void SaveCurrentPreset();

//==============================================================================
// Video effects

/** Marks the scene enabled and displayed and sets the effects-enabled flag. */
void EnableEffects();

/** SpaceFx::disableEffects. */
void DisableEffects();

} // namespace dmxapi
