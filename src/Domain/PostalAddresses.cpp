/*
 * Converts between a server's address parts and the stored text by reducing both to trimmed,
 * non-empty lines. Both directions use the same splitting, so differences in blank lines or outer
 * spaces never count as a change. Nothing is kept between calls.
 */
#include "Domain/PostalAddresses.h"

#include "Core/Utf8.h"

namespace Velmora::Domain {

namespace {

std::string JoinLines(const std::vector<std::string>& ALines, size_t ABegin, size_t AEnd)
{
    std::string text;
    for (size_t i = ABegin; i < AEnd; ++i) {
        if (i > ABegin)
            text += '\n';
        text += ALines[i];
    }
    return text;
}

}

std::vector<std::string> PostalAddressLines(std::string_view AText)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // An empty rest still gets a pass and is dropped as an empty line; start then becomes size +
    // 1, which ends the loop.
    while (start <= AText.size()) {
        size_t end = AText.find('\n', start);
        if (end == std::string_view::npos)
            end = AText.size();
        const std::string_view line = Core::Trim(AText.substr(start, end - start));
        if (!line.empty())
            lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

std::string PostalAddressText(const std::vector<TPostalAddressPart>& AParts)
{
    std::vector<std::string> lines;
    for (const TPostalAddressPart& part : AParts)
        for (std::string& line : PostalAddressLines(part.Value))
            lines.push_back(std::move(line));
    return JoinLines(lines, 0, lines.size());
}

std::vector<TPostalAddressPart> PostalAddressChanges(std::string_view ALocal, const std::vector<TPostalAddressPart>& AServer, std::string_view AStreet)
{
    const std::vector<std::string> lines = PostalAddressLines(ALocal);
    // The server's lines, and where each part's lines begin among them.
    std::vector<std::string> serverLines;
    std::vector<size_t> firstLine;
    for (const TPostalAddressPart& part : AServer) {
        firstLine.push_back(serverLines.size());
        for (std::string& line : PostalAddressLines(part.Value))
            serverLines.push_back(std::move(line));
    }
    // The closing entry gives the last part an end too: a two-line street and a one-line city
    // yield 0, 2, 3.
    firstLine.push_back(serverLines.size());
    if (lines == serverLines)
        return {};
    std::vector<TPostalAddressPart> changes;
    // With equal counts, lines are matched to parts by position only.
    if (!lines.empty() && lines.size() == serverLines.size()) {
        for (size_t i = 0; i < AServer.size(); ++i) {
            std::string value = JoinLines(lines, firstLine[i], firstLine[i + 1]);
            if (value != JoinLines(serverLines, firstLine[i], firstLine[i + 1]))
                changes.push_back({AServer[i].Name, std::move(value)});
        }
        return changes;
    }
    if (!lines.empty())
        changes.push_back({std::string(AStreet), JoinLines(lines, 0, lines.size())});
    // The street was written above, so it must not be cleared here; with an empty text nothing was
    // written and it is cleared as well.
    for (const TPostalAddressPart& part : AServer)
        if (lines.empty() || part.Name != AStreet)
            changes.push_back({part.Name, {}});
    return changes;
}

}
