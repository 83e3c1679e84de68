#pragma once

// Internal helpers of the Graph client's source files: text repair of read members and the
// walk over paged collections. Includes <nlohmann/json.hpp>: only for .cpp files.

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Domain/TextRepair.h"
#include "Infrastructure/Graph/GraphJson.h"
#include "Infrastructure/Graph/MicrosoftGraph.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace Velmora::Infrastructure::GraphInternal {

inline std::string Repaired(std::string_view AText) { return Domain::RepairMisdecodedText(AText); }

// Walks the pages from AFirstPath, calling AOnItem for every object element of "value";
// AOnItem returns false to stop the walk. A page that is no JSON object raises
// EConvertError APageError. The next link is followed while its trimmed text is non-empty.
template <typename TOnItem>
void WalkPages(TMicrosoftGraphClient& AClient, const std::string& AFirstPath, const char* APageError, TOnItem AOnItem)
{
    std::string path = AFirstPath;
    while (!Core::Trim(path).empty()) {
        TGraphJson page = ParseGraphJson(AClient.ExecuteJson("GET", path, {}));
        if (!page.is_object())
            throw Core::EConvertError(APageError);
        if (const TGraphJson* values = GraphJsonArray(GraphJsonMember(&page, "value")))
            for (const TGraphJson& element : *values)
                if (element.is_object() && !AOnItem(element))
                    return;
        path = GraphJsonText(page, "@odata.nextLink");
    }
}

// The texts of a JSON array member, each repaired, joined by ASeparator.
inline std::string JoinedTexts(const TGraphJson& AObject, std::string_view AName, std::string_view ASeparator, bool ARepair)
{
    std::string result;
    if (const TGraphJson* values = GraphJsonArray(GraphJsonMember(&AObject, AName)))
        for (const TGraphJson& value : *values) {
            if (!value.is_string())
                continue;
            if (!result.empty())
                result += ASeparator;
            result += ARepair ? Repaired(value.get<std::string>()) : value.get<std::string>();
        }
    return result;
}

// The array of the parts of AText split at any of ASeparators, each trimmed, empty ones
// dropped (category lists: ";" for PIM items, "," or ";" for messages).
inline TGraphJson SplitTextsJson(std::string_view AText, std::string_view ASeparators)
{
    TGraphJson array = TGraphJson::array();
    size_t start = 0;
    while (start <= AText.size()) {
        size_t end = AText.find_first_of(ASeparators, start);
        if (end == std::string_view::npos)
            end = AText.size();
        std::string_view part = Core::Trim(AText.substr(start, end - start));
        if (!part.empty())
            array.push_back(std::string(part));
        start = end + 1;
    }
    return array;
}

}
