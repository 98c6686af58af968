/*
 * Reads the build's plug-in list afresh on each call and derives the expected name, kind and VST2
 * id from the path alone; a list that cannot be opened gives an empty result.
 */
#include "PluginList.h"

#include <fstream>
#include <sstream>

std::vector<BuiltPlugin> builtPlugins()
{
    std::vector<BuiltPlugin> result;
    std::ifstream list (LUMORA_PLUGINS_LIST);
    std::string line;

    while (std::getline (list, line))
    {
        // Only the first space separates format from path, so the path may hold spaces itself.
        const auto space = line.find (' ');
        if (space == std::string::npos)
            continue;

        BuiltPlugin p;
        p.format = line.substr (0, space);
        p.path = line.substr (space + 1);
        p.instrument = p.path.find ("(inst)") != std::string::npos;
        p.name = p.instrument ? "Lumora (inst)" : "Lumora";
        p.vst2Id = p.instrument ? "QrtI" : "QrtP";
        result.push_back (p);
    }

    return result;
}

std::vector<BuiltPlugin> builtPlugins (const std::string& format)
{
    std::vector<BuiltPlugin> result;
    for (auto& p : builtPlugins())
        if (p.format == format)
            result.push_back (p);
    return result;
}
