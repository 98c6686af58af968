#include "AllocationCounter.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    // Reading the anchor makes the linker take the allocation counting (and with it the
    // operator new replacements) into every test binary.
    static_cast<void> (*static_cast<const volatile int*> (&lumora::test::detail::allocationCountingAnchor));

    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
