// vst2probe: loads a VST2 plug-in through the raw interface, as a host program does, and walks its
// host control table (LumoraHostControl.h) step by step.
//
//   vst2probe PLUGIN.so --table [STEP...]
//
// Steps, run in the order given:
//   attach                        hostAttach
//   list                          the shows, the current show, every bank and its presets
//   load-show NAME                hostLoadShow
//   load-preset BANK PRESET SECS  hostLoadPreset with a fade time
//   param NAME                    the instance's host parameter of that name: its value (0..1) and
//                                 text ("Bank" and "Preset" show the current bank and preset)
//   tempo BPM | volume DB         hostSetTempo | hostSetVolume
//   usb                           hostIsUsbInterfaceFound
//   suspend | resume              hostSuspendDmxOutput | hostResumeDmxOutput
//   wait MS                       sleeps (the plug-in's threads go on: DMX output, timers)
//
// Every step prints "step <seconds since the epoch> <step>" before it runs, then its results, one
// per line. Exits 1 when the plug-in cannot be loaded or has no table, 2 on a bad step.

#include "Vst2Plugin.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
void usage()
{
    std::fprintf (stderr,
                  "usage: vst2probe PLUGIN.so --table [attach | list | load-show NAME | load-preset BANK PRESET "
                  "SECONDS | param NAME | tempo BPM | volume DB | usb | suspend | resume | wait MS]...\n");
}

const char* orNull (const char* text)
{
    return text != nullptr ? text : "(null)";
}

void printTime (const std::string& step)
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds> (now).count();
    std::printf ("step %lld.%06lld %s\n", (long long) (micros / 1000000), (long long) (micros % 1000000), step.c_str());
}

void list (const HostControlTable& t)
{
    const int shows = t.hostGetShowCount();
    std::printf ("shows %d\n", shows);

    for (int i = 0; i < shows; ++i)
        std::printf ("show %d %s\n", i, orNull (t.hostGetShowName (i)));

    std::printf ("current %s\n", orNull (t.hostGetCurrentShowName()));

    // Each name call rebuilds the list it comes from: copy the bank names before asking for presets.
    const int banks = t.hostGetBankCount();
    std::vector<std::string> bankNames;

    for (int i = 0; i < banks; ++i)
        if (auto* name = t.hostGetBankName (i))
            bankNames.push_back (name);

    std::printf ("banks %d\n", (int) bankNames.size());

    for (size_t b = 0; b < bankNames.size(); ++b)
    {
        const auto& bank = bankNames[b];
        const int presets = t.hostGetPresetCount (bank.c_str());
        std::printf ("bank %d %s: %d presets\n", (int) b, bank.c_str(), presets);

        for (int i = 0; i < presets; ++i)
            std::printf ("preset %s/%d %s\n", bank.c_str(), i, orNull (t.hostGetPresetName (bank.c_str(), i)));
    }
}

void printParameter (const Vst2Plugin& plugin, const std::string& name)
{
    auto* effect = plugin.effect();

    for (int i = 0; i < effect->numParams; ++i)
    {
        if (plugin.text (effGetParamName, i) == name)
        {
            const auto label = plugin.text (effGetParamLabel, i);
            std::printf ("param %s %.6f %s%s%s\n", name.c_str(), (double) effect->getParameter (effect, i),
                         plugin.text (effGetParamDisplay, i).c_str(), label.empty() ? "" : " ", label.c_str());
            return;
        }
    }

    std::printf ("param %s not found\n", name.c_str());
}

bool number (const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod (text, &end);
    return end != text && *end == 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3 || std::string (argv[2]) != "--table")
    {
        usage();
        return 2;
    }

    Vst2Plugin plugin;
    std::string error;

    if (!plugin.load (argv[1], error))
    {
        std::fprintf (stderr, "vst2probe: %s\n", error.c_str());
        return 1;
    }

    const auto* table = plugin.hostControl();

    if (table == nullptr)
    {
        std::fprintf (stderr, "vst2probe: the plug-in record carries no host control table\n");
        return 1;
    }

    const auto& t = *table;
    std::printf ("table found\n");
    std::fflush (stdout);

    for (int i = 3; i < argc; ++i)
    {
        const std::string step = argv[i];
        auto argument = [&] (int n) -> const char* { return i + n < argc ? argv[i + n] : nullptr; };
        double value = 0.0;

        if (step == "attach" || step == "list" || step == "usb" || step == "suspend" || step == "resume")
        {
            printTime (step);

            if (step == "attach")
                t.hostAttach (nullptr);
            else if (step == "list")
                list (t);
            else if (step == "usb")
                std::printf ("usb %d\n", t.hostIsUsbInterfaceFound());
            else if (step == "suspend")
                t.hostSuspendDmxOutput();
            else
                t.hostResumeDmxOutput();
        }
        else if (step == "param" && argument (1) != nullptr)
        {
            printTime (step + " " + argument (1));
            printParameter (plugin, argument (1));
            i += 1;
        }
        else if (step == "load-show" && argument (1) != nullptr)
        {
            printTime (step + " " + argument (1));
            std::printf ("loaded %s\n", t.hostLoadShow (argument (1)) ? "yes" : "no");
            i += 1;
        }
        else if (step == "load-preset" && argument (3) != nullptr && number (argument (3), value))
        {
            printTime (step + " " + argument (1) + " " + argument (2) + " " + argument (3));
            t.hostLoadPreset (argument (1), argument (2), (float) value);
            i += 3;
        }
        else if ((step == "tempo" || step == "volume" || step == "wait") && argument (1) != nullptr &&
                 number (argument (1), value))
        {
            printTime (step + " " + argument (1));

            if (step == "tempo")
                t.hostSetTempo ((float) value);
            else if (step == "volume")
                t.hostSetVolume ((float) value);
            else
                std::this_thread::sleep_for (std::chrono::duration<double, std::milli> (value));

            i += 1;
        }
        else
        {
            std::fprintf (stderr, "vst2probe: bad step '%s'\n", step.c_str());
            usage();
            return 2;
        }

        std::fflush (stdout);
    }

    printTime ("done");
    plugin.unload();
    return 0;
}
