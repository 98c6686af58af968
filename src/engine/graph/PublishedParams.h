#pragma once

#include "engine/params/ADspParam.h"

#include <algorithm>
#include <utility>
#include <vector>

/**
    The compound's published parameters and, for looking them up by name, the entries of each name
    in list order. A lighting universe publishes thousands of channels and an algorithm names
    hundreds of parameters, so a search through the whole list per name would dominate loading.
    The names are read once: the steps that use the index rename nothing.
*/
class PublishedParams
{
public:
    explicit PublishedParams (std::vector<ADspParam*> params) : list (std::move (params)), byName (list)
    {
        // By name (exact, case included), and within a name in list order.
        std::stable_sort (byName.begin(), byName.end(),
                          [] (const ADspParam* a, const ADspParam* b)
                          { return a->getNameRef().compare (b->getNameRef()) < 0; });
    }

    const std::vector<ADspParam*>& all() const noexcept { return list; }

    /** The entries with exactly that name (case included), in list order. */
    std::vector<ADspParam*> named (const juce::String& name) const
    {
        const auto range = std::equal_range (byName.begin(), byName.end(), name, NameOrder{});
        return {range.first, range.second};
    }

private:
    struct NameOrder
    {
        bool operator() (const ADspParam* param, const juce::String& name) const
        {
            return param->getNameRef().compare (name) < 0;
        }

        bool operator() (const juce::String& name, const ADspParam* param) const
        {
            return name.compare (param->getNameRef()) < 0;
        }
    };

    std::vector<ADspParam*> list;
    std::vector<ADspParam*> byName;
};
