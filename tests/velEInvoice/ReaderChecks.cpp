/*
 * Runs the velinvoice tool or TeiInvoice::Calculate on a fixture and compares the outcome with
 * what the reader produced. The round trip reads a file to JSON, has the tool write it as CII,
 * reads that back, and then reshapes the first JSON into what CII can carry before comparing the
 * two. Failures are reported through googletest, and an ASSERT here leaves the helper, not the
 * test that called it.
 */
#include "ReaderChecks.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "EInvoiceTestSupport.h"
#include "velEInvoice/CiiWriter.h"
#include "velEInvoice/ReaderHelpers.h"
#include "velEInvoice/UnitCodes.h"

namespace velEInvoice::Test {

void ExpectGoldenJson(const std::string& AFormat, const std::string& ADir, std::initializer_list<const char*> ANames)
{
    for (const char* name : ANames) {
        std::string base = VELMORA_TEST_DATA_DIR "/" + ADir + "/" + name;
        // The invoice alone: what the reader could not take goes to standard error.
        TCommandResult r = RunCommand("(" + VelInvoice() + " read --format " + AFormat + " " + Quote(base + ".xml") + " 2>/dev/null)");
        // A failed run stops the loop, so the names after it are not checked.
        ASSERT_EQ(r.ExitCode, 0) << name << ": " << r.Output;
        EXPECT_EQ(r.Output, ReadText(base + ".json")) << name;
    }
}

void ExpectedCiiVatBreakdown(nlohmann::ordered_json& AJson)
{
    // Entries are changed in place through the reference; a copy would leave AJson as it was.
    for (auto& vat : AJson["VatBreakdown"]) {
        const std::string category = vat["Category"].get<std::string>();
        if (!EiIsExemptVatCategory(category))
            vat["ExemptionReason"] = vat["ExemptionCode"] = "";
        // An amount that is already stated is kept, and a taxed category such as S that states
        // none keeps its empty text.
        if ((EiIsExemptVatCategory(category) || category == "Z") && vat["TaxAmount"] == "")
            vat["TaxAmount"] = "0";
    }
}

void ExpectCiiRoundTrip(const std::string& AFormat, const std::string& AFile,
    const std::function<void(nlohmann::ordered_json&)>& AAdjust)
{
    TTempDir dir;
    TCommandResult original = RunCommand("(" + VelInvoice() + " read --format " + AFormat + " " + Quote(AFile) + " 2>/dev/null)");
    ASSERT_EQ(original.ExitCode, 0) << original.Output;
    TCommandResult written = RunCommand(
        VelInvoice() + " write --profile en16931 --format " + AFormat + " " + Quote(AFile) + " " + Quote(dir.File("cii.xml")));
    ASSERT_EQ(written.ExitCode, 0) << written.Output;
    TCommandResult back = RunCommand(VelInvoice() + " read --format cii " + Quote(dir.File("cii.xml")));
    ASSERT_EQ(back.ExitCode, 0) << back.Output;
    nlohmann::ordered_json expected = nlohmann::ordered_json::parse(original.Output);
    for (auto& line : expected["Lines"]) {
        line["SubLines"] = nlohmann::ordered_json::array();
        // Units a format gives as text are written as their code.
        for (const char* unit : {"UnitCode", "PriceBaseUnitCode"}) {
            // Text without a known code gives an empty result and is then expected back unchanged:
            // "Stk." becomes H87, while "Karton" stays.
            const std::string code = EiUnitCodeOf(line[unit].get<std::string>());
            if (!code.empty())
                line[unit] = code;
        }
        for (auto& charge : line["AllowanceCharges"])
            charge["VatCategory"] = charge["VatRate"] = "";
    }
    expected["Extensions"] = nlohmann::ordered_json::object();
    // The common adjustments come before AAdjust, so a format's own callback sees their result and
    // has the last word.
    ExpectedCiiVatBreakdown(expected);
    if (expected["ProjectReference"] != "" && expected["ProjectName"] == "")
        expected["ProjectName"] = "Project reference"; // the writer's name of a project without one
    // The default argument is an empty std::function, and calling that would throw
    // std::bad_function_call.
    if (AAdjust)
        AAdjust(expected);
    // Both sides are dumped by the same library with the same indent, so spacing in the tool's
    // output does not count. ordered_json keeps the order of keys, so a changed order does show
    // up.
    EXPECT_EQ(nlohmann::ordered_json::parse(back.Output).dump(2), expected.dump(2)) << AFile;
}

void ExpectCalculateKeepsTotals(const TeiInvoice& AInvoice, std::initializer_list<const char*> ASkip)
{
    TeiInvoice calculated = AInvoice;
    calculated.Calculate();
    // Comparing with a string_view matches the characters; two const char pointers would be
    // compared by address.
    auto skipped = [&](std::string_view AName) { return std::find(ASkip.begin(), ASkip.end(), AName) != ASkip.end(); };
    const std::pair<const char*, TeiDecimal TeiInvoice::*> totals[] = {{"LineTotal", &TeiInvoice::LineTotal},
        {"AllowanceTotal", &TeiInvoice::AllowanceTotal}, {"ChargeTotal", &TeiInvoice::ChargeTotal},
        {"TaxExclusiveAmount", &TeiInvoice::TaxExclusiveAmount}, {"TaxTotal", &TeiInvoice::TaxTotal},
        {"TaxInclusiveAmount", &TeiInvoice::TaxInclusiveAmount}, {"PayableAmount", &TeiInvoice::PayableAmount}};
    for (const auto& [name, field] : totals)
        if (!skipped(name)) {
            // As text, 19.00 and 19 are equal, but an empty amount and 0 are not.
            EXPECT_EQ(EiDecimalText(calculated.*field), EiDecimalText(AInvoice.*field)) << name;
        }
    if (skipped("VatBreakdown"))
        return;
    ASSERT_EQ(calculated.VatBreakdown.size(), AInvoice.VatBreakdown.size());
    for (size_t i = 0; i < AInvoice.VatBreakdown.size(); ++i) {
        const TeiVatBreakdown& stated = *AInvoice.VatBreakdown[i];
        const TeiVatBreakdown& got = *calculated.VatBreakdown[i];
        EXPECT_EQ(got.Category, stated.Category) << i;
        // A missing rate counts as 0 here, more lenient than the amounts below.
        EXPECT_EQ(got.Rate.OrZero().Compare(stated.Rate.OrZero()), 0) << i;
        EXPECT_EQ(EiDecimalText(got.TaxableAmount), EiDecimalText(stated.TaxableAmount)) << i;
        EXPECT_EQ(EiDecimalText(got.TaxAmount), EiDecimalText(stated.TaxAmount)) << i;
    }
}

}
