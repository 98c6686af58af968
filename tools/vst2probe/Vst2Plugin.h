#pragma once

#include <pluginterfaces/vst2.x/lumora_vst2.h>

#include "LumoraHostControl.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/**
    One VST2 plug-in instance, loaded from its library and driven through the raw interface.
    Each method is one host call. Not thread-safe except where noted: a host calls process from
    its audio thread while its message thread makes the other calls.
*/
class Vst2Plugin
{
public:
    Vst2Plugin() = default;
    ~Vst2Plugin();

    Vst2Plugin (const Vst2Plugin&) = delete;
    Vst2Plugin& operator= (const Vst2Plugin&) = delete;

    /** Loads the library and creates the instance (the entry point plus effOpen). */
    bool load (const std::string& path, std::string& error);

    /** effClose, then unloads the library. Safe to call twice. */
    void unload();

    /**
        effClose only: the instance is gone while the library stays loaded (until unload() or the
        next load()), so the host control table it handed out can still be called. Safe to call twice.
    */
    void closeInstance();

    /**
        The host control table from the plug-in record's user pointer (read when the instance was
        created, so it is still there after closeInstance()); null when the record carries none.
    */
    const HostControlTable* hostControl() const noexcept { return table; }

    AEffect* effect() const noexcept { return aeffect; }

    /** A raw dispatcher call. */
    intptr_t dispatch (int opcode, int index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) const;

    /** Text from a call that fills a host buffer (names, vendor, product). */
    std::string text (int opcode, int index = 0) const;

    /**
        Offers an input and output arrangement of the given channel counts (1 or 2) and returns the
        plug-in's answer. The arrangements are allocated at exactly the size their speaker count
        needs, as some hosts do, so a plug-in that reads past them is caught by the sanitizers.
    */
    bool offerArrangement (int inputs, int outputs) const;

    /** Runs processReplacing on planar buffers (audio thread). */
    void process (std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out, int numSamples) const;

    /** Sends MIDI events (three bytes each, at sample offsets) through effProcessEvents. */
    intptr_t sendMidi (const std::vector<std::pair<int, std::vector<uint8_t>>>& events) const;

    /**
        The transport the host reports through audioMasterGetTime (tempo, time signature, musical
        position, SMPTE; all marked valid). Heap-allocated at its exact size, so that a plug-in
        reading past it is caught by the sanitizers.
    */
    VstTimeInfo& timeInfo() noexcept { return *time; }

private:
    static intptr_t hostCallback (AEffect*, int opcode, int index, intptr_t value, void* ptr, float opt);

    void* library = nullptr;
    AEffect* aeffect = nullptr;
    const HostControlTable* table = nullptr;
    std::unique_ptr<VstTimeInfo> time = std::make_unique<VstTimeInfo>();
};

/** The four characters of a VST2 id. */
std::string fourCharacterCode (int32_t id);
