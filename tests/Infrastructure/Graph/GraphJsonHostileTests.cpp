// Graph answers built to hurt: objects with very many members (each member used to be
// inserted by a linear search of the ones before it) and values nested as deeply as the
// answer's size allows.

#include "Infrastructure/Graph/GraphJson.h"

#include "../SmallStack.h"
#include "Core/ScanWork.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Velmora::Infrastructure {
namespace {

// Names are distinct and each value equals its index, so ManyMembers(2) gives {"k0":0,"k1":1} and
// a count of 0 gives {}.
std::string ManyMembers(size_t ACount)
{
    std::string text = "{";
    for (size_t i = 0; i < ACount; ++i)
        text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    return text + "}";
}

std::string Repeat(const std::string& AText, size_t ATimes)
{
    std::string result;
    for (size_t i = 0; i < ATimes; ++i)
        result += AText;
    return result;
}

TEST(GraphJsonHostile, ManyMembersParseInLinearWork)
{
    TGraphJson parsed;
    const std::string single = ManyMembers(20000);
    // The text is built before the measurement, so its own concatenation adds nothing to the
    // count.
    const uint64_t work = Core::MeasureScanWork([&] { parsed = ParseGraphJson(single); });
    ASSERT_TRUE(parsed.is_object());
    EXPECT_EQ(parsed.size(), 20000u);
    EXPECT_EQ(GraphJsonText(parsed, "k19999"), "19999");
    const std::string twice = ManyMembers(40000);
    const uint64_t workTwice = Core::MeasureScanWork([&] { parsed = ParseGraphJson(twice); });
    EXPECT_EQ(parsed.size(), 40000u);
    EXPECT_GT(work, 0u);
    // Doubling the members should about double the work. A search through the earlier members
    // would make it grow about fourfold, so 2.2 leaves room for small overheads and still catches
    // that.
    EXPECT_LT(static_cast<double>(workTwice), 2.2 * static_cast<double>(work));
    // The ratio alone would accept costly but linear parsing; this caps the work below 4 units per
    // member, 160000 for 40000 members.
    EXPECT_LT(workTwice, 4 * 40000u);
}

TEST(GraphJsonHostile, RepeatedNamesKeepTheirFirstPlaceAndTheLastValue)
{
    // Small objects (linear look-up) and large ones (hashed) behave alike.
    for (size_t extra : {0u, 40u}) {
        std::string text = "{\"a\":1,\"b\":{\"x\":1},\"a\":[2]";
        for (size_t i = 0; i < extra; ++i)
            text += ",\"m" + std::to_string(i) + "\":0";
        // The second b comes after the fillers, so with 40 of them it has to be matched in an
        // object that has already grown. It also changes type, from object to string.
        text += ",\"b\":\"last\",\"c\":true}";
        const TGraphJson parsed = ParseGraphJson(text);
        ASSERT_TRUE(parsed.is_object()) << extra;
        EXPECT_EQ(parsed.size(), 3 + extra);
        EXPECT_EQ(parsed.begin().key(), "a");
        EXPECT_EQ(std::next(parsed.begin()).key(), "b");
        EXPECT_EQ(WriteGraphJson(parsed["a"]), "[2]");
        EXPECT_EQ(GraphJsonText(parsed, "b"), "last");
        EXPECT_EQ(std::prev(parsed.end()).key(), "c");
    }
}

TEST(GraphJsonHostile, ParsedValuesRoundTripThroughTheWriter)
{
    for (const char* text : {R"({"a":[1,2,{"b":null,"c":[]}],"d":{},"e":"x\u00e9","f":-1.5,"g":false})", "[]", "{}", "\"s\"", "12"}) {
        const TGraphJson parsed = ParseGraphJson(text);
        ASSERT_FALSE(parsed.is_discarded()) << text;
        // Compares parsed values, so a different spelling of an escape does not matter here; exact
        // text is pinned below.
        EXPECT_EQ(ParseGraphJson(WriteGraphJson(parsed)), parsed) << text;
    }
    EXPECT_EQ(WriteGraphJson(ParseGraphJson(R"({"z":1,"a":[true,{"y":"\u00e9"}]})")), R"({"z":1,"a":[true,{"y":"\u00E9"}]})");
    for (const char* broken : {"", "{", "{\"a\":}", "[1,]", "{} x", "nul"})
        EXPECT_TRUE(ParseGraphJson(broken).is_discarded()) << broken;
}

TEST(GraphJsonHostile, DeepNestingIsRefusedAndWritingNeedsNoStackPerLevel)
{
    const std::string allowed = Repeat("[", MaxGraphJsonDepth) + Repeat("]", MaxGraphJsonDepth);
    // One bracket pair more than the limit, which puts the bound exactly between accepted and
    // refused.
    const std::string deeper = "[" + allowed + "]";
    const std::string deepObjects = Repeat("{\"a\":", 100000) + "1" + Repeat("}", 100000);
    Testing::RunOnSmallStack([&] {
        EXPECT_FALSE(ParseGraphJson(allowed).is_discarded());
        EXPECT_TRUE(ParseGraphJson(deeper).is_discarded());
        EXPECT_TRUE(ParseGraphJson(deepObjects).is_discarded());
        // A value built by code has no such bound; the writer walks it without recursion.
        TGraphJson built = TGraphJson::array();
        TGraphJson* innermost = &built;
        for (int i = 0; i < 20000; ++i) {
            // Each turn puts one object into the current array and moves on to the new array under
            // n. The pointer stays valid because an array gets no second element once its child's
            // address is taken.
            innermost->push_back(TGraphJson::object());
            innermost = &(*innermost)[0]["n"];
            *innermost = TGraphJson::array();
        }
        const std::string written = WriteGraphJson(built);
        EXPECT_EQ(written.substr(0, 12), "[{\"n\":[{\"n\":");
        EXPECT_EQ(written.size(), 20000u * 8 + 2);  // [{"n": and }] per level, [] innermost
    });
}

}
}
