#pragma once

#include "dmx/artnet/ArtNet.h"
#include "dmx/output/DmxHandler.h"
#include "dmx/usb/UsbDmxWorker.h"

#include <memory>
#include <vector>

/**
    Drives the USB DMX box from the output pass: each frame's USB universe goes to the box's worker,
    which detects, re-detects and writes on its own thread. What the worker finds is reported back
    to the handler (usbConnected, detectedSerial, usbOffline).
*/
class UsbDmxSink : public DmxSink
{
public:
    explicit UsbDmxSink (DmxHandler& handler);
    ~UsbDmxSink() override;

    void sendFrame (const DmxRenderedFrame& frame) override;
    void outputsChanged (const DmxOutputSettings& settings) override;

    const UsbDmxWorker& getWorker() const noexcept { return worker; }

private:
    void detected (unsigned serial);

    DmxHandler& owner;
    std::atomic<bool> enabled{false};
    UsbDmxWorker worker;

    JUCE_DECLARE_NON_COPYABLE (UsbDmxSink)
};

/**
    Sends every output pass to the Art-Net nodes of the output list. The targets are rebuilt when
    the list changes and swapped in under the network-output lock, which the sends also hold.
*/
class ArtNetSink : public DmxSink
{
public:
    /** port is the UDP port the nodes listen on (tests use another one). */
    explicit ArtNetSink (int port = artNetPort);
    ~ArtNetSink() override;

    void sendFrame (const DmxRenderedFrame& frame) override;
    void outputsChanged (const DmxOutputSettings& settings) override;

    /** The number of targets in use. */
    int getNumTargets() const;

    /** Deletes every target. */
    void clearTargets();

private:
    const int port;
    std::vector<std::unique_ptr<ArtNetTarget>> targets;

    JUCE_DECLARE_NON_COPYABLE (ArtNetSink)
};

/** The handler's two outputs, added to it on construction and removed on destruction. */
class DmxOutputSinks
{
public:
    explicit DmxOutputSinks (DmxHandler& handler, int artNetPortToUse = artNetPort);
    ~DmxOutputSinks();

    UsbDmxSink& getUsb() noexcept { return usb; }
    ArtNetSink& getArtNet() noexcept { return artNet; }

private:
    DmxHandler& owner;
    UsbDmxSink usb;
    ArtNetSink artNet;

    JUCE_DECLARE_NON_COPYABLE (DmxOutputSinks)
};
