# How the project consumes JUCE.
#
# JUCE modules are source libraries: every target that links one compiles it. The engine library
# must be linked both into the plug-ins and into the tests and tools, so it is compiled against
# JUCE's headers only (lumora_juce_headers) and the final binaries bring JUCE's compiled code:
#   - lumora_juce_common: the modules that compile the same for both (core to OpenGL), once;
#   - the plug-ins through lumora_plugin_juce: the plug-in side of juce_audio_processors, shared by
#     both variants (only the format wrappers differ between them, and those juce_add_plugin
#     compiles per variant), over lumora_juce_common;
#   - tests and tools through lumora_juce: juce_audio_processors as a host of VST3 and VST2
#     plug-ins, over lumora_juce_common (the project's host plays its own signal: no audio devices).
# All of them share one set of JUCE configuration flags (lumora_juce_config) so that JUCE's
# classes have the same layout everywhere.

set(LUMORA_VST2_SDK_DIR "${CMAKE_SOURCE_DIR}/src/plugin/vst2/sdk")
juce_set_vst2_sdk_path("${LUMORA_VST2_SDK_DIR}")

# Everything that includes the VST2 interface: fst marks its guessed parts with #warning.
add_library(lumora_vst2_sdk INTERFACE)
target_include_directories(lumora_vst2_sdk INTERFACE "${LUMORA_VST2_SDK_DIR}")
target_compile_options(lumora_vst2_sdk INTERFACE -Wno-cpp)

# Code that calls into the other side of the VST2 interface (a plug-in's wrapper calling its host,
# a host calling its plug-in). JUCE declares the interface's C types inside a namespace of its own,
# so the two sides name the same function types differently and clang's function check (part of
# its UndefinedBehaviorSanitizer) would report every such call; it stays on everywhere else.
add_library(lumora_vst2_calls INTERFACE)
if(LUMORA_SANITIZE STREQUAL "address" AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(lumora_vst2_calls INTERFACE -fno-sanitize=function)
endif()

add_library(lumora_juce_config INTERFACE)
target_compile_definitions(lumora_juce_config INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)
target_link_libraries(lumora_juce_config INTERFACE juce::juce_recommended_config_flags)

# The plug-in formats every variant is built as; JUCE's modules read these when compiled.
set(LUMORA_PLUGIN_FORMAT_DEFS
    JucePlugin_Build_VST=1
    JucePlugin_Build_VST3=1
    JucePlugin_Build_AU=0
    JucePlugin_Build_AUv3=0
    JucePlugin_Build_AAX=0
    JucePlugin_Build_Standalone=0
    JucePlugin_Build_Unity=0
    JucePlugin_Build_LV2=0
    JucePlugin_Enable_ARA=0)

# Modules the headless engine may use, and the ones the GUI side and the plug-ins add.
set(LUMORA_JUCE_ENGINE_MODULES
    juce_core juce_events juce_data_structures juce_audio_basics juce_audio_formats juce_dsp)
set(LUMORA_JUCE_GUI_MODULES
    juce_graphics juce_gui_basics juce_gui_extra juce_opengl juce_audio_processors)

# _lumora_juce_header_target(<target> [OWN_ROOT] <modules...>)
#
# The headers of the given modules. JUCE keeps all its modules in one folder, so through that folder
# every module's header resolves; with OWN_ROOT the target's include directory is a folder of its own
# holding links to the given modules alone (see cmake/LumoraLayers.cmake), and any other module's
# header fails to compile in code that uses only this target.
function(_lumora_juce_header_target target)
    cmake_parse_arguments(ARG "OWN_ROOT" "" "" ${ARGN})
    add_library(${target} INTERFACE)
    if(ARG_OWN_ROOT)
        set(links)
        foreach(module IN LISTS ARG_UNPARSED_ARGUMENTS)
            list(APPEND links "${module}=${JUCE_MODULES_DIR}/${module}")
        endforeach()
        _lumora_link_root("${CMAKE_BINARY_DIR}/include/${target}" ${links})
        target_include_directories(${target} SYSTEM INTERFACE "${CMAKE_BINARY_DIR}/include/${target}")
    endif()
    foreach(module IN LISTS ARG_UNPARSED_ARGUMENTS)
        if(NOT ARG_OWN_ROOT)
            target_include_directories(${target} SYSTEM INTERFACE
                "$<TARGET_PROPERTY:juce::${module},INTERFACE_INCLUDE_DIRECTORIES>")
        endif()
        target_compile_definitions(${target} INTERFACE
            "$<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>"
            JUCE_MODULE_AVAILABLE_${module}=1)
    endforeach()
    target_compile_definitions(${target} INTERFACE JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)
    target_link_libraries(${target} INTERFACE lumora_juce_config)
endfunction()

# The headless libraries see the engine's modules only.
_lumora_juce_header_target(lumora_juce_headers OWN_ROOT ${LUMORA_JUCE_ENGINE_MODULES})
# The video scene draws into images: juce_graphics beside them, still no window.
_lumora_juce_header_target(lumora_juce_graphics_headers OWN_ROOT juce_graphics)
_lumora_juce_header_target(lumora_juce_gui_headers ${LUMORA_JUCE_ENGINE_MODULES} ${LUMORA_JUCE_GUI_MODULES})

# What the plug-ins use: no audio devices (the host owns them).
set(LUMORA_JUCE_PLUGIN_MODULES
    juce_graphics juce_gui_basics juce_gui_extra juce_opengl juce_audio_processors)
_lumora_juce_header_target(lumora_plugin_juce_headers ${LUMORA_JUCE_ENGINE_MODULES} ${LUMORA_JUCE_PLUGIN_MODULES})

# A sanitizer tree can link the JUCE libraries another tree of this project has already compiled
# (the normal build) instead of compiling JUCE again: JUCE's own code is not instrumented anyway.
set(LUMORA_JUCE_PREBUILT_DIR "" CACHE PATH
    "A build tree of this project whose compiled JUCE libraries this tree links instead of compiling JUCE")

# JUCE's own code is compiled with line tables only: backtraces through it still name file and line,
# while full debug information made its modules compile a fifth slower and their objects three
# times larger (read again by every link). The project's own code keeps full debug information.
set(LUMORA_JUCE_DEBUG_OPTIONS $<$<CONFIG:RelWithDebInfo>:-g1>)

# A static library that compiles the given JUCE modules once; its users see their headers through
# the matching header target.
function(_lumora_juce_library target)
    if(LUMORA_JUCE_PREBUILT_DIR)
        _lumora_juce_prebuilt_library(${target} ${ARGN})
        return()
    endif()

    add_library(${target} STATIC)
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    foreach(module IN LISTS ARGN)
        target_link_libraries(${target} PRIVATE juce::${module})
    endforeach()
    target_link_libraries(${target} PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_compile_options(${target} PRIVATE ${LUMORA_JUCE_DEBUG_OPTIONS})
    # Under AddressSanitizer JUCE's own code is left uninstrumented: the runtime still watches every
    # allocation it makes (malloc and new are replaced), and the sanitized build compiles much faster.
    if(LUMORA_SANITIZE STREQUAL "address")
        target_compile_options(${target} PRIVATE -fno-sanitize=all)
    endif()
endfunction()

# The same library taken from LUMORA_JUCE_PREBUILT_DIR: the archive, and the system libraries its
# modules need (the modules themselves are left out, since linking them would compile them again).
function(_lumora_juce_prebuilt_library target)
    set(archive "${LUMORA_JUCE_PREBUILT_DIR}/lib${target}.a")
    if(NOT EXISTS "${archive}")
        message(FATAL_ERROR "LUMORA_JUCE_PREBUILT_DIR: ${archive} is missing; build that tree first")
    endif()

    set(system_libs juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    foreach(module IN LISTS ARGN)
        get_target_property(deps juce::${module} INTERFACE_LINK_LIBRARIES)
        foreach(dep IN LISTS deps)
            if(dep AND NOT dep MATCHES "^(juce::)?juce_[a-z0-9_]+$")
                list(APPEND system_libs ${dep})
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES system_libs)

    add_library(${target} STATIC IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES IMPORTED_LOCATION "${archive}")
    target_link_libraries(${target} INTERFACE ${system_libs} juce::juce_atomic_wrapper)
endfunction()

# An imported library takes only the usage requirements of the compiled one.
if(LUMORA_JUCE_PREBUILT_DIR)
    set(_lumora_juce_public INTERFACE)
else()
    set(_lumora_juce_public PUBLIC)
endif()

# The modules every binary needs and that nothing below compiles differently: none of them reads
# the plug-in or host settings on Linux.
set(LUMORA_JUCE_COMMON_MODULES
    ${LUMORA_JUCE_ENGINE_MODULES} juce_graphics juce_gui_basics juce_gui_extra juce_opengl)
_lumora_juce_header_target(lumora_juce_common_headers ${LUMORA_JUCE_COMMON_MODULES})
_lumora_juce_library(lumora_juce_common ${LUMORA_JUCE_COMMON_MODULES})
target_link_libraries(lumora_juce_common ${_lumora_juce_public} lumora_juce_common_headers)

# The two libraries over it (cmake/juce/CMakeLists.txt): a folder of their own, where the common
# modules' sources, which linking a module brings along with its dependencies, are not compiled.
add_subdirectory("${CMAKE_CURRENT_LIST_DIR}/juce" "${CMAKE_BINARY_DIR}/juce")
