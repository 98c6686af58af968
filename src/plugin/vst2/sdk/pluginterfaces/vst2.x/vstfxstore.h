#pragma once

// The header of a VST2 bank file holding one opaque chunk, as written into VST3 state so that a
// VST3 build can load what its VST2 twin saved: seven big-endian 32-bit fields ("CcnK", size,
// "FBCh", version, plug-in id, plug-in version, program count), 128 reserved bytes, then the
// chunk's size and the chunk itself at byte 160. fst has no declaration of it.

typedef struct LumoraFxBankChunk_
{
    int size;
    char chunk[8];
} LumoraFxBankChunk;

typedef struct fxBank_
{
    int chunkMagic;
    int byteSize;
    int fxMagic;
    int version;
    int fxID;
    int fxVersion;
    int numPrograms;
    char future[128];

    union
    {
        LumoraFxBankChunk data;
    } content;
} fxBank;

static_assert (__builtin_offsetof(fxBank, content) == 156, "bank header layout differs from the file format");
