// Drives each built VST2 library through the raw VST2 interface with the calls real hosts make,
// in the order and on the threads they make them: identity, speaker arrangements, processing on
// an audio thread while the message thread idles the editor and reads the state, the editor in a
// real X window, and closing and reopening the library.

#include "PluginList.h"
#include "Vst2Plugin.h"
#include "XErrorHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

// Last: Xlib defines macros (None, Status, ...) that clash with other headers.
#include <X11/Xlib.h>

namespace
{
/** Aborts the test binary with a message when a call does not come back: a hang is a failure. */
class Watchdog
{
public:
    explicit Watchdog (const char* what, int seconds = 60)
        : thread (
              [this, what, seconds]
              {
                  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (seconds);
                  while (!done && std::chrono::steady_clock::now() < deadline)
                      std::this_thread::sleep_for (std::chrono::milliseconds (20));
                  if (!done)
                  {
                      fprintf (stderr, "hung: %s\n", what);
                      std::abort();
                  }
              })
    {
    }

    ~Watchdog()
    {
        done = true;
        thread.join();
    }

private:
    std::atomic<bool> done{false};
    std::thread thread;
};

class Vst2Test : public testing::TestWithParam<BuiltPlugin>
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE (plugin.load (GetParam().path, error)) << error;
    }

    Vst2Plugin plugin;
};

TEST_P (Vst2Test, AnswersIdentityCalls)
{
    Watchdog watchdog ("identity calls");
    const auto& p = GetParam();
    auto* e = plugin.effect();

    EXPECT_EQ (fourCharacterCode (e->uniqueID), p.vst2Id);
    EXPECT_EQ (plugin.text (effGetEffectName), p.name);
    EXPECT_EQ (plugin.text (effGetProductString), p.name);
    EXPECT_EQ (plugin.text (effGetVendorString), "Fenwold");
    EXPECT_EQ (plugin.dispatch (effGetVendorVersion), 0x20302);
    EXPECT_EQ (plugin.dispatch (effGetPlugCategory), p.instrument ? kPlugCategSynth : kPlugCategEffect);
    EXPECT_EQ ((e->flags & effFlagsIsSynth) != 0, p.instrument);
    EXPECT_NE (e->flags & effFlagsHasEditor, 0);
    EXPECT_NE (e->flags & effFlagsCanReplacing, 0);
    EXPECT_NE (e->flags & effFlagsProgramChunks, 0);
    EXPECT_EQ (e->numInputs, 2);
    EXPECT_EQ (e->numOutputs, 2);
    EXPECT_EQ (plugin.dispatch (effCanDo, 0, 0, (void*) "receiveVstMidiEvent"), 1);
    EXPECT_LE (plugin.dispatch (effCanDo, 0, 0, (void*) "sendVstMidiEvent"), 0);

    for (int i = 0; i < e->numPrograms; ++i)
        plugin.text (effGetProgramNameIndexed, i);

    // Pin records go into host memory of exactly the interface's size.
    for (const int opcode : {effGetInputProperties, effGetOutputProperties})
        for (int pin = 0; pin < 2; ++pin)
        {
            auto props = std::make_unique<VstPinProperties>();
            EXPECT_EQ (plugin.dispatch (opcode, pin, 0, props.get()), 1);
            EXPECT_NE (props->label[0], 0);
        }
}

TEST_P (Vst2Test, NegotiatesSpeakerArrangements)
{
    Watchdog watchdog ("speaker arrangements");

    struct Case
    {
        int inputs, outputs;
        bool accepted;
    };

    const Case cases[] = {{1, 1, true}, {2, 2, true}, {1, 2, false}, {2, 1, false}, {1, 1, true}};

    for (auto& c : cases)
    {
        EXPECT_EQ (plugin.offerArrangement (c.inputs, c.outputs), c.accepted) << c.inputs << "->" << c.outputs;

        VstSpeakerArrangement* in = nullptr;
        VstSpeakerArrangement* out = nullptr;
        plugin.dispatch (effGetSpeakerArrangement, 0, reinterpret_cast<intptr_t> (&in), &out);

        if (c.accepted)
        {
            ASSERT_NE (in, nullptr);
            ASSERT_NE (out, nullptr);
            EXPECT_EQ (in->numChannels, c.inputs);
            EXPECT_EQ (out->numChannels, c.outputs);
        }
    }
}

TEST_P (Vst2Test, ProcessesOnAnAudioThreadWhileTheMessageThreadWorks)
{
    Watchdog watchdog ("processing");
    constexpr int blockSize = 256;
    constexpr int blocks = 400;

    ASSERT_TRUE (plugin.offerArrangement (2, 2));
    plugin.dispatch (effSetSampleRate, 0, 0, nullptr, 48000.0f);
    plugin.dispatch (effSetBlockSize, 0, blockSize);
    plugin.dispatch (effMainsChanged, 0, 1);
    plugin.dispatch (effStartProcess);

    std::atomic<bool> audioDone{false};
    std::atomic<float> worst{0.0f};

    // The built-in algorithm returns the audio (below its limiters' ceiling) as it came, delayed by
    // the latency the plug-in reports.
    const int latency = plugin.effect()->initialDelay;
    ASSERT_GE (latency, 0);
    auto inputAt = [] (int position, int ch)
    { return position < 0 ? 0.0f : 0.5f * std::sin (0.01f * (float) position + (float) ch); };

    std::thread audio (
        [&]
        {
            std::vector<std::vector<float>> in (2, std::vector<float> (blockSize)),
                out (2, std::vector<float> (blockSize));
            float w = 0.0f;

            for (int b = 0; b < blocks; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        in[(size_t) ch][(size_t) i] = inputAt (b * blockSize + i, ch);

                plugin.timeInfo().samplePos = (double) b * blockSize;
                plugin.timeInfo().ppqPos = plugin.timeInfo().samplePos / 24000.0;
                plugin.sendMidi ({{0, {0x90, 60, 100}}, {10, {0xb0, 7, 64}}, {20, {0x80, 60, 0}}});
                plugin.process (in, out, blockSize);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        w = std::max (
                            w, std::abs (out[(size_t) ch][(size_t) i] - inputAt (b * blockSize + i - latency, ch)));
            }

            worst = w;
            audioDone = true;
        });

    // What a host's message thread does meanwhile.
    while (!audioDone)
    {
        plugin.dispatch (effEditIdle);
        void* chunk = nullptr;
        plugin.dispatch (effGetChunk, 0, 0, &chunk);
        plugin.dispatch (effGetProgram);
        plugin.text (effGetProgramName);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    audio.join();
    EXPECT_LT (worst.load(), 1e-5f);

    plugin.dispatch (effStopProcess);
    plugin.dispatch (effMainsChanged, 0, 0);
}

TEST_P (Vst2Test, RestoresItsOwnState)
{
    Watchdog watchdog ("state");
    void* chunk = nullptr;
    const auto size = plugin.dispatch (effGetChunk, 0, 0, &chunk);
    ASSERT_GE (size, 0);

    std::vector<char> copy ((size_t) size + 1);
    if (size > 0)
        std::memcpy (copy.data(), chunk, (size_t) size);

    plugin.dispatch (effSetChunk, 0, size, copy.data());
    plugin.dispatch (effSetChunk, 0, 0, copy.data()); // an empty state is refused quietly
}

TEST_P (Vst2Test, OpensItsEditorInAHostWindow)
{
    Watchdog watchdog ("editor");
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "needs an X display";

    // A plug-in leaves X errors to its host; like a host, keep them from ending the process.
    lumora::test::ScopedXErrorHandler xErrors;
    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1200, 700, 0, 0, 0);
    XMapWindow (display, window);
    XFlush (display);

    ERect* rect = nullptr;
    plugin.dispatch (effEditGetRect, 0, 0, &rect);
    ASSERT_NE (rect, nullptr);
    EXPECT_GT (rect->right - rect->left, 0);
    EXPECT_GT (rect->bottom - rect->top, 0);

    EXPECT_EQ (plugin.dispatch (effEditOpen, 0, 0, reinterpret_cast<void*> (window)), 1);

    for (int i = 0; i < 20; ++i)
    {
        plugin.dispatch (effEditIdle);
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    plugin.dispatch (effEditClose);
    plugin.dispatch (effEditIdle);

    XDestroyWindow (display, window);
    XCloseDisplay (display);
}

TEST_P (Vst2Test, ClosesAndOpensAgainInOneProcess)
{
    Watchdog watchdog ("reopening");

    for (int round = 0; round < 3; ++round)
    {
        plugin.unload();
        std::string error;
        ASSERT_TRUE (plugin.load (GetParam().path, error)) << error;
        ASSERT_TRUE (plugin.offerArrangement (1, 1));
        plugin.dispatch (effMainsChanged, 0, 1);

        // A steady level comes out as it went in once the reported latency has passed.
        std::vector<std::vector<float>> in (1, std::vector<float> (64, 0.25f)), out (1, std::vector<float> (64));
        const int blocksToPlay = plugin.effect()->initialDelay / 64 + 2;

        for (int b = 0; b < blocksToPlay; ++b)
            plugin.process (in, out, 64);

        EXPECT_NEAR (out[0][10], 0.25f, 1e-5f);

        plugin.dispatch (effMainsChanged, 0, 0);
    }
}

std::string testName (const testing::TestParamInfo<BuiltPlugin>& info)
{
    return info.param.instrument ? "instrument" : "effect";
}

INSTANTIATE_TEST_SUITE_P (BuiltPlugins, Vst2Test, testing::ValuesIn (builtPlugins ("vst")), testName);
} // namespace
