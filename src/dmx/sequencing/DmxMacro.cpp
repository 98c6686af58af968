/*
 * Turns the text of DMX macros into parsed commands and hands those out one at a time while a
 * script runs. On the loading side, the script name becomes a file, each file is cut into lines
 * and each line into a command whose numbers and times are already read; "run" lines are followed
 * breadth first and reduced to file indices. On the running side, a fixed stack of macros walks
 * those commands by position, so fetching one needs no text and no allocation. Both sides meet in
 * the macro set, which must outlive the stack that points into it. Times stay symbolic until a
 * "wait" is fetched, when tempo and rate turn them into samples.
 */
#include "dmx/sequencing/DmxMacro.h"

#include "platform/Folders.h"
#include "platform/Log.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

namespace
{
namespace macro_detail
{
/** The verbs in the order of their ids. */
const char* const verbNames[] = {"run", "zone", "fade", "pan", "tilt", "colour", "gobo", "wait", "osc"};

/** White space as the C library's scanner skips it between words. */
bool isBlank (char32_t c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/** A number at the start of the text, optionally after white space and with a sign, clamped into an int. */
struct IntReader
{
    const char* p;

    bool read (int& out) noexcept
    {
        // Blanks are skipped here, before the sign and digit test below, so that the test sees the
        // same character at which strtoll starts to convert.
        while (*p != 0 && isBlank ((char32_t) (unsigned char) *p))
            ++p;

        const char* start = p;
        const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;

        // At least one digit must follow the optional sign. A lone "-" or a word such as "abc"
        // fails here with out untouched, which lets callers keep their default.
        if (*digits < '0' || *digits > '9')
            return false;

        errno = 0;
        char* end = nullptr;
        const long long value = std::strtoll (start, &end, 10);
        p = end;
        // strtoll saturates at the limits of long long, and the clamp narrows that to an int:
        // "3000000000" gives 2147483647 rather than a wrapped negative number.
        out = (int) std::clamp<long long> (value, INT_MIN, INT_MAX);
        return true;
    }

    bool literal (char c) noexcept
    {
        if (*p != c)
            return false;

        ++p;
        return true;
    }
};

/** How many of the two or three numbers with the separator between them the text starts with. */
int readFields (const char* text, char separator, int wanted, int (&values)[3]) noexcept
{
    IntReader reader{text};
    int fields = 0;

    while (fields < wanted)
    {
        // The separator must follow the digits directly, while blanks after it are skipped by the
        // next read. "1: 30" therefore gives two fields and "1 :30" gives one. Text after the last
        // wanted field is ignored.
        if (fields > 0 && !reader.literal (separator))
            break;

        if (!reader.read (values[fields]))
            break;

        ++fields;
    }

    return fields;
}

/** The whole number at the start of a word, 0 when it starts with none. */
int wordToInt (const juce::String& word) noexcept
{
    int value = 0;
    IntReader reader{word.toRawUTF8()};
    return reader.read (value) ? value : 0;
}

/** The number at the start of a word, 0 when it starts with none. */
float wordToFloat (const juce::String& word) noexcept
{
    const char* text = word.toRawUTF8();
    char* end = nullptr;
    const float value = std::strtof (text, &end);
    return end == text ? 0.0f : value;
}
} // namespace macro_detail
} // namespace

using namespace macro_detail;

//==============================================================================
int saturateSamples (double samples) noexcept
{
    // NaN has to be caught before the clamp, which would let it through, and converting NaN to an
    // int is undefined. Infinities need no such case because the clamp brings them to the int
    // limits.
    if (std::isnan (samples))
        return 0;

    return (int) std::clamp (std::trunc (samples), (double) INT_MIN, (double) INT_MAX);
}

// Tries the forms from the most specific to the least, because "1:30:15" would also pass as the
// two-number form. "1:30" fails the first test with two fields and passes the second, and "2/8"
// gets as far as the slash test. Each attempt reads from the start of the text again and
// overwrites values.
ScriptTime ScriptTime::parse (const juce::String& text)
{
    ScriptTime time;
    const char* raw = text.toRawUTF8();
    int values[3] = {};

    if (readFields (raw, ':', 3, values) == 3)
        time.form = Form::minutesSecondsFrames;
    else if (readFields (raw, ':', 2, values) == 2)
        time.form = Form::minutesSeconds;
    else if (readFields (raw, '/', 2, values) == 2)
        time.form = Form::barsSixteenths;
    else
    {
        // Reached when no form with separators fits. A leading number is enough, so "1.5" is 1.5
        // seconds and "1:x" is 1 second; text with no number at its start keeps Form::none and so
        // gives 0 samples.
        char* end = nullptr;
        const float seconds = std::strtof (raw, &end);

        if (end != raw)
        {
            time.form = Form::seconds;
            time.secondsValue = seconds;
        }

        return time;
    }

    time.first = values[0];
    time.second = values[1];
    time.third = values[2];
    return time;
}

int ScriptTime::samples (float tempo, int rate) const noexcept
{
    // Computed in double, since a float holds whole numbers exactly only up to 16777216, which is
    // little more than six minutes at 44100 Hz.
    const auto wholeSeconds = [this, rate] { return (double) rate * (60.0 * (double) first + (double) second); };

    switch (form)
    {
        case Form::minutesSecondsFrames:
        {
            // Frames of 1/30 s, as the negative factor gives them: subtracting the negative part adds.
            const float frames = (float) third * -0.033333335f * (float) rate;
            // The frame part is cut to whole samples before it is combined with the seconds.
            // "1:30:15" at 44100 Hz: the frames give -22050, the seconds 3969000, and the result
            // is 3991050.
            return saturateSamples (wholeSeconds() - (double) saturateSamples ((double) frames));
        }

        case Form::minutesSeconds:
            return saturateSamples (wholeSeconds());

        case Form::barsSixteenths:
        {
            // A bar counts as four beats and a sixteenth as a quarter of a beat. "2/8" at tempo
            // 120 and 44100 Hz: a beat is 22050 samples, two bars are 176400, eight sixteenths
            // 44100, together 220500.
            const float perBeat = (float) rate * 60.0f / tempo;
            return saturateSamples ((double) (4.0f * (float) first * perBeat + (float) second * perBeat * 0.25f));
        }

        case Form::seconds:
            return saturateSamples ((double) ((float) rate * secondsValue));

        case Form::none:
            break;
    }

    return 0;
}

int parseScriptTime (float tempo, int rate, const juce::String& text)
{
    return ScriptTime::parse (text).samples (tempo, rate);
}

//==============================================================================
DmxCommand::DmxCommand (const juce::String& line, bool* cut)
{
    // The line is decoded into whole code points first, so that the length limits count characters
    // and a cut cannot split a multi-byte UTF-8 sequence.
    std::u32string text;

    for (auto p = line.getCharPointer(); !p.isEmpty();)
        text.push_back ((char32_t) p.getAndAdvance());

    bool wasCut = false;

    if ((int) text.size() > maxLineLength)
    {
        text.resize ((size_t) maxLineLength);
        wasCut = true;
    }

    std::array<juce::String, 6> words;
    size_t pos = 0;

    for (size_t w = 0; w < words.size(); ++w)
    {
        // The first word may not be preceded by white space; later ones skip it.
        if (w > 0)
            while (pos < text.size() && isBlank (text[pos]))
                ++pos;

        // If the line starts with a space, the first word is empty and the loop stops at once,
        // leaving the verb and all arguments empty. Trailing spaces end the loop the same way for
        // later words.
        const size_t start = pos;

        while (pos < text.size() && text[pos] != U' ')
            ++pos;

        if (pos == start)
            break;

        // Only the stored copy is shortened. pos already stands behind the whole word, so the tail
        // of an overlong word is dropped instead of turning up as the next argument.
        const size_t length = std::min (pos - start, (size_t) maxWordLength);
        wasCut = wasCut || length < pos - start;
        words[w] = juce::String (juce::CharPointer_UTF32 ((const juce::juce_wchar*) text.data() + start), length);
    }

    if (cut != nullptr)
        *cut = wasCut;

    const auto verbWord = words[0].toLowerCase();

    // The position in verbNames becomes the verb id, so the table has to keep the order of the
    // DmxVerb constants. Case does not matter, since the word was lowered before. Without a match
    // the verb stays DmxVerb::none.
    for (int id = 0; id < (int) std::size (verbNames); ++id)
        if (verbWord == verbNames[id])
            verb = id;

    for (size_t i = 0; i < args.size(); ++i)
        args[i] = words[i + 1];

    // These are read whatever the verb is, and a missing or non-numeric word gives 0. "fade 3 x
    // 0.5" yields number 3, level 0.5 and phase 0.
    number = wordToInt (args[0]);
    level = wordToFloat (args[2]);
    phase = wordToFloat (args[4]);

    if (verb == DmxVerb::wait)
        time = ScriptTime::parse (args[0]);
    else if (verb == DmxVerb::osc)
        time = ScriptTime::parse (args[3]);
}

//==============================================================================
void DmxMacroFile::setText (const juce::String& text)
{
    commands.clear();
    hasWait = false;

    auto lines = juce::StringArray::fromTokens (text, "\n", {});

    // A line feed at the very end closes the last line rather than starting an empty one.
    if (lines.size() > 1 && text.endsWithChar ('\n'))
        lines.remove (lines.size() - 1);

    // An empty text still yields one command, with no verb. Blank lines are kept as commands too,
    // so an index into commands plus one is the line number that load() logs.
    if (lines.isEmpty())
        lines.add ({});

    int cutLines = 0;

    for (auto line : lines)
    {
        if (line.endsWithChar ('\r'))
            line = line.dropLastCharacters (1);

        bool cut = false;
        commands.emplace_back (line, &cut);
        hasWait = hasWait || commands.back().verb == DmxVerb::wait;
        cutLines += cut ? 1 : 0;
    }

    if (cutLines > 0)
        platform::log ("DMX macro " + path + ": " + juce::String (cutLines) +
                       " line(s) cut to 1007 characters and words to 111");
}

//==============================================================================
juce::File DmxMacroSet::scriptFolder()
{
    const auto data = platform::dataFolder();
    return data == juce::File() ? juce::File() : data.getChildFile ("DmxScripts");
}

// An empty error is the sign of success, and the file returned then need not exist; readMacro()
// checks that. The tests run from the shape of the name to the data folder, so a bad name is
// reported as such even when there is no data folder.
juce::File DmxMacroSet::fileForName (const juce::String& name, bool allowAbsolute, juce::String& error)
{
    error.clear();

    if (name.isEmpty())
        error = "no script name given";
    else if (name.startsWithChar ('/'))
    {
        if (allowAbsolute)
            return juce::File (name);

        error = "a script started by \"run\" must be a plain file name in DmxScripts";
    }
    else if (name.containsAnyOf ("/\\"))
        error = "a script name must be a plain file name in DmxScripts or an absolute path";
    else if (name == "." || name == "..")
        error = "\"" + name + "\" is not a script name";
    else if (const auto folder = scriptFolder(); folder == juce::File())
        error = "no data folder";
    else
        // Not getChildFile(), which would take a leading "~" as the home folder.
        return juce::File (folder.getFullPathName() + "/" + name);

    return {};
}

namespace
{
namespace macro_detail
{
/** Reads one file into the macro; false (logged) when it cannot be read. */
bool readMacro (const juce::File& file, DmxMacroFile& macro)
{
    // The path is set before any check because the messages below use it, as does setText() when
    // it reports cut lines. A macro that fails a check keeps its path but has no commands and
    // opened stays false.
    macro.path = file.getFullPathName();

    if (!file.existsAsFile())
    {
        platform::log ("DMX macro " + macro.path + ": no such file; the macro runs nothing");
        return false;
    }

    // Not a device or a pipe, which could be read for ever, and nothing larger than a macro can be.
    std::error_code error;

    // The error_code overload reports a failed query as false instead of throwing, so a file that
    // cannot be examined is turned down as well.
    if (!std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error))
    {
        platform::log ("DMX macro " + macro.path + ": not a regular file; the macro runs nothing");
        return false;
    }

    if (file.getSize() > DmxMacroFile::maxFileBytes)
    {
        platform::log ("DMX macro " + macro.path + ": larger than " + juce::String (DmxMacroFile::maxFileBytes) +
                       " bytes; the macro runs nothing");
        return false;
    }

    juce::FileInputStream in (file);

    if (!in.openedOk())
    {
        platform::log ("DMX macro " + macro.path + ": cannot be read (" + in.getStatus().getErrorMessage() +
                       "); the macro runs nothing");
        return false;
    }

    macro.setText (in.readEntireStreamAsString());
    macro.opened = true;
    return true;
}
} // namespace macro_detail
} // namespace

std::unique_ptr<DmxMacroSet> DmxMacroSet::load (const juce::String& scriptText)
{
    auto set = std::make_unique<DmxMacroSet>();
    // The root entry exists before anything can fail, because getRoot() dereferences the first
    // file unconditionally. The early returns below thus hand back a set with an empty root macro.
    set->files.push_back (std::make_unique<DmxMacroFile>());

    if (scriptText.isEmpty())
        return set;

    juce::String error;
    const auto rootFile = fileForName (scriptText, true, error);

    if (error.isNotEmpty())
    {
        platform::log ("DMX script \"" + scriptText + "\": " + error + "; nothing runs");
        return set;
    }

    if (!readMacro (rootFile, *set->files.front()))
        return set;

    // Every file once, breadth first, so that each is reached at its shallowest depth.
    std::map<juce::String, int> indexOfPath{{rootFile.getFullPathName(), 0}};
    std::vector<std::pair<int, int>> queue{{0, 0}};

    // The queue grows while it is walked, so its size is read afresh on each pass. The pair is
    // copied rather than referenced because emplace_back may move the queue's storage.
    for (size_t next = 0; next < queue.size(); ++next)
    {
        const auto [fileIndex, depth] = queue[next];

        for (size_t c = 0; c < set->files[(size_t) fileIndex]->commands.size(); ++c)
        {
            auto& command = set->files[(size_t) fileIndex]->commands[c];

            if (command.verb != DmxVerb::run)
                continue;

            const auto& name = command.args[0];
            const auto target = fileForName (name, false, error);

            if (error.isNotEmpty())
            {
                platform::log ("DMX macro " + set->files[(size_t) fileIndex]->path + ", line " + juce::String (c + 1) +
                               ": run \"" + name + "\": " + error + "; the line is skipped");
                continue;
            }

            // Files already met are linked by index, which also ends the search for macros that
            // run themselves or each other; the stack limits such cycles at run time. A file that
            // failed to load is remembered as -1, so it is neither read nor logged again.
            if (const auto known = indexOfPath.find (target.getFullPathName()); known != indexOfPath.end())
            {
                command.runTarget = known->second;
                continue;
            }

            // The root has depth 0, so a file at depth 16 is still loaded and a new file named
            // there is not. Files already known were linked above and are not subject to this
            // limit.
            if (depth + 1 > maxRunDepth)
            {
                platform::log ("DMX macro " + set->files[(size_t) fileIndex]->path + ", line " + juce::String (c + 1) +
                               ": run \"" + name + "\" nests deeper than " + juce::String (maxRunDepth) +
                               " macros; the line is skipped");
                continue;
            }

            auto file = std::make_unique<DmxMacroFile>();
            const int index = readMacro (target, *file) ? (int) set->files.size() : -1;
            indexOfPath[target.getFullPathName()] = index;

            if (index >= 0)
            {
                set->files.push_back (std::move (file));
                queue.emplace_back (index, depth + 1);
            }

            // The vector may have moved its elements; the command is looked up again.
            set->files[(size_t) fileIndex]->commands[c].runTarget = index;
        }
    }

    return set;
}

//==============================================================================
DmxMacro::DmxMacro (float tempoToUse, int rateToUse, const DmxMacroFile* fileToRun, bool waitForBar) noexcept
    : rate (rateToUse), tempo (tempoToUse), hasWait (fileToRun != nullptr && fileToRun->hasWait), file (fileToRun),
      syncToBar (waitForBar)
{
}

bool DmxMacro::hasCommandLeft() const noexcept
{
    return file != nullptr && position < (int) file->commands.size();
}

//==============================================================================
bool DmxMacroStack::push (const DmxMacro& macro) noexcept
{
    if (count >= capacity)
        return false;

    macros[(size_t) count++] = macro;
    return true;
}

void DmxMacroStack::clear() noexcept
{
    count = 0;
}

bool DmxMacroStack::isTopFinished() const noexcept
{
    // An empty stack counts as not finished, so a caller has to ask isEmpty() separately. A
    // looping macro does not finish either, even when its file has no commands.
    if (count == 0)
        return false;

    const auto& m = macros[(size_t) (count - 1)];
    return !m.loop && !m.hasCommandLeft() && m.waitSamples <= 0;
}

const DmxCommand* DmxMacroStack::runCommand() noexcept
{
    while (count > 0)
    {
        auto& m = macros[(size_t) (count - 1)];
        const DmxCommand* fetched = nullptr;

        if (m.waitSamples <= 0 && m.hasCommandLeft())
        {
            // The position moves on before the command is acted upon, so a "run" that is refused
            // or has no file is passed over rather than tried again. The reference points into the
            // macro file and not into the stack, so it stays valid when the macro is removed
            // below.
            const auto& command = m.file->commands[(size_t) m.position++];

            if (m.loop && m.position >= (int) m.file->commands.size())
                m.position = 0;

            // A remainder below zero in waitSamples shortens the new wait: -100 and a wait of
            // 22050 give 21950. The macro's own tempo and rate apply, as they were set when it was
            // pushed. Even a wait of zero leaves fetched null and so ends the turn.
            if (command.verb == DmxVerb::wait)
                m.waitSamples =
                    saturateSamples ((double) m.waitSamples + (double) command.time.samples (m.tempo, m.rate));
            else
                fetched = &command;
        }

        // A finished macro above the bottom one gives way before a "run" it ended with starts.
        if (count > 1 && !m.loop && !m.hasCommandLeft() && m.waitSamples <= 0)
            --count;

        // Null goes back for a pending wait, a fresh "wait" and a macro with nothing left.
        // Removing a finished macro without a fetched command also ends here, so the one below
        // continues at the next call.
        if (fetched == nullptr || fetched->verb != DmxVerb::run)
            return fetched;

        const auto* target = macroSet != nullptr ? macroSet->getFile (fetched->runTarget) : nullptr;

        // A macro that could not be loaded (logged then) has no commands: it ends the turn, as an
        // empty macro would, and the next line follows at the next turn.
        if (target == nullptr)
            return nullptr;

        // The count per turn stops a file whose first line runs itself from looping forever, and
        // it is tested before push() so that a refused "run" takes no slot. The started macro gets
        // the stack's present tempo and rate, not those of the macro that runs it. On success the
        // loop goes round to fetch its first command.
        if (runsThisTurn >= DmxMacroSet::maxRunDepth || !push (DmxMacro (tempo, rate, target, false)))
        {
            ++refusedRuns;
            return nullptr;
        }

        ++runsThisTurn;
    }

    return nullptr;
}
