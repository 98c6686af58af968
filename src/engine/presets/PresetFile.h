#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class CmPreset;
class CompoundModule;

/** The preset forms by the algorithm version: texts of the version-10 form up to lastTextV10Version,
    of the version-11 form below firstXmlVersion, XML documents from it on. */
namespace presetForms
{
constexpr int lastTextV10Version = 10;
constexpr int firstXmlVersion = 12;
} // namespace presetForms

/*
    Preset files: the XML document with the root element FenwoldPreset (extension "prt"). The
    document holds the product and version, the preset's name and algorithm name, a Params element
    with one Param (nm, v, cc, nrpn, ch) per written parameter, and then the module-state elements.
    It is written by JUCE's XML writer: a UTF-8 declaration, an empty line, two spaces of
    indentation, CR LF line ends and attribute lists wrapped past 1000 characters.

    These functions run on the thread of their caller (message, host or script thread), never on
    the audio thread. None of them takes a lock; modules' writeState() takes its own where needed.
*/

/**
    Renders the live state of the compound as a preset document: the preset's name and algorithm
    name, the compound's product name and version, the root compound's parameters whose value is
    not 0 (and "Crossfade" always), then the state the compound's modules write. The bytes are the
    UTF-8 text followed by one NUL, which the block's size counts.
*/
juce::MemoryBlock writePresetXml (CompoundModule& compound, const CmPreset& preset);

/**
    Reads a preset document from the first `length` characters of the text, which become the new
    preset's state text. Up to 9 characters give a preset named "Current" without parameters; a
    text that is not XML gives null. Otherwise the preset takes its name and algorithm name from a
    FenwoldPreset root (another root leaves them "Current" and empty), the Params that have all of
    nm, v, cc, ch and nrpn, and a "Crossfade" of 0 without MIDI when the document names none.
*/
std::unique_ptr<CmPreset> readPresetXml (const juce::String& text, int length);

/** readPresetXml() over the whole text. */
std::unique_ptr<CmPreset> readPresetXml (const juce::String& text);

/**
    Reads the preset file at the path for the compound, in the form of the compound's algorithm
    version: the version-10 text form up to version 10, the version-11 form for 11, the XML document
    from 12 on, where a file that is not XML is read as the version-10 form. False, leaving `out`
    alone, when the path is empty or names no file, or when the preset read is not one of the
    compound's algorithm (its algorithm name must equal the compound's name). On success `out`
    receives the new preset.
*/
bool readPresetFile (const CompoundModule& compound, const juce::String& path, std::unique_ptr<CmPreset>& out);

/**
    Replaces the file at the path with the bytes, or creates it: the bytes go to a hidden temporary
    file in the same folder, which is then renamed over the path, so the old file stays whole until
    the new one is complete. False (with a log line, the temporary file removed and any old file
    untouched) when the folder is missing or not writable, a write fails or the rename fails.
*/
bool replaceFileWithBytes (const juce::File& file, const void* data, size_t numBytes);
