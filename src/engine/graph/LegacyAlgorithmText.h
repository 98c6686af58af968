#pragma once

#include "engine/graph/AlgorithmText.h"
#include "engine/graph/LegacyAlgorithmBlock.h"

#include <juce_core/juce_core.h>

class CompoundModule;

/*
    The readers of the line-oriented algorithm texts (versions 0 to 12), which loadAlgorithm() picks
    by the text's version. A block starts after the line "N|<algorithm name>"; it lists the modules
    with their parameters and pins, the mono and stereo connections, the published parameters, the
    factory presets, the background and the description, and from version 9 on the preset page,
    the page visibility and the text view. Each reader fills the compound as the XML reader does:
    the same settings in the same order, modules numbered in creation order for the connections.

    A block cut off by the end of the text, a text without the block, a nested compound that does
    not load and an algorithm that contains itself give false (logged); modules added before a
    nested compound failed stay. Message thread, before the engine processes audio.
*/

/** Version 3: parameters without smoothing or MIDI, published parameters without a control type. */
bool readAlgorithmTextV3 (CompoundModule& compound, const juce::String& text, const juce::String& algorithmName);

/** Versions 4 to 7: parameters with smoothing, curve and chaos. */
bool readAlgorithmTextV4to7 (CompoundModule& compound, const juce::String& text, const juce::String& algorithmName);

/** Version 8: parameters and factory presets with a controller. */
bool readAlgorithmTextV8 (CompoundModule& compound, const juce::String& text, const juce::String& algorithmName);

/**
    Versions 0 to 2 and 9 to 12: MIDI channel and NRPN, preset page, page visibility and text view.
    Nested compounds are read in the version 8 form.
*/
bool readAlgorithmTextV9to12 (CompoundModule& compound, const juce::String& text, const juce::String& algorithmName);

/** The reader of the given form, with the context of the reads around it. */
bool readLegacyAlgorithmText (CompoundModule& compound, const juce::String& text, const juce::String& algorithmName,
                              LegacyAlgorithmForm form, AlgorithmReadContext& context);

/** The form in which a block of the given form reads its nested compounds. */
LegacyAlgorithmForm nestedLegacyForm (LegacyAlgorithmForm form) noexcept;
