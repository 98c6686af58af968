#pragma once

#include "engine/graph/CompoundModule.h"

namespace lumora::test
{
/** The first module of the type below the compound, searched depth first; null when there is none. */
template <typename Module> Module* findModule (CompoundModule& compound)
{
    for (auto* child : compound.getChildren())
    {
        if (auto* found = dynamic_cast<Module*> (child))
            return found;

        if (auto* nested = dynamic_cast<CompoundModule*> (child))
            if (auto* found = findModule<Module> (*nested))
                return found;
    }

    return nullptr;
}
} // namespace lumora::test
