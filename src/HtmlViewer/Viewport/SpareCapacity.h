#pragma once

// Trimming the spare room of the scene's large record arrays. Trimming copies the array,
// so while it runs the old and the new one are both held: for a long mail's arrays of
// hundreds of megabytes that doubled the viewer's peak to save a few records. An array is
// trimmed only when its spare room exceeds an eighth of its records.

#include <vector>

namespace HtmlViewer {

template <typename T> void TrimLargeSpareCapacity(std::vector<T>& AItems)
{
    if (AItems.capacity() - AItems.size() > AItems.size() / 8)
        AItems.shrink_to_fit();
}

// Empties AItems and gives back its storage (clear() keeps it, and the array built next
// would be held beside it).
template <typename T> void ReleaseStorage(std::vector<T>& AItems) { std::vector<T>().swap(AItems); }

}
