#pragma once

#include <Python.h>

/**
    The init function of the `_DmxApi` extension module, through which scripts reach the DMX
    universe, the banks and presets and the video effects.

    The interpreter start registers it with PyImport_AppendInittab before the interpreter is
    initialised; the interpreter calls it when a script first imports `_DmxApi`, on the thread that
    runs scripts and with the interpreter lock held. It creates and returns the module (44 functions,
    no constants, no per-module state), or null with a Python error set.

    The symbol is exported from the library with C linkage.
*/
extern "C" __attribute__ ((visibility ("default"))) PyObject* PyInit__DmxApi();
