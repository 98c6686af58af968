/*
 * Connects the handler's output pass to a USB box and to Art-Net nodes through two sinks. A change
 * of the output list reaches both through outputsChanged(): the USB sink configures its worker
 * from one record, the Art-Net sink builds a target for each of its records. After that each pass
 * hands its frame to sendFrame() of both. The sinks must leave the handler before they are
 * destroyed.
 */
#include "dmx/output/DmxOutputSinks.h"

#include "platform/Locks.h"
#include "platform/Log.h"

namespace
{
/** The last USB record of the list: the one that is driven. */
const DmxOut* lastUsbRecord (const DmxOutputSettings& settings)
{
    const DmxOut* found = nullptr;

    for (const auto& out : settings.outputs)
        if (!out.isArtnet)
            found = &out;

    return found;
}
} // namespace

//==============================================================================
UsbDmxSink::UsbDmxSink (DmxHandler& handler) : owner (handler)
{
    // Both callbacks use this sink and its handler, so neither may run after the two are gone.
    worker.onDetected = [this] (unsigned serial) { detected (serial); };
    worker.onWriteFailed = [this] { owner.usbOffline = true; };
}

UsbDmxSink::~UsbDmxSink()
{
    worker.configure (false, false, {});
}

void UsbDmxSink::detected (unsigned serial)
{
    if (serial != 0)
    {
        owner.usbConnected (static_cast<int> (serial));
    }
    else
    {
        owner.detectedSerial = 0;
        owner.usbOffline = true;
    }
}

void UsbDmxSink::sendFrame (const DmxRenderedFrame& frame)
{
    // The flag guards no other data, so a relaxed read is enough. The worker gets the USB frame
    // from its second element on.
    if (enabled.load (std::memory_order_relaxed))
        worker.submitFrame (frame.usbFrame.data() + 1);
}

void UsbDmxSink::outputsChanged (const DmxOutputSettings& settings)
{
    const auto* record = lastUsbRecord (settings);
    // Cleared before the worker is switched off, so later passes stop submitting frames to it.
    enabled = record != nullptr;

    if (record == nullptr)
    {
        worker.configure (false, false, {});
        owner.detectedSerial = 0;
        return;
    }

    worker.configure (true, record->isOpenBox, record->hwSerial.trim());
}

//==============================================================================
ArtNetSink::ArtNetSink (int portToUse) : port (portToUse) {}

ArtNetSink::~ArtNetSink()
{
    clearTargets();
}

void ArtNetSink::sendFrame (const DmxRenderedFrame& frame)
{
    // Held for the whole loop, so a target cannot be swapped out and deleted while it is sending.
    const juce::ScopedLock lock (platform::networkOutputLock());

    for (auto& target : targets)
        target->sendFrame (frame.universes);
}

void ArtNetSink::outputsChanged (const DmxOutputSettings& settings)
{
    // The targets (and their sockets) are made outside the lock, so a pass is never held up by it.
    std::vector<std::unique_ptr<ArtNetTarget>> made;

    for (const auto& out : settings.outputs)
    {
        if (!out.isArtnet)
            continue;

        // Broadcast wins over a stored address, which may stay in the record unused. A record
        // whose target cannot be made is logged and skipped; the others still go into use.
        const juce::String address =
            out.broadcast ? juce::String (ArtNetTarget::broadcastAddress) : out.ipAddress.trim();
        juce::String error;

        if (auto target =
                ArtNetTarget::create (address, out.universeMask, out.net, out.subnet, out.universe, error, port))
            made.push_back (std::move (target));
        else
            platform::log ("Art-Net output to \"" + address + "\" left out: " + error);
    }

    {
        const juce::ScopedLock lock (platform::networkOutputLock());
        targets.swap (made);
    }

    // The old targets close their sockets here, after the lock is released.
    made.clear();
}

int ArtNetSink::getNumTargets() const
{
    const juce::ScopedLock lock (platform::networkOutputLock());
    return static_cast<int> (targets.size());
}

void ArtNetSink::clearTargets()
{
    // Declared outside the inner block so that the targets are destroyed after the lock is
    // released.
    std::vector<std::unique_ptr<ArtNetTarget>> old;

    {
        const juce::ScopedLock lock (platform::networkOutputLock());
        targets.swap (old);
    }
}

//==============================================================================
DmxOutputSinks::DmxOutputSinks (DmxHandler& handler, int artNetPortToUse)
    : owner (handler), usb (handler), artNet (artNetPortToUse)
{
    // addSink() calls outputsChanged() at once, so both sinks must be fully built by now.
    owner.addSink (&usb);
    owner.addSink (&artNet);
}

DmxOutputSinks::~DmxOutputSinks()
{
    // removeSink() waits for a pass in progress, so no frame can reach a sink once its destruction
    // begins.
    owner.removeSink (&artNet);
    owner.removeSink (&usb);
}
