// Fuzz target of the stored-value codec of text columns. Contract: no sanitizer
// report; decoding any stored text works; in the plain form every well-formed text
// comes back exactly, placeholder lookalikes included, and any input is stored as
// well-formed UTF-8; in the placeholder form a text without the placeholder prefix
// comes back as it went in.

#include "FuzzSupport.h"

#include "Core/Utf8.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include <string>

using namespace Velmora;
using namespace Velmora::Infrastructure;
using VelmoraFuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input = VelmoraFuzz::Text(data, size);
    (void)DecodeStoredText(input);
    const std::string stored = EncodeStoredText(input, stfPlain);
    Check(Core::IsValidUtf8(stored));
    Check(IsPlainStoredTextAsGiven(input) == (stored == input));
    const std::string text = Core::SanitizeUtf8(input);
    Check(DecodeStoredText(EncodeStoredText(text, stfPlain), stfPlain) == text);
    if (text.find("__VELMORA") == std::string::npos)
        Check(DecodeStoredText(EncodeStoredText(text)) == text);
    return 0;
}
