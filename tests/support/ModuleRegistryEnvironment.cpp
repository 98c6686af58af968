#include "registry/ModuleRegistry.h"

#include <gtest/gtest.h>

namespace
{
/** Hands the module classes above the engine to the engine's factory before the first test. */
class ModuleRegistryEnvironment : public testing::Environment
{
public:
    void SetUp() override { registerModuleClasses(); }
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment (new ModuleRegistryEnvironment());
} // namespace
