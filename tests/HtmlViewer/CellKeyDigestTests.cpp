// The digests behind the cache keys of cells and nested scenes: the long-text digests the
// process keeps (the same digits as the crypto library on every thread, bounded in number
// and bytes).

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <string>
#include <thread>
#include <vector>

#include "HtmlViewer/Text/TextMeasurement.h"

namespace {

using namespace HtmlViewer;

std::string LibraryMd5Hex(const std::string& AText)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(AText.data(), AText.size(), digest, &size, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        hex += "0123456789abcdef"[digest[i] >> 4];
        hex += "0123456789abcdef"[digest[i] & 15];
    }
    return hex;
}

// A text of ASize bytes that differs from the others of its size only in a few bytes in
// its middle, where the look-up of the kept digests does not read.
std::string Variant(size_t ASize, size_t AIndex)
{
    std::string text(ASize, 'k');
    const std::string number = std::to_string(AIndex);
    text.replace(ASize / 2 - 3, number.size(), number);
    return text;
}

}

// Texts digested on one thread give the same digits on another; after more texts than
// are kept (in number, then in bytes) the first ones, gone from the memo, are digested
// anew right; a whole mail's document is kept and one above the kept size is not, and
// both give the library's digits every time.
TEST(CellKeyDigests, KeptLongDigestsServeEveryThreadAndStayBounded)
{
    std::vector<std::string> early;
    for (size_t i = 0; i < 8; ++i)
        early.push_back(Variant(3000, i));
    for (const std::string& text : early)
        ASSERT_EQ(Md5Hex(text), LibraryMd5Hex(text));
    std::vector<std::string> other(early.size());
    std::thread reader([&] {
        for (size_t i = 0; i < early.size(); ++i)
            other[i] = Md5Hex(early[i]);
    });
    reader.join();
    for (size_t i = 0; i < early.size(); ++i)
        EXPECT_EQ(other[i], LibraryMd5Hex(early[i])) << i;

    for (size_t i = 0; i < 4200; ++i)
        Md5Hex(Variant(1100, i));
    for (size_t i = 0; i < 300; ++i)
        Md5Hex(Variant(60000, i));
    for (size_t i = 0; i < early.size(); ++i)
        EXPECT_EQ(Md5Hex(early[i]), LibraryMd5Hex(early[i])) << i;
    for (size_t i : { size_t(0), size_t(298), size_t(299) }) {
        const std::string text = Variant(60000, i);
        EXPECT_EQ(Md5Hex(text), LibraryMd5Hex(text)) << i;
    }

    for (const size_t size : { size_t(2500000), (size_t(4) << 20) + 1 })
        for (size_t i = 0; i < 2; ++i) {
            const std::string text = Variant(size, i);
            const std::string expected = LibraryMd5Hex(text);
            EXPECT_EQ(Md5Hex(text), expected) << size << " " << i;
            EXPECT_EQ(Md5Hex(text), expected) << size << " " << i << " again";
        }
}
