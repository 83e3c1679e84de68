/*
 * Checks TeiInvoice::Calculate, first on small invoices whose totals can be worked out by hand,
 * then on 1,000 seeded random ones that a Python script recalculates. Calculate works in place: it
 * fills in missing line and allowance amounts, rebuilds VatBreakdown and writes the totals into
 * the same object. A test therefore sets its inputs, calls Calculate and reads the results back
 * from the invoice. In the random run TRandomInvoices fills an invoice, InputsOf records it before
 * the calculation and ResultsOf after it, and both records go to the script in one JSON file.
 */
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "EInvoiceTestSupport.h"
#include "velEInvoice/Invoice.h"

using namespace velEInvoice;
using namespace velEInvoice::Test;

namespace {

TeiDecimal Dec(const char* AText)
{
    return TeiDecimal::Parse(AText);
}

// Adds a line with the fields most tests need; the defaults give category S at 19 percent. The
// invoice owns the line, so the returned pointer is only for setting further fields before
// Calculate runs.
TeiInvoiceLine* Line(TeiInvoice& AInvoice, const char* AQuantity, const char* APrice, const char* ACategory = "S",
    const char* ARate = "19")
{
    TeiInvoiceLine* line = AInvoice.AddLine();
    line->Quantity = Dec(AQuantity);
    line->NetPrice = Dec(APrice);
    line->VatCategory = ACategory;
    // An empty ARate leaves VatRate unset, which is a different input from "0": a category O line
    // without a rate ends in a group without a rate.
    if (*ARate)
        line->VatRate = Dec(ARate);
    return line;
}

// With no lines, the five totals must be present and zero, not merely empty. The VAT entry added
// beforehand disappears because nothing in the invoice belongs to it, while the allowance and
// charge totals stay empty.
TEST(InvoiceTotals, EmptyInvoiceGetsZeroTotals)
{
    TeiInvoice invoice;
    invoice.AddVat()->Category = "S";
    invoice.Calculate();
    for (const TeiDecimal* total : {&invoice.LineTotal, &invoice.TaxExclusiveAmount, &invoice.TaxTotal,
             &invoice.TaxInclusiveAmount, &invoice.PayableAmount}) {
        EXPECT_TRUE(total->HasValue());
        EXPECT_TRUE(total->IsZero());
    }
    EXPECT_TRUE(invoice.VatBreakdown.empty());
    EXPECT_TRUE(invoice.AllowanceTotal.IsEmpty());
    EXPECT_TRUE(invoice.ChargeTotal.IsEmpty());
    invoice.AllowanceTotal = Dec("5");
    invoice.Calculate();
    EXPECT_EQ(invoice.AllowanceTotal, Dec("5")); // kept without allowances
}

// Covers the ways a line gets its net amount. 3 x 1.333 is 3.999, shown as 4.00; 250 at 12.5 per
// 100 is 31.25; a base quantity of 0 counts as 1, so the third line equals the first.
TEST(InvoiceTotals, LineNetAmounts)
{
    TeiInvoice invoice;
    Line(invoice, "3", "1.333");
    TeiInvoiceLine* perHundred = Line(invoice, "250", "12.5");
    perHundred->PriceBaseQuantity = Dec("100");
    TeiInvoiceLine* zeroBase = Line(invoice, "3", "1.333");
    zeroBase->PriceBaseQuantity = Dec("0");
    TeiInvoiceLine* given = Line(invoice, "5", "5");
    // A net amount that is already set is taken as it stands: neither 5 x 5 nor the allowance of 1
    // changes 1.234.
    given->NetAmount = Dec("1.234");
    given->AllowanceCharges.push_back(std::make_unique<TeiAllowanceCharge>());
    given->AllowanceCharges.back()->Amount = Dec("1");
    // Without a price there is nothing to multiply, so the net amount stays empty and the line
    // adds nothing to LineTotal.
    TeiInvoiceLine* noPrice = invoice.AddLine();
    noPrice->Quantity = Dec("2");
    invoice.Calculate();
    EXPECT_EQ(invoice.Lines()[0]->NetAmount.ToString(2), "4.00");
    EXPECT_EQ(invoice.Lines()[1]->NetAmount.ToString(2), "31.25");
    EXPECT_EQ(invoice.Lines()[2]->NetAmount.ToString(2), "4.00");
    EXPECT_EQ(invoice.Lines()[3]->NetAmount, Dec("1.234")); // given amounts stay, charges not applied
    EXPECT_TRUE(invoice.Lines()[4]->NetAmount.IsEmpty());
    // 4.00 + 31.25 + 4.00 + 1.234 rounded once.
    EXPECT_EQ(invoice.LineTotal.ToString(2), "40.48");
}

// Rounding to cents happens in the totals, not in the line after its charges: 2 x 10 + 1.005 stays
// 21.005 on the line, and LineTotal and the taxable amount each round the half cent up to 21.01.
TEST(InvoiceTotals, LineChargeKeepsItsDigitsUntilTheTotal)
{
    TeiInvoice invoice;
    TeiInvoiceLine* line = Line(invoice, "2", "10");
    auto charge = std::make_unique<TeiAllowanceCharge>();
    charge->IsCharge = true;
    charge->Amount = Dec("1.005");
    line->AllowanceCharges.push_back(std::move(charge));
    auto allowance = std::make_unique<TeiAllowanceCharge>();
    line->AllowanceCharges.push_back(std::move(allowance)); // without amount: 0
    invoice.Calculate();
    EXPECT_EQ(line->NetAmount.ToString(), "21.005");
    EXPECT_EQ(invoice.LineTotal.ToString(), "21.01");
    ASSERT_EQ(invoice.VatBreakdown.size(), 1u);
    EXPECT_EQ(invoice.VatBreakdown[0]->TaxableAmount.ToString(), "21.01");
}

// Lines share a group when the category matches and the rates are equal as numbers, so 19 and
// 19.00 form one group of 150.00. Groups appear in the order in which the lines first mention
// them. The tax is 28.50 + 0 + 0 + 2.10 = 30.60.
TEST(InvoiceTotals, GroupsByCategoryAndNumericRate)
{
    TeiInvoice invoice;
    Line(invoice, "1", "100", "S", "19");
    Line(invoice, "1", "50", "S", "19.00");
    Line(invoice, "1", "10", "O", "");
    Line(invoice, "1", "20", "Z", "");
    Line(invoice, "1", "30", "S", "7");
    invoice.Calculate();
    ASSERT_EQ(invoice.VatBreakdown.size(), 4u);
    const TeiVatBreakdown& s19 = *invoice.VatBreakdown[0];
    EXPECT_EQ(s19.Category, "S");
    EXPECT_EQ(s19.Rate.ToString(), "19");
    EXPECT_EQ(s19.TaxableAmount.ToString(2), "150.00");
    EXPECT_EQ(s19.TaxAmount.ToString(2), "28.50");
    const TeiVatBreakdown& outside = *invoice.VatBreakdown[1];
    EXPECT_EQ(outside.Category, "O");
    // Category O keeps an empty rate, yet its tax must be a real zero; HasValue is checked beside
    // IsZero to pin that down.
    EXPECT_TRUE(outside.Rate.IsEmpty());
    EXPECT_TRUE(outside.TaxAmount.IsZero());
    EXPECT_TRUE(outside.TaxAmount.HasValue());
    EXPECT_EQ(invoice.VatBreakdown[2]->Rate, TeiDecimal::Zero()); // Z without rate: rate 0
    EXPECT_EQ(invoice.VatBreakdown[3]->Rate.ToString(), "7");
    EXPECT_EQ(invoice.TaxTotal.ToString(2), "30.60");
}

// An allowance without an amount gets it from base and percentage: 200 x 10 / 100 = 20.00. The net
// total is 200 - 20 + 5 = 185.00; the tax is 19 percent of 180.00, which is 34.20, plus 7 percent
// of 5.00, which is 0.35.
TEST(InvoiceTotals, DocumentAllowanceFromBaseAndPercentage)
{
    TeiInvoice invoice;
    Line(invoice, "1", "200");
    TeiAllowanceCharge* allowance = invoice.AddAllowanceCharge(false);
    allowance->BaseAmount = Dec("200");
    allowance->Percentage = Dec("10");
    allowance->VatCategory = "S";
    allowance->VatRate = Dec("19");
    TeiAllowanceCharge* freight = invoice.AddAllowanceCharge(true);
    freight->Amount = Dec("5");
    freight->VatCategory = "S";
    freight->VatRate = Dec("7");
    invoice.Calculate();
    EXPECT_EQ(allowance->Amount.ToString(2), "20.00");
    // ToString(2) prints two decimals whatever scale is stored, so FScale is compared as well to
    // see that the amount itself is held at two places.
    EXPECT_EQ(allowance->Amount.FScale, 2);
    EXPECT_EQ(invoice.AllowanceTotal.ToString(2), "20.00");
    EXPECT_EQ(invoice.ChargeTotal.ToString(2), "5.00");
    EXPECT_EQ(invoice.TaxExclusiveAmount.ToString(2), "185.00");
    ASSERT_EQ(invoice.VatBreakdown.size(), 2u);
    EXPECT_EQ(invoice.VatBreakdown[0]->TaxableAmount.ToString(2), "180.00");
    EXPECT_EQ(invoice.VatBreakdown[1]->Rate.ToString(), "7"); // brought in by the charge only
    EXPECT_EQ(invoice.VatBreakdown[1]->TaxAmount.ToString(2), "0.35");
    EXPECT_EQ(invoice.TaxTotal.ToString(2), "34.55");
    EXPECT_EQ(invoice.TaxInclusiveAmount.ToString(2), "219.55");
}

// The preset net amount replaces 1 x 1. 100.125 becomes a taxable amount of 100.13, and 19 percent
// of that is 19.0247, stored as 19.02.
TEST(InvoiceTotals, GroupTaxFromTheRoundedTaxableAmount)
{
    TeiInvoice invoice;
    TeiInvoiceLine* line = Line(invoice, "1", "1");
    line->NetAmount = Dec("100.125");
    invoice.Calculate();
    ASSERT_EQ(invoice.VatBreakdown.size(), 1u);
    EXPECT_EQ(invoice.VatBreakdown[0]->TaxableAmount.ToString(), "100.13");
    EXPECT_EQ(invoice.VatBreakdown[0]->TaxAmount.ToString(), "19.02");
    EXPECT_EQ(invoice.TaxTotal.ToString(), "19.02");
}

// The amount payable is the gross total less the prepaid amount, plus third-party payments and the
// rounding amount: 119 - 100 = 19, then 19 + 10 + 0.01 = 29.01.
TEST(InvoiceTotals, PrepaidAndThirdPartyPayments)
{
    TeiInvoice invoice;
    Line(invoice, "1", "100");
    invoice.PrepaidAmount = Dec("100");
    invoice.Calculate();
    EXPECT_EQ(invoice.TaxInclusiveAmount.ToString(2), "119.00");
    EXPECT_EQ(invoice.PayableAmount.ToString(), "19");
    invoice.ThirdPartyPayments.push_back({"Gutschein", Dec("10"), "Zahlung Dritter"});
    invoice.RoundingAmount = Dec("0.01");
    invoice.TaxTotalInTaxCurrency = Dec("3");
    // The second call starts again from the inputs instead of adding to the earlier 19. The
    // prepaid amount and the tax total in tax currency are inputs too and must come through
    // unchanged.
    invoice.Calculate();
    EXPECT_EQ(invoice.PayableAmount.ToString(), "29.01");
    EXPECT_EQ(invoice.PrepaidAmount, Dec("100"));
    EXPECT_EQ(invoice.TaxTotalInTaxCurrency, Dec("3"));
}

// Exemption texts and codes can't be computed, so Calculate has to take them over from the old
// group with the same category and numeric rate. Old 19 and 19.00 both match the line's 19.0, AE
// matches with no rate on either side, and E is dropped because no line or allowance uses it.
TEST(InvoiceTotals, ExemptionDataCarriedOverAndStaleGroupsDropped)
{
    TeiInvoice invoice;
    Line(invoice, "1", "100", "S", "19.0");
    Line(invoice, "1", "10", "AE", "");
    TeiVatBreakdown* old = invoice.AddVat();
    old->Category = "S";
    old->Rate = Dec("19");
    old->ExemptionReason = "erster Text";
    TeiVatBreakdown* later = invoice.AddVat();
    later->Category = "S";
    later->Rate = Dec("19.00");
    later->ExemptionReason = "Text";
    later->ExemptionCode = "VATEX-EU-X";
    later->DueDateCode = "432";
    TeiVatBreakdown* reverse = invoice.AddVat();
    reverse->Category = "AE";
    reverse->ExemptionReason = "Steuerschuldnerschaft des Leistungsempfängers";
    TeiVatBreakdown* stale = invoice.AddVat();
    stale->Category = "E";
    stale->Rate = Dec("0");
    stale->ExemptionReason = "befreit";
    invoice.Calculate();
    ASSERT_EQ(invoice.VatBreakdown.size(), 2u);
    EXPECT_EQ(invoice.VatBreakdown[0]->ExemptionReason, "Text"); // the later element wins
    EXPECT_EQ(invoice.VatBreakdown[0]->ExemptionCode, "VATEX-EU-X");
    EXPECT_EQ(invoice.VatBreakdown[0]->DueDateCode, "432");
    EXPECT_EQ(invoice.VatBreakdown[1]->Category, "AE");
    EXPECT_EQ(invoice.VatBreakdown[1]->ExemptionReason, "Steuerschuldnerschaft des Leistungsempfängers");
}

// The first run leaves its own net amounts, allowance amounts and groups in the invoice, and the
// second must accept them as input without drifting. By hand: 4.00 less 12.5 percent of 4 is 3.50,
// the tax 0.665 rounds to 0.67, and together they make 4.17.
TEST(InvoiceTotals, SecondRunGivesTheSameResult)
{
    TeiInvoice invoice;
    Line(invoice, "3", "1.333");
    TeiAllowanceCharge* allowance = invoice.AddAllowanceCharge(false);
    allowance->BaseAmount = Dec("4");
    allowance->Percentage = Dec("12.5");
    allowance->VatCategory = "S";
    allowance->VatRate = Dec("19");
    invoice.Calculate();
    invoice.VatBreakdown[0]->ExemptionReason = "kept";
    std::string first = invoice.PayableAmount.ToString() + "/" + invoice.TaxTotal.ToString() + "/"
        + invoice.VatBreakdown[0]->TaxableAmount.ToString();
    invoice.Calculate();
    std::string second = invoice.PayableAmount.ToString() + "/" + invoice.TaxTotal.ToString() + "/"
        + invoice.VatBreakdown[0]->TaxableAmount.ToString();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, "4.17/0.67/3.5");
    ASSERT_EQ(invoice.VatBreakdown.size(), 1u);
    EXPECT_EQ(invoice.VatBreakdown[0]->ExemptionReason, "kept");
}

// The quantity is the largest signed 64-bit number, so doubling it can't be represented. Calculate
// must let the decimal error out rather than return a wrapped total.
TEST(InvoiceTotals, DecimalErrorsPassToTheCaller)
{
    TeiInvoice invoice;
    Line(invoice, "9223372036854775807", "2");
    EXPECT_THROW(invoice.Calculate(), EeiDecimalError);
}

// Random invoices ---------------------------------------------------------------------

class TRandomInvoices {
public:
    // The same seed repeats the same invoices with one standard library. The engine's sequence is
    // fixed by the C++ standard but the distributions' is not, so another library may produce
    // different ones.
    explicit TRandomInvoices(uint64_t ASeed)
        : FRandom(ASeed)
    {
    }

    // Both ends are included, so an index into a table of n entries needs Int(0, n - 1).
    int Int(int ALow, int AHigh) { return std::uniform_int_distribution<int>(ALow, AHigh)(FRandom); }
    bool Chance(double AProbability) { return std::bernoulli_distribution(AProbability)(FRandom); }

    // Up to 4 integer and AFraction fraction digits, sometimes negative; may be empty.
    TeiDecimal Amount(int AFraction, double AEmpty = 0.1, bool ANegative = false)
    {
        if (Chance(AEmpty))
            return TeiDecimal::Empty();
        int64_t mantissa = std::uniform_int_distribution<int64_t>(0, 9999)(FRandom);
        int scale = Int(0, AFraction);
        // Appends one random digit per decimal place: 123 followed by 4 and 5 gives mantissa 12345
        // at scale 2, which is 123.45. With at most four places here the mantissa stays below
        // 10^8, far from overflow.
        for (int i = 0; i < scale; ++i)
            mantissa = mantissa * 10 + Int(0, 9);
        // Chance is drawn only when negatives are allowed. Adding, removing or reordering a draw
        // shifts every later value from the same seed.
        if (ANegative && Chance(0.15))
            mantissa = -mantissa;
        return TeiDecimal::Create(mantissa, scale);
    }

    TeiDecimal Rate()
    {
        // Holds equal rates in different spellings (7 and 7.0, 19 and 19.00) so that grouping by
        // number is exercised; the empty entry means no rate. The upper bound of 10 below must
        // follow the table's size.
        static const char* const rates[] = {"", "0", "7", "7.0", "19", "19.00", "16", "5.5", "10", "20", "25.5"};
        const char* r = rates[Int(0, 10)];
        return *r ? TeiDecimal::Parse(r) : TeiDecimal::Empty();
    }

    std::string Category()
    {
        // S is listed three times to make it three times as likely as each other category, so that
        // lines often meet in one group.
        static const char* const categories[] = {"S", "S", "S", "Z", "E", "AE", "K", "O", "L"};
        return categories[Int(0, 8)];
    }

    // Expects a fresh invoice, since it appends lines, allowances, payments and groups. It mixes
    // missing, zero, negative and preset values so that the fallbacks in Calculate are reached,
    // and may add no lines at all.
    void Fill(TeiInvoice& AInvoice)
    {
        int lines = Int(0, 8);
        for (int i = 0; i < lines; ++i) {
            TeiInvoiceLine* line = AInvoice.AddLine();
            line->Quantity = Amount(4, 0.05, true);
            line->NetPrice = Amount(4, 0.05);
            int base = Int(0, 4);
            // One case in five each for no base quantity, zero and 100; the remaining two take a
            // random amount, which can itself be zero.
            line->PriceBaseQuantity = base == 0 ? TeiDecimal::Empty() : (base == 1 ? TeiDecimal::Zero() : (base == 2 ? TeiDecimal(100) : Amount(3, 0)));
            if (Chance(0.15))
                line->NetAmount = Amount(3, 0, true);
            line->VatCategory = Category();
            line->VatRate = Rate();
            int items = Int(0, 2);
            for (int k = 0; k < items; ++k) {
                auto item = std::make_unique<TeiAllowanceCharge>();
                item->IsCharge = Chance(0.5);
                item->Amount = Amount(3, 0.1);
                line->AllowanceCharges.push_back(std::move(item));
            }
        }
        int items = Int(0, 3);
        for (int k = 0; k < items; ++k) {
            TeiAllowanceCharge* item = AInvoice.AddAllowanceCharge(Chance(0.5));
            // Half of the items give base and percentage and leave the amount to Calculate; the
            // others give the amount directly, which is sometimes empty.
            if (Chance(0.5)) {
                item->BaseAmount = Amount(2, 0);
                item->Percentage = Amount(2, 0);
            } else {
                item->Amount = Amount(3, 0.1);
            }
            item->VatCategory = Category();
            item->VatRate = Rate();
        }
        AInvoice.PrepaidAmount = Amount(2, 0.6);
        AInvoice.RoundingAmount = Chance(0.2) ? TeiDecimal::Parse(Chance(0.5) ? "0.01" : "-0.02") : TeiDecimal::Empty();
        int payments = Int(0, 2);
        for (int k = 0; k < payments; ++k)
            AInvoice.ThirdPartyPayments.push_back({"T", Amount(2, 0.1), ""});
        // Old groups may match a new one, repeat each other or match nothing. The number in reason
        // and code shows which of them was carried over.
        int old = Int(0, 3);
        for (int k = 0; k < old; ++k) {
            TeiVatBreakdown* group = AInvoice.AddVat();
            group->Category = Category();
            group->Rate = Rate();
            group->ExemptionReason = "Grund " + std::to_string(k);
            group->ExemptionCode = "VATEX-" + std::to_string(k);
            group->DueDateCode = Chance(0.5) ? "432" : "";
        }
        // Totals set in advance matter when the invoice has no allowance or no charge, because
        // Calculate then keeps the value it finds.
        if (Chance(0.3))
            AInvoice.AllowanceTotal = Amount(2, 0);
        if (Chance(0.3))
            AInvoice.ChargeTotal = Amount(2, 0);
    }

private:
    std::mt19937_64 FRandom;
};

// Records what Calculate reads and must run before it, because Calculate overwrites net amounts,
// allowance amounts, the breakdown and the totals. Decimals are written as strings so that no
// digit is lost in a binary floating-point number.
nlohmann::json InputsOf(const TeiInvoice& AInvoice)
{
    nlohmann::json j;
    // Starting from an explicit array makes an invoice without lines give [] instead of null; the
    // other lists do the same.
    j["lines"] = nlohmann::json::array();
    for (const auto& line : AInvoice.Lines()) {
        nlohmann::json l = {{"quantity", line->Quantity.ToString()}, {"netPrice", line->NetPrice.ToString()},
            {"baseQuantity", line->PriceBaseQuantity.ToString()}, {"netAmount", line->NetAmount.ToString()},
            {"category", line->VatCategory}, {"rate", line->VatRate.ToString()}, {"charges", nlohmann::json::array()}};
        for (const auto& item : line->AllowanceCharges)
            l["charges"].push_back({{"isCharge", item->IsCharge}, {"amount", item->Amount.ToString()}});
        j["lines"].push_back(l);
    }
    j["allowanceCharges"] = nlohmann::json::array();
    for (const auto& item : AInvoice.AllowanceCharges)
        j["allowanceCharges"].push_back({{"isCharge", item->IsCharge}, {"amount", item->Amount.ToString()},
            {"base", item->BaseAmount.ToString()}, {"percentage", item->Percentage.ToString()},
            {"category", item->VatCategory}, {"rate", item->VatRate.ToString()}});
    j["prepaid"] = AInvoice.PrepaidAmount.ToString();
    j["rounding"] = AInvoice.RoundingAmount.ToString();
    j["thirdParty"] = nlohmann::json::array();
    for (const auto& payment : AInvoice.ThirdPartyPayments)
        j["thirdParty"].push_back(payment.Amount.ToString());
    j["oldBreakdown"] = nlohmann::json::array();
    for (const auto& group : AInvoice.VatBreakdown)
        j["oldBreakdown"].push_back({{"category", group->Category}, {"rate", group->Rate.ToString()},
            {"reason", group->ExemptionReason}, {"code", group->ExemptionCode}, {"dateCode", group->DueDateCode}});
    j["allowanceTotalBefore"] = AInvoice.AllowanceTotal.ToString();
    j["chargeTotalBefore"] = AInvoice.ChargeTotal.ToString();
    return j;
}

// Records what Calculate wrote, again with decimals as strings. Two results are equal only if the
// digits, the order of the groups and the carried-over exemption data all agree.
nlohmann::json ResultsOf(const TeiInvoice& AInvoice)
{
    nlohmann::json r;
    r["lineAmounts"] = nlohmann::json::array();
    for (const auto& line : AInvoice.Lines())
        r["lineAmounts"].push_back(line->NetAmount.ToString());
    r["allowanceAmounts"] = nlohmann::json::array();
    for (const auto& item : AInvoice.AllowanceCharges)
        r["allowanceAmounts"].push_back(item->Amount.ToString());
    r["lineTotal"] = AInvoice.LineTotal.ToString();
    r["allowanceTotal"] = AInvoice.AllowanceTotal.ToString();
    r["chargeTotal"] = AInvoice.ChargeTotal.ToString();
    r["taxExclusive"] = AInvoice.TaxExclusiveAmount.ToString();
    r["taxTotal"] = AInvoice.TaxTotal.ToString();
    r["taxInclusive"] = AInvoice.TaxInclusiveAmount.ToString();
    r["payable"] = AInvoice.PayableAmount.ToString();
    r["breakdown"] = nlohmann::json::array();
    for (const auto& group : AInvoice.VatBreakdown)
        r["breakdown"].push_back({{"category", group->Category}, {"rate", group->Rate.ToString()},
            {"taxable", group->TaxableAmount.ToString()}, {"tax", group->TaxAmount.ToString()},
            {"reason", group->ExemptionReason}, {"code", group->ExemptionCode}, {"dateCode", group->DueDateCode}});
    return r;
}

// 1,000 random invoices: Calculate agrees with a calculation in Python's decimal module
// that follows the same rounding order, and a second run changes nothing.
TEST(InvoiceTotals, AgreesWithPythonDecimalOnRandomInvoices)
{
    TRandomInvoices random(31103);
    nlohmann::json all = nlohmann::json::array();
    for (int i = 0; i < 1000; ++i) {
        TeiInvoice invoice;
        random.Fill(invoice);
        // The inputs are captured before Calculate changes them; taken afterwards, the script
        // would be given the finished amounts as if they had been preset.
        nlohmann::json entry = InputsOf(invoice);
        invoice.Calculate();
        entry["result"] = ResultsOf(invoice);
        // The first result is already stored as JSON, so the second run on the copy is compared
        // with a fixed record.
        TeiInvoice again = invoice;
        again.Calculate();
        EXPECT_EQ(ResultsOf(again), entry["result"]) << "invoice " << i;
        all.push_back(entry);
    }
    TTempDir dir;
    std::string file = dir.File("invoices.json");
    WriteText(file, all.dump(1));
    TCommandResult r = RunCommand(std::string(Python()) + " " + Quote(VELMORA_TEST_DATA_DIR "/totals_oracle.py") + " " + Quote(file));
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    // The count is part of the expected text, so a script that read fewer invoices, or none, fails
    // here even if it found no differences.
    EXPECT_NE(r.Output.find("1000 invoices, 0 differences"), std::string::npos) << r.Output;
}

}
