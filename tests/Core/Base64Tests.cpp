// Base64 both ways: the RFC 4648 vectors, line breaks after every full line but never at
// the end, white space skipped and the first other foreign character (padding included)
// ending the decoded data.

#include <gtest/gtest.h>

#include "Core/Base64.h"

#include <string>

namespace {

using namespace Velmora::Core;

TEST(Base64, StandardVectorsBothWays)
{
    const std::pair<const char*, const char*> vectors[] = { { "", "" }, { "f", "Zg==" }, { "fo", "Zm8=" },
        { "foo", "Zm9v" }, { "foob", "Zm9vYg==" }, { "fooba", "Zm9vYmE=" }, { "foobar", "Zm9vYmFy" } };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(Base64Encode(plain, 0), encoded) << plain;
        EXPECT_EQ(Base64Decode(encoded), plain) << encoded;
    }
    const std::string bytes("\x00\xFF\x10\x80", 4);
    EXPECT_EQ(Base64Decode(Base64Encode(bytes, 0)), bytes);
}

TEST(Base64, LinesAndForeignCharacters)
{
    EXPECT_EQ(Base64Encode("foobar", 4), "Zm9v\r\nYmFy");
    EXPECT_EQ(Base64Encode("foo", 4), "Zm9v") << "no break after the last line";
    EXPECT_EQ(Base64Encode(std::string(57, 'a'), 76).find('\r'), std::string::npos);
    const std::string long_text(1000, 'q');
    const std::string wrapped = Base64Encode(long_text, 76);
    EXPECT_EQ(wrapped.size(), 1336u + 17 * 2);
    EXPECT_EQ(Base64Decode(wrapped), long_text);
    EXPECT_EQ(Base64Decode(" Zm9v\r\n\tYmFy "), "foobar");
    EXPECT_EQ(Base64Decode("Zm9v*YmFy"), "foo");
    EXPECT_EQ(Base64Decode("Zg==Zm8="), "f");
}

}
