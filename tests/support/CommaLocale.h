#pragma once

#include <juce_core/juce_core.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace lumora::test
{
/**
    Switches LC_NUMERIC to a locale whose decimal point is a comma, making one in a temporary folder
    with localedef when the system has none; puts the old locale back when destroyed. Tests skip
    themselves when isActive() is false. Create and destroy it on the test's main thread.
*/
class CommaLocale
{
public:
    CommaLocale() : previous (std::setlocale (LC_NUMERIC, nullptr))
    {
        if (trySet())
            return;

        localeRoot = juce::File::createTempFile ("locales");

        if (!localeRoot.createDirectory())
            return;

        const auto command = "localedef -i de_DE -f UTF-8 '" +
                             localeRoot.getChildFile ("de_DE.UTF-8").getFullPathName() + "' > /dev/null 2>&1";

        if (std::system (command.toRawUTF8()) != 0)
            return;

        const auto* oldPath = std::getenv ("LOCPATH");
        previousLocPath = oldPath != nullptr ? std::optional<std::string> (oldPath) : std::nullopt;
        ::setenv ("LOCPATH", localeRoot.getFullPathName().toRawUTF8(), 1);
        trySet();
    }

    ~CommaLocale()
    {
        std::setlocale (LC_NUMERIC, previous.c_str());

        if (localeRoot != juce::File())
        {
            if (previousLocPath.has_value())
                ::setenv ("LOCPATH", previousLocPath->c_str(), 1);
            else
                ::unsetenv ("LOCPATH");

            localeRoot.deleteRecursively();
        }
    }

    /** True when the C library now uses a comma as its decimal point. */
    bool isActive() const noexcept { return active; }

private:
    bool trySet()
    {
        for (auto* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        {
            if (std::setlocale (LC_NUMERIC, name) != nullptr)
            {
                active = std::localeconv()->decimal_point[0] == ',';

                if (active)
                    return true;
            }
        }

        return false;
    }

    std::string previous;
    juce::File localeRoot;
    std::optional<std::string> previousLocPath;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE (CommaLocale)
};
} // namespace lumora::test
