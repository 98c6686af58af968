# The layers of the headless code: one static library per folder of src/, each seeing the headers of
# its own folder and of the libraries it links, and nothing else.
#
# Sources include the project's headers by their path under src/ ("engine/graph/ADspModule.h"), so src/
# itself cannot be an include directory: every folder would resolve from every library. Instead each
# library gets an include root of its own in the build tree that holds one symbolic link, named like
# its folder, to that folder. A library's PUBLIC include directory is its root; linking a library
# adds its root (and those of the libraries it links), so "dmx/..." resolves only in code that links
# the DMX library, and an include the wrong way up fails to compile.

# Makes <root> hold exactly the given links: <root>/<name> -> <target> for each "<name>=<target>".
function(_lumora_link_root root)
    file(MAKE_DIRECTORY "${root}")
    # Links left by an earlier configuration would let a removed folder resolve; file(REMOVE) takes
    # the links themselves, never what they point to.
    file(GLOB stale LIST_DIRECTORIES true "${root}/*")
    if(stale)
        file(REMOVE ${stale})
    endif()
    foreach(entry IN LISTS ARGN)
        string(REPLACE "=" ";" pair "${entry}")
        list(GET pair 0 name)
        list(GET pair 1 target)
        file(CREATE_LINK "${target}" "${root}/${name}" SYMBOLIC)
    endforeach()
endfunction()

# The include root of <target>: a folder of the build tree with one link per folder of src/ named.
# Returns its path in <out>.
function(lumora_include_root target out)
    set(root "${CMAKE_BINARY_DIR}/include/${target}")
    set(links)
    foreach(folder IN LISTS ARGN)
        list(APPEND links "${folder}=${PROJECT_SOURCE_DIR}/src/${folder}")
    endforeach()
    _lumora_link_root("${root}" ${links})
    set(${out} "${root}" PARENT_SCOPE)
endfunction()

# lumora_add_layer(<target> FOLDER <folder of src/> [LINKS <libraries...>] [GRAPHICS <pch base>])
#
# A static library of the headless code for one folder of src/ (sources are added by the folder's
# own CMakeLists.txt). It sees its folder's headers, those of the libraries in LINKS (linked PUBLIC,
# so that its users see them too) and the headers of JUCE's headless modules only. It compiles with
# the layers' precompiled JUCE headers.
#
# With GRAPHICS the library also sees juce_graphics (drawing into images, no window), privately: the
# layers above it do not, so its headers that they include must not include juce_graphics. It then
# compiles with the precompiled headers of the given base, made with the same options.
#
# JUCE's compiled code comes from the binary (cmake/LumoraJuce.cmake). A binary that sets the
# property LUMORA_JUCE_LIBRARY to its JUCE library gets it on the link line after every layer, where
# a static library must come to serve them; without the property the binary places JUCE itself.
function(lumora_add_layer target)
    cmake_parse_arguments(ARG "" "FOLDER;GRAPHICS" "LINKS" ${ARGN})
    lumora_include_root(${target} root ${ARG_FOLDER})

    add_library(${target} STATIC)
    target_include_directories(${target} PUBLIC "${root}")
    target_link_libraries(${target}
        PUBLIC ${ARG_LINKS} lumora_juce_headers
        INTERFACE "$<LINK_ONLY:$<TARGET_PROPERTY:LUMORA_JUCE_LIBRARY>>"
        PRIVATE lumora_warnings)
    if(ARG_GRAPHICS)
        target_link_libraries(${target} PRIVATE lumora_juce_graphics_headers)
        lumora_pch_reuse(${target} ${ARG_GRAPHICS})
    else()
        lumora_pch_reuse(${target} lumora_layer_pch)
    endif()
endfunction()
