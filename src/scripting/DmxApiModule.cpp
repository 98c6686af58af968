#include "scripting/DmxApiModule.h"

#include "scripting/DmxApiNative.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <exception>
#include <optional>
#include <string>

// The Python side of `_DmxApi`: argument checks and conversions, result conversions and the method
// table. Every function runs with the interpreter lock held, on the thread that runs scripts.

namespace
{
//==============================================================================
// Argument errors

/** Raises the given error with the text naming the function, the argument's position and its type. */
void raiseArgumentError (PyObject* type, const char* function, int position, const char* typeName)
{
    const auto text = std::string ("in method '") + function + "', argument " + std::to_string (position) +
                      " of type '" + typeName + "'";
    PyErr_SetString (type, text.c_str());
}

/** A Python int as a signed 32-bit integer. */
bool toInt (PyObject* object, const char* function, int position, int& result)
{
    if (!PyLong_Check (object))
    {
        raiseArgumentError (PyExc_TypeError, function, position, "int");
        return false;
    }

    const long value = PyLong_AsLong (object);

    if (PyErr_Occurred() != nullptr || value < INT_MIN || value > INT_MAX)
    {
        PyErr_Clear();
        raiseArgumentError (PyExc_OverflowError, function, position, "int");
        return false;
    }

    result = (int) value;
    return true;
}

/** A Python int as an unsigned 32-bit integer. */
bool toUnsigned (PyObject* object, const char* function, int position, unsigned int& result)
{
    if (!PyLong_Check (object))
    {
        raiseArgumentError (PyExc_TypeError, function, position, "unsigned int");
        return false;
    }

    const unsigned long value = PyLong_AsUnsignedLong (object);

    if (PyErr_Occurred() != nullptr || value > UINT_MAX)
    {
        PyErr_Clear();
        raiseArgumentError (PyExc_OverflowError, function, position, "unsigned int");
        return false;
    }

    result = (unsigned int) value;
    return true;
}

/**
    A Python float, or an int, as a single-precision number. NaN and infinities are refused: no
    channel setting has a meaning for them.
*/
bool toFloat (PyObject* object, const char* function, int position, float& result)
{
    const bool isNumber = PyFloat_Check (object) || PyLong_Check (object);
    const double value = PyFloat_Check (object) ? PyFloat_AsDouble (object) : isNumber ? PyLong_AsDouble (object) : 0.0;

    if (!isNumber || PyErr_Occurred() != nullptr)
    {
        PyErr_Clear();
        raiseArgumentError (PyExc_TypeError, function, position, "float");
        return false;
    }

    if (!std::isfinite (value))
    {
        raiseArgumentError (PyExc_ValueError, function, position, "float");
        return false;
    }

    if (std::abs (value) > (double) FLT_MAX)
    {
        raiseArgumentError (PyExc_OverflowError, function, position, "float");
        return false;
    }

    result = (float) value;
    return true;
}

/** A text argument: a str copied as UTF-8, or None as no text. */
struct TextArgument
{
    std::optional<std::string> text;

    const char* get() const noexcept { return text.has_value() ? text->c_str() : nullptr; }
};

bool isTextObject (PyObject* object) noexcept
{
    return object == Py_None || PyUnicode_Check (object);
}

bool toText (PyObject* object, const char* function, int position, TextArgument& result)
{
    if (object == Py_None)
    {
        result.text.reset();
        return true;
    }

    if (PyUnicode_Check (object))
    {
        if (PyObject* bytes = PyUnicode_AsUTF8String (object))
        {
            char* data = nullptr;
            Py_ssize_t size = 0;
            const bool ok = PyBytes_AsStringAndSize (bytes, &data, &size) == 0;

            if (ok)
                result.text.emplace (data, (size_t) size);

            Py_DECREF (bytes);

            if (ok)
                return true;
        }

        PyErr_Clear();
    }

    raiseArgumentError (PyExc_TypeError, function, position, "char *");
    return false;
}

/** The two arguments of a two-argument function. */
bool unpackPair (PyObject* args, const char* function, PyObject*& first, PyObject*& second)
{
    const auto count = PyTuple_GET_SIZE (args);

    if (count != 2)
    {
        PyErr_Format (PyExc_TypeError, "%s expected %s%d arguments, got %d", function, "", 2, (int) count);
        return false;
    }

    first = PyTuple_GET_ITEM (args, 0);
    second = PyTuple_GET_ITEM (args, 1);
    return true;
}

//==============================================================================
// Results

PyObject* fromText (const char* text)
{
    if (text == nullptr)
        Py_RETURN_NONE;

    return PyUnicode_DecodeUTF8 (text, (Py_ssize_t) std::char_traits<char>::length (text), "surrogateescape");
}

/**
    Runs the engine call. An exception from the engine becomes a Python RuntimeError instead of
    unwinding through the interpreter.
*/
template <typename Call> PyObject* guarded (Call&& call)
{
    try
    {
        return call();
    }
    catch (const std::exception& e)
    {
        PyErr_SetString (PyExc_RuntimeError, e.what());
    }
    catch (...)
    {
        PyErr_SetString (PyExc_RuntimeError, "unknown error");
    }

    return nullptr;
}

//==============================================================================
// The function shapes of the module

template <const char* name, void (*function)()> PyObject* noArgs (PyObject*, PyObject*)
{
    return guarded (
        []
        {
            function();
            Py_RETURN_NONE;
        });
}

template <const char* name, int (*function)()> PyObject* noArgsInt (PyObject*, PyObject*)
{
    return guarded ([] { return PyLong_FromLong (function()); });
}

template <const char* name, void (*function) (int, int)> PyObject* setInt (PyObject*, PyObject* args)
{
    PyObject* first = nullptr;
    PyObject* second = nullptr;
    int channel = 0;
    int value = 0;

    if (!unpackPair (args, name, first, second) || !toInt (first, name, 1, channel) || !toInt (second, name, 2, value))
        return nullptr;

    return guarded (
        [&]
        {
            function (channel, value);
            Py_RETURN_NONE;
        });
}

template <const char* name, void (*function) (int, float)> PyObject* setFloat (PyObject*, PyObject* args)
{
    PyObject* first = nullptr;
    PyObject* second = nullptr;
    int channel = 0;
    float value = 0.0f;

    if (!unpackPair (args, name, first, second) || !toInt (first, name, 1, channel) ||
        !toFloat (second, name, 2, value))
        return nullptr;

    return guarded (
        [&]
        {
            function (channel, value);
            Py_RETURN_NONE;
        });
}

template <const char* name, int (*function) (int)> PyObject* getInt (PyObject*, PyObject* arg)
{
    int index = 0;

    if (!toInt (arg, name, 1, index))
        return nullptr;

    return guarded ([&] { return PyLong_FromLong (function (index)); });
}

template <const char* name, float (*function) (int)> PyObject* getFloat (PyObject*, PyObject* arg)
{
    int index = 0;

    if (!toInt (arg, name, 1, index))
        return nullptr;

    return guarded ([&] { return PyFloat_FromDouble ((double) function (index)); });
}

template <const char* name, const char* (*function) (int)> PyObject* getText (PyObject*, PyObject* arg)
{
    int index = 0;

    if (!toInt (arg, name, 1, index))
        return nullptr;

    return guarded ([&] { return fromText (function (index)); });
}

/**
    The functions that take either an index or a name. A Python int that fits 32 bits calls the
    index form; a str or None calls the name form; anything else, or another number of arguments,
    raises TypeError listing both forms.
*/
template <const char* name, void (*byIndex) (int), void (*byName) (const char*)>
PyObject* indexOrName (PyObject*, PyObject* args)
{
    const auto count = PyTuple_GET_SIZE (args);

    if (count == 1)
    {
        PyObject* arg = PyTuple_GET_ITEM (args, 0);
        int index = 0;

        if (PyLong_Check (arg))
        {
            if (toInt (arg, name, 1, index))
                return guarded (
                    [&]
                    {
                        byIndex (index);
                        Py_RETURN_NONE;
                    });

            PyErr_Clear();
        }
        else if (isTextObject (arg))
        {
            TextArgument text;

            if (toText (arg, name, 1, text))
                return guarded (
                    [&]
                    {
                        byName (text.get());
                        Py_RETURN_NONE;
                    });

            PyErr_Clear();
        }
    }

    const auto overloads = std::string ("Wrong number or type of arguments for overloaded function '") + name +
                           "'.\n  Possible C/C++ prototypes are:\n    " + name + "(int)\n    " + name + "(char *)\n";

    if (count > 1)
    {
        PyErr_Format (PyExc_TypeError, "%s expected %s%d arguments, got %d", name, "at most ", 1, (int) count);

        PyObject* type = nullptr;
        PyObject* value = nullptr;
        PyObject* traceback = nullptr;
        PyErr_Fetch (&type, &value, &traceback);

        if (PyObject* joined = PyUnicode_FromFormat ("%S\nAdditional information:\n%s", value, overloads.c_str()))
        {
            Py_XDECREF (value);
            value = joined;
        }

        PyErr_Restore (type, value, traceback);
        return nullptr;
    }

    PyErr_SetString (PyExc_TypeError, overloads.c_str());
    return nullptr;
}

//==============================================================================
// The engine calls that take the Python shapes above

void removeFixture (int)
{
    dmxapi::RemoveFixture();
}
void loadBankByIndex (int index)
{
    dmxapi::LoadBank (index);
}
void loadBankByName (const char* text)
{
    dmxapi::LoadBank (text);
}
void loadPresetByIndex (int index)
{
    dmxapi::LoadPreset (index);
}
void loadPresetByName (const char* text)
{
    dmxapi::LoadPreset (text);
}

constexpr char nRepeatLastFixture[] = "RepeatLastFixture";
constexpr char nRemoveFixture[] = "RemoveFixture";
constexpr char nOrvixWrite[] = "OrvixWrite";
constexpr char nMessage[] = "Message";
constexpr char nGetMaxNumCh[] = "GetMaxNumCh";
constexpr char nGetNumSelCh[] = "GetNumSelCh";
constexpr char nGetSelCh[] = "GetSelCh";
constexpr char nSelectCh[] = "SelectCh";
constexpr char nGetChName[] = "GetChName";
constexpr char nSetChVal[] = "SetChVal";
constexpr char nGetChVal[] = "GetChVal";
constexpr char nSetChInvert[] = "SetChInvert";
constexpr char nGetChInvert[] = "GetChInvert";
constexpr char nSetChEnabled[] = "SetChEnabled";
constexpr char nGetChEnabled[] = "GetChEnabled";
constexpr char nSetOscAmount[] = "SetOscAmount";
constexpr char nGetOscAmount[] = "GetOscAmount";
constexpr char nSetOscChase[] = "SetOscChase";
constexpr char nGetOscChase[] = "GetOscChase";
constexpr char nSetOscSpeed[] = "SetOscSpeed";
constexpr char nGetOscSpeed[] = "GetOscSpeed";
constexpr char nSetOscShape[] = "SetOscShape";
constexpr char nGetOscShape[] = "GetOscShape";
constexpr char nSetOscType[] = "SetOscType";
constexpr char nGetOscType[] = "GetOscType";
constexpr char nSetStLevel[] = "SetStLevel";
constexpr char nGetStLevel[] = "GetStLevel";
constexpr char nSetStBand[] = "SetStBand";
constexpr char nGetStBand[] = "GetStBand";
constexpr char nSetStAttack[] = "SetStAttack";
constexpr char nGetStAttack[] = "GetStAttack";
constexpr char nSetStRelease[] = "SetStRelease";
constexpr char nGetStRelease[] = "GetStRelease";
constexpr char nSetStDir[] = "SetStDir";
constexpr char nGetStDir[] = "GetStDir";
constexpr char nGetNumBanks[] = "GetNumBanks";
constexpr char nGetBankName[] = "GetBankName";
constexpr char nLoadBank[] = "LoadBank";
constexpr char nGetNumPresets[] = "GetNumPresets";
constexpr char nGetPresetName[] = "GetPresetName";
constexpr char nLoadPreset[] = "LoadPreset";
constexpr char nSaveCurrentPreset[] = "SaveCurrentPreset";
constexpr char nEnableEffects[] = "EnableEffects";
constexpr char nDisableEffects[] = "DisableEffects";

PyObject* removeFixtureCall (PyObject*, PyObject* arg)
{
    int unused = 0;

    if (!toInt (arg, nRemoveFixture, 1, unused))
        return nullptr;

    return guarded (
        [&]
        {
            removeFixture (unused);
            Py_RETURN_NONE;
        });
}

PyObject* orvixWrite (PyObject*, PyObject* arg)
{
    TextArgument text;

    if (!toText (arg, nOrvixWrite, 1, text))
        return nullptr;

    return guarded ([&] { return PyLong_FromLong (dmxapi::OrvixWrite (text.get())); });
}

PyObject* message (PyObject*, PyObject* arg)
{
    TextArgument text;

    if (!toText (arg, nMessage, 1, text))
        return nullptr;

    return guarded (
        [&]
        {
            dmxapi::Message (text.get());
            Py_RETURN_NONE;
        });
}

PyObject* getSelCh (PyObject*, PyObject* arg)
{
    unsigned int n = 0;

    if (!toUnsigned (arg, nGetSelCh, 1, n))
        return nullptr;

    return guarded ([&] { return PyLong_FromLong (dmxapi::GetSelCh (n)); });
}

int getMaxNumCh()
{
    return dmxapi::GetMaxNumCh();
}
int getNumBanks()
{
    return dmxapi::GetNumBanks();
}
int getNumPresets()
{
    return dmxapi::GetNumPresets();
}
int getChVal (int ch)
{
    return dmxapi::GetChVal (ch);
}
int getChInvert (int ch)
{
    return dmxapi::GetChInvert (ch);
}
int getChEnabled (int ch)
{
    return dmxapi::GetChEnabled (ch);
}
float getOscAmount (int ch)
{
    return dmxapi::GetOscAmount (ch);
}
float getOscChase (int ch)
{
    return dmxapi::GetOscChase (ch);
}
int getOscSpeed (int ch)
{
    return dmxapi::GetOscSpeed (ch);
}
float getOscShape (int ch)
{
    return dmxapi::GetOscShape (ch);
}
int getOscType (int ch)
{
    return dmxapi::GetOscType (ch);
}
float getStLevel (int ch)
{
    return dmxapi::GetStLevel (ch);
}
int getStBand (int ch)
{
    return dmxapi::GetStBand (ch);
}
float getStAttack (int ch)
{
    return dmxapi::GetStAttack (ch);
}
float getStRelease (int ch)
{
    return dmxapi::GetStRelease (ch);
}
int getStDir (int ch)
{
    return dmxapi::GetStDir (ch);
}

#define LUMORA_DMXAPI_METHOD(name, function, flags)                                                                    \
    {                                                                                                                  \
        n##name, (PyCFunction) (void (*)()) function, flags, nullptr                                                   \
    }

PyMethodDef methods[] = {
    LUMORA_DMXAPI_METHOD (RepeatLastFixture, (noArgs<nRepeatLastFixture, dmxapi::RepeatLastFixture>), METH_NOARGS),
    LUMORA_DMXAPI_METHOD (RemoveFixture, removeFixtureCall, METH_O),
    LUMORA_DMXAPI_METHOD (OrvixWrite, orvixWrite, METH_O),
    LUMORA_DMXAPI_METHOD (Message, message, METH_O),
    LUMORA_DMXAPI_METHOD (GetMaxNumCh, (noArgsInt<nGetMaxNumCh, getMaxNumCh>), METH_NOARGS),
    LUMORA_DMXAPI_METHOD (GetNumSelCh, (noArgsInt<nGetNumSelCh, dmxapi::GetNumSelCh>), METH_NOARGS),
    LUMORA_DMXAPI_METHOD (GetSelCh, getSelCh, METH_O),
    LUMORA_DMXAPI_METHOD (SelectCh, (setInt<nSelectCh, dmxapi::SelectCh>), METH_VARARGS),
    LUMORA_DMXAPI_METHOD (GetChName, (getText<nGetChName, dmxapi::GetChName>), METH_O),
    LUMORA_DMXAPI_METHOD (SetChVal, (setInt<nSetChVal, dmxapi::SetChVal>), METH_VARARGS),
    LUMORA_DMXAPI_METHOD (GetChVal, (getInt<nGetChVal, getChVal>), METH_O),
    LUMORA_DMXAPI_METHOD (SetChInvert, (setInt<nSetChInvert, dmxapi::SetChInvert>), METH_VARARGS),
    LUMORA_DMXAPI_METHOD (GetChInvert, (getInt<nGetChInvert, getChInvert>), METH_O),
    LUMORA_DMXAPI_METHOD (SetChEnabled, (setInt<nSetChEnabled, dmxapi::SetChEnabled>), METH_VARARGS),
    LUMORA_DMXAPI_METHOD (GetChEnabled, (getInt<nGetChEnabled, getChEnabled>), METH_O),
    LUMORA_DMXAPI_METHOD (SetOscAmount, (setFloat<nSetOscAmount, dmxapi::SetOscAmount>), METH_VARARGS),
    LUMORA_DMXAPI_METHOD (GetOscAmount, (getFloat<nGetOscAmount, getOscAmount>), METH_O),
    LUMORA_DMXAPI_METHOD (SetOscChase, (setFloat<nSetOscChase, dmxapi::SetOscChase>), METH_VARARGS),
    LUMORA_DMXAPI_METHOD (GetOscChase, (getFloat<nGetOscChase, getOscChase>), METH_O),
    LUMORA_DMXAPI_METHOD (SetOscSpeed, (setInt<nSetOscSpeed, dmxapi::SetOscSpeed>), METH_VARARGS),
    LUMORA_DMXAPI_METHOD (GetOscSpeed, (getInt<nGetOscSpeed, getOscSpeed>), METH_O),
    LUMORA_DMXAPI_METHOD (SetOscShape, (setFloat<nSetOscShape, dmxapi::SetOscShape>), METH_VARARGS),
    LUMORA_DMXAPI_METHOD (GetOscShape, (getFloat<nGetOscShape, getOscShape>), METH_O),
    LUMORA_DMXAPI_METHOD (SetOscType, (setInt<nSetOscType, dmxapi::SetOscType>), METH_VARARGS),
    LUMORA_DMXAPI_METHOD (GetOscType, (getInt<nGetOscType, getOscType>), METH_O),
    LUMORA_DMXAPI_METHOD (SetStLevel, (setFloat<nSetStLevel, dmxapi::SetStLevel>), METH_VARARGS),
    LUMORA_DMXAPI_METHOD (GetStLevel, (getFloat<nGetStLevel, getStLevel>), METH_O),
    LUMORA_DMXAPI_METHOD (SetStBand, (setInt<nSetStBand, dmxapi::SetStBand>), METH_VARARGS),
    LUMORA_DMXAPI_METHOD (GetStBand, (getInt<nGetStBand, getStBand>), METH_O),
    LUMORA_DMXAPI_METHOD (SetStAttack, (setFloat<nSetStAttack, dmxapi::SetStAttack>), METH_VARARGS),
    LUMORA_DMXAPI_METHOD (GetStAttack, (getFloat<nGetStAttack, getStAttack>), METH_O),
    LUMORA_DMXAPI_METHOD (SetStRelease, (setFloat<nSetStRelease, dmxapi::SetStRelease>), METH_VARARGS),
    LUMORA_DMXAPI_METHOD (GetStRelease, (getFloat<nGetStRelease, getStRelease>), METH_O),
    LUMORA_DMXAPI_METHOD (SetStDir, (setInt<nSetStDir, dmxapi::SetStDir>), METH_VARARGS),
    LUMORA_DMXAPI_METHOD (GetStDir, (getInt<nGetStDir, getStDir>), METH_O),
    LUMORA_DMXAPI_METHOD (GetNumBanks, (noArgsInt<nGetNumBanks, getNumBanks>), METH_NOARGS),
    LUMORA_DMXAPI_METHOD (GetBankName, (getText<nGetBankName, dmxapi::GetBankName>), METH_O),
    LUMORA_DMXAPI_METHOD (LoadBank, (indexOrName<nLoadBank, loadBankByIndex, loadBankByName>), METH_VARARGS),
    LUMORA_DMXAPI_METHOD (GetNumPresets, (noArgsInt<nGetNumPresets, getNumPresets>), METH_NOARGS),
    LUMORA_DMXAPI_METHOD (GetPresetName, (getText<nGetPresetName, dmxapi::GetPresetName>), METH_O),
    LUMORA_DMXAPI_METHOD (LoadPreset, (indexOrName<nLoadPreset, loadPresetByIndex, loadPresetByName>), METH_VARARGS),
    LUMORA_DMXAPI_METHOD (SaveCurrentPreset, (noArgs<nSaveCurrentPreset, dmxapi::SaveCurrentPreset>), METH_NOARGS),
    LUMORA_DMXAPI_METHOD (EnableEffects, (noArgs<nEnableEffects, dmxapi::EnableEffects>), METH_NOARGS),
    LUMORA_DMXAPI_METHOD (DisableEffects, (noArgs<nDisableEffects, dmxapi::DisableEffects>), METH_NOARGS),
    {nullptr, nullptr, 0, nullptr}};

#undef LUMORA_DMXAPI_METHOD

PyModuleDef moduleDefinition = {
    PyModuleDef_HEAD_INIT, "_DmxApi", nullptr, -1, methods, nullptr, nullptr, nullptr, nullptr};
} // namespace

extern "C" PyObject* PyInit__DmxApi()
{
    return PyModule_Create (&moduleDefinition);
}
