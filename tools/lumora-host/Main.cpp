// lumora-host: loads one VST3 or VST2 plug-in as a DAW does, prints what a host sees of it, and
// plays a signal with MIDI through it. Exits non-zero on any failure.

#include "HostOptions.h"
#include "PluginIdentity.h"
#include "ProcessTimer.h"
#include "SignalSource.h"
#include "Vst3ClassId.h"
#include "Vst3Latency.h"
#include "WindowPicture.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#if LUMORA_HOST_COUNTS_ALLOCATIONS
#include "AllocationCounter.h"
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace juce
{
// JUCE's Linux message loop step (JUCE's own plug-in client code declares it the same way).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
/**
    Prints one whole line: the Art-Net receiver and the player print from two threads, and a line
    cut into another cannot be read by whoever reads the output.
*/
template <typename... Parts> void printLine (const Parts&... parts)
{
    std::ostringstream line;
    (line << ... << parts);

    static std::mutex lock;
    const std::lock_guard<std::mutex> held (lock);
    std::cout << line.str() << std::endl;
}

/** Runs the messages that are waiting on this (the message) thread, without blocking. */
void dispatchPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

/**
    Receives ArtDmx packets on 127.0.0.1, port 6454, on its own thread and prints the first
    channels of each universe whenever they change:
    "artnet <seconds>: universe <u>: <v1> <v2> ...".
    It also keeps the arrival time and channel 1 of every packet of universe 0.
*/
class ArtNetPrinter : private juce::Thread
{
public:
    ArtNetPrinter (int channelsToPrint) : juce::Thread ("Art-Net receiver"), channels (channelsToPrint) {}

    ~ArtNetPrinter() override
    {
        signalThreadShouldExit();
        socket.shutdown();
        stopThread (2000);
    }

    bool start (juce::String& error)
    {
        if (!socket.bindToPort (6454, "127.0.0.1"))
        {
            error = "cannot receive Art-Net on 127.0.0.1:6454";
            return false;
        }

        started = juce::Time::getMillisecondCounterHiRes();
        startThread();
        return true;
    }

    int packetCount() const noexcept { return packets.load(); }

    /** When a packet of universe 0 arrived (Time::getMillisecondCounterHiRes) and its channel 1. */
    struct Arrival
    {
        double timeMs;
        int channelOne;
    };

    /** Every packet of universe 0 so far, in the order they arrived. */
    std::vector<Arrival> universeZeroArrivals() const
    {
        const std::lock_guard<std::mutex> held (arrivalLock);
        return arrivals;
    }

private:
    void run() override
    {
        juce::uint8 packet[600];
        std::map<int, juce::String> last;

        while (!threadShouldExit())
        {
            if (socket.waitUntilReady (true, 100) != 1)
                continue;

            const int size = socket.read (packet, (int) sizeof (packet), false);

            // "Art-Net\0", OpDmx 0x5000 (little-endian), version, sequence, physical, universe
            // (little-endian), length (big-endian), data.
            if (size < 18 || std::memcmp (packet, "Art-Net", 8) != 0 || packet[8] != 0x00 || packet[9] != 0x50)
                continue;

            const double arrived = juce::Time::getMillisecondCounterHiRes();
            ++packets;
            const int universe = packet[14] | (packet[15] << 8);
            const int length = juce::jmin ((packet[16] << 8) | packet[17], size - 18);

            if (universe == 0 && length > 0)
            {
                const std::lock_guard<std::mutex> held (arrivalLock);
                arrivals.push_back ({arrived, (int) packet[18]});
            }
            juce::String levels;

            for (int i = 0; i < juce::jmin (channels, length); ++i)
                levels << (i > 0 ? " " : "") << (int) packet[18 + i];

            if (last[universe] != levels)
            {
                last[universe] = levels;
                const double seconds = (arrived - started) / 1000.0;
                printLine ("artnet ", juce::String (seconds, 2), ": universe ", universe, ": ", levels);
            }
        }
    }

    juce::DatagramSocket socket{false};
    const int channels;
    double started = 0.0;
    std::atomic<int> packets{0};
    mutable std::mutex arrivalLock;
    std::vector<Arrival> arrivals;
};

/** A transport that plays from the start at a fixed tempo in 4/4. */
class HostPlayHead : public juce::AudioPlayHead
{
public:
    HostPlayHead (double rate, double bpmToUse) : sampleRate (rate), bpm (bpmToUse) {}

    void setPosition (juce::int64 samples) { position = samples; }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const double seconds = (double) position / sampleRate;
        const double ppq = seconds * bpm / 60.0;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature{4, 4});
        info.setTimeInSamples (position);
        info.setTimeInSeconds (seconds);
        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
        info.setIsPlaying (true);
        return info;
    }

private:
    double sampleRate, bpm;
    juce::int64 position = 0;
};

/**
    JUCE's hosting code reports each load step through the logger; only failures matter here.
    Installed for the lifetime of the object.
*/
class ScopedQuietLogger : public juce::Logger
{
public:
    ScopedQuietLogger() { juce::Logger::setCurrentLogger (this); }
    ~ScopedQuietLogger() override { juce::Logger::setCurrentLogger (nullptr); }

private:
    void logMessage (const juce::String&) override {}
};

int fail (const juce::String& message)
{
    std::cerr << "lumora-host: " << message << std::endl;
    return 1;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, juce::String& error)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());

    if (stream == nullptr)
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));

    if (writer == nullptr)
    {
        error = "cannot write WAV " + file.getFullPathName();
        return false;
    }

    stream.release(); // the writer owns the stream now

    if (!writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
    {
        error = "cannot write WAV " + file.getFullPathName();
        return false;
    }

    return true;
}

/** Writes pixels read from the X server as a PNG file and prints "<what> png: <path>"; 0 when written. */
int writePicture (const std::vector<std::uint32_t>& pixels, int w, int h, const juce::String& path, const char* what)
{
    juce::Image picture (juce::Image::RGB, w, h, false);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.setPixelAt (x, y, juce::Colour (pixels[(size_t) y * (size_t) w + (size_t) x]));

    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (path));
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;

    if (!stream.openedOk() || !png.writeImageToStream (picture, stream))
        return fail (juce::String ("cannot write the ") + what + " picture to " + file.getFullPathName());

    std::cout << what << " png: " << file.getFullPathName() << std::endl;
    return 0;
}

/** Reads a window back from the X server and writes it as a PNG file; 0 when written. */
int writeWindowPicture (unsigned long window, int w, int h, const juce::String& path, const char* what = "window")
{
    std::vector<std::uint32_t> pixels;

    if (!readWindowPixels (window, w, h, pixels))
        return fail (juce::String ("cannot read the ") + what + "'s window from the X server");

    return writePicture (pixels, w, h, path, what);
}

/** Reads the editor's window back from the X server and writes it as a PNG file; 0 when written. */
int writeEditorPicture (juce::Component& editor, const juce::String& path)
{
    return writeWindowPicture ((unsigned long) (juce::pointer_sized_uint) editor.getWindowHandle(), editor.getWidth(),
                               editor.getHeight(), path, "editor");
}

/** Reads the whole screen back from the X server and writes it as a PNG file; 0 when written. */
int writeScreenPicture (const juce::String& path)
{
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;

    if (!readScreenPixels (w, h, pixels))
        return fail ("cannot read the screen from the X server");

    return writePicture (pixels, w, h, path, "screen");
}

/**
    MIDI a script sends, handed from the message thread to the audio thread without locks: the
    audio thread adds what is waiting to its next block.
*/
class ScriptMidiQueue
{
public:
    void push (const juce::MidiMessage& message)
    {
        const auto scope = fifo.write (1);

        if (scope.blockSize1 > 0)
            messages[(size_t) scope.startIndex1] = message;
        else
            printLine ("script: MIDI queue full, message dropped");
    }

    void popInto (juce::MidiBuffer& buffer)
    {
        const auto scope = fifo.read (fifo.getNumReady());

        for (int i = 0; i < scope.blockSize1; ++i)
            buffer.addEvent (messages[(size_t) (scope.startIndex1 + i)], 0);

        for (int i = 0; i < scope.blockSize2; ++i)
            buffer.addEvent (messages[(size_t) (scope.startIndex2 + i)], 0);
    }

private:
    static constexpr int capacity = 256;
    juce::AbstractFifo fifo{capacity};
    std::array<juce::MidiMessage, capacity> messages;
};

/** Collects the gestures and value changes the plug-in reports on its parameters while it lives. */
class GestureReport : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureReport (juce::AudioPluginInstance& pluginToWatch) : plugin (pluginToWatch)
    {
        for (auto* param : plugin.getParameters())
            param->addListener (this);
    }

    ~GestureReport() override
    {
        for (auto* param : plugin.getParameters())
            param->removeListener (this);
    }

    bool isEmpty()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return gestures.empty();
    }

    /** Whether a gesture began and has not ended yet. */
    bool hasOpenGesture()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return openGestures > 0;
    }

    /** One line per gesture in the order they came, then each changed parameter's last value. */
    void print()
    {
        const std::lock_guard<std::mutex> lock (mutex);

        for (auto& line : gestures)
            std::cout << line << std::endl;

        for (auto& [index, value] : changed)
        {
            auto* param = plugin.getParameters()[index];
            std::cout << "changed: " << param->getName (100) << " = " << param->getText (value, 100) << std::endl;
        }
    }

private:
    void parameterValueChanged (int index, float value) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        changed[index] = value;
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        gestures.push_back ((starting ? "gesture begin: " : "gesture end: ") +
                            plugin.getParameters()[index]->getName (100).toStdString());
        openGestures += starting ? 1 : -1;
    }

    juce::AudioPluginInstance& plugin;
    std::mutex mutex;
    std::vector<std::string> gestures;
    int openGestures = 0;
    std::map<int, float> changed;
};

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::AudioPluginFormatManager& formats, const HostOptions& o,
                                                       juce::PluginDescription& description, juce::String& error)
{
    const auto path = juce::File::getCurrentWorkingDirectory().getChildFile (o.pluginPath).getFullPathName();

    if (!juce::File (path).exists())
    {
        error = "no plug-in at " + path;
        return nullptr;
    }

    // The plug-in is built once, as by a host that scanned it in an earlier session: a VST3 is
    // found by the name and class id its factory lists, a VST2 by its file. The description is
    // then filled in from the instance.
    for (auto* format : formats.getFormats())
    {
        if (!format->fileMightContainThisPluginType (path))
            continue;

        juce::PluginDescription wanted;
        wanted.fileOrIdentifier = path;
        wanted.pluginFormatName = format->getName();
        Vst3ModuleHold hold;

        if (format->getName() == "VST3" && !describeVst3 (juce::File (path), wanted.name, wanted.deprecatedUid, hold))
            continue;

        auto plugin = formats.createPluginInstance (wanted, o.sampleRate, o.blockSize, error);

        if (plugin == nullptr)
            continue;

        plugin->fillInPluginDescription (description);
        return plugin;
    }

    if (error.isEmpty())
        error = "no VST3 or VST2 plug-in found in " + path;

    return nullptr;
}

/** What the audio thread saw of the clock (Time::getMillisecondCounterHiRes). */
struct PlayClock
{
    /** When the first block started: sample 0 of the run. */
    double startedMs = 0.0;
    /** When the first processed block came back. */
    double firstBlockDoneMs = 0.0;
};

/** The value below which the given share of the sorted values lie (nearest rank). */
double percentile (const std::vector<double>& sorted, double share)
{
    if (sorted.empty())
        return 0.0;

    const auto rank = (size_t) std::ceil (share * (double) sorted.size());
    return sorted[juce::jlimit<size_t> (0, sorted.size() - 1, rank > 0 ? rank - 1 : 0)];
}

/**
    Prints "<what>: mean, p99, p99.9, max, real-time factor" of the times per block: every block but
    the first (which includes the plug-in's first-use work and is printed on its own line).
*/
void printBlockTimes (const char* what, const std::vector<double>& microseconds, const std::vector<int>& blockLengths,
                      double rate)
{
    if (microseconds.size() < 2)
        return;

    std::vector<double> sorted (microseconds.begin() + 1, microseconds.end());
    double inside = 0.0, played = 0.0;

    for (size_t i = 1; i < microseconds.size(); ++i)
    {
        inside += microseconds[i];
        played += 1.0e6 * blockLengths[i] / rate;
    }

    std::sort (sorted.begin(), sorted.end());
    const double mean = inside / (double) sorted.size();

    std::cout << what << ": mean " << juce::String (mean, 2) << " us, p99 "
              << juce::String (percentile (sorted, 0.99), 2) << " us, p99.9 "
              << juce::String (percentile (sorted, 0.999), 2) << " us, max " << juce::String (sorted.back(), 2)
              << " us, real-time factor " << juce::String (inside > 0.0 ? played / inside : 0.0, 1) << "x" << std::endl;
}

/**
    Prints the time of the first block, the time inside the plug-in's own process call per block
    ("process") and the time of the host's whole process call per block, JUCE's hosting code
    included ("host block"). Without the plug-in's own times, "process" is the host's whole call.
*/
void printProcessTimes (const std::vector<double>& pluginMicroseconds, const std::vector<double>& hostMicroseconds,
                        const std::vector<int>& blockLengths, double rate, const PluginProcessTimer& timer)
{
    if (hostMicroseconds.empty())
        return;

    std::cout << "first block: " << juce::String (hostMicroseconds.front(), 1) << " us" << std::endl;

    if (!timer.isInstalled())
        std::cout << "process timing: the host's whole call, since the plug-in's own call cannot be timed ("
                  << timer.whyNotInstalled() << ")" << std::endl;

    printBlockTimes ("process", timer.isInstalled() ? pluginMicroseconds : hostMicroseconds, blockLengths, rate);
    printBlockTimes ("host block", hostMicroseconds, blockLengths, rate);
}

/**
    From each burst's onset to the first Art-Net packet whose channel 1 is above 0. An onset counts
    when the light was dark (the last packet before it had channel 1 at 0) and lit before the next
    onset. Prints a line per onset and the summary.
*/
void printLightLatency (const HostOptions& o, const PlayClock& clock,
                        const std::vector<ArtNetPrinter::Arrival>& arrivals)
{
    const auto onsets = burstOnsets (o);
    std::vector<double> latencies;

    for (size_t k = 0; k < onsets.size(); ++k)
    {
        const double onsetMs = clock.startedMs + 1000.0 * (double) onsets[k] / o.sampleRate;
        const double nextMs = k + 1 < onsets.size() ? clock.startedMs + 1000.0 * (double) onsets[k + 1] / o.sampleRate
                                                    : std::numeric_limits<double>::max();
        const auto after =
            std::find_if (arrivals.begin(), arrivals.end(), [onsetMs] (const auto& a) { return a.timeMs > onsetMs; });
        const auto seconds = juce::String ((double) onsets[k] / o.sampleRate, 3);

        if (after == arrivals.begin() || std::prev (after)->channelOne != 0)
        {
            std::cout << "light onset " << seconds << " s: not dark before" << std::endl;
            continue;
        }

        const auto lit = std::find_if (after, arrivals.end(),
                                       [nextMs] (const auto& a) { return a.channelOne > 0 || a.timeMs >= nextMs; });

        if (lit == arrivals.end() || lit->timeMs >= nextMs)
        {
            std::cout << "light onset " << seconds << " s: not lit" << std::endl;
            continue;
        }

        latencies.push_back (lit->timeMs - onsetMs);
        std::cout << "light onset " << seconds << " s: " << juce::String (latencies.back(), 1) << " ms" << std::endl;
    }

    std::sort (latencies.begin(), latencies.end());
    double median = 0.0;

    if (!latencies.empty())
    {
        const auto middle = latencies.size() / 2;
        median = latencies.size() % 2 == 1 ? latencies[middle] : 0.5 * (latencies[middle - 1] + latencies[middle]);
    }

    std::cout << "light latency: median " << juce::String (median, 1) << " ms, p90 "
              << juce::String (percentile (latencies, 0.9), 1) << " ms, max "
              << juce::String (latencies.empty() ? 0.0 : latencies.back(), 1) << " ms, count " << latencies.size()
              << " of " << onsets.size() << " onsets" << std::endl;
}

/**
    Plays the signal through the plug-in on an audio thread of the host's while this (the message)
    thread runs the plug-in's messages, the host's program and parameter changes, and the editor
    script when there is one (playing then ends with the script).
*/
int play (juce::AudioPluginInstance& plugin, const HostOptions& o, PlayClock& clock,
          EditorScriptRunner::Actions scriptActions)
{
    juce::String error;
    juce::AudioBuffer<float> input;

    if (!makeInputSignal (o, input, error))
        return fail (error);

    const auto set = o.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    auto layout = plugin.getBusesLayout();

    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return fail ("the plug-in has no main input or output bus");

    layout.inputBuses.getReference (0) = set;
    layout.outputBuses.getReference (0) = set;

    if (!plugin.setBusesLayout (layout))
        return fail ("the plug-in refuses " + set.getDescription() + " in and out");

    HostPlayHead playHead (o.sampleRate, o.tempo);
    plugin.setPlayHead (&playHead);
    plugin.setNonRealtime (false);
    plugin.prepareToPlay (o.sampleRate, o.blockSize);

    const int length = input.getNumSamples();
    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> output (plugin.getTotalNumOutputChannels(), length);
    std::atomic<juce::int64> played{0};
    std::atomic<bool> finished{false}, stopEarly{false};
    int blocks = 0;

    ScriptMidiQueue scriptMidi;
    std::unique_ptr<EditorScriptRunner> script;

    if (o.editorScript)
    {
        scriptActions.sendMidi = [&scriptMidi] (const juce::MidiMessage& message) { scriptMidi.push (message); };
        script = std::make_unique<EditorScriptRunner> (o.editorSteps, scriptActions);
    }

    int midiEvents = 0;
    std::size_t audioAllocations = 0;

    // Puts the plug-in's own entries back when playing ends, before the instance goes.
    PluginProcessTimer processTimer (plugin);

    // The time inside each of the host's process calls and inside the plug-in's own call within
    // it, kept in room made before playing.
    const auto numBlocks = (size_t) ((length + o.blockSize - 1) / o.blockSize);
    std::vector<double> processMicroseconds (numBlocks, 0.0);
    std::vector<double> pluginMicroseconds (numBlocks, 0.0);
    std::vector<int> blockLengths (numBlocks, 0);

    // The host's audio thread: whole blocks, paced by the clock when asked. The message thread
    // (this one) keeps running the plug-in's timers meanwhile and makes the program changes.
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (channels, o.blockSize);
            juce::MidiBuffer midi;
            const auto startTime = juce::Time::getMillisecondCounterHiRes();
            clock.startedMs = startTime;

            for (int start = 0; start < length && !stopEarly; start += o.blockSize)
            {
                const int n = juce::jmin (o.blockSize, length - start);
                block.setSize (channels, n, false, false, true);
                block.clear();

                for (int ch = 0; ch < plugin.getTotalNumInputChannels(); ++ch)
                    block.copyFrom (ch, 0, input, ch, start, n);

                collectMidi (o, start, n, midi);
                scriptMidi.popInto (midi);
                midiEvents += midi.getNumEvents();
                playHead.setPosition (start);

#if LUMORA_HOST_COUNTS_ALLOCATIONS
                // Once playing (after the first second), the plug-in's audio path should not touch
                // the heap: count what it allocates on this thread.
                const lumora::test::AllocationCounter allocations;
                processTimer.beginBlock();
                const auto processStart = std::chrono::steady_clock::now();
                plugin.processBlock (block, midi);
                const auto processEnd = std::chrono::steady_clock::now();

                if (start >= (int) o.sampleRate)
                    audioAllocations += allocations.count();
#else
                processTimer.beginBlock();
                const auto processStart = std::chrono::steady_clock::now();
                plugin.processBlock (block, midi);
                const auto processEnd = std::chrono::steady_clock::now();
#endif
                processMicroseconds[(size_t) blocks] =
                    std::chrono::duration<double, std::micro> (processEnd - processStart).count();
                pluginMicroseconds[(size_t) blocks] = processTimer.blockMicroseconds();
                blockLengths[(size_t) blocks] = n;

                if (blocks == 0)
                    clock.firstBlockDoneMs = juce::Time::getMillisecondCounterHiRes();

                for (int ch = 0; ch < output.getNumChannels(); ++ch)
                    output.copyFrom (ch, start, block, ch, 0, n);

                ++blocks;
                played = start + n;

                if (o.realTime)
                {
                    // The next block is due when this one has played; to the microsecond, as an
                    // audio device's callback comes.
                    const double due = startTime + 1000.0 * (start + n) / o.sampleRate;
                    const double wait = due - juce::Time::getMillisecondCounterHiRes();
                    if (wait > 0)
                        std::this_thread::sleep_for (std::chrono::microseconds ((juce::int64) (wait * 1000.0)));
                }
            }

            finished = true;
        });

    auto programs = o.programChanges;
    std::sort (programs.begin(), programs.end());
    size_t nextProgram = 0;

    auto parameters = o.parameterChanges;
    std::stable_sort (parameters.begin(), parameters.end(),
                      [] (const auto& a, const auto& b) { return a.time < b.time; });
    size_t nextParameter = 0;

    while (!finished)
    {
        dispatchPendingMessages();

        for (; nextProgram < programs.size() && (double) played.load() >= programs[nextProgram].first * o.sampleRate;
             ++nextProgram)
        {
            plugin.setCurrentProgram (programs[nextProgram].second);
            printLine ("program change: ", programs[nextProgram].second, " at ",
                       juce::String ((double) played.load() / o.sampleRate, 2), " s");
        }

        for (; nextParameter < parameters.size() &&
               (double) played.load() >= parameters[nextParameter].time * o.sampleRate;
             ++nextParameter)
        {
            const auto& change = parameters[nextParameter];
            const auto& list = plugin.getParameters();

            if (change.index >= list.size())
            {
                printLine ("parameter change: no parameter ", change.index);
                continue;
            }

            // As a host plays automation.
            list[change.index]->setValue (change.value);
            printLine ("parameter change: ", list[change.index]->getName (256), " = ", change.value, " at ",
                       juce::String ((double) played.load() / o.sampleRate, 2), " s");
        }

        if (script != nullptr && !stopEarly)
        {
            if (!script->advance (juce::Time::getMillisecondCounterHiRes()))
                stopEarly = true;
            else if (script->isFinished())
                stopEarly = true;
        }

        juce::Thread::sleep (1);
    }

    audio.join();
    dispatchPendingMessages();

    const int latency = currentLatencySamples (plugin);
    plugin.releaseResources();
    plugin.setPlayHead (nullptr);

    if (script != nullptr && !script->getError().isEmpty())
        return fail (script->getError());

    if (script != nullptr && !script->isFinished())
        return fail ("the editor script did not finish within " + juce::String (o.seconds) + " seconds");

    // A script may end playing before the whole signal.
    const int playedLength = (int) played.load();
    processMicroseconds.resize ((size_t) blocks);
    pluginMicroseconds.resize ((size_t) blocks);
    blockLengths.resize ((size_t) blocks);

    std::cout << "played: " << playedLength << " samples in " << blocks << " blocks of " << o.blockSize << " at "
              << o.sampleRate << " Hz, " << midiEvents << " MIDI events" << std::endl;

#if LUMORA_HOST_COUNTS_ALLOCATIONS
    static_cast<void> (*static_cast<const volatile int*> (&lumora::test::detail::allocationCountingAnchor));

    if (playedLength > (int) o.sampleRate)
        std::cout << "audio allocations after the first second: " << audioAllocations << std::endl;
#endif
    std::cout << "peak in: " << input.getMagnitude (0, playedLength) << std::endl;
    std::cout << "peak out: " << output.getMagnitude (0, playedLength) << std::endl;

    // The largest difference between the output and the input delayed by the reported latency.
    float worst = 0.0f;
    for (int ch = 0; ch < juce::jmin (input.getNumChannels(), output.getNumChannels()); ++ch)
        for (int i = 0; i < playedLength; ++i)
        {
            const float expected = i >= latency ? input.getSample (ch, i - latency) : 0.0f;
            worst = juce::jmax (worst, std::abs (output.getSample (ch, i) - expected));
        }

    std::cout << "difference from input: " << worst << std::endl;
    printProcessTimes (pluginMicroseconds, processMicroseconds, blockLengths, o.sampleRate, processTimer);
    std::cout << "latency: " << latency << std::endl;

    if (o.outputFile != juce::File() && !writeWav (o.outputFile, output, o.sampleRate, error))
        return fail (error);

    if (o.stateFile != juce::File())
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        if (!o.stateFile.replaceWithData (state.getData(), state.getSize()))
            return fail ("cannot write " + o.stateFile.getFullPathName());
    }

    if (o.expectPassThrough && worst > o.tolerance)
        return fail ("output differs from the input by " + juce::String (worst));

    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << hostUsage();
        return 0;
    }

    HostOptions options;
    juce::String error;

    if (!parseHostOptions (args, options, error))
    {
        std::cerr << "lumora-host: " << error << "\n" << hostUsage();
        return 2;
    }

    // Before JUCE's windowing starts: it looks up the window manager's atoms once, at its start.
    tolerateXErrors();
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ScopedQuietLogger quietLogger;
    int result = 0;

    {
        juce::AudioPluginFormatManager formats;
        formats.addFormat (new juce::VST3PluginFormat());
        formats.addFormat (new juce::VSTPluginFormat());

        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.pluginPath);
        const double loadStartedMs = juce::Time::getMillisecondCounterHiRes();
        juce::StringArray vst2Layouts;

        if (options.info && file.existsAsFile() && file.hasFileExtension ("so"))
            vst2Layouts = probeVst2Layouts (file);

        juce::PluginDescription description;
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;

        auto loadAll = [&]() -> bool
        {
            for (int i = 0; i < options.instances; ++i)
            {
                auto plugin = loadPlugin (formats, options, description, error);

                if (plugin == nullptr)
                    return false;

                instances.push_back (std::move (plugin));
            }

            return true;
        };

        if (!loadAll())
            return fail (error.isEmpty() ? "the plug-in did not load" : error);

        if (options.recreate)
        {
            // As a host does when it closes a project and opens another: every instance goes
            // first (in the order they came), then new ones are made in the same process.
            for (auto& plugin : instances)
                plugin.reset();

            instances.clear();
            dispatchPendingMessages();

            if (!loadAll())
                return fail (error.isEmpty() ? "the plug-in did not load again" : error);

            std::cout << "recreated: " << options.instances << " instance(s)" << std::endl;
        }

        auto& plugin = *instances.back();
        dispatchPendingMessages();

        if (options.info)
            printPluginIdentity (description, plugin, file, vst2Layouts);

        if (options.listParameters)
        {
            const auto& params = plugin.getParameters();
            std::cout << "parameters: " << params.size() << std::endl;

            for (int i = 0; i < params.size(); ++i)
                std::cout << "parameter " << i << ": " << params[i]->getName (256) << std::endl;
        }

        if (options.listPrograms)
        {
            std::cout << "programs: " << plugin.getNumPrograms() << std::endl;

            for (int i = 0; i < plugin.getNumPrograms(); ++i)
                std::cout << "program " << i << ": " << plugin.getProgramName (i) << std::endl;
        }

        // With --play the editor stays open while the plug-in plays (what it shows of the run is in
        // its picture); otherwise it closes once it has been looked at.
        std::unique_ptr<juce::AudioProcessorEditor> editor;

        auto settle = []
        {
            for (int i = 0; i < 30; ++i)
            {
                dispatchPendingMessages();
                juce::Thread::sleep (10);
            }
        };

        // Writes the editor's picture when one is asked for (read back from the X server), then
        // closes it; non-zero when the picture could not be written (the editor closes all the same).
        auto closeEditor = [&]() -> int
        {
            if (editor == nullptr)
                return 0;

            int status = 0;

            if (options.editorPng.isNotEmpty())
                status = writeEditorPicture (*editor, options.editorPng);

            editor->removeFromDesktop();
            plugin.editorBeingDeleted (editor.get());
            editor.reset();
            dispatchPendingMessages();
            return status;
        };

        if (options.editor)
        {
            editor.reset (plugin.createEditorIfNeeded());

            if (editor == nullptr)
                return fail ("the plug-in made no editor");

            settle();
            std::cout << "editor: " << editor->getWidth() << "x" << editor->getHeight() << std::endl;

            if (options.editorWidth > 0)
            {
                editor->setSize (options.editorWidth, options.editorHeight);
                settle();
                std::cout << "editor resized: " << editor->getWidth() << "x" << editor->getHeight() << std::endl;
            }

            if (options.editorPng.isNotEmpty() || !options.editorDrags.empty() || options.editorScript)
            {
                // The plug-in draws into a window of its own inside the host's: show the editor in
                // a window at the screen's corner and let it paint.
                editor->setTopLeftPosition (0, 0);
                editor->addToDesktop (0);
                editor->setVisible (true);

                for (int i = 0; i < 20 && !editor->isShowing(); ++i)
                    settle();

                settle();
                settle();
            }

            if (!options.editorDrags.empty())
            {
                // What a host sees of a user's drags: the gestures and the changed values.
                GestureReport report (plugin);

                for (const auto& [x, y, dx, dy] : options.editorDrags)
                {
                    if (!dragWithPointer (x, y, x + dx, y + dy, settle))
                        return fail ("cannot drag in the editor: no X display with the test extension");

                    // A busy X server delivers the release late: wait (a while at most) for a
                    // gesture that began to end.
                    for (int i = 0; i < 20 && report.hasOpenGesture(); ++i)
                    {
                        nudgePointer();
                        settle();
                    }
                }

                // The events of the last drag may still be on their way: wait (a while at most)
                // until a gesture has come and every gesture that began has ended.
                for (int i = 0; i < 40 && (report.isEmpty() || report.hasOpenGesture()); ++i)
                {
                    nudgePointer();
                    settle();
                }

                report.print();
            }

            if (!options.play)
                if (const int closed = closeEditor(); closed != 0)
                    return closed;
        }

        std::unique_ptr<ArtNetPrinter> artNet;

        if (options.artNet)
        {
            artNet = std::make_unique<ArtNetPrinter> (options.artNetChannels);

            if (!artNet->start (error))
                return fail (error);
        }

        if (options.play)
        {
            PlayClock clock;
            // A script's pointer steps let the plug-in handle each event briefly; its pictures
            // and pointer positions are those of the editor's window at the screen's corner.
            EditorScriptRunner::Actions actions;
            actions.settle = []
            {
                for (int i = 0; i < 5; ++i)
                {
                    dispatchPendingMessages();
                    juce::Thread::sleep (10);
                }
            };
            actions.writePicture = [] (unsigned long window, int w, int h, const juce::String& path)
            { return writeWindowPicture (window, w, h, path) == 0; };
            actions.focusWindow = [] (unsigned long window) { return focusWindow (window); };
            actions.editorWindow = [&editor] (unsigned long& window, int& w, int& h)
            {
                window = editor != nullptr ? (unsigned long) (juce::pointer_sized_uint) editor->getWindowHandle() : 0;
                w = editor != nullptr ? editor->getWidth() : 0;
                h = editor != nullptr ? editor->getHeight() : 0;
            };

            result = play (plugin, options, clock, std::move (actions));

            if (result == 0 && clock.firstBlockDoneMs > 0.0)
                std::cout << "load to first block: " << juce::String (clock.firstBlockDoneMs - loadStartedMs, 1)
                          << " ms" << std::endl;

            if (result == 0 && options.lightLatency && artNet != nullptr)
                printLightLatency (options, clock, artNet->universeZeroArrivals());

            // What the plug-in's own windows show at the end of the run.
            if (result == 0 && options.screenPng.isNotEmpty())
            {
                settle();
                result = writeScreenPicture (options.screenPng);
            }
        }

        if (editor != nullptr)
        {
            settle();

            if (const int closed = closeEditor(); result == 0)
                result = closed;
        }

        if (artNet != nullptr)
        {
            std::cout << "artnet packets: " << artNet->packetCount() << std::endl;
            artNet.reset();
        }

        instances.clear();
        dispatchPendingMessages();
    }

    if (result == 0)
        std::cout << "result: ok" << std::endl;

    return result;
}
