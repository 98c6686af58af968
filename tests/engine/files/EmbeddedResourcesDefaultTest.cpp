#include "engine/files/EmbeddedResources.h"

#include <gtest/gtest.h>

// This binary links no resource table, so it runs with the engine's empty one.

namespace
{
TEST (FindEmbeddedResource, WithoutATableFindsNothing)
{
    for (const auto* name : {"helloworld_txt", "Lumora_pub", "Lumora_prefs"})
    {
        int size = 123;
        EXPECT_EQ (findEmbeddedResource (name, size), nullptr) << name;
        EXPECT_EQ (size, 0) << name;
    }
}
} // namespace
