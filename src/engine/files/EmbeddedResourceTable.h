#pragma once

/*
    The link-time contract between the engine and a resource table.

    A resource table is a library made from a folder of files by lumora_add_resource_table()
    (cmake/LumoraResources.cmake). It defines getLinkedResourceTable(), and its object file goes
    on the link line ahead of every library, so the linker takes its definition. A binary that
    links no table gets the empty table of EmbeddedResourcesDefault.cpp, a separate member of the
    engine library that the linker takes only while the function is still undefined. Linking two
    tables into one binary is a duplicate-symbol error.

    This header needs nothing but the language: the generated table source includes it.
*/

/**
    A resource table as juce_add_binary_data generates it: the resource names, and the generated
    lookup, which finds an entry by the hash of the name alone.
*/
struct EmbeddedResourceTable
{
    /** The names of the entries; numNames of them. */
    const char* const* names = nullptr;
    int numNames = 0;

    /** Returns an entry's bytes and sets size to their count, or null and 0; null in an empty table. */
    const char* (*findByHash) (const char* name, int& size) = nullptr;
};

/** The resource table linked into this binary (empty when none is). Safe from any thread. */
EmbeddedResourceTable getLinkedResourceTable() noexcept;
