#pragma once

#include "engine/graph/CompoundModule.h"
#include "engine/pins/SidechainInput.h"

#include <vector>

/** What the algorithm readers look up in a compound they fill: modules by number, pins by name. */
namespace compoundLookup
{

/** The module with that number in the compound, or null when there is none. */
inline ADspModule* moduleAt (const CompoundModule& compound, int number)
{
    const auto& children = compound.getChildren();

    if (number < 0 || static_cast<size_t> (number) >= children.size())
        return nullptr;

    return children[static_cast<size_t> (number)];
}

/** The last entry of the list with exactly that name, or null. */
template <typename Pin> Pin* findLastNamed (const std::vector<Pin*>& pins, const juce::String& name)
{
    for (auto it = pins.rbegin(); it != pins.rend(); ++it)
        if ((*it)->getNameRef() == name)
            return *it;

    return nullptr;
}

/** Hands the compound its side-chain input: the first of its modules that is one (none: unchanged). */
inline void findSidechainModule (CompoundModule& compound)
{
    for (auto* child : compound.getChildren())
    {
        if (auto* sidechain = dynamic_cast<SidechainInput*> (child))
        {
            compound.setSidechainModule (sidechain);
            return;
        }
    }
}

} // namespace compoundLookup
