#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <csignal>

#include <sys/resource.h>

namespace lumora::test
{
/**
    While it exists, no file of the process can grow past the given size: writes beyond it fail
    (the signal the kernel would send is ignored meanwhile).
*/
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        EXPECT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        EXPECT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);
    }

    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous{};
    void (*previousHandler) (int) = nullptr;

    JUCE_DECLARE_NON_COPYABLE (FileSizeLimit)
};
} // namespace lumora::test
