// Macro files: the line format, time texts, script names and files, and the stack that runs them.

#include "dmx/sequencing/DmxMacro.h"

#include "platform/Log.h"

#include "AllocationCounter.h"
#include "TempFolders.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
using lumora::test::TempFolderTest;

//==============================================================================
TEST (DmxCommand, LinesParseIntoAVerbAndFiveWords)
{
    // `args` lists only the leading words a case expects; the loop below requires the remaining
    // ones of the five to be empty.
    struct Case
    {
        const char* line;
        int verb;
        std::vector<juce::String> args;
    };

    // A verb matches as a whole word in either case, so "waits" gives `none`, yet its arguments
    // are still split out. In "fade\t128 x" the first word is the whole "fade\t128", which is no
    // verb, and "x" becomes the first argument. The osc line has six words after its verb, so
    // "extra" is dropped.
    const Case cases[] = {
        {"fade 128 Value", DmxVerb::fade, {"128", "Value"}},
        {"WAIT 1:30", DmxVerb::wait, {"1:30"}},
        {"Colour Red", DmxVerb::colour, {"Red"}},
        {"waits 1", DmxVerb::none, {"1"}},
        {"fade  128", DmxVerb::fade, {"128"}},   // white space between words is skipped
        {"fade \t 128", DmxVerb::fade, {"128"}}, // a tab after a space too
        {"fade\t128 x", DmxVerb::none, {"x"}},   // a tab belongs to the word
        {" fade 128", DmxVerb::none, {}},        // no white space before the verb
        {"", DmxVerb::none, {}},
        {"osc 12 off 0.5 1:00 0 extra", DmxVerb::osc, {"12", "off", "0.5", "1:00", "0"}},
        {"run next.mac", DmxVerb::run, {"next.mac"}},
        {"zone Front", DmxVerb::zone, {"Front"}},
        {"pan 10", DmxVerb::pan, {"10"}},
        {"tilt 10", DmxVerb::tilt, {"10"}},
        {"gobo Star", DmxVerb::gobo, {"Star"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        const DmxCommand command (c.line);
        EXPECT_EQ (command.verb, c.verb);

        // All five slots are compared, so a stray word left in a slot the case doesn't name fails
        // too.
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ (command.args[i], i < c.args.size() ? c.args[i] : juce::String()) << i;
    }

    // For osc the level comes from the third argument, the time from the fourth and the phase from
    // the fifth. The time turns into samples only when given a tempo and a rate: 1:00 is 60 s, or
    // 60 * 48000 samples.
    const DmxCommand osc ("osc 12 off 0.5 1:00 0.25");
    EXPECT_FLOAT_EQ (osc.level, 0.5f);
    EXPECT_FLOAT_EQ (osc.phase, 0.25f);
    EXPECT_EQ (osc.time.samples (120.0f, 48000), 60 * 48000);
    EXPECT_EQ (DmxCommand ("fade 128").number, 128);
    // A word that is no number reads as 0, and one too large for an int stops at INT_MAX instead
    // of wrapping.
    EXPECT_EQ (DmxCommand ("fade bright").number, 0);
    EXPECT_EQ (DmxCommand ("fade 99999999999").number, INT_MAX);
}

TEST (DmxCommand, LongWordsAndLinesAreCut)
{
    bool cut = false;
    // The 200 letters keep their first 111. The parser must skip the other 89 up to the next
    // space, or they would push "next" out of the second slot.
    const DmxCommand longWord ("zone " + juce::String::repeatedString ("z", 200) + " next", &cut);
    EXPECT_TRUE (cut);
    EXPECT_EQ (longWord.args[0], juce::String::repeatedString ("z", 111));
    EXPECT_EQ (longWord.args[1], "next"); // the rest of a cut word does not become a word

    const DmxCommand longLine ("zone a " + juce::String::repeatedString ("y", 2000), &cut);
    EXPECT_TRUE (cut);
    EXPECT_EQ (longLine.args[1].length(), 111);

    // `cut` is still true from the long line, so this passes only if the parser also writes false,
    // not just true on a cut.
    const DmxCommand plain ("fade 1", &cut);
    EXPECT_FALSE (cut);
}

TEST (ScriptTime, FormsGiveTheirSamples)
{
    // `expected` is in samples at 48000 Hz; the tempo matters only to the forms with a slash.
    struct Case
    {
        const char* text;
        float tempo;
        int expected;
    };

    // With a slash, the first number counts bars of four beats. At 120 bpm a beat is 24000 samples
    // and a bar 96000; the 2 in "1/2" adds 12000, half a beat. Halving the tempo doubles both
    // parts. Text that is no number, "nan" included, gives 0, while values beyond the int range
    // stop at its ends: "99999:0" would need about 288 billion samples.
    const Case cases[] = {
        {"90", 120.0f, 90 * 48000},
        {"1:30", 120.0f, 90 * 48000},
        {"0:1:15", 120.0f, 48000 + 24000}, // 15 frames of 1/30 s
        {"2/0", 120.0f, 2 * 96000},
        {"1/2", 120.0f, 96000 + 12000},
        {"1/2", 60.0f, 2 * (96000 + 12000)},
        {"0.5", 120.0f, 24000},
        {"abc", 120.0f, 0},
        {"", 120.0f, 0},
        {"-2", 120.0f, -96000},
        {"99999:0", 120.0f, INT_MAX}, // saturates rather than wrapping
        {"-99999:0", 120.0f, INT_MIN},
        {"1e30", 120.0f, INT_MAX},
        {"nan", 120.0f, 0},
        {"100000/0", 1.0f, INT_MAX},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (parseScriptTime (c.tempo, 48000, c.text), c.expected);
    }
}

//==============================================================================
class DmxMacroFiles : public TempFolderTest
{
protected:
    juce::File scripts() const { return folders.dataFolder().getChildFile ("DmxScripts"); }

    // The null line ending makes JUCE write the text as it stands, so the CR LF and LF cases reach
    // the loader unchanged. An ASSERT failing here leaves only this helper; the calling test goes
    // on.
    void write (const juce::String& name, const juce::String& text) const
    {
        ASSERT_TRUE (scripts().createDirectory().wasOk());
        ASSERT_TRUE (scripts().getChildFile (name).replaceWithText (text, false, false, nullptr));
    }
};

TEST_F (DmxMacroFiles, LinesEndAtLineFeedsWithCarriageReturnsDropped)
{
    struct Case
    {
        const char* text;
        std::vector<int> verbs;
        bool hasWait;
    };

    // A line feed at the end of the text adds no further command, but a blank line inside it stays
    // as a `none` command, and an empty file gives exactly one.
    const Case cases[] = {
        {"fade 255\r\nwait 1\r\nfade 0\r\n", {DmxVerb::fade, DmxVerb::wait, DmxVerb::fade}, true},
        {"fade 255\nwait 1", {DmxVerb::fade, DmxVerb::wait}, true},
        {"", {DmxVerb::none}, false},
        {"fade 1\n\nfade 2", {DmxVerb::fade, DmxVerb::none, DmxVerb::fade}, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        write ("m.mac", c.text);
        const auto set = DmxMacroSet::load ("m.mac");
        const auto& root = set->getRoot();
        EXPECT_TRUE (root.opened);
        EXPECT_EQ (root.hasWait, c.hasWait);
        std::vector<int> verbs;

        for (const auto& command : root.commands)
        {
            verbs.push_back (command.verb);
            // A carriage return left on the line would stick to its last word, since only spaces
            // and tabs part words.
            EXPECT_FALSE (command.args[0].containsChar ('\r'));
        }

        EXPECT_EQ (verbs, c.verbs);
    }

    // The wait of a CR LF line reads its whole time.
    write ("m.mac", "wait 1/0\r\n");
    EXPECT_EQ (DmxMacroSet::load ("m.mac")->getRoot().commands[0].time.samples (120.0f, 48000), 96000);
}

TEST_F (DmxMacroFiles, BadScriptNamesAreRefusedWithAReason)
{
    struct Case
    {
        const char* name;
        bool allowAbsolute;
        bool accepted;
    };

    const Case cases[] = {
        {"show.mac", true, true},
        {"~show.mac", true, true}, // a plain name, not the home folder
        {"..", true, false},
        {".", true, false},
        {"", true, false},
        {"../escape.mac", true, false},
        {"sub/inner.mac", true, false},
        {"..\\escape.mac", true, false},
        {"/tmp/absolute.mac", true, true},
        {"/tmp/absolute.mac", false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String error;
        const auto file = DmxMacroSet::fileForName (c.name, c.allowAbsolute, error);
        // An empty error text is the sign of acceptance, so a refusal has to fill it in.
        EXPECT_EQ (error.isEmpty(), c.accepted) << error;

        if (c.accepted && !juce::String (c.name).startsWithChar ('/'))
        {
            EXPECT_EQ (file.getParentDirectory(), scripts());
        }
    }
}

TEST_F (DmxMacroFiles, LoadingReadsEveryRunTargetOnceAndLogsWhatFails)
{
    // This covers a new file, the file itself, a missing one and a refused name. a.mac and b.mac
    // run each other, so loading ends only if files already read are reused.
    write ("main.mac", "run a.mac\nrun main.mac\nrun missing.mac\nrun ../up.mac\nwait 1");
    write ("a.mac", "fade 1\nrun b.mac");
    write ("b.mac", "run a.mac");
    // up.mac does exist one folder up, so its run fails because of the name, not for want of a
    // file.
    ASSERT_TRUE (folders.dataFolder().getChildFile ("up.mac").replaceWithText ("fade 9"));

    platform::ScopedLogCapture log;
    const auto set = DmxMacroSet::load ("main.mac");
    // main, a and b; neither the repeated nor the failed targets add an entry.
    ASSERT_EQ (set->getNumFiles(), 3);

    const auto& main = set->getRoot().commands;
    EXPECT_EQ (set->getFile (main[0].runTarget)->path, scripts().getChildFile ("a.mac").getFullPathName());
    // The root file has index 0, and -1 marks a run whose file could not be loaded.
    EXPECT_EQ (main[1].runTarget, 0); // itself
    EXPECT_EQ (main[2].runTarget, -1);
    EXPECT_EQ (main[3].runTarget, -1);
    EXPECT_EQ (set->getFile (set->getFile (main[0].runTarget)->commands[1].runTarget)->commands[0].runTarget,
               main[0].runTarget); // b runs a, already loaded

    EXPECT_TRUE (log.contains ("missing.mac: no such file"));
    EXPECT_TRUE (log.contains ("path separator") || log.contains ("plain file name"));

    // A missing or refused script loads an empty macro and says why.
    for (const char* name : {"nothing.mac", "../../etc/passwd", ".."})
    {
        SCOPED_TRACE (name);
        platform::ScopedLogCapture refused;
        const auto empty = DmxMacroSet::load (name);
        EXPECT_TRUE (empty->getRoot().commands.empty());
        EXPECT_EQ (refused.getLines().size(), 1);
    }

    // Devices and oversized files are not read.
    const auto big = folders.root().getChildFile ("big.mac");
    // "fade 1\n" is 7 bytes and the division rounds down, so one extra repeat always passes the
    // limit: for a limit of 700 it would be 101 lines, 707 bytes.
    ASSERT_TRUE (big.replaceWithText (juce::String::repeatedString ("fade 1\n", (DmxMacroFile::maxFileBytes / 7) + 1)));

    // Both paths are absolute, which `load` accepts, so the refusal must come from the file check.
    // Reading /dev/zero would never reach an end.
    for (const auto& [path, reason] : {std::pair<juce::String, const char*> ("/dev/zero", "not a regular file"),
                                       std::pair<juce::String, const char*> (big.getFullPathName(), "larger than")})
    {
        SCOPED_TRACE (path);
        platform::ScopedLogCapture refused;
        EXPECT_TRUE (DmxMacroSet::load (path)->getRoot().commands.empty());
        EXPECT_TRUE (refused.contains (reason));
    }

    // An empty "Script" is no script: nothing is logged.
    platform::ScopedLogCapture quiet;
    // `fileForName` reports an error for an empty name, but `load` must keep quiet about it.
    EXPECT_TRUE (DmxMacroSet::load ({})->getRoot().commands.empty());
    EXPECT_TRUE (quiet.getLines().isEmpty());
}

TEST_F (DmxMacroFiles, RunNestsNoDeeperThanSixteen)
{
    // m0 runs m1 runs ... m19: files below depth 16 are not read.
    for (int i = 0; i < 20; ++i)
        write ("m" + juce::String (i) + ".mac", "fade " + juce::String (i) + "\nrun m" + juce::String (i + 1) + ".mac");

    platform::ScopedLogCapture log;
    const auto set = DmxMacroSet::load ("m0.mac");
    // The root m0 sits at depth 0, so m0 to m16 are read: 17 files.
    EXPECT_EQ (set->getNumFiles(), DmxMacroSet::maxRunDepth + 1);
    EXPECT_TRUE (log.contains ("nests deeper than 16"));
}

//==============================================================================
/** Runs turns of a stack over a loaded set, with the wait counted down by `samples` per turn. */
struct StackRun
{
    // The stack is given addresses into `set`, so the set must outlive the run.
    explicit StackRun (const DmxMacroSet& set, float tempo = 120.0f)
    {
        stack.rate = 48000;
        stack.tempo = tempo;
        stack.setMacroSet (&set);
        stack.push (DmxMacro (tempo, 48000, &set.getRoot(), false));
    }

    /** The first arguments of the commands handed out in one turn. */
    juce::StringArray turn (int samples = 64)
    {
        juce::StringArray out;

        if (stack.isEmpty())
            return out;

        // The wait is lowered before the turn begins, so a wait that reaches 0 lets its commands
        // out in this same turn.
        stack.current().waitSamples -= samples;
        stack.beginTurn();

        // A null command ends the turn. Runs and waits are carried out inside the stack and never
        // show up here.
        while (const auto* command = stack.runCommand())
            out.add (command->args[0]);

        return out;
    }

    DmxMacroStack stack;
};

TEST_F (DmxMacroFiles, RunHandsOutTheStartedMacrosFirstCommandAtOnce)
{
    write ("main.mac", "fade 1\nrun inner.mac\nfade 4\nwait 1/0\nfade 5");
    write ("inner.mac", "fade 2\nrun tail.mac");
    write ("tail.mac", "fade 3\nwait 1\nfade 6");
    const auto set = DmxMacroSet::load ("main.mac");
    StackRun run (*set);

    // inner's last line starts tail: inner gives way first, so tail continues in its place.
    EXPECT_EQ (run.turn(), juce::StringArray ({"1", "2", "3"}));
    // main and tail are left; inner was removed when its last line started tail.
    EXPECT_EQ (run.stack.size(), 2);
    EXPECT_EQ (run.stack.current().waitSamples, 48000);
    EXPECT_TRUE (run.turn (47999).isEmpty());

    // When tail ends, main goes on where it left; its wait counts from what the turn had used.
    EXPECT_EQ (run.turn (1), juce::StringArray ({"6", "4"}));
    EXPECT_EQ (run.stack.size(), 1);
    // The first turn took main from 0 to -64, and a wait is added to what is there: -64 + 96000.
    // The next turn leaves 1 sample, and the last one releases "5".
    EXPECT_EQ (run.stack.current().waitSamples, 96000 - 64); // one bar at 120 bpm
    EXPECT_TRUE (run.turn (96000 - 65).isEmpty());
    EXPECT_EQ (run.turn (1), juce::StringArray ({"5"}));
    EXPECT_TRUE (run.stack.isTopFinished());
}

TEST_F (DmxMacroFiles, ARunThatCannotLoadEndsTheTurnAndLoopsRestart)
{
    write ("main.mac", "fade 1\nrun missing.mac\nfade 2\nwait 0\nfade 3");
    const auto set = DmxMacroSet::load ("main.mac");
    StackRun run (*set);
    // Set on the macro already pushed, so reaching the end goes back to the first line in the same
    // turn, which then ends at the missing run again.
    run.stack.current().loop = true;

    EXPECT_EQ (run.turn(), juce::StringArray ({"1"}));
    EXPECT_EQ (run.turn(), juce::StringArray ({"2"}));      // the wait of 0 ends the turn too
    EXPECT_EQ (run.turn(), juce::StringArray ({"3", "1"})); // looped to the first line
    EXPECT_FALSE (run.stack.isTopFinished());
}

TEST_F (DmxMacroFiles, RunChainsWithoutAWaitAreBoundedPerTurn)
{
    struct Case
    {
        const char* text;
        const char* what;
    };

    // A macro that starts itself at its end before any wait, and one that nests itself.
    const Case cases[] = {{"fade 1\nrun self.mac", "tail"}, {"run self.mac\nfade 1\nwait 1", "nested"}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        write ("self.mac", c.text);
        const auto set = DmxMacroSet::load ("self.mac");
        StackRun run (*set);

        auto& stack = run.stack;
        int handed = 0;
        // Counting starts after the file is loaded and the stack is filled, so it covers only the
        // turn itself.
        lumora::test::AllocationCounter counter;
        stack.beginTurn();

        while (stack.runCommand() != nullptr)
            ++handed;

        EXPECT_EQ (counter.count(), 0u);
        // In the tail case each start hands out one fade: the first plus at most 16 restarts, 17
        // in all.
        EXPECT_LE (handed, DmxMacroSet::maxRunDepth + 1);
        EXPECT_LE (run.stack.size(), DmxMacroStack::capacity);
        // A refused run shows that the limit ended the chain, not the macro's own text.
        EXPECT_GT (run.stack.takeRefusedRuns(), 0);
    }
}
} // namespace
