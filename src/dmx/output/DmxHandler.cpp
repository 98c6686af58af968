/*
 * Keeps the process-wide DMX channel table and runs a thread that turns it into output frames.
 * Writers change the table under the channel-table lock; the non-blocking ones park a write in a
 * pending store when that lock is busy, and a later lock holder applies it. About every 40 ms a
 * pass copies the table, renders the copy and hands the frame to the registered sinks under a
 * separate sink lock. The handler is a reference-counted singleton made on demand, while the table
 * and the grand master are statics that outlive it.
 */
#include "dmx/output/DmxHandler.h"

#include "dmx/output/DmxOutputSinks.h"

#include "engine/params/StringParam.h"
#include "platform/Clock.h"
#include "platform/Locks.h"
#include "platform/MessageThread.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace
{
constexpr double passPeriodMs = 40.0;

std::mutex& singletonMutex()
{
    static std::mutex mutex;
    return mutex;
}

DmxHandler* singleton = nullptr;
int handlerRefCount = 0;

bool isValidIndex (int index) noexcept
{
    return index >= 0 && index < DmxSizes::channelCount;
}

/** The paused flag of the singleton, readable without knowing whether the singleton exists. */
std::atomic<bool> singletonPaused{false};

/**
    Writes that the audio thread could not store because the channel-table lock was busy: the
    latest byte of each channel and a bit per channel that marks it pending. Fixed size, lock-free.
*/
struct PendingStore
{
    // 8192 channels need 128 words of 64 marks. Index 130, for example, is bit 2 of word 2.
    static constexpr int numWords = DmxSizes::channelCount / 64;

    std::array<std::atomic<std::uint8_t>, DmxSizes::channelCount> bytes{};
    std::array<std::atomic<std::uint64_t>, numWords> marks{};
    std::atomic<bool> any{false};

    /** Leaves a write pending; the byte is published by the mark. */
    void put (int index, std::uint8_t byte) noexcept
    {
        // The byte goes in before its mark and the mark before the flag, so a reader that sees the
        // flag also finds what it announces. A second write to the same channel before a drain
        // replaces the first.
        bytes[(size_t) index].store (byte, std::memory_order_relaxed);
        marks[(size_t) (index / 64)].fetch_or (std::uint64_t (1) << (index % 64), std::memory_order_release);
        any.store (true, std::memory_order_release);
    }

    /** Calls apply (index, byte) for every pending write and clears them. */
    template <typename Apply> void drain (Apply&& apply) noexcept
    {
        // The flag is cleared before the marks are taken. A put() that arrives during the scan
        // sets it again, so a mark the scan has already passed is found by the next drain.
        if (!any.exchange (false, std::memory_order_acq_rel))
            return;

        for (int word = 0; word < numWords; ++word)
        {
            auto bits = marks[(size_t) word].exchange (0, std::memory_order_acq_rel);

            while (bits != 0)
            {
                // The lowest set bit gives the channel: bit 2 of word 2 is index 130. The line
                // after clears just that bit, and the loop condition keeps the bit count from
                // running on zero, where it is undefined.
                const int index = word * 64 + __builtin_ctzll (bits);
                bits &= bits - 1;
                apply (index, bytes[(size_t) index].load (std::memory_order_relaxed));
            }
        }
    }
};

PendingStore& pendingValues() noexcept
{
    static PendingStore store;
    return store;
}

PendingStore& pendingDimmable() noexcept
{
    static PendingStore store;
    return store;
}

/** Keeps singletonPaused in step when the handler is the singleton. */
void mirrorPaused (const DmxHandler* handler, bool on)
{
    const std::lock_guard<std::mutex> guard (singletonMutex());

    if (handler == singleton)
        singletonPaused = on;
}
} // namespace

/** The status text and its bound parameter, shared with the message-thread callbacks that deliver it. */
struct DmxHandler::StatusTarget
{
    juce::String text;
    StringParam* param = nullptr;

    /** Gives the bound parameter the current text. Message thread (or any thread without one). */
    static void deliver (const std::weak_ptr<StatusTarget>& weak)
    {
        // A callback may run after the handler is gone; the weak pointer then yields null and
        // nothing happens. The text is read now rather than when the callback was queued, so the
        // parameter gets the latest status.
        if (auto target = weak.lock())
        {
            const juce::ScopedLock lock (platform::channelTableLock());

            if (target->param != nullptr)
                target->param->setText (target->text, true);
        }
    }
};

DmxHandler::DmxHandler (int startupWaitMs)
    : juce::Thread ("DmxHandler"), startupWait (startupWaitMs), status (std::make_shared<StatusTarget>())
{
    // Room for the worst case, a modifier on every channel, so that copying them during a pass
    // does not allocate.
    passCopy.modifiers.reserve ((size_t) DmxSizes::channelCount);
    patchScratch.reserve ((size_t) DmxSizes::channelCount);
}

DmxHandler::~DmxHandler()
{
    outputSinks.reset();
    stopThread (4000);

    // A delivery already under way can keep the status object alive, so the parameter pointer is
    // cleared under the same lock that deliver() holds while using it.
    const juce::ScopedLock lock (platform::channelTableLock());
    status->param = nullptr;
}

// Creates the handler on first use but counts no reference; that is left to addReference() and
// release(). Values, inversion, dimmable flags and zero-master values go back to their defaults
// first, while the modifiers stay as they are. The thread starts last, once the sinks object
// exists.
DmxHandler* DmxHandler::getInstance()
{
    const std::lock_guard<std::mutex> guard (singletonMutex());

    if (singleton == nullptr)
    {
        {
            const juce::ScopedLock lock (platform::channelTableLock());
            auto& t = table();
            t.channelValues.fill (0);
            t.invertTable.fill (0);
            t.dimmableTable.fill (1);
            t.zeroMasterTable.fill (-1);
        }

        singleton = new DmxHandler();
        singletonPaused = false;
        singleton->outputSinks = std::make_unique<DmxOutputSinks> (*singleton);
        singleton->startThread (juce::Thread::Priority::high);
    }

    return singleton;
}

bool DmxHandler::visitInstance (const std::function<void (DmxHandler&)>& visitor)
{
    const std::lock_guard<std::mutex> guard (singletonMutex());

    if (singleton == nullptr)
        return false;

    // The singleton mutex stays held during the visit, so release() cannot delete the handler
    // meanwhile. The visitor must not call getInstance(), release() or setPaused(), which lock the
    // same non-recursive mutex.
    visitor (*singleton);
    return true;
}

void DmxHandler::addReference()
{
    const std::lock_guard<std::mutex> guard (singletonMutex());
    ++handlerRefCount;
}

void DmxHandler::release()
{
    DmxHandler* toDelete = nullptr;

    {
        const std::lock_guard<std::mutex> guard (singletonMutex());

        // The test sees the count before the decrement: 2 becomes 1 and the handler stays, 1
        // becomes 0 and it goes. A release without a reference gives -1, which the clamp below
        // returns to 0.
        if (handlerRefCount-- <= 1 && singleton != nullptr)
        {
            toDelete = singleton;
            singleton = nullptr;
            singletonPaused = false;
        }

        handlerRefCount = std::max (handlerRefCount, 0);
    }

    // The destructor can wait up to 4 seconds for the output thread, so it runs after the mutex is
    // free and other users of the singleton are not held up.
    delete toDelete;
}

// Built on the first call, so the table can be used even when no handler exists. No lock is taken
// here; callers that need one take it themselves.
DmxChannelTable& DmxHandler::table() noexcept
{
    static DmxChannelTable channelTable = []
    {
        DmxChannelTable t;
        t.dimmableTable.fill (1);
        t.zeroMasterTable.fill (-1);
        return t;
    }();

    return channelTable;
}

std::atomic<float>& DmxHandler::grandMaster() noexcept
{
    static std::atomic<float> master{1.0f};
    return master;
}

namespace
{
// Inverts on the way in: with the channel's flag set, 40 is stored as 215. The caller holds the
// channel-table lock.
void storeChannelValue (DmxChannelTable& t, int index, std::uint8_t value) noexcept
{
    const auto i = (size_t) index;
    t.channelValues[i] = t.invertTable[i] != 0 ? (std::uint8_t) (255 - value) : value;
}
} // namespace

bool DmxHandler::setChannelValue (int channel, std::uint8_t value)
{
    if (!isValidIndex (channel - 1) || paused.load())
        return false;

    const juce::ScopedLock lock (platform::channelTableLock());
    // Parked writes are older than this one and must go in first, or a later drain would put an
    // old byte over the new one. Draining before the old byte is read also keeps them out of the
    // result, which tells whether this call changed the channel.
    applyPendingWrites();
    auto& t = table();
    const auto before = t.channelValues[(size_t) (channel - 1)];
    storeChannelValue (t, channel - 1, value);
    return t.channelValues[(size_t) (channel - 1)] != before;
}

// The index is 0-based here, while setChannelValue() takes a 1-based channel.
void DmxHandler::setChannelDimmable (int index, bool dimmable)
{
    if (!isValidIndex (index))
        return;

    const juce::ScopedLock lock (platform::channelTableLock());
    applyPendingWrites();
    table().dimmableTable[(size_t) index] = dimmable ? 1 : 0;
}

void DmxHandler::trySetChannelValue (int channel, std::uint8_t value) noexcept
{
    if (!isValidIndex (channel - 1) || singletonPaused.load())
        return;

    const juce::ScopedTryLock lock (platform::channelTableLock());

    if (!lock.isLocked())
    {
        // The byte is parked as given; inversion follows at the drain, with the flag in force
        // then.
        pendingValues().put (channel - 1, value);
        return;
    }

    applyPendingWrites();
    storeChannelValue (table(), channel - 1, value);
}

// Pausing does not matter here: while values are dropped, dimmable flags are still stored.
void DmxHandler::trySetChannelDimmable (int index, bool dimmable) noexcept
{
    if (!isValidIndex (index))
        return;

    const juce::ScopedTryLock lock (platform::channelTableLock());

    if (!lock.isLocked())
    {
        pendingDimmable().put (index, dimmable ? 1 : 0);
        return;
    }

    applyPendingWrites();
    table().dimmableTable[(size_t) index] = dimmable ? 1 : 0;
}

// The caller must hold the channel-table lock. Each pass comes through here as well, so a parked
// write reaches the table even when no other write follows it.
void DmxHandler::applyPendingWrites() noexcept
{
    auto& t = table();
    pendingValues().drain ([&t] (int index, std::uint8_t value) { storeChannelValue (t, index, value); });
    pendingDimmable().drain ([&t] (int index, std::uint8_t flag) { t.dimmableTable[(size_t) index] = flag; });
}

void DmxHandler::setChannelOverride (int index, int value)
{
    if (!isValidIndex (index))
        return;

    const juce::ScopedLock lock (platform::channelTableLock());
    // -1 stands for no value; 0 to 255 is what the channel sends while the grand master is 0. A
    // value of 300 becomes 255, and -7 becomes -1.
    table().zeroMasterTable[(size_t) index] = juce::jlimit (-1, 255, value);
}

void DmxHandler::setChannelModifier (int index, const DmxChMod& modifier)
{
    if (!isValidIndex (index))
        return;

    const juce::ScopedLock lock (platform::channelTableLock());
    table().chMods[(size_t) index] = modifier;
}

void DmxHandler::addPatch (int source, int destination)
{
    if (!isValidIndex (source - 1) || !isValidIndex (destination - 1))
        return;

    const juce::ScopedLock lock (platform::channelTableLock());
    patchPairs.emplace_back (source, destination);
}

void DmxHandler::clearPatch()
{
    const juce::ScopedLock lock (platform::channelTableLock());
    patchPairs.clear();
}

void DmxHandler::setPaused (bool on)
{
    {
        const juce::ScopedLock lock (platform::channelTableLock());
        paused = on;
    }

    // Runs after the channel-table lock is released. getInstance() takes the singleton mutex first
    // and that lock second, so nesting them the other way round here could deadlock.
    mirrorPaused (this, on);

    setStatusText (on ? "Flash:Offline - unknown box connected!" : "Timeout:USB connected!");
}

void DmxHandler::setStatusText (const juce::String& text)
{
    {
        const juce::ScopedLock lock (platform::channelTableLock());
        status->text = text;
    }

    std::weak_ptr<StatusTarget> weak = status;
    platform::callOnMessageThread ([weak] { StatusTarget::deliver (weak); });
}

juce::String DmxHandler::getStatusText() const
{
    const juce::ScopedLock lock (platform::channelTableLock());
    return status->text;
}

// The parameter is not owned: bind null before destroying it. A newly bound one gets the current
// text at once instead of waiting for the next change.
void DmxHandler::setStatusParam (StringParam* param)
{
    const juce::ScopedLock lock (platform::channelTableLock());
    status->param = param;

    if (param != nullptr && status->text.isNotEmpty())
        param->setText (status->text, true);
}

void DmxHandler::configureOutputs (const std::vector<DmxOut>& outputs)
{
    DmxOutputSettings newSettings;
    newSettings.outputs = outputs;

    for (const auto& out : outputs)
    {
        // There is one set of USB fields, so the last output that is not Art-Net decides them.
        if (out.isArtnet)
            continue;

        newSettings.usbConfigured = true;
        newSettings.usbUniverseMask = out.universeMask;
        newSettings.usbSerial = out.getSerialNumber();
        newSettings.usbOpenDmx = out.isOpenBox;
    }

    const juce::ScopedLock lock (sinkLock);
    settings = newSettings;
    // Kept separately because runPass() reads the mask before it takes the sink lock.
    usbUniverseMask = settings.usbUniverseMask;

    for (auto* sink : sinks)
        sink->outputsChanged (settings);
}

DmxOutputSettings DmxHandler::getOutputSettings() const
{
    const juce::ScopedLock lock (sinkLock);
    return settings;
}

void DmxHandler::addSink (DmxSink* sink)
{
    if (sink == nullptr)
        return;

    const juce::ScopedLock lock (sinkLock);

    if (std::find (sinks.begin(), sinks.end(), sink) == sinks.end())
    {
        sinks.push_back (sink);
        sink->outputsChanged (settings);
    }
}

void DmxHandler::removeSink (DmxSink* sink)
{
    // Passes send under this lock, so once this returns to another thread, no pass is still using
    // the sink.
    const juce::ScopedLock lock (sinkLock);
    sinks.erase (std::remove (sinks.begin(), sinks.end(), sink), sinks.end());
}

void DmxHandler::usbConnected (int serial)
{
    detectedSerial = serial;
    usbOffline = false;

    {
        const juce::ScopedLock lock (platform::channelTableLock());
        paused = false;
    }

    mirrorPaused (this, false);

    setStatusText ("Timeout:USB connected!");
}

void DmxHandler::copyTable (DmxTableCopy& copy)
{
    const juce::ScopedLock lock (platform::channelTableLock());
    applyPendingWrites();
    const auto& t = table();

    copy.values = t.channelValues;
    copy.dimmable = t.dimmableTable;
    copy.zeroMaster = t.zeroMasterTable;
    copy.modifiers.clear();

    for (int i = 0; i < DmxSizes::channelCount; ++i)
        if (t.chMods[(size_t) i].modified)
            copy.modifiers.emplace_back (i, t.chMods[(size_t) i]);

    copy.patch = patchPairs;
    copy.grandMaster = grandMaster().load();
}

void DmxHandler::runPass()
{
    ++passCount;
    // The copy comes before the suspension test, so parked writes still reach the table while
    // output is suspended.
    copyTable (passCopy);

    if (outputSuspended.load())
        return;

    renderDmxFrame (passCopy, usbUniverseMask.load(), passFrame, patchScratch);

    const juce::ScopedLock lock (sinkLock);

    for (auto* sink : sinks)
        sink->sendFrame (passFrame);
}

void DmxHandler::run()
{
    // Waits in slices so that a stop request is noticed early; 250 ms is split into 100, 100 and
    // 50.
    for (int waited = 0; waited < startupWait; waited += 100)
    {
        if (threadShouldExit())
            return;

        wait (std::min (100, startupWait - waited));
    }

    const double ticksPerMs = (double) platform::highResolutionTicksPerSecond() * 0.001;
    const auto periodTicks = (std::int64_t) (passPeriodMs * ticksPerMs);

    // When this pass was due. Passes follow this schedule rather than the moment each one woke, so
    // the lateness of every wake-up does not add up into a longer period.
    auto due = platform::highResolutionTicks();

    while (!threadShouldExit())
    {
        const bool suspended = outputSuspended.load();
        const auto t0 = platform::highResolutionTicks();

        // Woken more than a period late (a stalled machine): the schedule starts again from now
        // rather than running passes back to back to catch up.
        if (t0 - due > periodTicks)
            due = t0;

        runPass();
        const auto t1 = platform::highResolutionTicks();

        // The next pass is due 40 ms after this one was; a suspended pass does not count its own
        // time, and a pass that leaves less than 5 ms before the next gets 20 ms more.
        auto wakeAt = suspended ? t1 + periodTicks : due + periodTicks;
        // With a pass due at 0 ms and done at 10, 30 ms remain and the next is due at 40. Done at
        // 37, only 3 ms remain, so the next moves to 60.
        const double period = (double) (wakeAt - t1) / ticksPerMs;

        if (period < 5.0 || std::isnan (period))
            wakeAt += (std::int64_t) (20.0 * ticksPerMs);

        due = wakeAt;

        // Sleep whole milliseconds where the thread can be woken to stop, then the remaining fraction,
        // so the period does not lose up to a millisecond to the rounding.
        const auto remainingMs = [&] { return (double) (wakeAt - platform::highResolutionTicks()) / ticksPerMs; };

        // The test for a positive number matters: a negative timeout would make wait() block until
        // it is notified.
        if (const auto whole = (int) remainingMs(); whole > 0 && !threadShouldExit())
            wait (whole);

        // This sleep cannot be interrupted, so a stop request is checked first.
        if (const auto rest = remainingMs(); rest > 0.0 && rest < passPeriodMs && !threadShouldExit())
            std::this_thread::sleep_for (std::chrono::microseconds ((std::int64_t) (rest * 1000.0)));
    }
}
