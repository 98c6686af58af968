/*
 * Prepares what a run feeds into the plug-in: the whole input audio in one buffer up front, and
 * the MIDI of one block at a time on request. Times given in seconds become sample positions
 * through the run's sample rate. The random generators have fixed seeds, so the same options give
 * the same signal again. The burst signal takes its positions from burstOnsets, so a caller asking
 * for the onsets with the same options gets the very positions that were written.
 */
#include "SignalSource.h"
#include <juce_audio_formats/juce_audio_formats.h>

std::vector<juce::int64> burstOnsets (const HostOptions& o)
{
    std::vector<juce::int64> onsets;
    const auto length = (juce::int64) std::llround (o.seconds * o.sampleRate);
    const auto burstLength = (juce::int64) std::llround (burstSeconds * o.sampleRate);

    // The spacing falls at any phase of the plug-in's own periods, the same in every run.
    juce::Random random (4242);

    // The time is kept in seconds and rounded only for each onset, so rounding errors do not add
    // up from burst to burst.
    for (double at = 4.0;; at += 0.6 + 0.4 * random.nextDouble())
    {
        const auto onset = (juce::int64) std::llround (at * o.sampleRate);

        // Only whole bursts are kept. At 48 kHz a burst is 5760 samples and the first starts at
        // 192000, so a run shorter than 197760 samples (4.12 s) has none.
        if (onset + burstLength > length)
            break;

        onsets.push_back (onset);
    }

    return onsets;
}

// An input file takes precedence over the signal option and also sets the length, leaving
// o.seconds unused.
bool makeInputSignal (const HostOptions& o, juce::AudioBuffer<float>& out, juce::String& error)
{
    if (o.inputFile != juce::File())
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (o.inputFile));

        if (reader == nullptr)
        {
            error = "cannot read audio file " + o.inputFile.getFullPathName();
            return false;
        }

        // The limit is counted at the run's sample rate: 172,800,000 samples at 48 kHz, which
        // still fits the int used for the length below.
        if (reader->lengthInSamples > (juce::int64) o.sampleRate * 3600)
        {
            error = "audio file is longer than an hour";
            return false;
        }

        const auto length = (int) reader->lengthInSamples;
        out.setSize (o.channels, length);
        out.clear();

        // Mono files feed every channel; extra file channels are dropped.
        for (int ch = 0; ch < o.channels; ++ch)
        {
            const int src = juce::jmin (ch, (int) reader->numChannels - 1);
            juce::AudioBuffer<float> one (1, length);
            reader->read (&one, 0, length, 0, src == 0, src != 0);
            out.copyFrom (ch, 0, one, 0, 0, length);
        }

        return true;
    }

    const auto length = (int) std::llround (o.seconds * o.sampleRate);
    out.setSize (o.channels, length);
    out.clear();

    // "sine:1000" splits into "sine" and "1000". Without a colon the whole text is the kind and
    // the argument is empty, which selects the default frequency.
    auto kind = o.signal.upToFirstOccurrenceOf (":", false, false);
    auto argument = o.signal.fromFirstOccurrenceOf (":", false, false);

    if (kind == "silence")
        return true;

    if (kind == "impulse")
    {
        // The length check keeps a run of zero samples from writing to sample 0.
        for (int ch = 0; ch < o.channels && length > 0; ++ch)
            out.setSample (ch, 0, 1.0f);
        return true;
    }

    if (kind == "sine")
    {
        const double hz = argument.isEmpty() ? 440.0 : argument.getDoubleValue();

        // Text that is not a number reads as 0 and so is refused here too.
        if (hz <= 0.0 || hz >= o.sampleRate / 2)
        {
            error = "sine frequency must lie between 0 and half the sample rate";
            return false;
        }

        for (int i = 0; i < length; ++i)
        {
            const auto s = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * hz * i / o.sampleRate));
            for (int ch = 0; ch < o.channels; ++ch)
                out.setSample (ch, i, s);
        }
        return true;
    }

    if (kind == "bursts")
    {
        const double hz = argument.isEmpty() ? 100.0 : argument.getDoubleValue();

        if (hz <= 0.0 || hz >= o.sampleRate / 2)
        {
            error = "burst frequency must lie between 0 and half the sample rate";
            return false;
        }

        // At the default 100 Hz, 0.12 s holds 12 whole cycles, so a burst also ends at a zero
        // crossing. The writes below need no bounds check because burstOnsets leaves out bursts
        // that would pass the end.
        const auto burstLength = (int) std::llround (burstSeconds * o.sampleRate);

        // Each burst starts at a zero crossing going up, so its onset is its first sample.
        for (const auto onset : burstOnsets (o))
            for (int i = 0; i < burstLength; ++i)
            {
                const auto s = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * hz * i / o.sampleRate));
                for (int ch = 0; ch < o.channels; ++ch)
                    out.setSample (ch, (int) onset + i, s);
            }

        return true;
    }

    if (kind == "noise")
    {
        // One generator fills the channels one after another, so they carry different noise, with
        // values from -0.5 to just under 0.5.
        juce::Random random (12345);
        for (int ch = 0; ch < o.channels; ++ch)
            for (int i = 0; i < length; ++i)
                out.setSample (ch, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
        return true;
    }

    error = "unknown signal '" + o.signal + "'";
    return false;
}

void collectMidi (const HostOptions& o, juce::int64 start, int numSamples, juce::MidiBuffer& out)
{
    out.clear();
    const auto end = start + numSamples;

    auto toSample = [&o] (double seconds) { return (juce::int64) std::llround (seconds * o.sampleRate); };

    for (const auto& e : o.midi)
    {
        const auto at = toSample (e.time);
        // The end is exclusive: for a block of 512 samples from 512, an event at 1024 belongs to
        // the next block, at offset 0.
        if (at >= start && at < end)
            out.addEvent (e.message, (int) (at - start));
    }

    if (o.midiClockBpm > 0.0)
    {
        // 24 clocks per quarter note, the first one at sample 0.
        const double samplesPerClock = o.sampleRate * 60.0 / (o.midiClockBpm * 24.0);
        auto first = (juce::int64) std::ceil ((double) start / samplesPerClock);

        for (auto k = first;; ++k)
        {
            // Computed from the clock's number instead of by adding steps, so rounding does not
            // build up over a long run. At 120 BPM and 48 kHz the clocks are 1000 samples apart.
            const auto at = (juce::int64) std::llround ((double) k * samplesPerClock);
            if (at >= end)
                break;
            if (at >= start)
                out.addEvent (juce::MidiMessage::midiClock(), (int) (at - start));
        }
    }
}
