/*
 * Hashes the bytes in one OpenSSL call and writes each digest byte as two digits, high half first,
 * so 0x0A becomes "0a"; a failure raises before any text is built.
 */
#include "Core/Digest.h"

#include "Core/Exceptions.h"

#include <openssl/evp.h>

namespace Velmora::Core {

std::string Sha256Hex(std::string_view AData)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(AData.data(), AData.size(), digest, &length, EVP_sha256(), nullptr) != 1 || length != 32)
        throw EInvalidOperation("SHA-256 digest failed.");
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (unsigned int i = 0; i < length; ++i) {
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 0xF];
    }
    return text;
}

}
