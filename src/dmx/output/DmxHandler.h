#pragma once

#include "dmx/modules/DmxChMod.h"
#include "dmx/output/DmxFrame.h"
#include "dmx/output/DmxOut.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class DmxOutputSinks;
class StringParam;

/** The USB and Art-Net settings made from the output list. */
struct DmxOutputSettings
{
    /** The records in order, as the output list holds them. */
    std::vector<DmxOut> outputs;
    /** A USB record is present; without one no USB box is probed. */
    bool usbConfigured = false;
    /** The last USB record's universe mask, serial (0: any box) and box type. */
    int usbUniverseMask = 1;
    int usbSerial = 0;
    bool usbOpenDmx = false;
};

/**
    A receiver of the output thread's frames: the USB worker and the Art-Net sender implement it.
    Sinks are called outside the channel-table lock; a sink that can be slow (a USB box) must hand
    the frame to its own worker and return at once, so it never delays the other sinks.
*/
class DmxSink
{
public:
    virtual ~DmxSink() = default;

    /** One unsuspended pass's frame. DMX output thread. */
    virtual void sendFrame (const DmxRenderedFrame& frame) = 0;

    /**
        The output list changed (also called once when the sink is added). Message thread, or the
        thread that calls DmxHandler::configureOutputs / addSink.
    */
    virtual void outputsChanged (const DmxOutputSettings& settings) { juce::ignoreUnused (settings); }
};

/**
    The process-wide channel table: 16 universes of 512 channels with their invert, dimmable and
    zero-master tables and channel modifiers. Guarded by platform::channelTableLock().
*/
struct DmxChannelTable
{
    std::array<std::uint8_t, DmxSizes::channelCount> channelValues{};
    std::array<std::uint8_t, DmxSizes::channelCount> invertTable{};
    std::array<std::uint8_t, DmxSizes::channelCount> dimmableTable{};
    std::array<std::int32_t, DmxSizes::channelCount> zeroMasterTable{};
    std::array<DmxChMod, DmxSizes::channelCount> chMods;
};

/**
    The DMX output singleton. Its thread ("DmxHandler") copies the channel table every 40 ms under
    the channel-table lock, builds the frame outside it (renderDmxFrame) and hands it to every sink.
*/
class DmxHandler : public juce::Thread
{
public:
    /** Creates the handler; the thread starts after startupWaitMs (3000 for the singleton). */
    explicit DmxHandler (int startupWaitMs = 3000);
    ~DmxHandler() override;

    /** The singleton, created (and its invert, dimmable and zero-master tables reset) on the first call. Thread-safe.
     */
    static DmxHandler* getInstance();
    /**
        Calls the visitor with the singleton when one exists, without ever creating it; the
        singleton is not deleted while the visitor runs (it must not call getInstance() or
        release()). False when there is none. Thread-safe.
    */
    static bool visitInstance (const std::function<void (DmxHandler&)>& visitor);
    /** Adds a reference to the singleton held by a plug-in instance. */
    static void addReference();
    /** Drops a reference; the last one deletes the singleton. */
    static void release();

    /** The process-wide channel table. Read and write it under platform::channelTableLock(). */
    static DmxChannelTable& table() noexcept;
    /** The grand master, 0..1. Any thread. */
    static std::atomic<float>& grandMaster() noexcept;

    /**
        1-based channel; stored inverted when its invert flag is set; ignored out of range or while
        paused. True when the table's byte changed, false when it already held it (or the write was
        ignored).
    */
    bool setChannelValue (int channel, std::uint8_t value);
    /** 0-based index. */
    void setChannelDimmable (int index, bool dimmable);

    /**
        The audio thread's write of a 1-based channel: never blocks and never allocates. When the
        channel-table lock is free the value is stored at once, as setChannelValue() does; when it is
        busy the write is left in a fixed pending store that the next holder of the lock applies
        (applyPendingWrites()), so no write is lost and the last write of a channel wins. The invert
        flag is applied when the value reaches the table. Ignored out of range or while the singleton
        is paused. Any thread.
    */
    static void trySetChannelValue (int channel, std::uint8_t value) noexcept;

    /** The audio thread's write of a 0-based dimmable flag, with the same pending rule as trySetChannelValue(). */
    static void trySetChannelDimmable (int index, bool dimmable) noexcept;

    /**
        Applies the writes that trySetChannelValue() and trySetChannelDimmable() left pending. The
        caller holds platform::channelTableLock(); every writer and the output pass call it, and so
        must any other reader of the table that needs the latest audio-thread writes.
    */
    static void applyPendingWrites() noexcept;
    /** 0-based index; the value is clamped to -1..255 (-1: none). */
    void setChannelOverride (int index, int value);
    /** 0-based index; stores a copy of the modifier in the modifier table. */
    void setChannelModifier (int index, const DmxChMod& modifier);
    /** Appends a 1-based (source, destination) pair to the output patch. */
    void addPatch (int source, int destination);
    void clearPatch();

    void setPaused (bool on);
    bool isPaused() const noexcept { return paused.load(); }

    /** Stores the status text; a bound parameter gets it on the message thread. Any thread. */
    void setStatusText (const juce::String& text);
    juce::String getStatusText() const;
    /** Binds the parameter that shows the status text (null lets it go). Message thread. */
    void setStatusParam (StringParam* param);

    /** Reconfigures the outputs in place; the channel table, patch and flags are kept. */
    void configureOutputs (const std::vector<DmxOut>& outputs);
    DmxOutputSettings getOutputSettings() const;

    /** Sinks receive every unsuspended pass. removeSink waits for a pass in progress. */
    void addSink (DmxSink* sink);
    void removeSink (DmxSink* sink);

    /** While set no frame is handed to any sink. Any thread. */
    std::atomic<bool> outputSuspended{false};
    /** The last USB write failed; the USB worker writes it. */
    std::atomic<bool> usbOffline{false};
    /** The serial of the detected box (1234 for an Open DMX box, 0 for none); the USB worker writes it. */
    std::atomic<int> detectedSerial{0};

    /** Called by the USB worker when a box was found: clears offline and paused and says so. */
    void usbConnected (int serial);

    /** Number of passes run so far (suspended ones included). */
    std::uint64_t getPassCount() const noexcept { return passCount.load(); }

    void run() override;

    /** One pass without the sleep: copy under the lock, build, send. DMX output thread (or a test). */
    void runPass();

    /** Copies the channel table, the modified modifiers, the patch and the master under the channel-table lock. */
    void copyTable (DmxTableCopy& copy);

private:
    struct StatusTarget;

    const int startupWait;
    std::vector<std::pair<int, int>> patchPairs;
    std::atomic<bool> paused{false};

    std::shared_ptr<StatusTarget> status;

    /** The USB and Art-Net outputs; the singleton has them, handlers made for tests do not. */
    std::unique_ptr<DmxOutputSinks> outputSinks;

    mutable juce::CriticalSection sinkLock;
    std::vector<DmxSink*> sinks;
    DmxOutputSettings settings;
    std::atomic<int> usbUniverseMask{1};

    DmxTableCopy passCopy;
    DmxRenderedFrame passFrame;
    std::vector<std::uint8_t> patchScratch;
    std::atomic<std::uint64_t> passCount{0};

    JUCE_DECLARE_NON_COPYABLE (DmxHandler)
};
