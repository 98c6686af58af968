// The embedded interpreter is never finalised: its memory is still held when a test process ends,
// partly in blocks that LeakSanitizer cannot see through (Python's own small-object arenas). Those
// blocks are not leaks, so LeakSanitizer leaves allocations made inside libpython alone in every
// binary that starts the interpreter.

extern "C" __attribute__ ((visibility ("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libpython3\n";
}
