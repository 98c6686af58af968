#include "scripting/DmxApiModule.h"

#include "scripting/DmxApiNative.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

// The Python side of `_DmxApi`: argument checks and conversions, result conversions and the method
// table. A function is one row of the table: its Python name and the native function, whose
// signature decides how the arguments are taken and the result is returned. Every function runs
// with the interpreter lock held, on the thread that runs scripts.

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

/** Checks that a function of several arguments got exactly that many. */
bool hasArgumentCount (PyObject* args, const char* function, int expected)
{
    const auto count = PyTuple_GET_SIZE (args);

    if (count == expected)
        return true;

    PyErr_Format (PyExc_TypeError, "%s expected %s%d arguments, got %d", function, "", expected, (int) count);
    return false;
}

/** How an argument of a native function is taken from Python: where it is held, and its check. */
template <typename Native> struct Argument;

template <> struct Argument<int>
{
    int value = 0;

    bool take (PyObject* object, const char* function, int position)
    {
        return toInt (object, function, position, value);
    }
    int get() const noexcept { return value; }
};

template <> struct Argument<unsigned int>
{
    unsigned int value = 0;

    bool take (PyObject* object, const char* function, int position)
    {
        return toUnsigned (object, function, position, value);
    }
    unsigned int get() const noexcept { return value; }
};

template <> struct Argument<float>
{
    float value = 0.0f;

    bool take (PyObject* object, const char* function, int position)
    {
        return toFloat (object, function, position, value);
    }
    float get() const noexcept { return value; }
};

template <> struct Argument<const char*>
{
    TextArgument value;

    bool take (PyObject* object, const char* function, int position)
    {
        return toText (object, function, position, value);
    }
    const char* get() const noexcept { return value.get(); }
};

//==============================================================================
// Results

PyObject* toPython (int value)
{
    return PyLong_FromLong (value);
}

PyObject* toPython (float value)
{
    return PyFloat_FromDouble ((double) value);
}

/** A text as a str (undecodable bytes kept as surrogates), or None for no text. */
PyObject* toPython (const char* text)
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
// The generic binding

/** A function's Python name, as a template argument. */
template <size_t size> struct FunctionName
{
    constexpr FunctionName (const char (&name)[size]) { std::copy_n (name, size, text); }

    char text[size];
};

/** The argument types of a native function. */
template <typename Function> struct Signature;

template <typename Result, typename... Arguments, bool isNoexcept>
struct Signature<Result (*) (Arguments...) noexcept (isNoexcept)>
{
    using ArgumentTypes = std::tuple<Arguments...>;
    static constexpr int arity = (int) sizeof...(Arguments);
};

/**
    Takes the arguments of a native function from Python in order (the first failure raises), calls
    the function and converts its result: None for void, else an int, a float or a str.
*/
template <FunctionName name, auto function, typename... Arguments, size_t... index>
PyObject* callWith (PyObject* args, std::tuple<Arguments...>*, std::index_sequence<index...>)
{
    std::tuple<Argument<Arguments>...> values;

    if constexpr (sizeof...(Arguments) == 1)
    {
        if (!std::get<0> (values).take (args, name.text, 1))
            return nullptr;
    }
    else if constexpr (sizeof...(Arguments) > 1)
    {
        if (!hasArgumentCount (args, name.text, (int) sizeof...(Arguments)))
            return nullptr;

        if (!(std::get<index> (values).take (PyTuple_GET_ITEM (args, index), name.text, (int) index + 1) && ...))
            return nullptr;
    }

    return guarded (
        [&]() -> PyObject*
        {
            if constexpr (std::is_void_v<decltype (function (std::get<index> (values).get()...))>)
            {
                function (std::get<index> (values).get()...);
                Py_RETURN_NONE;
            }
            else
            {
                return toPython (function (std::get<index> (values).get()...));
            }
        });
}

/**
    The Python function of a native one. Its shape follows the native signature: no argument
    (METH_NOARGS: args is null), one (METH_O: args is the argument itself), or several (METH_VARARGS:
    args is a tuple whose length is checked).
*/
template <FunctionName name, auto function> PyObject* callNative (PyObject*, PyObject* args)
{
    using Native = Signature<decltype (function)>;
    return callWith<name, function> (args, (typename Native::ArgumentTypes*) nullptr,
                                     std::make_index_sequence<Native::arity>{});
}

/** The method table entry of a native function. */
template <FunctionName name, auto function> PyMethodDef bind()
{
    constexpr int arity = Signature<decltype (function)>::arity;
    constexpr int flags = arity == 0 ? METH_NOARGS : arity == 1 ? METH_O : METH_VARARGS;
    return {name.text, &callNative<name, function>, flags, nullptr};
}

/**
    The functions that take either an index or a name. A Python int that fits 32 bits calls the
    index form; a str or None calls the name form; anything else, or another number of arguments,
    raises TypeError listing both forms.
*/
template <FunctionName function, void (*byIndex) (int), void (*byName) (const char*)>
PyObject* indexOrName (PyObject*, PyObject* args)
{
    const char* const name = function.text;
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

/** The method table entry of a function that takes an index or a name. */
template <FunctionName name, void (*byIndex) (int), void (*byName) (const char*)> PyMethodDef bindIndexOrName()
{
    return {name.text, &indexOrName<name, byIndex, byName>, METH_VARARGS, nullptr};
}

//==============================================================================
// The module's functions, in the order the module lists them

/** The Python form takes a fixture number, which no longer means anything. */
void removeFixture (int)
{
    dmxapi::RemoveFixture();
}

using namespace dmxapi;

PyMethodDef methods[] = {
    bind<"RepeatLastFixture", RepeatLastFixture>(),
    bind<"RemoveFixture", removeFixture>(),
    bind<"OrvixWrite", OrvixWrite>(),
    bind<"Message", Message>(),
    bind<"GetMaxNumCh", GetMaxNumCh>(),
    bind<"GetNumSelCh", GetNumSelCh>(),
    bind<"GetSelCh", GetSelCh>(),
    bind<"SelectCh", SelectCh>(),
    bind<"GetChName", GetChName>(),
    bind<"SetChVal", SetChVal>(),
    bind<"GetChVal", GetChVal>(),
    bind<"SetChInvert", SetChInvert>(),
    bind<"GetChInvert", GetChInvert>(),
    bind<"SetChEnabled", SetChEnabled>(),
    bind<"GetChEnabled", GetChEnabled>(),
    bind<"SetOscAmount", SetOscAmount>(),
    bind<"GetOscAmount", GetOscAmount>(),
    bind<"SetOscChase", SetOscChase>(),
    bind<"GetOscChase", GetOscChase>(),
    bind<"SetOscSpeed", SetOscSpeed>(),
    bind<"GetOscSpeed", GetOscSpeed>(),
    bind<"SetOscShape", SetOscShape>(),
    bind<"GetOscShape", GetOscShape>(),
    bind<"SetOscType", SetOscType>(),
    bind<"GetOscType", GetOscType>(),
    bind<"SetStLevel", SetStLevel>(),
    bind<"GetStLevel", GetStLevel>(),
    bind<"SetStBand", SetStBand>(),
    bind<"GetStBand", GetStBand>(),
    bind<"SetStAttack", SetStAttack>(),
    bind<"GetStAttack", GetStAttack>(),
    bind<"SetStRelease", SetStRelease>(),
    bind<"GetStRelease", GetStRelease>(),
    bind<"SetStDir", SetStDir>(),
    bind<"GetStDir", GetStDir>(),
    bind<"GetNumBanks", GetNumBanks>(),
    bind<"GetBankName", GetBankName>(),
    bindIndexOrName<"LoadBank", LoadBank, LoadBank>(),
    bind<"GetNumPresets", GetNumPresets>(),
    bind<"GetPresetName", GetPresetName>(),
    bindIndexOrName<"LoadPreset", LoadPreset, LoadPreset>(),
    bind<"SaveCurrentPreset", SaveCurrentPreset>(),
    bind<"EnableEffects", EnableEffects>(),
    bind<"DisableEffects", DisableEffects>(),
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef moduleDefinition = {
    PyModuleDef_HEAD_INIT, "_DmxApi", nullptr, -1, methods, nullptr, nullptr, nullptr, nullptr};
} // namespace

extern "C" PyObject* PyInit__DmxApi()
{
    return PyModule_Create (&moduleDefinition);
}
