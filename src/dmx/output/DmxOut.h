#pragma once

#include <juce_core/juce_core.h>

/** One output of the DMX output list: the USB output or an Art-Net output. */
struct DmxOut
{
    /** An Art-Net output; false: the USB output. */
    bool isArtnet = false;
    /** USB: the box is an Open DMX box; false: a Pro widget. */
    bool isOpenBox = false;
    /** Bit u selects universe u + 1. */
    int universeMask = 1;
    /** USB: serial of the box to accept, as decimal digits; empty accepts any box. */
    juce::String hwSerial;
    /** Art-Net: send to "255.255.255.255" instead of the node. */
    bool broadcast = true;
    /** Art-Net: the node's address for unicast. */
    juce::String ipAddress{"192.168.0.100"};
    /** Art-Net Net, 0..7. */
    int net = 0;
    /** Art-Net SubNet, 0..15. */
    int subnet = 0;
    /** Art-Net Universe of the first selected universe, 0..15. */
    int universe = 0;

    /** The serial to accept as a number (leading decimal digits; 0 for none: any box). */
    int getSerialNumber() const;

    bool operator== (const DmxOut& other) const;
};
