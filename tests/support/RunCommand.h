#pragma once

#include <cstdio>
#include <string>

namespace lumora::test
{
/** Runs the command through the shell and returns what it wrote to standard output. */
inline std::string runCommand (const std::string& command)
{
    std::string output;

    if (auto* pipe = ::popen (command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n;
        while ((n = std::fread (buffer, 1, sizeof (buffer), pipe)) > 0)
            output.append (buffer, n);
        ::pclose (pipe);
    }

    return output;
}
} // namespace lumora::test
