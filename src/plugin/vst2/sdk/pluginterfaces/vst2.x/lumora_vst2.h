#pragma once

// The VST2 interface comes from Debian's free header (fst). JUCE's wrapper and host include the
// usual SDK paths; the files beside this one lead them here.
//
// fst reconstructs the interface and three of its records are smaller than the ones hosts and
// plug-ins exchange. JUCE's code sizes and fills them by the interface's layout, so they are
// declared here with that layout (fst's own declarations are renamed out of the way):
//   - VstSpeakerArrangement has room for eight speakers in the record itself (8 + 8 * 112 bytes).
//     fst gives it a flexible array (8 bytes): JUCE sizes its copies as the record plus the
//     speakers beyond the eighth, so every copy of a mono or stereo arrangement overran its
//     allocation.
//   - VstPinProperties ends with 48 reserved bytes (128 bytes). fst stops after the short label
//     (80 bytes); JUCE writes the short label with its terminating zero into the ninth byte, past
//     the end of fst's record.
//   - VstTimeInfo holds the SMPTE offset and frame rate right after the time signature, in an
//     88-byte record. fst places them at the end, past what a host passes, so a plug-in read
//     them from beyond the host's record whenever the host marked SMPTE as valid.
// fst's speaker records (112 bytes) and everything else are used as they are.

#define FST2VST 1
#define FST_DONT_DEPRECATE_UNKNOWN 1
#define VstSpeakerArrangement VstSpeakerArrangementFst
#define VstPinProperties VstPinPropertiesFst
#define VstTimeInfo VstTimeInfoFst
#include <pluginterfaces/fst/fst.h>
#undef VstSpeakerArrangement
#undef VstPinProperties
#undef VstTimeInfo

typedef struct VstSpeakerArrangementFull_
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
} VstSpeakerArrangement;

typedef struct VstPinPropertiesFull_
{
    char label[64];
    int flags;
    int arrangementType;
    char shortLabel[8];
    char future[48];
} VstPinProperties;

typedef struct VstTimeInfoFull_
{
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    int timeSigNumerator;
    int timeSigDenominator;
    int smpteOffset;
    int smpteFrameRate;
    int samplesToNextClock;
    int flags;
} VstTimeInfo;

static_assert (sizeof (VstSpeakerProperties) == 112, "speaker record size differs from the VST2 interface");
static_assert (sizeof (VstSpeakerArrangement) == 8 + 8 * 112,
               "speaker arrangement size differs from the VST2 interface");
static_assert (sizeof (VstPinProperties) == 128, "pin record size differs from the VST2 interface");
static_assert (sizeof (VstTimeInfo) == 88, "time record size differs from the VST2 interface");
