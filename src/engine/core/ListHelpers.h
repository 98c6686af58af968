#pragma once

#include <algorithm>
#include <vector>

/** Removes the first occurrence of item from the list; true when there was one. Not for the audio thread. */
template <typename T> bool removeFirst (std::vector<T*>& list, T* item) noexcept
{
    const auto found = std::find (list.begin(), list.end(), item);

    if (found == list.end())
        return false;

    list.erase (found);
    return true;
}
