// Fuzz target of the XML text preparation. Contract: no sanitizer report; the
// placeholders the preparation writes come back as their characters, so that text
// without references, forbidden characters or placeholders of its own survives the
// round trip.

#include "FuzzSupport.h"

#include "Core/Utf8.h"
#include "Infrastructure/Xml/XmlUnicode.h"

#include <string>

using namespace Velmora;
using namespace Velmora::Infrastructure;
using VelmoraFuzz::Check;

namespace {

bool IsPlainXmlText(std::string_view AText)
{
    if (AText.find("&#") != std::string_view::npos || AText.find(AstralPlaceholderPrefix) != std::string_view::npos)
        return false;
    size_t offset = 0;
    char32_t c = 0;
    while (Core::NextCodePoint(AText, offset, c))
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF || c == 0xFFFD)
            return false;
    return true;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input = VelmoraFuzz::Text(data, size);
    const std::string decoded = DecodeXmlBytes(input);
    const std::string prepared = PrepareXmlForParser(decoded);
    const std::string restored = RestoreAstralPlaceholders(prepared);
    const std::string repaired = RepairUtf8SurrogatePairs(input);
    if (IsPlainXmlText(repaired))
        Check(RestoreAstralPlaceholders(PrepareXmlForParser(repaired)) == repaired);
    return 0;
}
