#pragma once

#include <juce_core/juce_core.h>

/**
    The embedded Python interpreter that runs the user's scripts from the data folder's "Macros"
    folder.

    The interpreter is the system's own CPython 3, started once per process through its isolated
    configuration: the host's environment variables (PYTHONHOME, PYTHONPATH and the like) are neither
    read nor changed, and the interpreter's home is the system's Python installation. The built-in
    module `_DmxApi` is registered before the interpreter is initialised. The module search list
    (`sys.path`) holds the standard library, then the data folder's "Macros" folder, then its
    "Macros/Python" folder. The interpreter is never finalised: it lives until the process ends.

    Threads: after start() the interpreter lock is free; every run takes it for its own duration, so
    scripts may be run from any thread but the audio thread. Runs on different threads share the
    interpreter as Python threads do: it switches between them now and then.
*/
class ScriptInterpreter
{
public:
    /**
        The start-up of the first plug-in instance:
        1. writes "ZARN Python Version : <version>" to standard output;
        2. initialises the interpreter, unless an earlier call in this process already did (or
           tried and failed: a failed start is not retried);
        3. removes the two `sys.path` entries an earlier call added, and makes the "Macros" and
           "Macros/Python" folders of the data folder the last two entries (folders that do not
           exist are fine);
        4. runs the start-up script "Macros/System/Startup.py" of the data folder.
        When the data folder is juce::File() (not known), step 3 adds nothing and step 4 is skipped.

        When the interpreter cannot be started (a missing or broken Python installation), the
        plug-in goes on without scripting: the reason is written to the log and to the script
        console, and isAvailable() stays false.

        Returns isAvailable(). Call it on the thread that creates plug-in instances.
    */
    static bool start (const juce::File& dataFolder);

    /**
        As start (dataFolder), with another Python installation as the interpreter's home (the
        prefix that holds lib/python3.x). An empty text means the system's Python. Only the first
        start in a process decides the home; tests use this to start from a broken installation.
    */
    static bool start (const juce::File& dataFolder, const juce::String& pythonHome);

    /** True once the interpreter has been started successfully in this process. Any thread. */
    static bool isAvailable();

    /**
        Runs a Python source text in the interpreter's main module (names it defines stay visible to
        later scripts), with fileName as the name its tracebacks show.

        Returns true when the text ran to its end, false when it could not be compiled, raised an
        exception, or the interpreter is not available. On a failure the traceback is printed to the
        interpreter's standard error and, when errorText is given, the exception's last line (for
        example "ValueError: bad value") is stored there; it is cleared on success.

        A script that raises SystemExit (sys.exit(), exit()) only ends itself: it never ends the
        process. The interpreter stays usable after every failure.
    */
    static bool runSource (const juce::String& source, const juce::String& fileName = "<script>",
                           juce::String* errorText = nullptr);

    /**
        Runs a Python script file in the interpreter's main module, as runSource() does, with
        `__file__` set to its path while it runs. False when the file cannot be opened (nothing
        runs), when the script fails, or when the interpreter is not available.
    */
    static bool runFile (const juce::File& file, juce::String* errorText = nullptr);

private:
    ScriptInterpreter() = delete;
};

/**
    Runs the script file at the path in the embedded interpreter, to its end, on the calling thread.
    A file that cannot be opened is skipped without a message; a script's errors are printed by the
    interpreter to its standard error and not reported otherwise. Always returns true.
*/
bool runScriptFile (const juce::String& path);
