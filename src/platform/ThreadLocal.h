#pragma once

/**
    Marks a thread_local variable of the project's own as part of the thread's static TLS block.

    The plug-in is a dlopen'ed library: its thread_local variables would otherwise live in dynamic
    TLS, which glibc allocates on a thread's first use of them (an allocation the audio thread must
    not make) and which stays behind in each thread's table after the host unloads the library
    (where LeakSanitizer then reads it and crashes). The project's thread_locals are a few bytes:
    they fit in the static TLS that glibc keeps for dlopen'ed libraries.
*/
#define LUMORA_STATIC_TLS __attribute__ ((tls_model ("initial-exec")))
