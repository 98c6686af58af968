// Python's header comes first: it sets feature macros that the C library's headers read.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "scripting/ScriptInterpreter.h"

#include "platform/Log.h"
#include "scripting/DmxApiModule.h"
#include "scripting/ScriptConsole.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace
{

/** The program name the interpreter reports (sys.executable's base). */
constexpr const wchar_t* interpreterProgramName = L"python3_lmx";

/** What start() leaves behind for the whole process. */
struct InterpreterState
{
    std::mutex startLock;    // serialises start() calls
    bool startTried = false; // guarded by startLock
    std::atomic<bool> available{false};
    juce::StringArray macrosSearchPaths; // the sys.path entries start() added; guarded by the GIL
};

InterpreterState& interpreterState()
{
    static InterpreterState state;
    return state;
}

void reportUnavailable (const juce::String& reason)
{
    const auto message = "Python scripting is unavailable: " + reason;
    platform::log (message);
    writeScriptConsole ((message + "\n").toRawUTF8());
}

/** The path of the Python installation this library was built against, or empty. */
juce::String systemPythonHome()
{
#ifdef LUMORA_PYTHON_HOME
    return LUMORA_PYTHON_HOME;
#else
    return {};
#endif
}

/**
    Hosts load plug-ins with local symbol binding, so the interpreter's symbols would be invisible
    to the extension modules Python loads later (ctypes, decimal, json's accelerator), which are not
    linked against libpython themselves. Re-opening the already loaded libpython with global binding
    makes them visible. Nothing happens when the interpreter is part of the same file as this code.
*/
void makeInterpreterSymbolsGlobal()
{
    Dl_info pythonInfo{};
    Dl_info ownInfo{};

    if (dladdr (reinterpret_cast<void*> (&Py_InitializeFromConfig), &pythonInfo) == 0 ||
        pythonInfo.dli_fname == nullptr)
    {
        platform::log ("Python: cannot find the file that holds the interpreter");
        return;
    }

    if (dladdr (reinterpret_cast<void*> (&makeInterpreterSymbolsGlobal), &ownInfo) != 0 &&
        ownInfo.dli_fbase == pythonInfo.dli_fbase)
        return;

    // The handle is kept on purpose: the interpreter is never finalised.
    if (dlopen (pythonInfo.dli_fname, RTLD_NOW | RTLD_GLOBAL | RTLD_NOLOAD) == nullptr)
    {
        const char* error = dlerror();
        platform::log (juce::String ("Python: cannot give the interpreter's symbols global binding: ") +
                       (error != nullptr ? error : pythonInfo.dli_fname));
    }
}

/**
    The interpreter keeps pointers into the library that started it (the _DmxApi module's functions)
    and can never be started a second time in a process. Hosts unload a plug-in library when its
    last instance goes and load it again for the next one, which would leave the interpreter
    calling into unmapped code and a fresh copy of this library unable to start it. So once the
    interpreter starts, the library holding this code stays loaded until the process ends: later
    loads get this same copy, with the interpreter already running. Nothing happens when this code
    is part of the program itself.
*/
void keepThisLibraryLoaded()
{
    Dl_info ownInfo{};

    if (dladdr (reinterpret_cast<void*> (&keepThisLibraryLoaded), &ownInfo) == 0 || ownInfo.dli_fname == nullptr)
        return;

    const auto program = juce::File ("/proc/self/exe").getLinkedTarget();

    if (juce::File::getCurrentWorkingDirectory().getChildFile (ownInfo.dli_fname).getLinkedTarget() == program)
        return;

    // The handle is kept on purpose.
    if (dlopen (ownInfo.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) == nullptr)
    {
        const char* error = dlerror();
        platform::log (juce::String ("Python: cannot keep the plug-in library loaded: ") +
                       (error != nullptr ? error : ownInfo.dli_fname));
    }
}

juce::String statusText (const PyStatus& status)
{
    juce::String text (status.err_msg != nullptr ? status.err_msg : "unknown error");

    if (status.func != nullptr)
        text = juce::String (status.func) + ": " + text;

    if (PyStatus_IsExit (status))
        text += " (exit code " + juce::String (status.exitcode) + ")";

    return text;
}

/** Initialises the interpreter and releases its lock; false (with the reason reported) on failure. */
bool initialiseInterpreter (const juce::String& pythonHome)
{
    makeInterpreterSymbolsGlobal();
    keepThisLibraryLoaded();

    if (PyImport_AppendInittab ("_DmxApi", &PyInit__DmxApi) != 0)
    {
        reportUnavailable ("the _DmxApi module cannot be registered");
        return false;
    }

    // UTF-8 mode: file names, source files and the standard streams are UTF-8 whatever the host's
    // locale, as juce::String and the script console expect.
    PyPreConfig preConfig;
    PyPreConfig_InitIsolatedConfig (&preConfig);
    preConfig.utf8_mode = 1;

    auto status = Py_PreInitialize (&preConfig);

    if (PyStatus_Exception (status))
    {
        reportUnavailable (statusText (status));
        return false;
    }

    PyConfig config;
    PyConfig_InitIsolatedConfig (&config);

    // No site module: sys.path holds the standard library and, after start-up, the Macros folders.
    config.site_import = 0;

    // The interpreter is never finalised, so buffered output would be lost when the process ends.
    config.buffered_stdio = 0;
    status = PyConfig_SetString (&config, &config.program_name, interpreterProgramName);

    const auto home = pythonHome.isNotEmpty() ? pythonHome : systemPythonHome();

    if (!PyStatus_Exception (status) && home.isNotEmpty())
        status = PyConfig_SetString (&config, &config.home, home.toWideCharPointer());

    if (!PyStatus_Exception (status))
        status = Py_InitializeFromConfig (&config);

    PyConfig_Clear (&config);

    if (PyStatus_Exception (status))
    {
        reportUnavailable (statusText (status));
        return false;
    }

    // From here on every run takes the lock for itself, on whichever thread it runs.
    PyEval_SaveThread();
    return true;
}

/** A str for a file name given as UTF-8, as the interpreter's file functions expect it. */
PyObject* pathObject (const juce::String& path)
{
    const char* bytes = path.toRawUTF8();
    return PyUnicode_DecodeFSDefaultAndSize (bytes, static_cast<Py_ssize_t> (std::strlen (bytes)));
}

/** Removes every entry equal to the path from the list. Call with the GIL held. */
void removeFromList (PyObject* list, const juce::String& path)
{
    PyObject* item = pathObject (path);

    if (item == nullptr)
    {
        PyErr_Clear();
        return;
    }

    for (auto i = PyList_Size (list); --i >= 0;)
    {
        const int equal = PyObject_RichCompareBool (PyList_GetItem (list, i), item, Py_EQ);

        if (equal < 0)
            PyErr_Clear();
        else if (equal > 0 && PySequence_DelItem (list, i) < 0)
            PyErr_Clear();
    }

    Py_DECREF (item);
}

/**
    Replaces the Macros entries an earlier start added to sys.path by those of the data folder
    (none when it is not known).
*/
void setMacrosSearchPaths (const juce::File& dataFolder)
{
    auto& state = interpreterState();
    const auto gil = PyGILState_Ensure();

    if (PyObject* path = PySys_GetObject ("path"); path != nullptr && PyList_Check (path))
    {
        for (const auto& old : state.macrosSearchPaths)
            removeFromList (path, old);

        state.macrosSearchPaths.clear();

        if (dataFolder != juce::File())
        {
            const auto macros = dataFolder.getChildFile ("Macros");
            state.macrosSearchPaths.add (macros.getFullPathName());
            state.macrosSearchPaths.add (macros.getChildFile ("Python").getFullPathName());
        }

        for (const auto& entry : state.macrosSearchPaths)
        {
            PyObject* item = pathObject (entry);

            if (item == nullptr || PyList_Append (path, item) < 0)
            {
                platform::log ("Python: cannot add " + entry + " to the module search list");
                PyErr_Clear();
            }

            Py_XDECREF (item);
        }
    }
    else
    {
        platform::log ("Python: the interpreter has no module search list");
    }

    PyGILState_Release (gil);
}

/** The last line of the exception's report, "Type: message" (or "Type"). Call with the GIL held. */
juce::String describeException (PyObject* type, PyObject* value)
{
    juce::String name (type != nullptr && PyExceptionClass_Check (type) ? PyExceptionClass_Name (type) : "Exception");

    if (auto dot = name.lastIndexOfChar ('.'); dot >= 0 && name.startsWith ("builtins."))
        name = name.substring (dot + 1);

    juce::String message;

    if (value != nullptr)
    {
        if (PyObject* text = PyObject_Str (value); text != nullptr)
        {
            if (const char* utf8 = PyUnicode_AsUTF8 (text); utf8 != nullptr)
                message = juce::String::fromUTF8 (utf8);

            Py_DECREF (text);
        }

        PyErr_Clear();
    }

    return message.isEmpty() ? name : name + ": " + message;
}

/**
    Handles the result of a run: on failure prints the traceback to the interpreter's standard
    error (except for SystemExit, which must not end the process), stores the exception's last line
    and clears the error. Call with the GIL held.
*/
bool finishRun (PyObject* result, juce::String* errorText)
{
    if (result != nullptr)
    {
        Py_DECREF (result);

        if (errorText != nullptr)
            errorText->clear();

        return true;
    }

    if (!PyErr_Occurred())
    {
        if (errorText != nullptr)
            *errorText = "Error";

        return false;
    }

    const bool isExit = PyErr_ExceptionMatches (PyExc_SystemExit) != 0;

    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch (&type, &value, &traceback);
    PyErr_NormalizeException (&type, &value, &traceback);

    const auto description = describeException (type, value);

    if (errorText != nullptr)
        *errorText = description;

    if (isExit)
    {
        // PyErr_Print would end the whole process here; a script only ends itself.
        Py_XDECREF (type);
        Py_XDECREF (value);
        Py_XDECREF (traceback);
        PySys_WriteStderr ("%s\n", description.toRawUTF8());
    }
    else
    {
        PyErr_Restore (type, value, traceback);
        PyErr_Print();
    }

    PyErr_Clear();
    return false;
}

/** The dictionary of the interpreter's main module (borrowed), or null. Call with the GIL held. */
PyObject* mainDictionary()
{
    PyObject* mainModule = PyImport_AddModule ("__main__");
    return mainModule != nullptr ? PyModule_GetDict (mainModule) : nullptr;
}

} // namespace

//==============================================================================
bool ScriptInterpreter::start (const juce::File& dataFolder)
{
    return start (dataFolder, {});
}

bool ScriptInterpreter::start (const juce::File& dataFolder, const juce::String& pythonHome)
{
    auto& state = interpreterState();

    {
        const std::lock_guard<std::mutex> guard (state.startLock);

        std::printf ("ZARN Python Version : %s\n", Py_GetVersion());
        std::fflush (stdout);

        if (!state.startTried)
        {
            state.startTried = true;
            state.available = initialiseInterpreter (pythonHome);
        }
        else if (!state.available)
        {
            reportUnavailable ("the interpreter failed to start earlier in this process");
        }

        if (!state.available)
            return false;

        setMacrosSearchPaths (dataFolder);
    }

    // The start-up script is looked for only inside a known data folder.
    if (dataFolder != juce::File())
        runScriptFile (dataFolder.getChildFile ("Macros/System/Startup.py").getFullPathName());

    return true;
}

bool ScriptInterpreter::isAvailable()
{
    return interpreterState().available;
}

bool ScriptInterpreter::runSource (const juce::String& source, const juce::String& fileName, juce::String* errorText)
{
    if (!isAvailable())
    {
        if (errorText != nullptr)
            *errorText = "Python scripting is unavailable";

        return false;
    }

    const auto gil = PyGILState_Ensure();
    bool ok = false;

    if (PyObject* globals = mainDictionary(); globals != nullptr)
    {
        PyObject* result = nullptr;

        if (PyObject* code = Py_CompileString (source.toRawUTF8(), fileName.toRawUTF8(), Py_file_input);
            code != nullptr)
        {
            result = PyEval_EvalCode (code, globals, globals);
            Py_DECREF (code);
        }

        ok = finishRun (result, errorText);
    }
    else
    {
        ok = finishRun (nullptr, errorText);
    }

    PyGILState_Release (gil);
    return ok;
}

bool ScriptInterpreter::runFile (const juce::File& file, juce::String* errorText)
{
    if (errorText != nullptr)
        errorText->clear();

    if (!isAvailable())
    {
        if (errorText != nullptr)
            *errorText = "Python scripting is unavailable";

        return false;
    }

    // A folder opens for reading too, but is no script.
    if (!file.existsAsFile())
        return false;

    const auto path = file.getFullPathName();
    std::FILE* stream = std::fopen (path.toRawUTF8(), "r");

    if (stream == nullptr)
        return false;

    const auto gil = PyGILState_Ensure();
    bool ok = false;

    if (PyObject* globals = mainDictionary(); globals != nullptr)
    {
        // As the interpreter's own file runner does: __file__ names the script while it runs.
        bool setFileName = false;

        if (PyDict_GetItemString (globals, "__file__") == nullptr)
        {
            if (PyObject* name = pathObject (path); name != nullptr)
            {
                setFileName = PyDict_SetItemString (globals, "__file__", name) == 0 &&
                              PyDict_SetItemString (globals, "__cached__", Py_None) == 0;
                Py_DECREF (name);
            }

            PyErr_Clear();
        }

        PyObject* result = PyRun_FileExFlags (stream, path.toRawUTF8(), Py_file_input, globals, globals, 0, nullptr);
        ok = finishRun (result, errorText);

        if (setFileName)
        {
            if (PyDict_DelItemString (globals, "__file__") < 0)
                PyErr_Clear();

            if (PyDict_DelItemString (globals, "__cached__") < 0)
                PyErr_Clear();
        }
    }
    else
    {
        ok = finishRun (nullptr, errorText);
    }

    PyGILState_Release (gil);
    std::fclose (stream);
    return ok;
}

bool runScriptFile (const juce::String& path)
{
    if (path.isNotEmpty())
        ScriptInterpreter::runFile (juce::File::getCurrentWorkingDirectory().getChildFile (path));

    return true;
}
