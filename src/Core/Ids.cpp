#include "Core/Ids.h"

#include "Core/Exceptions.h"
#include "Core/Guid.h"

#include <array>
#include <memory>
#include <openssl/evp.h>

namespace Velmora::Core {

namespace {

constexpr bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string_view StripBraces(std::string_view text)
{
    size_t start = 0;
    size_t end = text.size();
    while (start < end && (text[start] == '{' || text[start] == '}'))
        ++start;
    while (end > start && (text[end - 1] == '{' || text[end - 1] == '}'))
        --end;
    return text.substr(start, end - start);
}

bool IsCanonicalShape(std::string_view s)
{
    if (s.size() != 36)
        return false;
    for (size_t i = 0; i < s.size(); ++i) {
        bool hyphenPosition = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPosition ? s[i] != '-' : !IsHexDigit(s[i]))
            return false;
    }
    return true;
}

}

TEntityId EmptyEntityId()
{
    return {};
}

bool IsEmptyEntityId(std::string_view id)
{
    return id.empty();
}

bool IsEntityId(std::string_view text)
{
    return IsCanonicalShape(StripBraces(text));
}

TEntityId NormalizeEntityId(std::string_view text)
{
    std::string_view core = StripBraces(text);
    if (!IsCanonicalShape(core))
        throw EConvertError(FormatMessage("Invalid GUID: %s", { text }));
    // Parsing the 16 bytes and formatting them again yields the same digits in lower case.
    std::string result(core);
    for (char& c : result) {
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c + 32);
    }
    return result;
}

TEntityId NewEntityId()
{
    TGuid guid;
    if (!TryCreateRandomGuid(guid))
        throw EInvalidOperation("A GUID could not be generated.");
    return guid.ToCanonicalString();
}

TEntityId StableEntityId(std::string_view scope, std::string_view name)
{
    std::string joined;
    joined.reserve(scope.size() + 1 + name.size());
    joined.append(scope).append(":").append(name);

    // The digest implementation is fetched once and each thread keeps one digest
    // context: an implicit fetch or a fresh context on every call costs more than the
    // digest of a short text (window queries derive an id per occurrence).
    static EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    struct TContextFree {
        void operator()(EVP_MD_CTX* AContext) const { EVP_MD_CTX_free(AContext); }
    };
    thread_local const std::unique_ptr<EVP_MD_CTX, TContextFree> context(EVP_MD_CTX_new());
    std::array<uint8_t, 16> digest {};
    unsigned int length = 0;
    if (md5 == nullptr || !context || EVP_DigestInit_ex2(context.get(), md5, nullptr) != 1
        || EVP_DigestUpdate(context.get(), joined.data(), joined.size()) != 1
        || EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != 16)
        throw EInvalidOperation("A stable GUID could not be generated.");

    digest[6] = static_cast<uint8_t>((digest[6] & 0x0F) | 0x50);
    digest[8] = static_cast<uint8_t>((digest[8] & 0x3F) | 0x80);
    return TGuid::FromBytesLittleEndian(digest).ToCanonicalString();
}

}
