#pragma once

// The list an emptying of the trash keeps in its queued change, shared by the
// synchronizers that carry the change out.

#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure {

// What an emptying of the trash removes on the server (the TextValue of its queued
// change): the marker line, the trash's sync state then, and the server id of every
// message it held, one a line, and of every folder right below it, each after
// EmptiedFolderPrefix. A change queued before the list was kept has no marker and
// removes everything the trash holds.
inline constexpr std::string_view EmptyTrashListMarker = "listed";
inline constexpr std::string_view EmptiedFolderPrefix = "folder ";

struct TEmptiedTrash {
    bool Listed = false;
    std::string SyncToken;
    std::vector<std::string> ServerIds;
    std::vector<std::string> FolderServerIds;
};

inline TEmptiedTrash ReadEmptiedTrash(std::string_view AText)
{
    TEmptiedTrash result;
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < AText.size()) {
        size_t end = AText.find('\n', start);
        if (end == std::string_view::npos)
            end = AText.size();
        lines.emplace_back(AText.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() < 2 || lines[0] != EmptyTrashListMarker)
        return result;
    result.Listed = true;
    result.SyncToken = lines[1];
    for (size_t i = 2; i < lines.size(); ++i) {
        if (lines[i].starts_with(EmptiedFolderPrefix))
            result.FolderServerIds.push_back(lines[i].substr(EmptiedFolderPrefix.size()));
        else if (!lines[i].empty())
            result.ServerIds.push_back(lines[i]);
    }
    return result;
}

}
