#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <memory>
#include <vector>

class CompoundModule;

/**
    What a read of an algorithm text carries from a compound into the nested compounds it creates:
    the names of the algorithms being read, outermost first, so that an algorithm that names itself
    or any algorithm above it is refused instead of being read without end; and the text's XML
    document, parsed by the outermost read and used by the nested ones that read the same text.
*/
struct AlgorithmReadContext
{
    std::vector<juce::String> openAlgorithms;

    /** The text the document was parsed from. */
    juce::String documentText;
    std::unique_ptr<const juce::XmlElement> document;

    /** Nested compounds go no deeper than this, so that a long chain of blocks cannot exhaust the stack. */
    static constexpr size_t maxNesting = 256;

    /** Whether the algorithm is being read already, in this compound or one around it. */
    bool isOpen (const juce::String& name) const
    {
        return std::find (openAlgorithms.begin(), openAlgorithms.end(), name) != openAlgorithms.end();
    }
};

/** Marks an algorithm as being read for as long as it lives. */
class OpenAlgorithmScope
{
public:
    OpenAlgorithmScope (AlgorithmReadContext& readContext, const juce::String& name) : context (readContext)
    {
        context.openAlgorithms.push_back (name);
    }

    ~OpenAlgorithmScope() { context.openAlgorithms.pop_back(); }

private:
    AlgorithmReadContext& context;

    JUCE_DECLARE_NON_COPYABLE (OpenAlgorithmScope)
};

/**
    Whether a reader may start reading the algorithm inside the reads of the context: false, with a
    log line, when the algorithm is being read around it already (it would contain itself) or the
    compounds are nested too deep.
*/
bool canOpenAlgorithm (const AlgorithmReadContext& context, const juce::String& algorithmName);

/**
    Empties the compound and fills it from an algorithm text by the reader of the text's version
    ("V|<version>" on its first line). The design text becomes the process-wide design text.
    Returns the reader's result; false for a bad first line or a version no reader takes. The
    version is stored in the compound once the first line is read. Version 13 is XML; versions 0 to
    12 are the line-oriented texts (LegacyAlgorithmText.h). Whenever a reader was chosen
    (versions 0 to 13), the compound's parameters are refreshed and ChangeCode::algorithmLoaded is
    notified before returning, whatever the result. Message thread, before the engine processes audio.
*/
bool loadAlgorithm (CompoundModule& compound, const juce::String& text, const juce::String& designText);

/**
    The version-13 reader: fills the compound from the ALGO element of the given name in the XML
    part of the text. False when the text holds no XML document, no ALGO of that name, a nested
    compound fails to load, or the algorithm refers to itself through its nested compounds.
*/
bool readAlgorithmXml (CompoundModule& compound, const juce::String& text, const juce::String& algorithmName,
                       AlgorithmReadContext& context);

/** readAlgorithmXml with a fresh context. */
bool readAlgorithmXml (CompoundModule& compound, const juce::String& text, const juce::String& algorithmName);
