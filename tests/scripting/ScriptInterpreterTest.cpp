/*
 * Tests the embedded Python interpreter and the script console against real files, threads and
 * child processes. The fixture gives each test its own data folder and an empty console queue,
 * while the interpreter and its main module outlive the single test, so names set by one script
 * are still there for the next. Most interpreter tests call start on that folder and then let
 * Python check itself: a failed assert inside a script comes back as a false result with the error
 * text. Cases that need a fresh interpreter or local symbol binding run through the script host in
 * a process of its own and are judged by exit code and output.
 */
#include "scripting/ScriptInterpreter.h"
#include "scripting/ScriptConsole.h"

#include "TempFolders.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
using lumora::test::TempFolderTest;

/** The interpreter is process-wide: each test starts it (again) on its own data folder. */
class ScriptInterpreterTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // The queue is process-wide, so texts left by an earlier test or by an interpreter start
        // would otherwise upset the counts checked here.
        clearScriptConsoleQueue();
    }

    void TearDown() override
    {
        // A view left installed would receive the console texts of the next test, which then would
        // not find them in the queue.
        deleteScriptConsoleView();
        clearScriptConsoleQueue();
    }

    juce::File macros() const { return folders.dataFolder().getChildFile ("Macros"); }

    // Missing parent folders are made too, so "System/Startup.py" needs no preparation. A failed
    // ASSERT leaves this helper but not the calling test, which goes on without the file.
    static void writeFile (const juce::File& file, const juce::String& text)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText (text));
    }

    /** Runs a script that must succeed, reporting its error otherwise. */
    static void run (const juce::String& source)
    {
        juce::String error;
        EXPECT_TRUE (ScriptInterpreter::runSource (source, "<test>", &error)) << error;
    }

    /** A Python string literal of a path. */
    static juce::String pyPath (const juce::File& file) { return "r'" + file.getFullPathName() + "'"; }
};

TEST_F (ScriptInterpreterTest, SearchListHoldsTheStandardLibraryThenTheMacrosFolders)
{
    // Neither Macros folder exists: start-up goes on all the same.
    ASSERT_TRUE (ScriptInterpreter::start (folders.dataFolder()));
    EXPECT_TRUE (ScriptInterpreter::isAvailable());

    // The Macros folders must be the last two entries, in this order: a module found in the
    // standard library wins over a macro of the same name, and Macros wins over Macros/Python.
    run ("import sys, os\n"
         "macros = " +
         pyPath (macros()) +
         "\n"
         "assert sys.path[-2:] == [macros, os.path.join (macros, 'Python')], sys.path\n"
         "stdlib = os.path.dirname (os.__file__)\n"
         "assert stdlib in sys.path[:-2], sys.path\n"
         "assert '_DmxApi' in sys.builtin_module_names\n");

    // A later start (a new first instance) replaces the entries instead of adding more.
    const auto otherData = folders.root().getChildFile ("other data");
    ASSERT_TRUE (ScriptInterpreter::start (otherData));

    run ("import sys\n"
         "assert sys.path[-2:] == [" +
         pyPath (otherData.getChildFile ("Macros")) + ", " + pyPath (otherData.getChildFile ("Macros/Python")) +
         "], sys.path\n"
         "assert not any (p.startswith (" +
         pyPath (folders.dataFolder()) + ") for p in sys.path), sys.path\n");

    // An unknown data folder leaves no Macros entries at all.
    ASSERT_TRUE (ScriptInterpreter::start (juce::File()));
    // Both entries are covered by the endings: ".../Macros" by the first and ".../Macros/Python"
    // by the second.
    run ("import sys\n"
         "assert not any (p.endswith (('Macros', 'Python')) for p in sys.path), sys.path\n");
}

TEST_F (ScriptInterpreterTest, StartRunsTheStartupScriptWithModulesFromBothMacrosFolders)
{
    writeFile (macros().getChildFile ("macro_helper.py"), "VALUE = 'from Macros'\n");
    writeFile (macros().getChildFile ("Python/python_helper.py"), "VALUE = 'from Macros/Python'\n");
    // The script imports one module from each folder, so it can succeed if the search list is in
    // place before start runs it.
    writeFile (macros().getChildFile ("System/Startup.py"),
               "import macro_helper, python_helper\n"
               "startup_values = (macro_helper.VALUE, python_helper.VALUE)\n"
               "startup_file = __file__\n");

    ASSERT_TRUE (ScriptInterpreter::start (folders.dataFolder()));

    // The startup script's names are visible here because it shares the main module with later
    // scripts. Its __file__ was set while it ran and has to be gone afterwards, or other scripts
    // would take it for their own.
    run ("assert startup_values == ('from Macros', 'from Macros/Python'), startup_values\n"
         "assert startup_file == " +
         pyPath (macros().getChildFile ("System/Startup.py")) +
         "\n"
         "assert '__file__' not in globals()\n");
}

TEST_F (ScriptInterpreterTest, FailingScriptsLeaveTheInterpreterUsable)
{
    ASSERT_TRUE (ScriptInterpreter::start (folders.dataFolder()));

    struct Case
    {
        const char* source;
        const char* error;
    };

    // Each error is compared as a prefix, which leaves room for wording that depends on the Python
    // version, such as the details after "SyntaxError". The two SystemExit cases matter most:
    // Python's own handling of that exception would end the process.
    const Case cases[] = {
        {"raise ValueError ('bad value')", "ValueError: bad value"},
        {"def broken (:\n", "SyntaxError"},
        {"undefined_name_here", "NameError: name 'undefined_name_here' is not defined"},
        {"import sys\nsys.exit (3)", "SystemExit: 3"},
        {"exit_marker = 1\nraise SystemExit", "SystemExit"},
        {"raise KeyboardInterrupt", "KeyboardInterrupt"},
        {"import no_such_module_anywhere", "ModuleNotFoundError: No module named 'no_such_module_anywhere'"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.source);
        juce::String error;
        EXPECT_FALSE (ScriptInterpreter::runSource (c.source, "<test>", &error));
        EXPECT_TRUE (error.startsWith (c.error)) << error;

        // The process is still here, no error is left pending and later scripts run.
        run ("import sys\nassert sys.exc_info() == (None, None, None)\nok = 40 + 2\n");
        // A separate run, to show that globals set by one source text last into the next.
        run ("assert ok == 42");
    }

    // Statements before the raise keep their effect: a failed script is not rolled back.
    run ("assert exit_marker == 1");
}

TEST_F (ScriptInterpreterTest, RunScriptFileRunsInTheMainModuleAndSkipsWhatCannotBeOpened)
{
    ASSERT_TRUE (ScriptInterpreter::start (folders.dataFolder()));
    run ("file_runs = 0");

    // The space and the non-ASCII letter check that the path reaches Python undamaged.
    const auto script = macros().getChildFile ("Count ü.py");
    writeFile (script, "file_runs += 1\ndef counted():\n    return file_runs\n");

    EXPECT_TRUE (runScriptFile (script.getFullPathName()));
    run ("assert counted() == 1 and '__file__' not in globals()");

    // Nothing runs for a missing file, a folder or an empty path, and each still gives true.
    for (const auto& path :
         {macros().getChildFile ("missing.py").getFullPathName(), macros().getFullPathName(), juce::String()})
    {
        SCOPED_TRACE (path);
        EXPECT_TRUE (runScriptFile (path));
        // juce::File expects an absolute path, so the empty text is replaced by "/", a folder,
        // which cannot be run either.
        EXPECT_FALSE (ScriptInterpreter::runFile (juce::File (path.isEmpty() ? "/" : path)));
    }

    run ("assert file_runs == 1");

    // A file that raises is reported by runFile, while runScriptFile still gives true.
    const auto raising = macros().getChildFile ("raising.py");
    // The count is raised before the exception, so each run leaves its mark: 1 from the first
    // script, 11 after runFile, 21 after runScriptFile.
    writeFile (raising, "file_runs += 10\nraise RuntimeError ('from a file')\n");
    juce::String error;
    EXPECT_FALSE (ScriptInterpreter::runFile (raising, &error));
    EXPECT_EQ (error, "RuntimeError: from a file");
    EXPECT_TRUE (runScriptFile (raising.getFullPathName()));
    run ("assert file_runs == 21 and '__file__' not in globals()");
}

TEST_F (ScriptInterpreterTest, ScriptsRunFromAnyThread)
{
    ASSERT_TRUE (ScriptInterpreter::start (folders.dataFolder()));
    run ("import threading\n"
         "runs_by_thread = []\n");

    std::vector<std::thread> threads;
    std::atomic<int> failures{0};

    for (int i = 0; i < 4; ++i)
        threads.emplace_back (
            [&failures]
            {
                for (int n = 0; n < 5; ++n)
                    if (!ScriptInterpreter::runSource ("runs_by_thread.append (threading.get_ident())\n"
                                                       "sum (range (20000))\n"))
                        ++failures;
            });

    // Joining also proves that start does not leave the main thread holding Python's global lock:
    // the workers would wait for it while this thread waits for them.
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (failures.load(), 0);
    // 4 threads with 5 runs each give 20 entries.
    run ("assert len (runs_by_thread) == 20, runs_by_thread\n"
         "assert len (set (runs_by_thread)) == 4\n");
}

//==============================================================================
/** A console view that keeps its text, as the editor's text editor would. */
class TextConsoleView : public ScriptConsoleView
{
public:
    juce::String getConsoleText() const override { return text; }
    void setConsoleText (const juce::String& newText) override
    {
        text = newText;
        // Counts the replacements, so a test can tell that a call left the view untouched even
        // when the text looks the same.
        ++changes;
    }

    juce::String text;
    int changes = 0;
};

TEST_F (ScriptInterpreterTest, ConsoleQueueKeepsTheLastHundredTextsUntilAViewExists)
{
    // One text more than the queue holds: "1" is dropped and "2" to "101" remain.
    for (int i = 1; i <= 101; ++i)
        writeScriptConsole (juce::String (i).toRawUTF8());

    auto queued = getQueuedScriptConsoleTexts();
    ASSERT_EQ (queued.size(), 100u);
    EXPECT_EQ (queued.front(), "2");
    EXPECT_EQ (queued.back(), "101");

    clearScriptConsoleQueue();
    writeScriptConsole ("a");
    writeScriptConsole ("b");
    writeScriptConsole ("c");

    auto view = std::make_unique<TextConsoleView>();
    // Ownership moves to the console below; this pointer stays valid until TearDown deletes the
    // view.
    auto* viewPtr = view.get();
    viewPtr->text = "before:";
    setScriptConsoleView (std::move (view));
    // Installing a view does not deliver the waiting texts. The next write does, putting them in
    // order before its own text and after what the view already showed.
    EXPECT_EQ (getQueuedScriptConsoleTexts().size(), 3u);

    writeScriptConsole ("d");
    EXPECT_EQ (viewPtr->text, "before:abcd");
    EXPECT_TRUE (getQueuedScriptConsoleTexts().empty());
}

TEST_F (ScriptInterpreterTest, ConsoleTextIsDecodedAsUtf8)
{
    const char* greeting = "Grüße ☀\n";
    writeScriptConsole (greeting);
    ASSERT_EQ (getQueuedScriptConsoleTexts().front(), greeting);

    TextConsoleView view;
    appendScriptConsoleText (&view, greeting);
    EXPECT_EQ (view.text, juce::String::fromUTF8 (greeting));
    // Eight characters from twelve bytes: the two accented letters take two bytes each and the sun
    // three.
    EXPECT_EQ (view.text.length(), 8);

    // Bytes that are not UTF-8 are kept, one character each, instead of being lost.
    appendScriptConsoleText (&view, "\xe9t\xe9");
    EXPECT_TRUE (view.text.endsWith (juce::String::charToString (0xe9) + "t" + juce::String::charToString (0xe9)));

    // A null view or a null text is ignored, so the count stays at the two appends above.
    appendScriptConsoleText (nullptr, "ignored");
    appendScriptConsoleText (&view, nullptr);
    EXPECT_EQ (view.changes, 2);
}

//==============================================================================
/** What the plug-in stand-in did in its own process. */
struct HostRun
{
    // Stays -1 when the process cannot be started, which matches none of the host's exit codes.
    int exitCode = -1;
    juce::String output;
};

/** Runs the script in a library loaded with local symbol binding, in a process of its own. */
HostRun runInLocalLibrary (const juce::String& dataFolder, const juce::String& pythonHome, const juce::String& source)
{
    juce::ChildProcess process;
    HostRun run;

    // The child process gets no empty arguments: "-" stands for an empty text.
    auto textOrDash = [] (const juce::String& text) { return text.isEmpty() ? juce::String ("-") : text; };

    if (!process.start (juce::StringArray{LUMORA_SCRIPT_HOST, LUMORA_SCRIPT_HOST_LIBRARY, textOrDash (dataFolder),
                                          textOrDash (pythonHome), source}))
        return run;

    // Reading comes before waiting: a child that fills the output pipe would block until someone
    // reads it, and the wait would run into its 60 seconds.
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = static_cast<int> (process.getExitCode());
    return run;
}

TEST_F (ScriptInterpreterTest, LibraryLoadedWithLocalBindingImportsExtensionModules)
{
    // Extension modules look up Python's symbols when they are loaded, and local binding hides
    // those that came in with the library. The underscore modules are imported directly because
    // json and decimal fall back to pure Python versions, which would hide a failed load.
    const auto run =
        runInLocalLibrary (folders.dataFolder().getFullPathName(), {},
                           "import _ctypes, _json, _decimal\n"
                           "import ctypes, json, decimal\n"
                           "assert ctypes.c_int (7).value == 7\n"
                           "assert json.loads ('{\"a\": [1, 2]}') == {'a': [1, 2]}\n"
                           "assert json.decoder.c_scanstring is not None\n"
                           "assert str (decimal.Decimal ('1.10') + decimal.Decimal ('2.205')) == '3.305'\n");

    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("ZARN Python Version : 3.")) << run.output;
}

TEST_F (ScriptInterpreterTest, BrokenPythonLeavesTheHostRunningWithoutScripting)
{
    // A Python home without a standard library.
    const auto brokenHome = folders.root().getChildFile ("broken-python");
    // The folder exists but is empty, so Python finds no modules to start with.
    ASSERT_TRUE (brokenHome.getChildFile ("lib/python3.11").createDirectory().wasOk());

    const auto run = runInLocalLibrary (folders.dataFolder().getFullPathName(), brokenHome.getFullPathName(), "pass\n");

    // Code 2 comes from the library's own return, so the host survived the failed start; the
    // script was not run.
    EXPECT_EQ (run.exitCode, 2) << run.output;
    EXPECT_TRUE (run.output.contains ("console: Python scripting is unavailable: ")) << run.output;
}

} // namespace
