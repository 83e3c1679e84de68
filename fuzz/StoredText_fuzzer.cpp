// Fuzz target of the stored-value codec of text columns. Contract: no sanitizer
// report; decoding any stored text works; text that holds no placeholder prefix comes
// back from the store as it went in.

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
    const std::string text = Core::SanitizeUtf8(input);
    if (text.find("__VELMORA") == std::string::npos)
        Check(DecodeStoredText(EncodeStoredText(text)) == text);
    return 0;
}
