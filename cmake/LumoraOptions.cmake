# Build options shared by every target: sanitizers, ccache and warnings.

set(LUMORA_SANITIZE "" CACHE STRING "Sanitizers to build with: empty, 'address' (with undefined) or 'thread'")
set_property(CACHE LUMORA_SANITIZE PROPERTY STRINGS "" address thread)

if(LUMORA_SANITIZE STREQUAL "address")
    set(_lumora_san_flags -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
elseif(LUMORA_SANITIZE STREQUAL "thread")
    set(_lumora_san_flags -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT LUMORA_SANITIZE STREQUAL "")
    message(FATAL_ERROR "LUMORA_SANITIZE must be empty, 'address' or 'thread'")
endif()

if(_lumora_san_flags)
    add_compile_options(${_lumora_san_flags})
    add_link_options(${_lumora_san_flags})
endif()

find_program(LUMORA_CCACHE ccache)
if(LUMORA_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${LUMORA_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${LUMORA_CCACHE}")
endif()

# Warnings for the project's own code (JUCE's sources are compiled with JUCE's own settings).
add_library(lumora_warnings INTERFACE)
target_compile_options(lumora_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)
