#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <string_view>

/*
    The resources built into the binary (images, the built-in algorithm text, the control-look
    preferences text), found by name, and the process-wide design text.

    The resources come from the resource table linked into the binary (EmbeddedResourceTable.h);
    the plug-ins link the table of the project's resources folder. A resource's name is made from
    its file name by resourceNameFromFileName().
*/

/**
    The hash of a resource name: starting from 0, hash = hash * 31 + byte for each byte, the byte
    taken as a signed 8-bit number (so bytes above 127 count as byte - 256), modulo 2^32. "abc"
    gives 96354; an empty or null name gives 0. It is the hash the generated table looks names up by.
*/
uint32_t resourceNameHash (const char* name) noexcept;

/**
    The resource name of a file: the file name without its folder (after the last "/" or "\",
    as algorithm texts write folders), with every "." and every blank turned into "_" and every
    "-" left out. "ORVIX\knob-075.png" gives "knob075_png". Start-up forms the names of its texts
    by the same rule.
*/
juce::String resourceNameFromFileName (const juce::String& fileName);

/**
    Finds a resource by its name (a zero-terminated byte string). Returns its bytes, which stay
    valid for the life of the process and are followed by a zero byte, and sets size to their
    count. A null, empty or unknown name gives null and size 0; so does a name that only shares
    its hash with an entry's name.

    Safe from any thread; it neither allocates nor locks.
*/
const char* findEmbeddedResource (const char* name, int& size) noexcept;

//==============================================================================
/** The process-wide design text (a byte string, XML when set); empty until set. Safe from any
    thread except the audio thread (it copies the text). */
std::string getDesignText();

/** Replaces the process-wide design text (the algorithm loader stores its design text here).
    Safe from any thread except the audio thread. */
void setDesignText (std::string_view bytes);

/**
    Called by the control surface right before it parses the design text. The design text is
    the one the algorithm loader stored, so this leaves it as it is.
*/
void loadDesignText();
