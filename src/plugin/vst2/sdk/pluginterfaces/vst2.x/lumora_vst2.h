#pragma once

// The VST2 interface comes from Debian's free header (fst). JUCE's wrapper and host include the
// usual SDK paths; these two files lead them here.
//
// fst declares VstSpeakerArrangement with a flexible array of speakers, so its size is 8 bytes.
// The interface every host speaks, and JUCE's speaker code, have room for eight speakers in the
// structure itself (size 8 + 8 * 112 bytes): JUCE sizes its copies as sizeof (arrangement) plus
// the speakers beyond the eighth, and with fst's size every copy of a stereo arrangement would
// write past its allocation. The arrangement is therefore declared here with its full layout;
// the speaker records themselves are fst's, whose 112 bytes match the interface.

#define FST2VST 1
#define FST_DONT_DEPRECATE_UNKNOWN 1
#define VstSpeakerArrangement VstSpeakerArrangementFst
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcpp"
#include <pluginterfaces/fst/fst.h>
#pragma GCC diagnostic pop
#undef VstSpeakerArrangement

typedef struct VstSpeakerArrangementFull_
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
} VstSpeakerArrangement;

static_assert (sizeof (VstSpeakerProperties) == 112, "speaker record size differs from the VST2 interface");
static_assert (sizeof (VstSpeakerArrangement) == 8 + 8 * 112, "speaker arrangement size differs from the VST2 interface");
