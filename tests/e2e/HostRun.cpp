#include "HostRun.h"

juce::String HostRun::field (const juce::String& key) const
{
    for (auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith (key + ": "))
            return line.fromFirstOccurrenceOf (": ", false, false);

    return {};
}

juce::StringArray HostRun::fieldsStartingWith (const juce::String& prefix) const
{
    juce::StringArray values;

    for (auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith (prefix) && line.contains (": "))
            values.add (line.fromFirstOccurrenceOf (": ", false, false));

    return values;
}

HostRun runHost (const juce::StringArray& args, int timeoutMs)
{
    // Through a shell, which turns a host killed by a signal into exit code 128 + signal: the
    // child-process class reads such an end as exit code 0.
    juce::ChildProcess process;
    juce::StringArray command{"/bin/sh", "-c", "\"$0\" \"$@\"; exit $?", LUMORA_HOST_PATH};
    command.addArray (args);

    HostRun run;

    if (!process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;

    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (timeoutMs);
    run.exitCode = (int) process.getExitCode();
    return run;
}
