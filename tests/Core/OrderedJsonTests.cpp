// The linear reader of ordered JSON gives what nlohmann's own parser gives, member order
// and repeated names included, on both sides of the size where objects get their index.

#include "Core/OrderedJson.h"

#include "Core/ScanWork.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Velmora::Core {
namespace {

// The text repeats names on purpose: "a" and "b" each return with another type of value, and the
// generated names wrap at 30, so a count of 40 gives m0 to m9 twice. AExtra goes in between
// members, so it must be empty or begin with a comma.
std::string Members(size_t ACount, const std::string& AExtra)
{
    std::string text = "{\"a\":1,\"b\":{\"x\":1},\"a\":[2]";
    for (size_t i = 0; i < ACount; ++i)
        text += ",\"m" + std::to_string(i % 30) + "\":" + std::to_string(i);
    return text + AExtra + ",\"b\":\"last\",\"c\":true}";
}

TEST(OrderedJson, ReadsAsTheLibrarysParser)
{
    std::vector<std::string> texts = {
        R"({"a":[1,2,{"b":null,"c":[]}],"d":{},"e":"x\u00e9","f":-1.5,"g":false,"h":18446744073709551615,"i":-3})",
        "[]", "{}", "\"s\"", "12", "  [1]  ",
        "", "{", "{\"a\":}", "[1,]", "{} x", "nul", "{\"a\":1,}", "[\"\\ud800\"]",
    };
    // The inner object has the same count as the outer one, so nested objects are read at each
    // size too.
    for (const size_t count : {0u, 10u, 40u, 200u})
        texts.push_back(Members(count, ",\"n\":[" + Members(count, "") + "]"));
    for (const std::string& text : texts) {
        // With false as the third argument the library returns a discarded value on malformed text
        // instead of throwing, which lets good and bad texts share one loop.
        const nlohmann::ordered_json expected = nlohmann::ordered_json::parse(text, nullptr, false);
        const nlohmann::ordered_json parsed = ParseOrderedJson(text);
        EXPECT_EQ(parsed.is_discarded(), expected.is_discarded()) << text;
        if (!expected.is_discarded()) {
            EXPECT_EQ(parsed, expected) << text;
            EXPECT_EQ(parsed.dump(), expected.dump()) << text; // the order of the members too
        }
    }
}

TEST(OrderedJson, ManyMembersTakeWorkInProportionAndDepthIsBoundOnlyWhenAsked)
{
    auto many = [](size_t ACount) {
        std::string text = "{";
        for (size_t i = 0; i < ACount; ++i)
            text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
        return text + "}";
    };
    const std::string text = many(20000);
    nlohmann::ordered_json parsed;
    const uint64_t work = MeasureScanWork([&] { parsed = ParseOrderedJson(text); });
    ASSERT_EQ(parsed.size(), 20000u);
    // The bound is 60000 units for 20000 members. Comparing each new name with all earlier ones
    // would take about 200 million comparisons.
    EXPECT_LT(work, 3 * 20000u);
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    EXPECT_FALSE(ParseOrderedJson(deep).is_discarded());
    // The limit is inclusive: 600 nested arrays fail at 599 and pass at 600.
    EXPECT_TRUE(ParseOrderedJson(deep, 599).is_discarded());
    EXPECT_FALSE(ParseOrderedJson(deep, 600).is_discarded());
}

}
}
