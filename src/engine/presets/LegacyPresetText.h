#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

class CmPreset;

/*
    The two text forms of preset files that came before the XML document, used by compounds whose
    algorithm version is 10 or lower (the version-10 form) or 11 (the version-11 form). Both hold the
    preset's own stored parameters, one after another as three lines (name, value, the controller as
    one raw byte, 0xFF for none), after a line with their number:

    - version 10: the body, then the algorithm name; NUL bytes fill the block up to 5000 bytes;
    - version 11: a 4-byte big-endian length of a block that readers skip (written empty), the body,
      the preset's name, the algorithm name and an empty line, then one NUL.

    Lines are separated by line feeds; in a file each one is written as CR LF (fileLineEnds()), and
    readers drop one carriage return at the end of a line. Neither form keeps a MIDI channel or NRPN:
    readers give every parameter channel 255 and NRPN -1. A reader never fails: a short or damaged
    text gives fewer parameters or none, and empty names, and the parameter count is never trusted
    past the end of the text. Safe from any thread; not for the audio thread.
*/

/** The size of a version-10 preset block. */
constexpr size_t presetTextV10Size = 5000;

/** The longest line the readers take; a longer one is cut and its rest read as the next line. */
constexpr size_t legacyPresetMaxLine = 9999;

/**
    The version-10 form of the preset: 5000 bytes, NUL-filled after the text. A text that does not
    fit is written whole with one NUL after it, and logged. Controllers 0, 10 and 13 cannot be
    written as their byte (it would end the text or its line) and are written as none, with a log line.
*/
juce::MemoryBlock writePresetTextV10 (const CmPreset& preset);

/** The version-11 form of the preset: 4 zero bytes, the text, one NUL. Controllers as for version 10. */
juce::MemoryBlock writePresetTextV11 (const CmPreset& preset);

/**
    Reads a version-10 text from the bytes up to the first NUL: a preset named "Current" with the
    parameters and the algorithm name. Up to 9 bytes give it empty.
*/
std::unique_ptr<CmPreset> readPresetTextV10 (const void* data, size_t size);

/**
    Reads the bytes of a version-11 file: a preset named "Current", then the parameters, the name and
    the algorithm name that the text holds. Up to 9 bytes, or a skipped block that reaches past the
    end, give it empty.
*/
std::unique_ptr<CmPreset> readPresetTextV11 (const void* data, size_t size);

/** The bytes with every line feed written as CR LF, as the text forms are stored in files. */
juce::MemoryBlock fileLineEnds (const juce::MemoryBlock& bytes);
