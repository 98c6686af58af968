// The plug-in stand-in that lumora_script_host loads: it starts the interpreter as the processor
// does and runs one script.

#include "scripting/ScriptConsole.h"
#include "scripting/ScriptInterpreter.h"

#include <cstdio>

/**
    Starts the interpreter (an empty data folder text: not known; an empty home: the system's
    Python), prints the queued console texts, each after "console: ", then runs the script and
    prints its error after "error: ". Returns 0 when the script ran, 1 when it raised and 2 when
    there is no interpreter.
*/
extern "C" __attribute__ ((visibility ("default"))) int lumoraTestRunScript (const char* dataFolder,
                                                                             const char* pythonHome, const char* source)
{
    const auto folder = juce::String::fromUTF8 (dataFolder);
    const bool available = ScriptInterpreter::start (folder.isEmpty() ? juce::File() : juce::File (folder),
                                                     juce::String::fromUTF8 (pythonHome));

    for (const auto& text : getQueuedScriptConsoleTexts())
        std::printf ("console: %s", text.c_str());

    std::fflush (stdout);

    if (!available)
        return 2;

    juce::String error;

    if (!ScriptInterpreter::runSource (juce::String::fromUTF8 (source), "<test>", &error))
    {
        std::printf ("error: %s\n", error.toRawUTF8());
        std::fflush (stdout);
        return 1;
    }

    std::fflush (stdout);
    return 0;
}
