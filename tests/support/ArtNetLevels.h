#pragma once

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstring>
#include <vector>

namespace lumora::test
{
/**
    Calls playOnce (a block played, the message loop run, say) and reads the ArtDmx packets of
    Port-Address 0 that reach the socket, again and again until their first levels are the wanted
    ones or the time is up; the failure names the last levels seen.
*/
template <typename PlayOnce>
::testing::AssertionResult playUntilArtNetLevels (juce::DatagramSocket& socket, const std::vector<int>& wanted,
                                                   PlayOnce&& playOnce, int timeoutMs)
{
    std::vector<int> last;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        playOnce();
        unsigned char packet[600];

        while (socket.waitUntilReady (true, 0) > 0)
        {
            const int n = socket.read (packet, (int) sizeof (packet), false);

            if (n >= 18 + (int) wanted.size() && std::memcmp (packet, "Art-Net", 8) == 0 && packet[8] == 0x00 &&
                packet[9] == 0x50 && packet[14] == 0 && packet[15] == 0)
            {
                last.assign (packet + 18, packet + 18 + wanted.size());

                if (last == wanted)
                    return ::testing::AssertionSuccess();
            }
        }
    }

    return ::testing::AssertionFailure() << "last levels " << ::testing::PrintToString (last);
}

/**
    The same, playing the processor block by block (silence, no MIDI) and calling betweenBlocks after
    each (the test's message loop, say). The processor must be prepared for blocks of blockSize.
*/
template <typename Processor, typename BetweenBlocks>
::testing::AssertionResult playUntilArtNetLevels (Processor& processor, juce::DatagramSocket& socket,
                                                   const std::vector<int>& wanted, BetweenBlocks&& betweenBlocks,
                                                   int timeoutMs, int blockSize = 512)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    return playUntilArtNetLevels (
        socket, wanted,
        [&]
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            betweenBlocks();
        },
        timeoutMs);
}
} // namespace lumora::test
