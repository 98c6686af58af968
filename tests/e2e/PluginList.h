#pragma once

#include <ostream>
#include <string>
#include <vector>

/** One built plug-in file and what a host must see of it. */
struct BuiltPlugin
{
    std::string format; // "vst3" or "vst"
    std::string path;
    std::string name;
    std::string vst2Id;
    bool instrument = false;
};

/** How test names and failure messages show a plug-in. */
inline void PrintTo (const BuiltPlugin& p, std::ostream* os)
{
    *os << p.format << " " << p.name;
}

/** The plug-ins this build made, read from the list the build writes beside itself. */
std::vector<BuiltPlugin> builtPlugins();

/** Only those of one format. */
std::vector<BuiltPlugin> builtPlugins (const std::string& format);
