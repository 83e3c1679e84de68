// velinvoice from outside: the decimal verb against vectors that Python's decimal module
// computes, and the country table against Debian's iso-codes.

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "EInvoiceTestSupport.h"

using namespace velEInvoice::Test;

namespace {

class DecimalVectors : public ::testing::TestWithParam<const char*> {};

// 100,000 cases per operation, many near 2^63 and at scale 18; every result, scale and
// refusal must agree with the exact decimal computation.
TEST_P(DecimalVectors, AgreeWithPythonDecimal)
{
    std::string command = std::string(Python()) + " " + Quote(VELMORA_TEST_DATA_DIR "/decimal_vectors.py") + " --tool "
        + VelInvoice() + " --op " + GetParam() + " --count 100000";
    TCommandResult r = RunCommand(command);
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_NE(r.Output.find(" 0 differences"), std::string::npos) << r.Output;
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, DecimalVectors,
    ::testing::Values("add", "sub", "mul", "div", "round", "parse", "print"));

TEST(DecimalVerb, SingleCasesFromTheCommandLine)
{
    struct TCase {
        const char* Arguments;
        const char* Output;
    } cases[] = {
        {"parse ' -0.050 '", "-5:2\n"},
        {"parse 1e3", "error: Keine gültige Dezimalzahl: \"1e3\"\n"},
        {"div 10 3 2", "333:2\n"},
        {"div 1 none 2", "error: Dezimalzahl: Division durch null\n"},
        {"round -2.345 2", "-235:2\n"},
        {"print 15:1 2", "1.50\n"},
        {"print none 2", "\n"},
        {"add none none", "0:0\n"},
        {"mul 0.1 1:18", "0:18\n"},
    };
    for (const auto& c : cases) {
        TCommandResult r = RunCommand(VelInvoice() + " decimal " + c.Arguments);
        EXPECT_EQ(r.ExitCode, 0) << c.Arguments;
        EXPECT_EQ(r.Output, c.Output) << c.Arguments;
    }
    EXPECT_EQ(RunCommand(VelInvoice() + " decimal pow 1 2").ExitCode, 2);
    EXPECT_EQ(RunCommand(VelInvoice() + " decimal add 1").ExitCode, 2);
}

// The table's codes are exactly those of iso-codes' ISO 3166-1 data, in alpha-2 order,
// with its English names.
TEST(CountriesVerb, EqualsIsoCodes)
{
    std::ifstream in("/usr/share/iso-codes/json/iso_3166-1.json");
    ASSERT_TRUE(in) << "iso-codes is not installed";
    nlohmann::json data = nlohmann::json::parse(in);
    std::vector<std::string> expected;
    for (const auto& row : data["3166-1"])
        expected.push_back(row["alpha_2"].get<std::string>() + "\t" + row["alpha_3"].get<std::string>() + "\t"
            + row["name"].get<std::string>());
    std::sort(expected.begin(), expected.end());

    TCommandResult r = RunCommand(VelInvoice() + " countries");
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    std::vector<std::string> printed;
    std::istringstream lines(r.Output);
    for (std::string line; std::getline(lines, line);)
        printed.push_back(line);
    EXPECT_EQ(printed.size(), 249u);
    EXPECT_EQ(printed, expected);
}

}
