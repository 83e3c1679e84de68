/*
 * Checks feature hashing, the text form of hashed features, number formatting and the class lookup
 * of a prediction. Bucket numbers are compared with a second calculation made by python3, the rest
 * with fixed values. Each test stands alone; the one that switches the process to a German locale
 * puts the old settings back at its end.
 */
#include "velLearn/LearnTypes.h"

#include "LearnTestSupport.h"

#include <QLocale>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <sstream>

using namespace velLearn;

namespace {

TEST(LearnHashing, BucketsAgreeWithPythonFnv1a)
{
    // The byte 0xFF shows whether key bytes are hashed as unsigned values, and the two-byte
    // character whether the key is hashed byte by byte.
    const std::vector<std::string> keys = {"", "Hilfe", "hilfe", "\xC3\xA4", "w:drucken", "ww:neue_mail",
        std::string(1000, 'x'), std::string(5000, '\xFF')};
    // The counts 0 and -5 are expected to act like 65536, which is why the script below ends its
    // own list with 65536 twice. Both lists must keep the same order and length.
    const std::vector<int32_t> counts = {65536, 16, 1000, 7, 0, -5};
    // Keys go to python3 as hex, so every byte arrives as it is.
    std::string arguments;
    for (const std::string& key : keys) {
        // The leading letter keeps the empty key as an argument of its own; a bare empty string
        // would vanish between the spaces of the command line. The script cuts it off with
        // arg[1:].
        std::string hex = "h";
        for (unsigned char c : key) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", c);
            hex += two;
        }
        arguments += hex + " ";
    }
    const std::string output = LearnTest::RunLearnPython(R"(
import sys
for arg in sys.argv[1:]:
    h = 0xcbf29ce484222325
    for b in bytes.fromhex(arg[1:]):
        h = ((h ^ b) * 0x100000001b3) % (1 << 64)
    print(" ".join(str(h % c) for c in (65536, 16, 1000, 7, 65536, 65536)))
)", arguments);
    std::istringstream lines(output);
    // python3 prints one line per key and one number per count, so these loops must nest the same
    // way.
    for (const std::string& key : keys) {
        for (int32_t count : counts) {
            // A remainder is never negative in the script, so -1 stays as a visible mismatch when
            // the output ends early.
            int64_t expected = -1;
            lines >> expected;
            EXPECT_EQ(HashFeatureKey(key, count), expected) << "key of " << key.size() << " bytes, count " << count;
        }
    }
    EXPECT_NE(HashFeatureKey("Hilfe", 65536), HashFeatureKey("hilfe", 65536));
    // An empty key leaves the start value as it is: 14695981039346656037 % 1000 gives bucket 37.
    EXPECT_EQ(HashFeatureKey("", 1000), static_cast<int32_t>(0xcbf29ce484222325ull % 1000));
}

TEST(LearnHashing, DuplicateKeysAndSharedBucketsStaySeparate)
{
    // With two buckets, three different keys must share one.
    const std::vector<TvlFeature> features
        = {MakeFeature("a", 1), MakeFeature("a", 2), MakeFeature("b", 3), MakeFeature("c", 4)};
    // One entry comes back per feature, in input order. The two "a" entries share an index but
    // keep the values 1 and 2 instead of being added up.
    const std::vector<TvlHashedFeature> hashed = HashFeatures(features, 2);
    ASSERT_EQ(hashed.size(), 4u);
    EXPECT_EQ(hashed[0].Index, hashed[1].Index);
    EXPECT_EQ(hashed[1].Value, 2);
    EXPECT_EQ(hashed[3].Value, 4);
}

TEST(LearnFeatureText, ReadsPiecesAsTheyCome)
{
    struct Case {
        std::string Text;
        std::vector<TvlHashedFeature> Expected;
    };
    // A piece without "=" counts with value 1, an index that is no number becomes 0, extra spaces
    // add no entry, and a negative index is kept.
    const std::vector<Case> cases = {
        {"5 7=0.5  9=2", {{5, 1}, {7, 0.5}, {9, 2}}},
        {"x=1", {{0, 1}}},
        {"", {}},
        {"   ", {}},
        {" 12=1 40=0.5 ", {{12, 1}, {40, 0.5}}},
        {"-3=1E-6", {{-3, 1e-6}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HashedFeaturesFromText(c.Text), c.Expected) << c.Text;
    // A bad value throws, unlike a bad index, and so does a missing one.
    EXPECT_THROW(HashedFeaturesFromText("1=1 3=abc"), Velmora::Core::EConvertError);
    EXPECT_THROW(HashedFeaturesFromText("3="), Velmora::Core::EConvertError);
}

TEST(LearnFeatureText, WritesAndReadsBack)
{
    const std::vector<TvlHashedFeature> entries = {{12, 1}, {40, 0.5}};
    EXPECT_EQ(HashedFeaturesToText(entries), "12=1 40=0.5");
    EXPECT_EQ(HashedFeaturesFromText(HashedFeaturesToText(entries)), entries);
    EXPECT_EQ(HashedFeaturesToText({}), "");
}

TEST(LearnInvariantFloat, GeneralFormatWithFifteenDigits)
{
    struct Case {
        double Value;
        const char* Text;
    };
    // The exponent form starts below 0.0001 and above fifteen digits: the sixteen digits of
    // 1234567890123456 are rounded to 1.23456789012346E15.
    const Case cases[] = {
        {2, "2"},
        {0.5, "0.5"},
        {-0.05, "-0.05"},
        {0.000001, "1E-6"},
        {0.00001, "1E-5"},
        {0.0001, "0.0001"},
        {1.0 / 3, "0.333333333333333"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346E15"},
        {1.5e300, "1.5E300"},
        {-2.5e-7, "-2.5E-7"},
        {0, "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatInvariantFloat(c.Value), c.Text);
        // Fifteen digits are all that is kept, so the text reads back within 1e-15.
        EXPECT_NEAR(ParseInvariantFloat(c.Text), c.Value, std::abs(c.Value) * 5e-15) << c.Text;
    }
    EXPECT_THROW(ParseInvariantFloat(""), Velmora::Core::EConvertError);
    EXPECT_THROW(ParseInvariantFloat("0,5"), Velmora::Core::EConvertError);
}

TEST(LearnInvariantFloat, GermanLocaleChangesNothing)
{
    // The name is copied because a later setlocale call may overwrite the text the pointer refers
    // to.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!LearnTest::SetLearnDecimalCommaLocale())
        GTEST_SKIP() << "no de_DE locale could be built";
    // Without a decimal comma really in force, the checks below would pass without proving
    // anything.
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
    const QLocale savedQt;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatInvariantFloat(0.5), "0.5");
    EXPECT_EQ(ParseInvariantFloat("0.5"), 0.5);
    EXPECT_EQ(HashedFeaturesToText({{7, 0.25}}), "7=0.25");
    EXPECT_THROW(ParseInvariantFloat("0,5"), Velmora::Core::EConvertError);
    // Both settings belong to the whole process and would otherwise reach the tests that run after
    // this one.
    QLocale::setDefault(savedQt);
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(LearnPrediction, ProbabilityOfAClass)
{
    TvlPrediction prediction;
    EXPECT_EQ(prediction.Probability("a"), 0);
    prediction.Scores = {{"b", 0.7}, {"a", 0.3}};
    // The lookup goes by exact name, not by position; other case or an unknown class gives 0.
    EXPECT_EQ(prediction.Probability("a"), 0.3);
    EXPECT_EQ(prediction.Probability("A"), 0);
    EXPECT_EQ(prediction.Probability("c"), 0);
}

}
