// Fuzz target of the Microsoft Graph JSON reader and writer. Contract: no sanitizer
// report and no exception; what the reader accepts the writer writes as pure ASCII, and
// reading that again gives the same value.

#include "FuzzSupport.h"

#include "Infrastructure/Graph/GraphJson.h"

#include <nlohmann/json.hpp>

using namespace Velmora::Infrastructure;
using VelmoraFuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input = VelmoraFuzz::Text(data, size);
    const TGraphJson value = ParseGraphJson(input);
    ExtractGraphErrorMessage(input);
    ExtractGraphErrorCode(input);
    if (value.is_discarded())
        return 0;
    const std::string written = WriteGraphJson(value);
    for (unsigned char c : written)
        Check(c < 0x80);
    const TGraphJson again = ParseGraphJson(written);
    Check(!again.is_discarded());
    Check(WriteGraphJson(again) == written);
    // The tolerant member readers over whatever the value holds.
    const TGraphJson* members = GraphJsonObject(&value);
    if (members == nullptr)
        members = GraphJsonArray(&value);
    if (members != nullptr) {
        FormatGraphRecipientList(members);
        for (const TGraphJson& member : *members) {
            FormatGraphRecipient(member);
            GraphJsonText(member, "id");
            GraphJsonBool(member, "isRead", false);
            GraphJsonInt(member, "size", -1);
            ParseGraphDateTime(GraphJsonText(member, "dateTime"));
        }
    }
    return 0;
}
