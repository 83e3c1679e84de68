#include "Infrastructure/Imap/SyncToken.h"

#include <gtest/gtest.h>

namespace Velmora::Infrastructure {
namespace {

struct TLookupCase {
    const char* Token;
    const char* Key;
    const char* Expected;
};

TEST(SyncTokenTest, LookupTable)
{
    const TLookupCase cases[] = {
        {"  IMAP-MODSEQ:42  |x", "imap-modseq", "42"}, // case and blanks around the entry
        {"imap-modseq2:7", "imap-modseq", ""},         // the colon belongs to the prefix
        {"k:a:b", "k", "a:b"},                         // the value keeps its colons
        {"k: v", "k", " v"},                           // blanks after the colon belong to the value
        {"a:1|a:2", "a", "1"},                         // the first entry wins
        {"a:1|b:2", " B ", "2"},                       // the key is trimmed and folded
        {"", "a", ""},
        {"123|456|idate1", "idate1", ""},              // bare markers have no value
    };
    for (const auto& c : cases)
        EXPECT_EQ(SyncTokenValue(c.Token, c.Key), c.Expected) << c.Token << " / " << c.Key;
}

TEST(SyncTokenTest, RewritesTrimDropAndAppend)
{
    EXPECT_EQ(SetSyncTokenValue("a:1|b:2|c:3", "b", "9"), "a:1|c:3|b:9");
    EXPECT_EQ(SetSyncTokenValue("a:1|b:2", "b", "  "), "a:1");
    EXPECT_EQ(RemoveSyncTokenValue("a:1| |x|b:2", "b"), "a:1|x");
    EXPECT_EQ(SetSyncTokenValue("a:1|A:5", "a", "2"), "a:2");
    EXPECT_EQ(SetSyncTokenValue("123|456|idate1", "imap-modseq", "5"), "123|456|idate1|imap-modseq:5");
    EXPECT_EQ(SetSyncTokenValue("", "Key", " v "), "key:v");
    EXPECT_EQ(SetSyncTokenValue(" x |  | y ", "k", "1"), "x|y|k:1");
    // A lookup leaves the text as it is.
    std::string token = " a:1 ||b:2";
    SyncTokenValue(token, "a");
    EXPECT_EQ(token, " a:1 ||b:2");
}

TEST(SyncTokenTest, EncodedValuesRoundTrip)
{
    EXPECT_EQ(SetSyncTokenEncodedValue("", "t", "abc"), "t:YWJj");
    EXPECT_EQ(SetSyncTokenEncodedValue("", "t", "ab"), "t:YWI");
    EXPECT_EQ(SetSyncTokenEncodedValue("a:1|t:old", "t", ""), "a:1");
    const std::string texts[] = {"a|b:c", "line1\r\nline2", "Grüße ✓ 𝄞", "~~~>>",
        std::string(200, 'x') + "|" + std::string(100, ':')};
    for (const auto& text : texts) {
        std::string token = SetSyncTokenEncodedValue("idate1|m:1", "state", text);
        std::string stored = SyncTokenValue(token, "state");
        EXPECT_EQ(stored.find_first_of("|+/"), std::string::npos) << stored;
        EXPECT_NE(stored.back(), '=');
        EXPECT_EQ(SyncTokenDecodedValue(token, "state"), text);
        EXPECT_EQ(SyncTokenValue(token, "m"), "1");
    }
    // Long values are wrapped every 76 characters by CR LF.
    std::string token = SetSyncTokenEncodedValue("", "s", std::string(120, 'q'));
    EXPECT_EQ(token.substr(2 + 76, 2), "\r\n");
    EXPECT_EQ(SyncTokenDecodedValue(token, "s"), std::string(120, 'q'));
}

TEST(SyncTokenTest, UndecodableValuesGiveEmptyText)
{
    EXPECT_EQ(SyncTokenDecodedValue("t:Y", "t"), "");      // one character carries no byte
    EXPECT_EQ(SyncTokenDecodedValue("t:_w", "t"), "");     // 0xFF is not UTF-8
    EXPECT_EQ(SyncTokenDecodedValue("x:YWJj", "t"), "");   // absent
    EXPECT_EQ(SyncTokenDecodedValue("t:YW*Jj", "t"), "abc"); // characters outside the alphabet are skipped
}

}
}
