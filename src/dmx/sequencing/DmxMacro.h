#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class ADspParam;
class EnumParam;

/**
    DMX macros: text files of lighting commands, one per line, that the script engine module runs
    against the channel units of the running algorithm.

    Everything that reads text (files, lines, time texts) runs on the message thread when a script
    loads. The running side (DmxMacro, DmxMacroStack) only walks what was read: it allocates nothing
    and converts no text, so it runs on the audio thread.
*/

/** The verbs of a macro line; any other first word gives `none`, which the runner ignores. */
namespace DmxVerb
{
inline constexpr int none = -1;
inline constexpr int run = 0;
inline constexpr int zone = 1;
inline constexpr int fade = 2;
inline constexpr int pan = 3;
inline constexpr int tilt = 4;
inline constexpr int colour = 5;
inline constexpr int gobo = 6;
inline constexpr int wait = 7;
inline constexpr int osc = 8;
} // namespace DmxVerb

//==============================================================================
/**
    A time text, read once: "m:s:f" (minutes, seconds and frames of 1/30 s), "m:s", "bars/sixteenths"
    or seconds; anything else is no time (0 samples). The samples depend on the tempo and the rate,
    which may change after the text was read, so they are computed when asked. Results saturate at
    the limits of an int.
*/
struct ScriptTime
{
    enum class Form
    {
        none,
        minutesSecondsFrames,
        minutesSeconds,
        barsSixteenths,
        seconds
    };

    Form form = Form::none;
    int first = 0;
    int second = 0;
    int third = 0;
    float secondsValue = 0.0f;

    /** Reads a time text in the first form that fits. Message thread. */
    static ScriptTime parse (const juce::String& text);

    /** The time in samples at the tempo (beats per minute) and rate. Any thread; allocates nothing. */
    int samples (float tempo, int rate) const noexcept;
};

/** The samples of a time text at the tempo and rate (see ScriptTime). Message thread. */
int parseScriptTime (float tempo, int rate, const juce::String& text);

/** Clamps a count of samples into the range of an int. */
int saturateSamples (double samples) noexcept;

//==============================================================================
/**
    What a command does to one parameter, found when the script loads: set a value, select an
    entry, or set a time in milliseconds that follows the tempo at the moment the command runs.
*/
struct DmxCommandTarget
{
    enum class Kind
    {
        value,
        choice,
        milliseconds
    };

    ADspParam* param = nullptr;
    EnumParam* choice = nullptr;
    Kind kind = Kind::value;
    float value = 0.0f;
    int index = 0;
};

/**
    One line of a macro file: the verb and up to five arguments. Words end at a space (a tab belongs
    to the word); white space between words is skipped; a line that begins with white space has no
    verb. The numbers and times the commands use are read here, once.
*/
struct DmxCommand
{
    /** The longest word and the longest line kept; longer ones are cut. */
    static constexpr int maxWordLength = 111;
    static constexpr int maxLineLength = 1007;

    DmxCommand() = default;

    /** Parses one line (without its line feed). cut, when given, is set when a word or the line was cut. */
    explicit DmxCommand (const juce::String& line, bool* cut = nullptr);

    int verb = DmxVerb::none;
    std::array<juce::String, 5> args;

    int number = 0;     ///< the first argument read as a whole number (0 when it holds none)
    float level = 0.0f; ///< the third argument read as a number
    float phase = 0.0f; ///< the fifth argument read as a number
    ScriptTime time;    ///< "wait": the first argument; "osc": the fourth

    /** "run": the index of the started macro in its DmxMacroSet, -1 when it could not be loaded. */
    int runTarget = -1;

    /** The parameters the command sets, found when the script loaded. */
    std::vector<DmxCommandTarget> targets;
};

//==============================================================================
/** A macro file as read: its path, one command per line, and whether one of them is a "wait". */
struct DmxMacroFile
{
    /** The largest file read as a macro. */
    static constexpr std::int64_t maxFileBytes = 1 << 20;

    juce::String path;
    std::vector<DmxCommand> commands;
    bool hasWait = false;
    bool opened = false;

    /** Cuts the text into lines at each line feed (a trailing carriage return is dropped) and parses them. */
    void setText (const juce::String& text);
};

/**
    The macro files of one script: first the file that the "Script" text names, then every file
    that a "run" line reaches, each read once, following "run" to a depth of maxRunDepth. A "run"
    whose file is missing, unreadable, badly named or too deep keeps runTarget -1 and is logged.

    A script name is a plain file name in the data folder's "DmxScripts" folder (no path
    separators, not "." or ".."); the "Script" text may also be an absolute path. A "run" line names
    a plain file name only.
*/
class DmxMacroSet
{
public:
    /** The deepest nesting of "run". */
    static constexpr int maxRunDepth = 16;

    /** The folder that plain script names are looked up in. Message thread. */
    static juce::File scriptFolder();

    /**
        The file a script name names, or juce::File() with the reason in error. An absolute path is
        allowed only when allowAbsolute is set. Message thread.
    */
    static juce::File fileForName (const juce::String& name, bool allowAbsolute, juce::String& error);

    /**
        Reads the script and what it runs. An empty text loads an empty macro (no commands) quietly;
        every other failure is logged and leaves the macro without commands. Message thread.
    */
    static std::unique_ptr<DmxMacroSet> load (const juce::String& scriptText);

    /** The script's own file (always present), then the files it runs. */
    const DmxMacroFile& getRoot() const noexcept { return *files.front(); }
    const DmxMacroFile* getFile (int index) const noexcept
    {
        return index >= 0 && index < (int) files.size() ? files[(size_t) index].get() : nullptr;
    }
    int getNumFiles() const noexcept { return (int) files.size(); }

    /** The files, for filling in the commands' targets. Message thread, before the set is handed over. */
    std::vector<std::unique_ptr<DmxMacroFile>>& getFiles() noexcept { return files; }

private:
    std::vector<std::unique_ptr<DmxMacroFile>> files;
};

//==============================================================================
/** A running macro: the file it walks, its place, its pending wait and the tempo and rate its times use. */
struct DmxMacro
{
    DmxMacro() = default;

    /** A macro at the first command of the file. */
    DmxMacro (float tempoToUse, int rateToUse, const DmxMacroFile* fileToRun, bool waitForBar) noexcept;

    /** True while a command is left to hand out. */
    bool hasCommandLeft() const noexcept;

    int rate = 44100;
    float tempo = 120.0f;
    bool loop = false;
    bool hasWait = false;
    const DmxMacroFile* file = nullptr;
    int position = 0;
    int waitSamples = 0;
    bool syncToBar = false;
};

/**
    The running macros: the bottom one is the script's own, each "run" starts another on top, which
    runs to its end before the one below continues. Fixed capacity, so nothing here allocates.
    Audio thread (or one thread at a time).
*/
class DmxMacroStack
{
public:
    /** The script's own macro and maxRunDepth started ones. */
    static constexpr int capacity = DmxMacroSet::maxRunDepth + 1;

    /** The set that "run" looks its files up in; null runs nothing. */
    void setMacroSet (const DmxMacroSet* set) noexcept { macroSet = set; }

    /** Puts the macro on top; false (nothing pushed) when the stack is full. */
    bool push (const DmxMacro& macro) noexcept;

    /** Removes every macro. */
    void clear() noexcept;

    bool isEmpty() const noexcept { return count == 0; }
    int size() const noexcept { return count; }

    /** The running macro (the top one); only when not empty. */
    DmxMacro& current() noexcept { return macros[(size_t) (count - 1)]; }
    DmxMacro& at (int index) noexcept { return macros[(size_t) index]; }

    /** The running macro does not loop, has no command left and no wait pending. */
    bool isTopFinished() const noexcept;

    /** Starts a turn: from here up to maxRunDepth "run" commands are followed. */
    void beginTurn() noexcept { runsThisTurn = 0; }

    /**
        The next command to execute, or null when the running macro waits, has ended or reached a
        "wait" (which adds its time to the wait and ends the turn). A finished macro above the bottom
        one is removed. "run" starts its macro and hands out that macro's first command at once; a
        "run" that cannot start (no file, stack full, too many in one turn) is dropped and counted.
    */
    const DmxCommand* runCommand() noexcept;

    /** The number of dropped "run" commands since the last call; resets the count. */
    int takeRefusedRuns() noexcept { return std::exchange (refusedRuns, 0); }

    int rate = 44100;
    float tempo = 120.0f;

private:
    std::array<DmxMacro, (size_t) capacity> macros{};
    int count = 0;
    int runsThisTurn = 0;
    int refusedRuns = 0;
    const DmxMacroSet* macroSet = nullptr;
};
