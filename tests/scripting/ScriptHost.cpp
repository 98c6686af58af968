// A stand-in for a plug-in host: loads a library with local symbol binding, as hosts load
// plug-ins, and calls its script entry.
//
//     lumora_script_host <library> <data folder or -> <Python home or -> <script source>
//
// "-" stands for an empty text (not known, the system's Python).
// The exit code is the entry's result (0 ran, 1 raised, 2 no interpreter), or 64 and above when
// the library or its entry cannot be loaded.

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf (stderr, "usage: %s <library> <data folder> <python home> <script>\n", argv[0]);
        return 64;
    }

    void* library = dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
    {
        std::fprintf (stderr, "cannot load the library: %s\n", dlerror());
        return 65;
    }

    using Entry = int (*) (const char*, const char*, const char*);
    auto entry = reinterpret_cast<Entry> (dlsym (library, "lumoraTestRunScript"));

    if (entry == nullptr)
    {
        std::fprintf (stderr, "the library has no script entry: %s\n", dlerror());
        return 66;
    }

    auto textOf = [] (const char* argument) { return std::strcmp (argument, "-") == 0 ? "" : argument; };
    return entry (textOf (argv[2]), textOf (argv[3]), argv[4]);
}
