// The readers of the report objects that take outside bytes: the font-header reader, the
// image sniffer, the strict Base64 of image properties and the JSON of conditional
// formatting and report parameters (report files carry all of them). The contract: no
// sanitizer report, and only the report suite's own error leaves a reader.

#include "FuzzSupport.h"

#include "velReport/Objects/FontInfo.h"
#include "velReport/Objects/Model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    std::string_view input = VelmoraFuzz::Text(AData, ASize);

    velReport::TvrFontInfo info;
    if (velReport::VrReadFontInfo(input, info)) {
        VelmoraFuzz::Check(!info.Family.empty());
        std::string message;
        velReport::VrCheckFontEmbedding(info, message);
    } else
        VelmoraFuzz::Check(info.Family.empty());

    std::string format = velReport::VrDetectImageFormat(input);
    VelmoraFuzz::Check(format.empty() || ASize >= 12);

    std::string bytes;
    velReport::VrTryDecodeBase64(input, bytes);

    try {
        auto rules = velReport::VrHighlightsFromJson(input);
        // What was read writes and reads back the same.
        VelmoraFuzz::Check(velReport::VrHighlightsFromJson(velReport::VrHighlightsToJson(rules)).size() == rules.size());
    } catch (const velReport::EvrError&) {
    }
    try {
        auto params = velReport::VrParametersFromJson(input);
        VelmoraFuzz::Check(velReport::VrParametersFromJson(velReport::VrParametersToJson(params)).size() == params.size());
    } catch (const velReport::EvrError&) {
    }
    return 0;
}
