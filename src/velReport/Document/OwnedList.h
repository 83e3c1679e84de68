#pragma once

// The ordered lists a report owns (its pages, a page's bands, a band's objects): finding an
// element and moving it to another place, the ones between shifting by one.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace velReport {

template <typename T>
int VrIndexOfOwned(const std::vector<std::unique_ptr<T>>& AItems, const T* AItem)
{
    for (size_t i = 0; i < AItems.size(); ++i)
        if (AItems[i].get() == AItem)
            return static_cast<int>(i);
    return -1;
}

// Both indexes must be inside the list.
template <typename T>
void VrMoveOwned(std::vector<std::unique_ptr<T>>& AItems, size_t AFrom, size_t ATo)
{
    auto from = AItems.begin() + static_cast<std::ptrdiff_t>(AFrom);
    auto to = AItems.begin() + static_cast<std::ptrdiff_t>(ATo);
    if (from < to)
        std::rotate(from, from + 1, to + 1);
    else
        std::rotate(to, from, from + 1);
}

}
