// The built VST2 plug-ins' host control table as a host program reaches it: through the plug-in
// record's user pointer, with the project's raw VST2 host. In this process: a second instance's
// table drives the first instance, and the table is safe to call once no live instance is left.
// As a program: vst2probe walks the table of the effect plug-in while tshark counts the ArtDmx
// packets on loopback, which stop while the output is suspended and start again on resume. Runs
// in a private network namespace, so nothing leaves the machine.

#include "HostControlFromC.h"
#include "PluginList.h"
#include "RunCommand.h"
#include "ShowFiles.h"
#include "Vst2Plugin.h"

#include "TempFolders.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Names = std::vector<std::string>;

std::string text (const char* name)
{
    return name != nullptr ? std::string (name) : std::string ("(null)");
}

/** The names of this process's threads. */
Names threadNames()
{
    Names names;

    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (dir))
        {
            if (entry->d_name[0] == '.')
                continue;

            std::string name;
            if (auto* file = std::fopen (("/proc/self/task/" + std::string (entry->d_name) + "/comm").c_str(), "r"))
            {
                char buffer[64] = {};
                if (std::fgets (buffer, sizeof (buffer), file) != nullptr)
                    name = buffer;
                std::fclose (file);
            }

            while (!name.empty() && name.back() == '\n')
                name.pop_back();

            names.push_back (name);
        }

        closedir (dir);
    }

    return names;
}

bool dmxOutputThreadRuns()
{
    for (auto& name : threadNames())
        if (name == "DmxHandler")
            return true;

    return false;
}

using lumora::test::runCommand;

class HostControlVst2Test : public lumora::test::TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        folders.setVariable ("LUMORA_SERIAL_DEVICES", "");

        // "Stage" (the current show, two banks), "Zed" (one bank), "alpha" (no banks), all sending
        // Art-Net to 127.0.0.1; a hidden folder and a file are not shows.
        makeBank ("Stage", "Main", {"Dark", "Mixed", "Full"}, 0);
        makeBank ("Stage", "Extra", {"x1"}, 1);
        makeBank ("Zed", "Only", {"z1", "z2"}, 0);
        ASSERT_TRUE (shows().getChildFile ("alpha").createDirectory());
        ASSERT_TRUE (shows().getChildFile (".Old").createDirectory());
        ASSERT_TRUE (shows().getChildFile ("notes.txt").replaceWithText ("not a show"));

        for (auto* show : {"Stage", "Zed", "alpha"})
            ASSERT_TRUE (lumora::test::writeLoopbackArtNetConfig (shows().getChildFile (show)));

        ASSERT_TRUE (lumora::test::writeSettingsFile (folders.configFolder(), {{"currentShow", "Stage"}}));
    }

    juce::File shows() const { return folders.dataFolder().getChildFile ("Shows"); }

    void makeBank (const juce::String& show, const juce::String& bank, const std::vector<juce::String>& presets,
                   int order)
    {
        ASSERT_TRUE (lumora::test::writeBankOfEmptyPresets (shows().getChildFile (show + "/" + bank), presets, order));
    }
};

//==============================================================================
class HostControlInProcessTest : public HostControlVst2Test, public testing::WithParamInterface<BuiltPlugin>
{
};

/** Polls the condition until it holds or the time is up (the plug-in's message thread works meanwhile). */
/** The text the plug-in shows for its host parameter of that name ("Bank" and "Preset" name the current ones). */
std::string parameterText (const Vst2Plugin& plugin, const std::string& name)
{
    for (int i = 0; i < plugin.effect()->numParams; ++i)
        if (plugin.text (effGetParamName, i) == name)
            return plugin.text (effGetParamDisplay, i);

    return "(none)";
}

std::string currentPreset (const Vst2Plugin& plugin)
{
    return parameterText (plugin, "Bank") + "/" + parameterText (plugin, "Preset");
}

template <typename Condition> bool eventually (Condition condition, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    return true;
}

TEST_P (HostControlInProcessTest, ASecondInstanceDrivesTheFirstAndNoLiveInstanceIsSafe)
{
    Vst2Plugin first, second;
    std::string error;
    ASSERT_TRUE (first.load (GetParam().path, error)) << error;
    ASSERT_TRUE (second.load (GetParam().path, error)) << error;

    const auto* t = second.hostControl();
    ASSERT_NE (t, nullptr);
    EXPECT_EQ (t, first.hostControl());

    // Every entry is filled in, in the header's order.
    const void* const* entries = reinterpret_cast<const void* const*> (t);
    for (int i = 0; i < 15; ++i)
        EXPECT_NE (entries[i], nullptr) << "entry " << i;

    // Through the second instance's record: the first instance's show, banks and presets.
    t->hostAttach (nullptr);
    Names names;
    for (int i = 0; i < t->hostGetShowCount(); ++i)
        names.push_back (text (t->hostGetShowName (i)));
    EXPECT_EQ (names, (Names{"alpha", "Stage", "Zed"}));
    EXPECT_EQ (text (t->hostGetCurrentShowName()), "Stage");
    EXPECT_EQ (t->hostGetBankCount(), 2);
    EXPECT_EQ (text (t->hostGetBankName (1)), "Extra");
    EXPECT_EQ (t->hostGetPresetCount ("Main"), 3);
    EXPECT_EQ (text (t->hostGetPresetName ("Main", 2)), "Full");
    EXPECT_EQ (countBanksAndPresetsFromC (t), 2 + 3 + 1);

    t->hostLoadPreset ("Main", "Full", 0.5f);
    EXPECT_TRUE (eventually ([&] { return currentPreset (first) == "Main/Full"; })) << currentPreset (first);
    t->hostLoadPreset ("Extra", "x1", 0.0f);
    EXPECT_TRUE (eventually ([&] { return currentPreset (first) == "Extra/x1"; })) << currentPreset (first);

    // A show switch selects its first bank and preset.
    EXPECT_TRUE (loadShowFromC (t, "Zed"));
    EXPECT_TRUE (eventually ([&] { return currentPreset (first) == "Only/z1"; })) << currentPreset (first);
    EXPECT_EQ (t->hostGetBankCount(), 1);

    EXPECT_EQ (t->hostIsUsbInterfaceFound(), 0);
    EXPECT_TRUE (dmxOutputThreadRuns());

    // The live instance goes; the later one and the library stay. Nothing answers, nothing starts.
    auto nothingAnswers = [&]
    {
        EXPECT_EQ (t->hostGetBankCount(), 0);
        EXPECT_EQ (t->hostGetBankName (0), nullptr);
        EXPECT_EQ (t->hostGetPresetCount ("Only"), 0);
        EXPECT_EQ (t->hostGetPresetName ("Only", 0), nullptr);
        EXPECT_FALSE (t->hostLoadShow ("Stage"));
        t->hostLoadPreset ("Only", "z2", 1.0f);
        t->hostSetTempo (128.0f);
        t->hostSetVolume (-3.0f);
        EXPECT_EQ (t->hostIsUsbInterfaceFound(), 0);
        t->hostSuspendDmxOutput();
        t->hostResumeDmxOutput();
        t->hostAttach (nullptr);
        EXPECT_EQ (t->hostGetShowCount(), 3);
        EXPECT_NE (t->hostGetCurrentShowName(), nullptr);
        EXPECT_FALSE (dmxOutputThreadRuns());
    };

    first.unload();
    EXPECT_TRUE (eventually ([] { return !dmxOutputThreadRuns(); }));
    nothingAnswers();

    // No instance at all, the library still loaded.
    second.closeInstance();
    nothingAnswers();
    second.unload();
}

std::string variantName (const testing::TestParamInfo<BuiltPlugin>& info)
{
    return info.param.instrument ? "instrument" : "effect";
}

INSTANTIATE_TEST_SUITE_P (BuiltPlugins, HostControlInProcessTest, testing::ValuesIn (builtPlugins ("vst")),
                          variantName);

//==============================================================================
/** A tshark capture of the Art-Net port on loopback into a file, from construction to stop(). */
class Capture
{
public:
    explicit Capture (const juce::File& file) : pcap (file), log (file.withFileExtension ("log"))
    {
        pid = ::fork();

        if (pid == 0)
        {
            if (auto* err = std::freopen (log.getFullPathName().toRawUTF8(), "w", stderr))
                juce::ignoreUnused (err);

            ::execlp ("tshark", "tshark", "-n", "-q", "-i", "lo", "-f", "udp port 6454", "-w",
                      pcap.getFullPathName().toRawUTF8(), (char*) nullptr);
            ::_exit (127);
        }
    }

    ~Capture() { stop(); }

    /** True once tshark says it is capturing (within the time), false when it ended or never did. */
    bool waitUntilCapturing (int timeoutMs)
    {
        return eventually ([this] { return ended() || log.loadFileAsString().contains ("Capturing on"); }, timeoutMs) &&
               !ended();
    }

    void stop()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGINT);
            int status = 0;
            ::waitpid (pid, &status, 0);
            pid = -1;
        }
    }

    juce::String errors() const { return log.loadFileAsString(); }

private:
    bool ended()
    {
        int status = 0;
        if (pid > 0 && ::waitpid (pid, &status, WNOHANG) == pid)
            pid = -1;
        return pid <= 0;
    }

    juce::File pcap, log;
    pid_t pid = -1;
};

TEST_F (HostControlVst2Test, TheRawHostWalksTheTableWhileArtDmxStopsAndStarts)
{
    if (runCommand ("command -v tshark").empty())
        GTEST_SKIP() << "tshark is not installed";

    BuiltPlugin effect;
    for (auto& p : builtPlugins ("vst"))
        if (!p.instrument)
            effect = p;
    ASSERT_FALSE (effect.path.empty());

    const auto pcap = folders.root().getChildFile ("artnet.pcap");
    Capture capture (pcap);
    ASSERT_TRUE (capture.waitUntilCapturing (20000)) << capture.errors();

    // The output thread starts 3 s after the plug-in; the waits leave it time to run.
    const std::string command = "\"" LUMORA_VST2PROBE_PATH "\" \"" + effect.path +
                                "\" --table attach list load-show Zed list load-show Stage "
                                "load-preset Main Mixed 2.5 wait 300 param Bank param Preset volume -7 usb wait 3500 "
                                "suspend wait 1500 resume wait 1500 2>&1";
    const auto output = juce::StringArray::fromLines (juce::String (runCommand (command)));
    capture.stop();

    std::map<std::string, double> stepTimes;
    juce::StringArray results;

    for (auto& line : output)
    {
        if (line.startsWith ("step "))
            stepTimes[line.fromFirstOccurrenceOf (" ", false, false)
                          .fromFirstOccurrenceOf (" ", false, false)
                          .toStdString()] = line.substring (5).getDoubleValue();
        else if (line.isNotEmpty())
            results.add (line);
    }

    // What the table answered, in the order the steps ran.
    const juce::StringArray expected{"table found",
                                     "shows 3",
                                     "show 0 alpha",
                                     "show 1 Stage",
                                     "show 2 Zed",
                                     "current Stage",
                                     "banks 2",
                                     "bank 0 Main: 3 presets",
                                     "preset Main/0 Dark",
                                     "preset Main/1 Mixed",
                                     "preset Main/2 Full",
                                     "bank 1 Extra: 1 presets",
                                     "preset Extra/0 x1",
                                     "loaded yes",
                                     "shows 3",
                                     "show 0 alpha",
                                     "show 1 Stage",
                                     "show 2 Zed",
                                     "current Zed",
                                     "banks 1",
                                     "bank 0 Only: 2 presets",
                                     "preset Only/0 z1",
                                     "preset Only/1 z2",
                                     "loaded yes",
                                     "usb 0"};

    // The preset loaded is the instance's current one: its "Bank" and "Preset" parameters show it.
    juce::StringArray shown;
    for (auto& line : results)
        if (line.startsWith ("param "))
            shown.add (line.upToFirstOccurrenceOf (" ", true, false) +
                       line.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", true, false) +
                       line.fromFirstOccurrenceOf (" ", false, false)
                           .fromFirstOccurrenceOf (" ", false, false)
                           .fromFirstOccurrenceOf (" ", false, false));

    EXPECT_EQ (shown.joinIntoString ("|"), "param Bank Main|param Preset Mixed") << output.joinIntoString ("\n");

    // Log lines of the plug-in may come between; the answers must all be there, in order.
    int next = 0;
    for (auto& line : results)
        if (next < expected.size() && line == expected[next])
            ++next;

    EXPECT_EQ (next, expected.size()) << "missing: " << expected[next] << "\n" << output.joinIntoString ("\n");
    ASSERT_EQ (stepTimes.count ("suspend"), 1u) << output.joinIntoString ("\n");
    ASSERT_EQ (stepTimes.count ("resume"), 1u);
    ASSERT_EQ (stepTimes.count ("done"), 1u);

    // ArtDmx packets (opcode 0x5000) by their capture time.
    const auto times = juce::StringArray::fromLines (
        juce::String (runCommand ("tshark -n -r '" + pcap.getFullPathName().toStdString() +
                                  "' -d udp.port==6454,artnet -Y 'artnet.header.opcode == 0x5000' "
                                  "-T fields -e frame.time_epoch 2>/dev/null")));

    const double suspend = stepTimes["suspend"], resume = stepTimes["resume"], done = stepTimes["done"];
    int before = 0, during = 0, after = 0;

    for (auto& line : times)
    {
        if (line.isEmpty())
            continue;

        const double t = line.getDoubleValue();

        // A pass under way when the flag changes may still finish: 100 ms of margin on each side.
        if (t > suspend - 1.0 && t < suspend)
            ++before;
        else if (t > suspend + 0.1 && t < resume)
            ++during;
        else if (t > resume + 0.1 && t < done)
            ++after;
    }

    // 25 passes a second: about 25 before, none while suspended, about 35 after.
    EXPECT_GE (before, 15) << times.size() << " packets";
    EXPECT_EQ (during, 0);
    EXPECT_GE (after, 20);
}
} // namespace
