/*
    The host control table of Lumora's VST2 plug-ins, for host programs (C or C++).

    After VSTPluginMain has returned the plug-in record (AEffect), the record's `user` pointer holds
    the address of one HostControlTable. Every record of the library, first instance or not, points
    to the same table, and its functions always act on the first (live) instance of the process.

    Names pass in and out as NUL-terminated UTF-8. A returned name belongs to the plug-in; the host
    program must not free it, and may use it only until the call that rebuilds it:
      - hostGetShowName: until the next hostAttach;
      - hostGetCurrentShowName: until its next call;
      - hostGetBankName: until the next hostGetBankCount or hostGetBankName;
      - hostGetPresetName: until the next hostGetPresetCount or hostGetPresetName.
    A null name passed in gives the empty answer (0, false, null) and does nothing. The functions
    must not be called from two threads at the same time. Those that reach banks and presets wait
    up to about 2 seconds for the plug-in's message thread and give the empty answer when it does
    not come. With no live instance they do nothing and give the empty answer; the DMX output calls
    then never start an output of their own.

    A bool result is one byte, 1 for true. The 32-bit build, where there is one, uses the C calling
    convention.
*/
#ifndef LUMORA_HOST_CONTROL_H
#define LUMORA_HOST_CONTROL_H

#ifndef __cplusplus
 #include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C"
{
#endif

typedef struct HostControlTable
{
    /** Marks a host program as attached (the DMX universe then leaves its own tempo alone) and lists the shows. */
    void (*hostAttach) (void* context);
    /** Sets the engine tempo; ignored unless 1 to 999 beats per minute. */
    void (*hostSetTempo) (float bpm);
    /** Sets the engine parameter "Volume" (decibels); ignored unless finite. */
    void (*hostSetVolume) (float value);
    /** The serial of the detected USB DMX interface (1234 for an Open DMX box), 0 for none. */
    int (*hostIsUsbInterfaceFound) (void);
    /** The number of shows hostAttach listed. */
    int (*hostGetShowCount) (void);
    /** The current show's name ("Default Show" when none is set). */
    const char* (*hostGetCurrentShowName) (void);
    /** A listed show by index, null out of range. */
    const char* (*hostGetShowName) (int index);
    /** Switches to a listed show (or "Default Show"); true when it is, or already was, the current one. */
    bool (*hostLoadShow) (const char* show);
    /** The number of banks of the current show. */
    int (*hostGetBankCount) (void);
    /** A bank name by index, null out of range. */
    const char* (*hostGetBankName) (int index);
    /** The number of presets of the (last) bank of that exact name, 0 for none. */
    int (*hostGetPresetCount) (const char* bank);
    /** A preset name of that bank by index, null out of range. */
    const char* (*hostGetPresetName) (const char* bank, int index);
    /**
        Sets the fade time of this and every later preset change (seconds, at least 0; ignored
        otherwise, with the preset), then selects the bank and its preset by their exact names.
    */
    void (*hostLoadPreset) (const char* bank, const char* preset, float fadeSeconds);
    /** Stops the DMX output (USB and Art-Net) from the output thread's next pass. */
    void (*hostSuspendDmxOutput) (void);
    /** Starts the DMX output again. */
    void (*hostResumeDmxOutput) (void);
} HostControlTable;

#ifdef __cplusplus
}
static_assert (sizeof (HostControlTable) == 15 * sizeof (void*), "the host control table holds 15 function pointers");
static_assert (sizeof (bool) == 1, "a bool result is one byte");
#else
_Static_assert (sizeof (HostControlTable) == 15 * sizeof (void*), "the host control table holds 15 function pointers");
_Static_assert (sizeof (bool) == 1, "a bool result is one byte");
#endif

#endif
