# Precompiled headers. Most of a translation unit's compile time here is spent parsing JUCE's module
# headers (and GoogleTest's, in the tests); each kind of target parses them once into a precompiled
# header that all targets of that kind reuse.
#
# GCC takes a precompiled header only when it was made with the same options as the translation unit
# that uses it, so there is one per set of options: one for the headless libraries and one for the
# tests (which compile at other optimisation settings and see the GUI modules' definitions). A target
# reuses the header of a base target that has the same options and compiles one empty file.

option(LUMORA_PCH "Compile JUCE's and GoogleTest's headers once into precompiled headers" ON)

# With a precompiled header ccache must be told that the header's own time stamps and defines are
# covered by the hash of its contents (otherwise every compile that uses one is a miss).
if(LUMORA_PCH AND LUMORA_CCACHE)
    set(_lumora_ccache_launcher "${CMAKE_COMMAND}" -E env
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime" "${LUMORA_CCACHE}")
    set(CMAKE_C_COMPILER_LAUNCHER ${_lumora_ccache_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_lumora_ccache_launcher})
endif()

# The headers each kind of target shares.
set(LUMORA_PCH_JUCE_HEADERS
    <juce_core/juce_core.h>
    <juce_events/juce_events.h>
    <juce_data_structures/juce_data_structures.h>
    <juce_audio_basics/juce_audio_basics.h>)

# lumora_pch_base(<target> [EXECUTABLE] HEADERS <headers...> [LINKS <libraries...>] [OPTIONS <options...>])
#
# A base target that makes the precompiled header of the given headers with the compile options
# that its LINKS and OPTIONS give; lumora_pch_reuse() hands it to targets with the same options.
# The base for executables must be one itself (they compile position-independent for an executable,
# libraries for a shared object, and GCC takes no header made the other way); its LINKS must then
# bring a main().
function(lumora_pch_base target)
    cmake_parse_arguments(ARG "EXECUTABLE" "" "HEADERS;LINKS;OPTIONS" ${ARGN})
    set(source "${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp")
    if(NOT EXISTS "${source}")
        file(WRITE "${source}" "// Makes the precompiled header of ${target}.\n")
    endif()
    if(ARG_EXECUTABLE)
        add_executable(${target} "${source}")
    else()
        add_library(${target} STATIC "${source}")
    endif()
    target_link_libraries(${target} PRIVATE ${ARG_LINKS})
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    if(ARG_OPTIONS)
        target_compile_options(${target} PRIVATE ${ARG_OPTIONS})
    endif()
    if(LUMORA_PCH)
        target_precompile_headers(${target} PRIVATE ${ARG_HEADERS})
    endif()
endfunction()

# lumora_pch_reuse(<target> <base>): <target> compiles with <base>'s precompiled header.
function(lumora_pch_reuse target base)
    if(LUMORA_PCH)
        target_precompile_headers(${target} REUSE_FROM ${base})
    endif()
endfunction()
