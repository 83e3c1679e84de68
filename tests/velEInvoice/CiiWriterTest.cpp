/*
 * Checks the CII writer by two roads: in process, where a test fills a TeiInvoice, calls the
 * writer and looks for fragments in the serialized XML, and through the command line tool, where
 * exit code, printed warnings and output files are compared. Round trips add the reader: what was
 * written is parsed and read again, and the resulting model is compared with the one that went in,
 * less what the chosen profile drops. Expected losses are spelled out as edits of the expected
 * model, as tables of cases or as golden files, so a change in the writer's wording, defaults or
 * element order shows up here. Tests share only the stateless helpers and constant tables; each
 * builds its own invoice or temporary directory.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "EInvoiceTestSupport.h"
#include "ReaderChecks.h"
#include "velEInvoice/CiiReader.h"
#include "velEInvoice/CiiWriter.h"
#include "velEInvoice/ReaderHelpers.h"
#include "velEInvoice/UblReader.h"

using namespace velEInvoice;
using namespace velEInvoice::Test;

namespace {

TeiDecimal DecimalOf(const char* AText)
{
    return EiParseDecimal(AText);
}

// Saves with xiNone, so no white space stands between elements. The tests rely on this, as many of
// their fragments run across several neighbouring elements and would not match indented output. A
// null AWarnings goes to the writer as it is, for tests that do not look at warnings.
std::string Written(const TeiInvoice& AInvoice, TeiCiiScope AScope, std::vector<std::string>* AWarnings = nullptr)
{
    return EiWriteCii(AInvoice, AScope, AWarnings)->SaveToString(xiNone);
}

// Counts occurrences of plain text, not elements: a bare name such as "DueDateTypeCode" counts
// twice for one element, in its opening and its closing tag, while a part that begins with "<ram:"
// counts the opening tag only. The search resumes one character after each hit.
size_t Count(const std::string& AText, const std::string& APart)
{
    size_t n = 0;
    for (size_t at = AText.find(APart); at != std::string::npos; at = AText.find(APart, at + 1))
        ++n;
    return n;
}

bool Has(const std::string& AText, const std::string& APart)
{
    return AText.find(APart) != std::string::npos;
}

// Every CII fixture read, written for EXTENDED (and, without sub-lines, for no profile),
// saved, parsed and read again gives the same model; only an attachment whose content
// could not be decoded loses its file name and type, as nothing of it is written.
TEST(CiiWriter, FixturesRoundTripThroughTheReader)
{
    TTempDir dir;
    for (const char* name : {"minimum", "basicwl", "basic", "en16931", "extended", "xrechnung"}) {
        std::string golden = ReadText(VELMORA_TEST_DATA_DIR "/cii/" + std::string(name) + ".json");
        // This text must match the golden file down to the line break and the six spaces of
        // indentation. If the layout of the JSON changes, the search finds nothing, the golden
        // text stays as it is and the comparison at the end fails for the fixture with that
        // attachment.
        const std::string lost = "\"MimeCode\": \"application/pdf\",\n      \"FileName\": \"kaputt.pdf\"";
        size_t broken = golden.find(lost);
        if (broken != std::string::npos)
            golden.replace(broken, lost.size(), "\"MimeCode\": \"\",\n      \"FileName\": \"\"");
        // Looks for an array whose bracket is followed by a line break, that is one with entries.
        // A fixture whose lines all have empty sub-line arrays still runs through "full".
        bool subLines = golden.find("\"SubLines\": [\n") != std::string::npos;
        for (const char* profile : {"extended", "full"}) {
            if (subLines && std::string(profile) == "full")
                continue;
            std::string out = dir.File(std::string(name) + "-" + profile + ".xml");
            TCommandResult w = RunCommand(VelInvoice() + " write --profile " + profile + " "
                + Quote(VELMORA_TEST_DATA_DIR "/cii/" + std::string(name) + ".xml") + " " + Quote(out));
            ASSERT_EQ(w.ExitCode, 0) << name << " " << profile << ": " << w.Output;
            // A zero-rated breakdown states no exemption reason in CII (the writer says so).
            nlohmann::ordered_json expected = nlohmann::ordered_json::parse(golden);
            ExpectedCiiVatBreakdown(expected);
            // The helper edits the expected model in place, so a difference from a fresh parse of
            // the golden text tells that this fixture has a zero-rated breakdown with a reason.
            // Both sides go through dump(2), so the layout of the golden file cannot cause a
            // difference. The flag then decides which warning and which kind of comparison is
            // expected.
            const bool zeroReason = expected.dump(2) != nlohmann::ordered_json::parse(golden).dump(2);
            // The whole output is compared, so a further warning, or a second copy of this one,
            // fails as well.
            EXPECT_EQ(w.Output, zeroReason ? "Befreiungsgrund der Steuerkategorie Z (0 %) gibt es in CII nur für befreite Kategorien; "
                                             "er wurde weggelassen.\n" : "") << name << " " << profile;
            EXPECT_EQ(RunCommand("xmllint --noout " + Quote(out)).Output, "") << name << " " << profile;
            TCommandResult r = RunCommand(VelInvoice() + " read " + Quote(out));
            ASSERT_EQ(r.ExitCode, 0) << r.Output;
            // An edited model exists only as JSON and is compared after parsing both sides.
            // Without an edit the tool's output must equal the golden text byte for byte, which
            // also checks its formatting.
            if (zeroReason) {
                EXPECT_EQ(nlohmann::ordered_json::parse(r.Output).dump(2), expected.dump(2)) << name << " " << profile;
            } else {
                EXPECT_EQ(r.Output, golden) << name << " " << profile;
            }
        }
    }
}

TEST(CiiWriter, AmountPriceAndQuantityForms)
{
    TeiInvoice invoice;
    // Document amounts are filled up to two decimals but not rounded to them: 19 becomes 19.00,
    // 19.5 becomes 19.50, and 19.125 keeps its third decimal.
    invoice.TaxExclusiveAmount = DecimalOf("19");
    invoice.TaxInclusiveAmount = DecimalOf("19.5");
    invoice.PayableAmount = DecimalOf("19.125");
    TeiInvoiceLine* line = invoice.AddLine();
    // Prices and quantities take the opposite form from amounts and lose their trailing zeros:
    // 10.50 is written as 10.5 and 2.000 as 2.
    line->NetPrice = DecimalOf("10.50");
    line->Quantity = DecimalOf("2.000");
    line->UnitCode = "C62";
    line->PriceBaseQuantity = DecimalOf("1");
    std::string text = Written(invoice, csEN16931);
    EXPECT_TRUE(Has(text, "<ram:TaxBasisTotalAmount>19.00</ram:TaxBasisTotalAmount>"));
    EXPECT_TRUE(Has(text, "<ram:GrandTotalAmount>19.50</ram:GrandTotalAmount>"));
    EXPECT_TRUE(Has(text, "<ram:DuePayableAmount>19.125</ram:DuePayableAmount>"));
    EXPECT_TRUE(Has(text, "<ram:NetPriceProductTradePrice><ram:ChargeAmount>10.5</ram:ChargeAmount>"
                          "<ram:BasisQuantity>1</ram:BasisQuantity></ram:NetPriceProductTradePrice>"));
    EXPECT_TRUE(Has(text, "<ram:BilledQuantity unitCode=\"C62\">2</ram:BilledQuantity>"));
    // With an empty unit code the attribute has to disappear altogether; an empty unitCode
    // attribute would break the expected fragment.
    line->UnitCode.clear();
    EXPECT_TRUE(Has(Written(invoice, csEN16931), "<ram:BilledQuantity>2</ram:BilledQuantity>"));
}

// Values the business rules refuse or that CII has no place for: each case gives the
// fragment the written document must (or must not) hold, and the warning it must give.
TEST(CiiWriter, NoInvalidValuesAndNoSilentDrops)
{
    // Present and Absent are skipped when null. A null Warning is a check of its own: the list of
    // warnings must then be empty.
    struct TCase {
        const char* Name;
        // A plain function pointer, so the lambdas of the table cannot capture anything. Fill runs
        // once for each scope, each time on a new invoice, and therefore has to set up everything
        // its case needs.
        void (*Fill)(TeiInvoice&);
        const char* Present;
        const char* Absent;
        const char* Warning;
    };
    const TCase cases[] = {
        {"tax currency equal to the invoice currency",
            [](TeiInvoice& AInvoice) {
                // The absent text is the bare element name, so the tax currency may not turn up
                // under any prefix, though the model holds both the code and the second total.
                AInvoice.CurrencyCode = "EUR";
                AInvoice.TaxCurrencyCode = "EUR";
                AInvoice.TaxTotal = DecimalOf("19");
                AInvoice.TaxTotalInTaxCurrency = DecimalOf("19");
            },
            "<ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>", "TaxCurrencyCode", nullptr},
        {"tax currency that differs",
            [](TeiInvoice& AInvoice) {
                AInvoice.CurrencyCode = "EUR";
                AInvoice.TaxCurrencyCode = "SEK";
                AInvoice.TaxTotal = DecimalOf("19");
                AInvoice.TaxTotalInTaxCurrency = DecimalOf("210");
            },
            "<ram:TaxCurrencyCode>SEK</ram:TaxCurrencyCode>", nullptr, nullptr},
        {"price base quantity without unit",
            [](TeiInvoice& AInvoice) {
                // Gross and net price are both set, and the absent text would catch an empty unit
                // attribute on the basis quantity of either.
                TeiInvoiceLine* line = AInvoice.AddLine();
                line->GrossPrice = DecimalOf("12");
                line->NetPrice = DecimalOf("10");
                line->PriceBaseQuantity = DecimalOf("1");
            },
            "<ram:BasisQuantity>1</ram:BasisQuantity>", "unitCode=\"\"", nullptr},
        {"price base quantity with unit",
            [](TeiInvoice& AInvoice) {
                TeiInvoiceLine* line = AInvoice.AddLine();
                line->NetPrice = DecimalOf("10");
                line->PriceBaseQuantity = DecimalOf("1");
                line->PriceBaseUnitCode = "H87";
            },
            "<ram:BasisQuantity unitCode=\"H87\">1</ram:BasisQuantity>", nullptr, nullptr},
        {"price discount without gross price",
            [](TeiInvoice& AInvoice) {
                TeiInvoiceLine* line = AInvoice.AddLine();
                // The Id is set because the warning names the line by it, as "Position 7".
                line->Id = "7";
                line->NetPrice = DecimalOf("10");
                line->PriceDiscount = DecimalOf("2");
            },
            nullptr, "AppliedTradeAllowanceCharge",
            "Preisnachlass ohne Bruttopreis (Position 7) ist in CII nicht darstellbar und wurde weggelassen."},
        {"price discount with gross price",
            [](TeiInvoice& AInvoice) {
                TeiInvoiceLine* line = AInvoice.AddLine();
                // The counterpart of the case before: once there is a gross price the same
                // discount of 2 is written, in the price form without added decimals, and nothing
                // is reported.
                line->GrossPrice = DecimalOf("12");
                line->NetPrice = DecimalOf("10");
                line->PriceDiscount = DecimalOf("2");
            },
            "<ram:ActualAmount>2</ram:ActualAmount>", nullptr, nullptr},
        {"buyer's tax registration",
            [](TeiInvoice& AInvoice) {
                AInvoice.Buyer.Name = "Käufer";
                // The absent text is the number itself, not an element name, so the case fails
                // wherever in the document the number is written. The seller's case below uses the
                // same number and expects it under the scheme FC.
                AInvoice.Buyer.TaxRegistrationId = "201/113/40209";
            },
            nullptr, "201/113/40209", "Die Steuernummer des Käufers (FC) hat in CII keinen Platz; sie wurde weggelassen."},
        {"seller's tax registration",
            [](TeiInvoice& AInvoice) { AInvoice.Seller.TaxRegistrationId = "201/113/40209"; },
            "<ram:ID schemeID=\"FC\">201/113/40209</ram:ID>", nullptr, nullptr},
        // ebInterface's own codes: the identifier type DVR is no ISO/IEC 6523 scheme, the
        // lower-rate category AA is S in EN 16931.
        {"identifier of a scheme outside ISO/IEC 6523",
            [](TeiInvoice& AInvoice) {
                AInvoice.Buyer.Name = "Käufer";
                // Only the scheme is lost, not the identifier: 0012345 moves to a plain ID, while
                // the one with scheme 0088 stays a GlobalID with its attribute. The fragment also
                // fixes the order, ID before GlobalID.
                AInvoice.Buyer.Identifiers = {TeiId::Create("0012345", "DVR"), TeiId::Create("9012345000004", "0088")};
            },
            "<ram:BuyerTradeParty><ram:ID>0012345</ram:ID><ram:GlobalID schemeID=\"0088\">9012345000004</ram:GlobalID>", "DVR",
            "Das Kennungsschema „DVR“ (Kennung 0012345) ist kein Code nach ISO/IEC 6523; die Kennung steht ohne Schema da."},
        {"lower-rate VAT category",
            [](TeiInvoice& AInvoice) {
                TeiInvoiceLine* line = AInvoice.AddLine();
                line->NetPrice = DecimalOf("10");
                // The category is set in three places, on the line, in the breakdown and on the
                // document's allowance or charge. The absent text ">AA<" matches it as the content
                // of any element, so one place left unmapped is enough to fail. The change to S is
                // expected to give no warning.
                line->VatCategory = "AA";
                line->VatRate = DecimalOf("10");
                TeiVatBreakdown* vat = AInvoice.AddVat();
                vat->Category = "AA";
                vat->Rate = DecimalOf("10");
                vat->TaxableAmount = DecimalOf("10");
                vat->TaxAmount = DecimalOf("1");
                AInvoice.AddAllowanceCharge(false)->VatCategory = "AA";
            },
            "<ram:CategoryCode>S</ram:CategoryCode>", ">AA<", nullptr},
    };
    for (const TCase& c : cases) {
        // Both scopes must give the same fragments and the same warnings, so none of these rules
        // may depend on the profile being EN 16931.
        for (TeiCiiScope scope : {csEN16931, csFull}) {
            TeiInvoice invoice;
            c.Fill(invoice);
            std::vector<std::string> warnings;
            std::string text = Written(invoice, scope, &warnings);
            if (c.Present) {
                EXPECT_TRUE(Has(text, c.Present)) << c.Name << "\n" << text;
            }
            if (c.Absent) {
                EXPECT_FALSE(Has(text, c.Absent)) << c.Name << "\n" << text;
            }
            // Compares the complete list, so an unexpected warning fails the case just as a
            // missing one does.
            EXPECT_EQ(warnings, c.Warning ? std::vector<std::string>{c.Warning} : std::vector<std::string>{}) << c.Name;
        }
    }
}

// Units a format gives as text, exemption reasons and missing tax amounts: each case
// gives the line unit or the breakdown, a fragment the document must hold, one it must
// not, and the warning.
TEST(CiiWriter, UnitsExemptionReasonsAndUntaxedAmounts)
{
    struct TCase {
        // A text the writer knows becomes its code: "szt." gives H87, "kg" gives KGM and "Std."
        // gives HUR, while C62 is a code already and passes through. "Karton" has no code, so the
        // quantity loses its unit attribute and the text moves to a product characteristic, with a
        // warning. Null stands for H87, which keeps the breakdown cases free of unit warnings.
        const char* Unit;
        // Null means that the case has no breakdown and tests the unit alone.
        const char* Category;
        // The reason is written for the exempt category E. For S and L it is left out with a
        // warning, and the absent text of those cases makes sure that it does not appear elsewhere
        // in the document.
        const char* Reason;
        // Null leaves the amount unset in the model. For E and Z, both at 0 %, the writer then
        // states 0.00, as the tax can only be nothing. For S at 19 % it writes no
        // CalculatedAmount, so TypeCode follows directly on the opening tag.
        const char* TaxAmount;
        const char* Present;
        const char* Absent;
        const char* Warning;
    };
    const TCase cases[] = {
        {"szt.", nullptr, nullptr, nullptr, "<ram:BilledQuantity unitCode=\"H87\">2</ram:BilledQuantity>", "Einheit", nullptr},
        {"kg", nullptr, nullptr, nullptr, "<ram:BilledQuantity unitCode=\"KGM\">2</ram:BilledQuantity>", nullptr, nullptr},
        {"Std.", nullptr, nullptr, nullptr, "<ram:BilledQuantity unitCode=\"HUR\">2</ram:BilledQuantity>", nullptr, nullptr},
        {"C62", nullptr, nullptr, nullptr, "<ram:BilledQuantity unitCode=\"C62\">2</ram:BilledQuantity>", nullptr, nullptr},
        {"Karton", nullptr, nullptr, nullptr,
            "<ram:ApplicableProductCharacteristic><ram:Description>Einheit</ram:Description><ram:Value>Karton</ram:Value>"
            "</ram:ApplicableProductCharacteristic>",
            "unitCode=\"Karton\"",
            "Die Einheit „Karton“ (Position 1) ist kein Code nach UN/ECE-Empfehlung 20; sie steht als Merkmal „Einheit“ beim Artikel."},
        {nullptr, "S", "Steuerbefreit?", "19", "<ram:CalculatedAmount>19.00</ram:CalculatedAmount>", "ExemptionReason",
            "Befreiungsgrund der Steuerkategorie S (19 %) gibt es in CII nur für befreite Kategorien; er wurde weggelassen."},
        {nullptr, "E", "Art. 132 MwStSystRL", nullptr,
            "<ram:CalculatedAmount>0.00</ram:CalculatedAmount><ram:TypeCode>VAT</ram:TypeCode>"
            "<ram:ExemptionReason>Art. 132 MwStSystRL</ram:ExemptionReason>",
            nullptr, nullptr},
        {nullptr, "Z", nullptr, nullptr, "<ram:CalculatedAmount>0.00</ram:CalculatedAmount>", nullptr, nullptr},
        {nullptr, "L", "Kanarische Inseln", "7", "<ram:CategoryCode>L</ram:CategoryCode>", "Kanarische Inseln",
            "Befreiungsgrund der Steuerkategorie L gibt es in CII nur für befreite Kategorien; er wurde weggelassen."},
        {nullptr, "S", nullptr, nullptr, "<ram:ApplicableTradeTax><ram:TypeCode>VAT</ram:TypeCode><ram:BasisAmount>",
            "CalculatedAmount", nullptr},
    };
    for (const TCase& c : cases) {
        TeiInvoice invoice;
        // No Id is set on this line, yet the warning about "Karton" has to name it as position 1.
        TeiInvoiceLine* line = invoice.AddLine();
        line->Quantity = DecimalOf("2");
        line->NetPrice = DecimalOf("5");
        line->UnitCode = c.Unit ? c.Unit : "H87";
        if (c.Category) {
            TeiVatBreakdown* vat = invoice.AddVat();
            vat->Category = c.Category;
            // Leaving the rate unset also shows in the warning: it names the category as plain
            // "L", where the case with a rate reads "S (19 %)".
            if (std::string(c.Category) != "L") // a case without rate
                vat->Rate = DecimalOf(std::string(c.Category) == "S" ? "19" : "0");
            vat->TaxableAmount = DecimalOf("100");
            vat->ExemptionReason = c.Reason ? c.Reason : "";
            if (c.TaxAmount)
                vat->TaxAmount = DecimalOf(c.TaxAmount);
        }
        const std::string name = std::string(c.Unit ? c.Unit : "") + "/" + (c.Category ? c.Category : "");
        std::vector<std::string> warnings;
        const std::string text = Written(invoice, csEN16931, &warnings);
        EXPECT_TRUE(Has(text, c.Present)) << name << "\n" << text;
        if (c.Absent) {
            EXPECT_FALSE(Has(text, c.Absent)) << name << "\n" << text;
        }
        EXPECT_EQ(warnings, c.Warning ? std::vector<std::string>{c.Warning} : std::vector<std::string>{}) << name;
    }
}

TEST(CiiWriter, TaxPointDateAndDueDateCodes)
{
    TeiInvoice invoice;
    invoice.TaxPointDate = EiParseDate("2024-03-01");
    invoice.VatPointDateCode = "3";
    // The first breakdown brings its own code and the second has none, so the second falls back to
    // the invoice's code. With 35 and 3 in the model the document holds 29 for the first and 5 for
    // the second.
    invoice.AddVat()->DueDateCode = "35";
    invoice.AddVat();
    std::string text = Written(invoice, csEN16931);
    // The model has one tax point date for the whole invoice, and it must appear once, not in each
    // of the two breakdowns.
    EXPECT_EQ(Count(text, "<ram:TaxPointDate><udt:DateString format=\"102\">20240301</udt:DateString></ram:TaxPointDate>"), 1u);
    // The inner search finds the first breakdown and the outer one starts a character later, which
    // gives the position of the second. The date lying before that position means it belongs to
    // the first breakdown.
    EXPECT_LT(text.find("<ram:TaxPointDate>"), text.find("<ram:ApplicableTradeTax>", text.find("<ram:ApplicableTradeTax>") + 1));
    EXPECT_TRUE(Has(text, "<ram:DueDateTypeCode>29</ram:DueDateTypeCode>"));
    EXPECT_TRUE(Has(text, "<ram:DueDateTypeCode>5</ram:DueDateTypeCode>"));
    // Without the invoice's code the second breakdown has nothing to fall back on and writes no
    // code, while the first keeps its own.
    invoice.VatPointDateCode.clear();
    EXPECT_EQ(Count(Written(invoice, csEN16931), "DueDateTypeCode"), 2u); // only "29", opened and closed
    // The two syntaxes use different code lists for the same meaning: 3, 35 and 432 in the model
    // correspond to 5, 29 and 72 in CII. A code outside this mapping, here 7, is passed on
    // unchanged.
    EXPECT_EQ(EiVatDateCodeToCii("432"), "72");
    EXPECT_EQ(EiVatDateCodeToCii("7"), "7");
}

TEST(CiiWriter, PaymentMeansAndAccounts)
{
    // The check goes by shape and length. The first value has 22 characters, the second lacks the
    // country letters, and the third begins like an IBAN but is too short.
    EXPECT_TRUE(EiLooksLikeIban("DE02120300000000202051"));
    EXPECT_FALSE(EiLooksLikeIban("12345678"));
    EXPECT_FALSE(EiLooksLikeIban("DE021203000000")); // 14 characters in IBAN shape

    TeiInvoice invoice;
    invoice.Payment.CreditTransfers.push_back({"DE02120300000000202051", "Konto", "BYLADEM1001"});
    invoice.Payment.CreditTransfers.push_back({"12345678", "", ""});
    invoice.Payment.CreditTransfers.push_back({"DE021203000000", "", ""});
    // Three accounts alone are not enough: without a means code the whole group is left out.
    EXPECT_FALSE(Has(Written(invoice, csEN16931), "SpecifiedTradeSettlementPaymentMeans")); // no means code
    invoice.Payment.MeansCode = "58";
    std::string text = Written(invoice, csEN16931);
    // CII repeats the payment means for each account, so three transfers give three groups that
    // share the code 58.
    EXPECT_EQ(Count(text, "<ram:SpecifiedTradeSettlementPaymentMeans>"), 3u);
    EXPECT_TRUE(Has(text, "<ram:IBANID>DE02120300000000202051</ram:IBANID><ram:AccountName>Konto</ram:AccountName>"
                          "</ram:PayeePartyCreditorFinancialAccount><ram:PayeeSpecifiedCreditorFinancialInstitution>"
                          "<ram:BICID>BYLADEM1001</ram:BICID>"));
    // Whatever fails the IBAN check goes to ProprietaryID, including the short value that starts
    // with DE. The account is kept either way; only the element differs.
    EXPECT_TRUE(Has(text, "<ram:ProprietaryID>12345678</ram:ProprietaryID>"));
    EXPECT_TRUE(Has(text, "<ram:ProprietaryID>DE021203000000</ram:ProprietaryID>"));

    // The means code does not need an account: one group remains, without the account element.
    invoice.Payment.CreditTransfers.clear();
    text = Written(invoice, csEN16931);
    EXPECT_EQ(Count(text, "<ram:SpecifiedTradeSettlementPaymentMeans>"), 1u);
    EXPECT_FALSE(Has(text, "PayeePartyCreditorFinancialAccount"));
}

TEST(CiiWriter, ReferencesProjectAndPrecedingInvoices)
{
    TeiInvoice invoice;
    TeiDocumentReference* document = invoice.AddDocument();
    // Only the Id is given. The type code 916 in the expected fragment is the writer's default, as
    // is the name "Project reference" for a project known only by its number. The round trip of
    // the UBL invoice further down reckons with both defaults.
    document->Id = "ANL-1";
    invoice.ProjectReference = "P-1";
    invoice.PrecedingInvoices.push_back({"RE-1", EiParseDate("2024-01-15")});
    // An empty date stands for a preceding invoice without one. This second entry is the one that
    // EN 16931 drops with a warning, so a single reference remains, dated 2024-01-15.
    invoice.PrecedingInvoices.push_back({"RE-2", {}});
    invoice.ThirdPartyPayments.push_back({"Gutschein", DecimalOf("10"), ""});
    std::vector<std::string> warnings;
    std::string text = Written(invoice, csEN16931, &warnings);
    EXPECT_TRUE(Has(text, "<ram:AdditionalReferencedDocument><ram:IssuerAssignedID>ANL-1</ram:IssuerAssignedID>"
                          "<ram:TypeCode>916</ram:TypeCode></ram:AdditionalReferencedDocument>"));
    EXPECT_TRUE(Has(text, "<ram:SpecifiedProcuringProject><ram:ID>P-1</ram:ID><ram:Name>Project reference</ram:Name>"));
    EXPECT_EQ(Count(text, "<ram:InvoiceReferencedDocument>"), 1u);
    EXPECT_TRUE(Has(text, "<ram:FormattedIssueDateTime><qdt:DateTimeString format=\"102\">20240115</qdt:DateTimeString>"));
    // The order counts too. The warning on third-party payments comes first although the model was
    // given the preceding invoices before them: warnings follow the writer's path through the
    // document, not the order of filling.
    EXPECT_EQ(warnings, (std::vector<std::string>{"Drittzahlungen (BG-DEX-09) gibt es nur in XRechnung UBL; sie wurden weggelassen.",
                            "CII erlaubt nur eine vorherige Rechnung (BG-3); weitere wurden weggelassen."}));
    // Each text once, also when the same list serves a second run.
    Written(invoice, csMinimum, &warnings);
    // The vector still holds the two texts of the first run, so a repeated or an additional one
    // would raise the size.
    EXPECT_EQ(warnings.size(), 2u);
    EXPECT_FALSE(Has(Written(invoice, csMinimum), "InvoiceReferencedDocument"));
}

TEST(CiiWriter, IdentifierOrderOfSellerAndPayee)
{
    TeiInvoice invoice;
    // One list, two expected orders. For the seller the plain identifiers are gathered before the
    // ones with a scheme, so A, G1, B comes out as A, B, G1. The payee's identifiers keep the
    // order of the model. Handling both parties with the same loop would break one of the two
    // checks.
    invoice.Seller.Identifiers = {TeiId::Create("A", ""), TeiId::Create("G1", "0088"), TeiId::Create("B", "")};
    invoice.Payee.Identifiers = invoice.Seller.Identifiers;
    std::string text = Written(invoice, csEN16931);
    EXPECT_TRUE(Has(text, "<ram:SellerTradeParty><ram:ID>A</ram:ID><ram:ID>B</ram:ID><ram:GlobalID schemeID=\"0088\">G1</ram:GlobalID>"));
    EXPECT_TRUE(Has(text, "<ram:PayeeTradeParty><ram:ID>A</ram:ID><ram:GlobalID schemeID=\"0088\">G1</ram:GlobalID><ram:ID>B</ram:ID>"));
}

TEST(CiiWriter, MinimumWritesOnlyTheSellersAddress)
{
    TeiInvoice invoice;
    invoice.Seller.Address = {"Hauptstraße 1", "", "", "Berlin", "10115", "", "DE"};
    invoice.Buyer.Address = invoice.Seller.Address;
    std::string text = Written(invoice, csMinimum);
    // The buyer has the same address as the seller, so the count of one shows that it was left out
    // on purpose of the profile and not for lack of data. From BASIC WL on, both are written.
    EXPECT_EQ(Count(text, "<ram:PostalTradeAddress>"), 1u);
    EXPECT_TRUE(Has(text, "<ram:SellerTradeParty><ram:PostalTradeAddress>"));
    EXPECT_EQ(Count(Written(invoice, csBasicWL), "<ram:PostalTradeAddress>"), 2u);
}

TEST(CiiWriter, SubLinesOnlyInExtended)
{
    TeiInvoice invoice;
    TeiInvoiceLine* group = invoice.AddLine();
    group->Id = "1";
    for (const char* id : {"1.1", "1.2"}) {
        group->SubLines.push_back(std::make_unique<TeiInvoiceLine>());
        group->SubLines.back()->Id = id;
    }
    invoice.AddLine()->Id = "2";
    std::vector<std::string> warnings;
    std::string text = Written(invoice, csExtended, &warnings);
    EXPECT_TRUE(warnings.empty());
    size_t one = text.find("<ram:LineID>1</ram:LineID><ram:LineStatusReasonCode>GROUP</ram:LineStatusReasonCode>");
    size_t a = text.find("<ram:LineID>1.1</ram:LineID><ram:ParentLineID>1</ram:ParentLineID><ram:LineStatusReasonCode>DETAIL");
    size_t b = text.find("<ram:LineID>1.2</ram:LineID><ram:ParentLineID>1</ram:ParentLineID><ram:LineStatusReasonCode>DETAIL");
    size_t two = text.find("<ram:LineID>2</ram:LineID></ram:AssociatedDocumentLineDocument>");
    // These must stop the test: npos is the largest size_t, so a missing fragment on the
    // right-hand side of the comparisons below would let them pass.
    ASSERT_NE(one, std::string::npos);
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    ASSERT_NE(two, std::string::npos);
    // A parent comes before its sub-lines, and these come before the next top-level line.
    EXPECT_LT(one, a);
    EXPECT_LT(a, b);
    EXPECT_LT(b, two);

    text = Written(invoice, csFull, &warnings);
    // Outside EXTENDED the two top-level lines remain and the group line is written as an ordinary
    // one, without a status code. One warning covers both of its sub-lines.
    EXPECT_EQ(Count(text, "<ram:IncludedSupplyChainTradeLineItem>"), 2u);
    EXPECT_FALSE(Has(text, "LineStatusReasonCode"));
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Unterpositionen (Position 1) sind in CII nur im Profil EXTENDED möglich und wurden weggelassen."}));
    // BASIC WL is a profile without lines, so not even the top-level ones are written.
    EXPECT_EQ(Count(Written(invoice, csBasicWL), "IncludedSupplyChainTradeLineItem"), 0u);
}

// A model of 100,000 lines, each the sub-line of the one before, is written without
// recursion, as 100,000 flat line items each naming its parent.
TEST(CiiWriter, DeepSubLineChainWritesWithoutRecursion)
{
    TeiInvoice invoice;
    TeiInvoiceLine* line = invoice.AddLine();
    line->Id = "0";
    // Line "0" exists already, so the loop adds 1 to 99,999 and the chain has 100,000 lines.
    for (int i = 1; i < 100000; ++i) {
        line->SubLines.push_back(std::make_unique<TeiInvoiceLine>());
        // Each line is owned by the one above it through a unique_ptr, and this pointer only walks
        // down the chain. The whole chain is also destroyed when the test ends, so the model's
        // destruction has to cope with the same depth as the writer.
        line = line->SubLines.back().get();
        line->Id = std::to_string(i);
    }
    // The document is held in a variable because the nodes looked up below belong to it.
    auto document = EiWriteCii(invoice, csExtended, nullptr);
    const TeiXmlNode* transaction = document->Root()->Find(EiCiiRsm, "SupplyChainTradeTransaction");
    auto items = transaction->FindAll(EiCiiRam, "IncludedSupplyChainTradeLineItem");
    // Must stop the test on a wrong count, as the next check uses index 99,999 directly.
    ASSERT_EQ(items.size(), 100000u);
    EXPECT_EQ(ChildText(Find(items[99999], EiCiiRam, "AssociatedDocumentLineDocument"), EiCiiRam, "ParentLineID"), "99998");
    // The parsed document is a temporary that lives until the end of this statement, long enough
    // for the reader. The reader rebuilds the nesting from the parent numbers, so a single
    // top-level line is left; this takes the depth through the reader as well.
    auto back = EiReadCii(TeiXmlDocument::ParseString(document->SaveToString(xiNone)).get());
    EXPECT_EQ(back->Lines().size(), 1u);
}

TEST(CiiWriter, ScopeOfGuidelineIdentifiers)
{
    // The profile name is recognised in capitals as well as in small letters. "basicwl" and
    // "basic" need telling apart, as one begins with the other. The bare EN 16931 identifier means
    // that profile, yet XRechnung starts with the same text and gets csFull, so a match on the
    // beginning alone would be wrong. An empty identifier also gives csFull.
    EXPECT_EQ(EiCiiScopeOf("urn:cen.eu:en16931:2017#conformant#urn:factur-x.eu:1p0:EXTENDED"), csExtended);
    EXPECT_EQ(EiCiiScopeOf("urn:factur-x.eu:1p0:minimum"), csMinimum);
    EXPECT_EQ(EiCiiScopeOf("urn:factur-x.eu:1p0:basicwl"), csBasicWL);
    EXPECT_EQ(EiCiiScopeOf("urn:cen.eu:en16931:2017#compliant#urn:factur-x.eu:1p0:basic"), csBasic);
    EXPECT_EQ(EiCiiScopeOf("urn:cen.eu:en16931:2017"), csEN16931);
    EXPECT_EQ(EiCiiScopeOf("urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0"), csFull);
    EXPECT_EQ(EiCiiScopeOf(""), csFull);
}

TEST(CiiWriter, WritesUblInvoicesThroughTheTool)
{
    TTempDir dir;
    TCommandResult w = RunCommand(VelInvoice() + " write --profile en16931 " + Quote(VELMORA_TEST_DATA_DIR "/ubl/invoice.xml") + " "
        + Quote(dir.File("out.xml")));
    ASSERT_EQ(w.ExitCode, 0) << w.Output;
    // Fixes the text and the order of the warnings as the user sees them, one to a line.
    EXPECT_EQ(w.Output, "Unterpositionen (Position 2) sind in CII nur im Profil EXTENDED möglich und wurden weggelassen.\n"
                        "Das Kennungsschema „SEPA“ (Kennung DE11ZZZ00000000001) ist kein Code nach ISO/IEC 6523; die Kennung steht ohne Schema da.\n"
                        "Drittzahlungen (BG-DEX-09) gibt es nur in XRechnung UBL; sie wurden weggelassen.\n");
    auto back = EiReadCii(TeiXmlDocument::LoadFromFile(dir.File("out.xml")).get());
    EXPECT_EQ(back->Seller.Name, "Lieferant Werkzeuge GmbH");
    EXPECT_EQ(back->PayableAmount.ToString(2), "240.00");
    // An unknown profile name ends the tool with exit code 2; the paths a and b are mere fillers.
    EXPECT_EQ(RunCommand(VelInvoice() + " write --profile nope a b").ExitCode, 2);
}

}

namespace {

// Both UBL fixtures written through the tool for each scope (the export's road for
// invoices that are not CII): the saved bytes and the warnings equal the golden files, and
// every written document is well-formed for xmllint.
TEST(CiiWriter, GoldenFilesPerScope)
{
    TTempDir dir;
    // Twelve runs, two sources by six profiles. The comparison is by bytes, so any change in
    // indentation, element order or warning text calls for new golden files, an .xml and a .txt
    // for each run.
    for (const char* source : {"invoice", "creditnote"})
        for (const char* profile : {"minimum", "basicwl", "basic", "en16931", "extended", "full"}) {
            std::string name = std::string(source) + "-" + profile;
            std::string out = dir.File(name + ".xml");
            TCommandResult w = RunCommand(VelInvoice() + " write --profile " + profile + " "
                + Quote(VELMORA_TEST_DATA_DIR "/ubl/" + std::string(source) + ".xml") + " " + Quote(out));
            ASSERT_EQ(w.ExitCode, 0) << name << ": " << w.Output;
            EXPECT_EQ(w.Output, ReadText(VELMORA_TEST_DATA_DIR "/written/" + name + ".txt")) << name;
            EXPECT_EQ(ReadText(out), ReadText(VELMORA_TEST_DATA_DIR "/written/" + name + ".xml")) << name;
            // xmllint reports errors on standard error; the redirection brings them into the
            // compared output.
            EXPECT_EQ(RunCommand("xmllint --noout " + Quote(out) + " 2>&1").Output, "") << name;
        }
}

}

namespace {

// The UBL invoice written as CII for EN 16931 and read back with the CII reader equals the
// UBL model but for what EN 16931 CII cannot carry: sub-lines, third-party payments and the
// buyer identifier's scheme SEPA, no ISO/IEC 6523 code (each with a warning), an identifier
// without value, a supporting document of type "50"
// (CII reads that type as the tender or lot reference), the file name and type of an
// attachment that could not be decoded, and the writer's defaults for a document's type
// and the project's name.
TEST(CiiWriter, UblInvoiceAsEn16931ReadsBackTheSameModel)
{
    TTempDir dir;
    // The expectation comes from the tool's own reading of the UBL file and not from a golden
    // file. The test thus compares the two readers with the writer in between, and a new field in
    // the model is covered without further work once the fixture fills it.
    TCommandResult original = RunCommand(VelInvoice() + " read " + Quote(VELMORA_TEST_DATA_DIR "/ubl/invoice.xml"));
    ASSERT_EQ(original.ExitCode, 0);
    ASSERT_EQ(RunCommand(VelInvoice() + " write --profile en16931 " + Quote(VELMORA_TEST_DATA_DIR "/ubl/invoice.xml") + " "
                  + Quote(dir.File("cii.xml")))
                  .ExitCode,
        0);
    TCommandResult back = RunCommand(VelInvoice() + " read " + Quote(dir.File("cii.xml")));
    ASSERT_EQ(back.ExitCode, 0);
    nlohmann::ordered_json expected = nlohmann::ordered_json::parse(original.Output);
    for (auto& line : expected["Lines"])
        line["SubLines"] = nlohmann::ordered_json::array();
    expected["ThirdPartyPayments"] = nlohmann::ordered_json::array();
    // Checked before it is overwritten: if the fixture's first buyer identifier were another one,
    // the next line would quietly change the wrong entry.
    ASSERT_EQ(expected["Buyer"]["Identifiers"][0]["Scheme"], "SEPA");
    expected["Buyer"]["Identifiers"][0]["Scheme"] = "";
    // Only the payee's list is cleared of entries without a value. The references into the JSON
    // stay usable because the code assigns to entries and erases from arrays, but adds no key to
    // an object that holds them while they are in use.
    auto& payee = expected["Payee"]["Identifiers"];
    payee.erase(std::remove_if(payee.begin(), payee.end(), [](const auto& id) { return id["Value"] == ""; }), payee.end());
    auto& documents = expected["AdditionalDocuments"];
    documents.erase(std::remove_if(documents.begin(), documents.end(), [](const auto& d) { return d["TypeCode"] == "50"; }),
        documents.end());
    for (auto& d : documents) {
        if (d["TypeCode"] == "")
            d["TypeCode"] = "916"; // the writer's type of a supporting document
        if (d["Content"] == "")
            d["MimeCode"] = d["FileName"] = ""; // nothing of an attachment without content is written
    }
    expected["ProjectName"] = "Project reference";
    // Both sides are printed in the same layout, so a failure shows a readable text difference.
    // The ordered JSON type keeps the order of the keys, which therefore has to agree as well.
    EXPECT_EQ(nlohmann::ordered_json::parse(back.Output).dump(2), expected.dump(2));
}

}

namespace {

// A row of the table that drives the round trip through all scopes. Adding a field to the check
// takes one row, with no change to the test.
struct TKeptField {
    const char* Name;
    TeiCiiScope From; // the smallest profile that keeps it (csFull keeps every field)
    // Turns each field into text, so that strings, dates, amounts and list sizes can be compared
    // by one loop. The same function reads the original, the invoice read back and an empty
    // invoice.
    std::string (*Get)(const TeiInvoice&);
};

// Lists are compared by their number of entries only, not by content. A list that is dropped gives
// "0", the same as in an empty invoice.
std::string Size(size_t ACount)
{
    return std::to_string(ACount);
}

const TeiInvoiceLine* FirstLine(const TeiInvoice& AInvoice)
{
    return AInvoice.Lines().empty() ? nullptr : AInvoice.Lines()[0].get();
}

// Without lines the result is empty text, even for a getter that counts something. This is what an
// empty invoice gives and also what MINIMUM and BASIC WL give, which carry no lines, so both sides
// agree there.
std::string LineText(const TeiInvoice& AInvoice, std::string (*AGet)(const TeiInvoiceLine&))
{
    const TeiInvoiceLine* line = FirstLine(AInvoice);
    return line ? AGet(*line) : std::string();
}

std::string Date(TeiDate ADate)
{
    return EiFormatDate(ADate);
}

std::string Amount(const TeiDecimal& AValue)
{
    return EiDecimalText(AValue);
}

// The fields of the UBL fixture's invoice by the smallest profile that keeps them.
const TKeptField KeptFields[] = {
    {"Id", csMinimum, [](const TeiInvoice& I) { return I.Id; }},
    {"IssueDate", csMinimum, [](const TeiInvoice& I) { return Date(I.IssueDate); }},
    {"TypeCode", csMinimum, [](const TeiInvoice& I) { return I.TypeCode; }},
    {"CurrencyCode", csMinimum, [](const TeiInvoice& I) { return I.CurrencyCode; }},
    {"Specification", csMinimum, [](const TeiInvoice& I) { return I.Specification; }},
    {"BusinessProcess", csMinimum, [](const TeiInvoice& I) { return I.BusinessProcess; }},
    {"BuyerReference", csMinimum, [](const TeiInvoice& I) { return I.BuyerReference; }},
    {"Seller.Name", csMinimum, [](const TeiInvoice& I) { return I.Seller.Name; }},
    {"Seller.VatId", csMinimum, [](const TeiInvoice& I) { return I.Seller.VatId; }},
    {"Seller.TaxRegistrationId", csMinimum, [](const TeiInvoice& I) { return I.Seller.TaxRegistrationId; }},
    {"Seller.LegalRegistration", csMinimum, [](const TeiInvoice& I) { return I.Seller.LegalRegistration.Value; }},
    {"Seller.Address.CountryCode", csMinimum, [](const TeiInvoice& I) { return I.Seller.Address.CountryCode; }},
    {"Buyer.Name", csMinimum, [](const TeiInvoice& I) { return I.Buyer.Name; }},
    {"TaxExclusiveAmount", csMinimum, [](const TeiInvoice& I) { return Amount(I.TaxExclusiveAmount); }},
    {"TaxTotal", csMinimum, [](const TeiInvoice& I) { return Amount(I.TaxTotal); }},
    {"TaxInclusiveAmount", csMinimum, [](const TeiInvoice& I) { return Amount(I.TaxInclusiveAmount); }},
    {"PayableAmount", csMinimum, [](const TeiInvoice& I) { return Amount(I.PayableAmount); }},
    {"Notes", csBasicWL, [](const TeiInvoice& I) { return Size(I.Notes.size()); }},
    {"TaxCurrencyCode", csBasicWL, [](const TeiInvoice& I) { return I.TaxCurrencyCode; }},
    // Only with the tax currency's code, or it would be read back as the document's total.
    {"TaxTotalInTaxCurrency", csBasicWL, [](const TeiInvoice& I) { return Amount(I.TaxTotalInTaxCurrency); }},
    {"Seller.Address.City", csBasicWL, [](const TeiInvoice& I) { return I.Seller.Address.City; }},
    {"Seller.Identifiers", csBasicWL, [](const TeiInvoice& I) { return Size(I.Seller.Identifiers.size()); }},
    {"Seller.ElectronicAddress", csBasicWL, [](const TeiInvoice& I) { return I.Seller.ElectronicAddress.Value; }},
    {"Buyer.Address.City", csBasicWL, [](const TeiInvoice& I) { return I.Buyer.Address.City; }},
    {"Payee.Name", csBasicWL, [](const TeiInvoice& I) { return I.Payee.Name; }},
    {"TaxRepresentative.VatId", csBasicWL, [](const TeiInvoice& I) { return I.TaxRepresentative.VatId; }},
    {"ContractReference", csBasicWL, [](const TeiInvoice& I) { return I.ContractReference; }},
    {"DeliverToName", csBasicWL, [](const TeiInvoice& I) { return I.DeliverToName; }},
    {"ActualDeliveryDate", csBasicWL, [](const TeiInvoice& I) { return Date(I.ActualDeliveryDate); }},
    {"DespatchAdviceReference", csBasicWL, [](const TeiInvoice& I) { return I.DespatchAdviceReference; }},
    {"Payment.RemittanceInfo", csBasicWL, [](const TeiInvoice& I) { return I.Payment.RemittanceInfo; }},
    {"Payment.CreditorId", csBasicWL, [](const TeiInvoice& I) { return I.Payment.CreditorId; }},
    {"Payment.MeansCode", csBasicWL, [](const TeiInvoice& I) { return I.Payment.MeansCode; }},
    {"Payment.MandateId", csBasicWL, [](const TeiInvoice& I) { return I.Payment.MandateId; }},
    {"Payment.CreditTransfers", csBasicWL, [](const TeiInvoice& I) { return Size(I.Payment.CreditTransfers.size()); }},
    {"VatBreakdown", csBasicWL, [](const TeiInvoice& I) { return Size(I.VatBreakdown.size()); }},
    {"PeriodStart", csBasicWL, [](const TeiInvoice& I) { return Date(I.PeriodStart); }},
    {"AllowanceCharges", csBasicWL, [](const TeiInvoice& I) { return Size(I.AllowanceCharges.size()); }},
    {"PaymentTermsText", csBasicWL, [](const TeiInvoice& I) { return I.PaymentTermsText; }},
    {"DueDate", csBasicWL, [](const TeiInvoice& I) { return Date(I.DueDate); }},
    {"LineTotal", csBasicWL, [](const TeiInvoice& I) { return Amount(I.LineTotal); }},
    {"ChargeTotal", csBasicWL, [](const TeiInvoice& I) { return Amount(I.ChargeTotal); }},
    {"PrepaidAmount", csBasicWL, [](const TeiInvoice& I) { return Amount(I.PrepaidAmount); }},
    {"PrecedingInvoices", csBasicWL, [](const TeiInvoice& I) { return Size(I.PrecedingInvoices.size()); }},
    {"BuyerAccountingReference", csBasicWL, [](const TeiInvoice& I) { return I.BuyerAccountingReference; }},
    {"Lines", csBasic, [](const TeiInvoice& I) { return Size(I.Lines().size()); }},
    {"Line.NetAmount", csBasic, [](const TeiInvoice& I) { return LineText(I, [](const TeiInvoiceLine& L) { return Amount(L.NetAmount); }); }},
    {"Line.Quantity", csBasic, [](const TeiInvoice& I) { return LineText(I, [](const TeiInvoiceLine& L) { return Amount(L.Quantity); }); }},
    {"Line.ItemName", csBasic, [](const TeiInvoice& I) { return LineText(I, [](const TeiInvoiceLine& L) { return L.ItemName; }); }},
    {"Line.GrossPrice", csBasic, [](const TeiInvoice& I) { return LineText(I, [](const TeiInvoiceLine& L) { return Amount(L.GrossPrice); }); }},
    {"Line.AllowanceCharges", csBasic,
        [](const TeiInvoice& I) { return LineText(I, [](const TeiInvoiceLine& L) { return Size(L.AllowanceCharges.size()); }); }},
    {"TaxPointDate", csEN16931, [](const TeiInvoice& I) { return Date(I.TaxPointDate); }},
    {"SalesOrderReference", csEN16931, [](const TeiInvoice& I) { return I.SalesOrderReference; }},
    {"InvoicedObject", csEN16931, [](const TeiInvoice& I) { return I.InvoicedObject.Value; }},
    {"ProjectReference", csEN16931, [](const TeiInvoice& I) { return I.ProjectReference; }},
    {"ReceivingAdviceReference", csEN16931, [](const TeiInvoice& I) { return I.ReceivingAdviceReference; }},
    {"RoundingAmount", csEN16931, [](const TeiInvoice& I) { return Amount(I.RoundingAmount); }},
    {"Payment.MeansText", csEN16931, [](const TeiInvoice& I) { return I.Payment.MeansText; }},
    {"Payment.CardPan", csEN16931, [](const TeiInvoice& I) { return I.Payment.CardPan; }},
    {"Seller.Contact.Email", csEN16931, [](const TeiInvoice& I) { return I.Seller.Contact.Email; }},
    {"Seller.LegalInfo", csEN16931, [](const TeiInvoice& I) { return I.Seller.LegalInfo; }},
    {"Seller.TradingName", csEN16931, [](const TeiInvoice& I) { return I.Seller.TradingName; }},
    {"Line.SellerItemId", csEN16931, [](const TeiInvoice& I) { return LineText(I, [](const TeiInvoiceLine& L) { return L.SellerItemId; }); }},
    {"Line.OriginCountry", csEN16931, [](const TeiInvoice& I) { return LineText(I, [](const TeiInvoiceLine& L) { return L.OriginCountry; }); }},
    {"Line.ObjectId", csEN16931, [](const TeiInvoice& I) { return LineText(I, [](const TeiInvoiceLine& L) { return L.ObjectId.Value; }); }},
    {"Line.AccountingReference", csEN16931,
        [](const TeiInvoice& I) { return LineText(I, [](const TeiInvoiceLine& L) { return L.AccountingReference; }); }},
};

// Relies on the scopes from csMinimum to csExtended being declared in ascending order. csFull is
// tested first, so its place in the enumeration does not matter. For a field from csEN16931 the
// result is false with csBasic and true with csExtended and csFull.
bool Keeps(TeiCiiScope AScope, TeiCiiScope AFrom)
{
    return AScope == csFull || AScope >= AFrom;
}

// The UBL fixture's invoice written for each scope, saved, parsed and read with the CII
// reader gives back each field of the table that the scope keeps, and leaves the others
// empty; sub-lines come back only from EXTENDED.
TEST(CiiWriter, RoundTripKeepsTheFieldsOfEachScope)
{
    auto invoice = EiReadUbl(TeiXmlDocument::LoadFromFile(VELMORA_TEST_DATA_DIR "/ubl/invoice.xml").get());
    // Supplies the expected value of dropped fields. Asking the same getter for it gives the right
    // kind of nothing, such as "0" for a list size and empty text for a name.
    TeiInvoice empty;
    for (TeiCiiScope scope : {csMinimum, csBasicWL, csBasic, csEN16931, csExtended, csFull}) {
        // Unlike the fragment tests, this one saves with indentation, so the reader also has to
        // cope with white space between elements.
        std::string text = EiWriteCii(*invoice, scope, nullptr)->SaveToBytes(xiIndent);
        auto back = EiReadCii(TeiXmlDocument::Parse(text).get());
        for (const TKeptField& field : KeptFields) {
            std::string expected = Keeps(scope, field.From) ? field.Get(*invoice) : field.Get(empty);
            if (std::string(field.Name) == "TypeCode" || std::string(field.Name) == "CurrencyCode")
                expected = field.Get(*invoice);
            EXPECT_EQ(field.Get(*back), expected) << int(scope) << " " << field.Name;
        }
        // The second line of the fixture is the one with sub-lines, two of them. The size is
        // checked first because the profiles without lines give an empty list, where index 1 would
        // be out of range.
        size_t subLines = back->Lines().size() > 1 ? back->Lines()[1]->SubLines.size() : 0;
        EXPECT_EQ(subLines, scope == csExtended ? 2u : 0u) << int(scope);
    }
}

}
