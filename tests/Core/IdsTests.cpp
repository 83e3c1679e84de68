/*
 * Pins down the text ids of entities: how they are derived, recognised, normalised and newly made.
 * StableEntityId joins scope and name with a colon and digests the result, so the same pair gives
 * the same id again; the fixed vectors guard ids that must not change between builds. IsEntityId
 * accepts several spellings, and NormalizeEntityId brings them to the lower-case form without
 * braces that the generating functions return. NewEntityId gives random ids instead.
 */
#include "Core/Ids.h"

#include "Core/Exceptions.h"
#include "Core/Guid.h"

#include <gtest/gtest.h>

using namespace Velmora::Core;

namespace {

struct StableCase {
    const char* Scope;
    const char* Name;
    const char* Expected; // computed independently with Python's hashlib and uuid(bytes_le=...)
};

class StableEntityIdTest : public testing::TestWithParam<StableCase> { };

TEST_P(StableEntityIdTest, ReproducesIndependentVector)
{
    EXPECT_EQ(StableEntityId(GetParam().Scope, GetParam().Name), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Vectors, StableEntityIdTest,
    testing::Values(StableCase { "abc", "1", "31c3aa7f-ba9a-a054-8596-f1e271d9da82" },
        // A colon at the end of the scope makes a different joined text.
        StableCase { "abc:", "1", "7fc3df1c-d73a-7952-8766-cd10475469e0" },
        // Scope and name are not separated unambiguously: both join to "a:b:c".
        StableCase { "a:b", "c", "088fcc02-8a39-315f-93b5-54e8105ebe4c" },
        StableCase { "a", "b:c", "088fcc02-8a39-315f-93b5-54e8105ebe4c" },
        StableCase { "velmora-category", "red", "4dae38eb-25d3-a951-bb4e-2f63b5a3a865" },
        StableCase { "velmora-quickstep", "archive", "af6341d4-9e56-3a52-858b-063e35a7356b" },
        // Non-ASCII text enters the digest as UTF-8 (u-umlaut as C3 BC).
        StableCase { "imap-folder:x", "Gr\xC3\xBC\xC3\x9F" "e", "16d7d2f0-9455-ff5a-b58d-83f6ca8bade7" },
        StableCase { "", "", "0fe93a85-5103-4b52-973e-a615e6487517" }));

TEST(GuidText, WritesEveryDigitInBothSpellings)
{
    // The first three fields are stored with their low byte first, so the bytes 01 23 45 67 read
    // 67452301. The last eight bytes appear in the order they are stored.
    const TGuid guid = TGuid::FromBytesLittleEndian(
        {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10});
    EXPECT_EQ(guid.ToCanonicalString(), "67452301-ab89-efcd-fedc-ba9876543210");
    EXPECT_EQ(guid.ToBracedUpperString(), "{67452301-AB89-EFCD-FEDC-BA9876543210}");
    EXPECT_EQ(TGuid().ToCanonicalString(), "00000000-0000-0000-0000-000000000000");
}

// Joined texts of every length where the digest's padding changes: one block up to 55
// bytes, two from 56, a full block plus padding at 64, and texts longer than the join
// buffer on the stack. The expected ids are from Python's hashlib and uuid(bytes_le=...).
TEST(StableEntityId, ReproducesIndependentVectorsAcrossDigestBlockBoundaries)
{
    const struct {
        size_t JoinedLength;
        const char* Expected;
    } cases[] = { { 54, "1857a4cb-7a75-e454-aa18-16d4d0812259" }, { 55, "49606425-3788-7e56-8791-de5f06f0c016" },
        { 56, "809219a5-f497-845e-92fd-e120cb6f0a05" }, { 63, "88a359f2-6ebe-595d-873d-29e3fa54cca7" },
        { 64, "ce321d6f-053b-415e-ad87-27b36e26b71f" }, { 65, "adaebc0c-af30-7e59-a28a-869da83418c9" },
        { 119, "7b5e8219-c36a-785b-8b2c-8e877c3b38fa" }, { 120, "ab6934e5-d644-fa57-a169-837d392ccd73" },
        { 127, "8ee16d3d-2832-8951-af29-0e2879790c22" }, { 128, "88e5749a-9af2-0756-8863-a8c960d91735" },
        { 200, "5a0e8eec-4ac0-3a57-823d-547094d3e694" } };
    // The scope "s" and the colon take two bytes, so the name supplies the rest: for a joined
    // length of 56 it has 54 letters.
    for (const auto& c : cases)
        EXPECT_EQ(StableEntityId("s", std::string(c.JoinedLength - 2, 'n')), c.Expected) << c.JoinedLength;
    // An occurrence id: a series id and the start key.
    EXPECT_EQ(StableEntityId("3f2a1c9e-7b44-4d21-9a0e-5c6b7d8e9f10", "20240603080000"),
        "dc270238-b28b-d859-9e3e-d348d2816141");
}

// Assigning replaces whatever the target held, also when the target is the scope.
TEST(StableEntityId, AssignReplacesTheTargetsTextEvenWhenItIsTheScope)
{
    const std::string scope = "3f2a1c9e-7b44-4d21-9a0e-5c6b7d8e9f10";
    // The targets cover an empty one, one shorter than an id, one of the same length and one far
    // longer, so neither old text nor old length may show through.
    for (std::string target : { std::string(), std::string("x"), scope, std::string(300, 'z') }) {
        AssignStableEntityId(target, scope, "20240603080000");
        EXPECT_EQ(target, "dc270238-b28b-d859-9e3e-d348d2816141");
    }
    std::string self = scope;
    // Target and scope are one object here. The scope must be consumed before the first character
    // of the result is written, or the digest would cover altered text.
    AssignStableEntityId(self, self, "20240603080000");
    EXPECT_EQ(self, "dc270238-b28b-d859-9e3e-d348d2816141");
}

TEST(StableEntityId, MarksVersionAndVariantWhereTheLittleEndianLayoutPutsThem)
{
    TEntityId id = StableEntityId("scope", "name");
    // Byte 6 is the low byte of the third field, so its "5" is the field's third digit.
    EXPECT_EQ(id[16], '5');
    // Position 19 is the first digit of the fourth group. The variant sets its top two bits to 10,
    // which leaves 8, 9, a or b. The vector 31c3aa7f-ba9a-a054-8596-f1e271d9da82 shows both marks:
    // '5' at 16 and '8' at 19.
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
}

struct SpellingCase {
    const char* Text;
    bool Accepted;
};

class EntityIdSpellingTest : public testing::TestWithParam<SpellingCase> { };

TEST_P(EntityIdSpellingTest, AcceptsOnlyTheGuidSpellings)
{
    EXPECT_EQ(IsEntityId(GetParam().Text), GetParam().Accepted) << GetParam().Text;
}

// Braces at the ends are ignored whatever their number or direction, but braces inside the text
// are not. Blanks are not trimmed, the hyphens must stand in their places, and a text of 32 digits
// without hyphens is refused.
INSTANTIATE_TEST_SUITE_P(Spellings, EntityIdSpellingTest,
    testing::Values(SpellingCase { "abcdef01-2345-6789-abcd-ef0123456789", true },
        SpellingCase { "ABCDEF01-2345-6789-ABCD-EF0123456789", true },
        SpellingCase { "AbCdEf01-2345-6789-aBcD-eF0123456789", true },
        SpellingCase { "{ABCDEF01-2345-6789-ABCD-EF0123456789}", true },
        SpellingCase { "{{ABCDEF01-2345-6789-ABCD-EF0123456789}}", true },
        SpellingCase { "}ABCDEF01-2345-6789-ABCD-EF0123456789{", true },
        SpellingCase { "ABCDEF0123456789ABCDEF0123456789", false },
        SpellingCase { " ABCDEF01-2345-6789-ABCD-EF0123456789", false },
        SpellingCase { "ABCDEF01-2345-6789-ABCD-EF0123456789 ", false },
        SpellingCase { " {ABCDEF01-2345-6789-ABCD-EF0123456789}", false },
        SpellingCase { "ABCDEF01-2345-6789-ABCD-EF012345678G", false },
        SpellingCase { "ABCDEF012-345-6789-ABCD-EF0123456789", false },
        SpellingCase { "ABCDEF01-2345-6789-ABCD-EF01234567890", false },
        SpellingCase { "{ABCDEF01-2345-6789-{ABCD}-EF01234567}", false },
        SpellingCase { "", false }));

TEST(NormalizeEntityId, LowerCasesAndDropsBraces)
{
    EXPECT_EQ(NormalizeEntityId("{ABCDEF01-2345-6789-ABCD-EF0123456789}"), "abcdef01-2345-6789-abcd-ef0123456789");
    EXPECT_EQ(NormalizeEntityId("{{ABCDEF01-2345-6789-ABCD-EF0123456789}}"), "abcdef01-2345-6789-abcd-ef0123456789");
    const char* canonical = "31c3aa7f-ba9a-a054-8596-f1e271d9da82";
    // A text that is canonical already comes back unchanged, so normalising twice does no harm.
    EXPECT_EQ(NormalizeEntityId(canonical), canonical);
}

TEST(NormalizeEntityId, RejectsWithTheTextAsGiven)
{
    // The message quotes the input before any trimming or removal of braces. For " {abc}" that
    // leaves two blanks after the colon, one from the message and one from the input.
    struct {
        const char* Text;
        const char* Message;
    } cases[] = {
        { "", "Invalid GUID: " },
        { " {abc}", "Invalid GUID:  {abc}" },
        { "not a guid", "Invalid GUID: not a guid" },
    };
    for (const auto& c : cases) {
        try {
            NormalizeEntityId(c.Text);
            // FAIL leaves the test when nothing is thrown, and an exception of another type is not
            // caught below, so both count as failures.
            FAIL() << "accepted " << c.Text;
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
}

TEST(EmptyEntityId, OnlyTheEmptyTextIsEmpty)
{
    EXPECT_TRUE(IsEmptyEntityId(EmptyEntityId()));
    EXPECT_FALSE(IsEmptyEntityId(" "));
    // The empty id is a marker for "no id" and not a valid id, so a check with IsEntityId refuses
    // it as well.
    EXPECT_FALSE(IsEntityId(EmptyEntityId()));
}

TEST(NewEntityId, IsRandomCanonicalVersionFour)
{
    TEntityId a = NewEntityId();
    TEntityId b = NewEntityId();
    EXPECT_NE(a, b);
    for (const auto& id : { a, b }) {
        EXPECT_TRUE(IsEntityId(id));
        EXPECT_EQ(NormalizeEntityId(id), id);
        // Random ids carry the version as the first digit of the third group, position 14, whereas
        // the stable ids above have theirs at position 16.
        EXPECT_EQ(id[14], '4');
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
    }
}

}
