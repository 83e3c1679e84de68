#include "Infrastructure/Dav/DavCodecParts.h"

#include "Core/Utf8.h"
#include "Infrastructure/Dav/ICalendarText.h"

#include <map>

namespace Velmora::Infrastructure::DavCodecParts {

std::vector<TComponentLines> FindComponents(const std::vector<std::string>& ALines, std::string_view AName)
{
    std::vector<TComponentLines> result;
    TComponentLines current;
    bool inside = false;
    int nested = 0;
    for (size_t i = 0; i < ALines.size(); ++i) {
        const std::string_view t = Core::Trim(ALines[i]);
        const bool isBegin = Core::AsciiStartsWithIgnoreCase(t, "BEGIN:");
        const bool isEnd = Core::AsciiStartsWithIgnoreCase(t, "END:");
        if (isBegin && Core::AsciiEqualsIgnoreCase(Core::Trim(t.substr(6)), AName)) {
            inside = true;
            nested = 0;
            current = {};
            continue;
        }
        if (!inside)
            continue;
        if (isEnd && nested == 0 && Core::AsciiEqualsIgnoreCase(Core::Trim(t.substr(4)), AName)) {
            current.End = i;
            result.push_back(std::move(current));
            current = {};
            inside = false;
            continue;
        }
        if (isBegin)
            ++nested;
        else if (isEnd && nested > 0)
            --nested;
        else if (nested == 0)
            current.Lines.push_back(i);
    }
    return result;
}

std::string RewriteLines(const std::vector<std::string>& ALines, size_t AInsertAt,
    const std::vector<TReplacement>& AReplacements)
{
    std::map<size_t, const TReplacement*> byLine;
    std::vector<bool> removed(ALines.size() + 1, false);
    std::vector<std::string> appended;
    for (const TReplacement& r : AReplacements) {
        for (size_t extra : r.AlsoRemoved)
            removed[extra] = true;
        if (r.Line)
            byLine[*r.Line] = &r;
        else
            appended.insert(appended.end(), r.NewLines.begin(), r.NewLines.end());
    }
    std::string out;
    for (size_t i = 0; i <= ALines.size(); ++i) {
        if (i == AInsertAt)
            for (const std::string& line : appended)
                AppendICalLine(out, line);
        if (i == ALines.size())
            break;
        if (auto it = byLine.find(i); it != byLine.end()) {
            for (const std::string& line : it->second->NewLines)
                AppendICalLine(out, line);
            continue;
        }
        if (removed[i])
            continue;
        // Trailing empty lines of the unfolded text are not written back.
        if (ALines[i].empty() && i + 1 == ALines.size())
            continue;
        AppendICalLine(out, ALines[i]);
    }
    return out;
}

}
