/*
 * Pins how OIOUBL invoices and credit notes become a TeiInvoice. Some tests read fixture files and
 * check golden JSON or single fields; others assemble a small document in memory so that one
 * mapping rule stands alone. The string helpers nest: Subtotal goes inside a tax total, Ubl wraps
 * the children in a namespaced Invoice root, and ReadOioubl parses the text and hands the tree to
 * EiReadOioubl. The tests share nothing but constants, so their order does not matter, but the
 * fixture tests depend on the data directory named at compile time.
 */
#include <string>

#include <gtest/gtest.h>

#include "EInvoiceTestSupport.h"
#include "ReaderChecks.h"
#include "velEInvoice/OioublReader.h"
#include "velEInvoice/ReaderHelpers.h"
#include "velEInvoice/UblReader.h"

using namespace velEInvoice;
using namespace velEInvoice::Test;

namespace {

// The macro must expand to a string literal, because the path is joined by literal concatenation
// at compile time.
const std::string InvoiceFixture = VELMORA_TEST_DATA_DIR "/oioubl/invoice.xml";

// The parsed document is a temporary that dies at the end of the return statement, so the invoice
// handed back must not depend on the XML tree.
std::unique_ptr<TeiInvoice> ReadOioubl(const std::string& AText)
{
    return EiReadOioubl(TeiXmlDocument::ParseString(AText).get());
}

// AChildren goes in unescaped and must be well-formed XML that uses the prefixes cac and cbc as
// bound here. The root itself sits in the default namespace, which is that of the UBL invoice.
std::string Ubl(const std::string& AChildren)
{
    return std::string("<Invoice xmlns=\"") + EiUblInvoice + "\" xmlns:cac=\"" + EiUblCac + "\" xmlns:cbc=\"" + EiUblCbc
        + "\">" + AChildren + "</Invoice>";
}

// APercent is a whole element or nothing, not a bare number. An empty string therefore gives a
// category without any Percent, which is a case of its own in the breakdown test.
std::string Subtotal(const std::string& ACategory, const std::string& APercent)
{
    return "<cac:TaxSubtotal><cac:TaxCategory><cbc:ID>" + ACategory + "</cbc:ID>" + APercent
        + "</cac:TaxCategory></cac:TaxSubtotal>";
}

TEST(OioublReader, FixturesReadToGoldenJsonAndAgreeWithXPath)
{
    ExpectGoldenJson("oioubl", "oioubl", {"invoice", "creditnote", "attachments", "rates", "plain"});
    // The name is a std::string because a literal path can be joined by + with a string object but
    // not with another const char pointer.
    for (const std::string name : {"invoice", "creditnote", "attachments", "rates", "plain"}) {
        const std::string base = VELMORA_TEST_DATA_DIR "/oioubl/" + name;
        // The script is given the XML and the golden JSON, not the reader's output. This second
        // check therefore does not lean on the reader: a golden file renewed from a wrong reading
        // can still fail here.
        TCommandResult x = RunCommand(std::string(Python()) + " " + Quote(VELMORA_TEST_DATA_DIR "/reader_xpath.py")
            + " oioubl " + Quote(base + ".xml") + " " + Quote(base + ".json"));
        EXPECT_EQ(x.ExitCode, 0) << name << ": " << x.Output;
    }
}

TEST(OioublReader, FixtureMapsSchemesCategoriesAndTotals)
{
    auto inv = EiReadOioubl(TeiXmlDocument::LoadFromFile(InvoiceFixture).get());
    // Endpoint "DK12345678" and legal registration "dk12345678", both DK:CVR.
    EXPECT_EQ(inv->Seller.ElectronicAddress, TeiId::Create("12345678", "0184"));
    EXPECT_EQ(inv->Seller.LegalRegistration, TeiId::Create("12345678", "0184"));
    // ASSERT ends the test when the count is wrong; with EXPECT the indexing below would run past
    // the end of the vector.
    ASSERT_EQ(inv->Seller.Identifiers.size(), 2u);
    EXPECT_EQ(inv->Seller.Identifiers[0].Scheme, "0088");
    EXPECT_EQ(inv->Seller.Identifiers[1].Scheme, "0096");
    // The seller's only tax scheme is the Danish "63": its number becomes the VAT id.
    EXPECT_EQ(inv->Seller.VatId, "DK12345678");
    EXPECT_EQ(inv->Seller.TaxRegistrationId, "");
    EXPECT_EQ(inv->Buyer.Identifiers[0], TeiId::Create("K-4410", "")); // ZZZ
    EXPECT_EQ(inv->Buyer.LegalRegistration.Scheme, "9930");             // DE:VAT

    ASSERT_EQ(inv->VatBreakdown.size(), 2u);
    EXPECT_EQ(inv->VatBreakdown[0]->Category, "S");
    EXPECT_EQ(inv->VatBreakdown[1]->Category, "Z");
    ASSERT_EQ(inv->AllowanceCharges.size(), 2u);
    EXPECT_EQ(inv->AllowanceCharges[0]->Percentage.ToString(), "10");
    EXPECT_EQ(inv->AllowanceCharges[0]->VatCategory, "S");
    // A percentage that is not there stays empty, which the model keeps apart from 0.
    EXPECT_TRUE(inv->AllowanceCharges[1]->Percentage.IsEmpty());
    // Lines' allowances and sub-lines keep the names of the document.
    const TeiInvoiceLine& first = *inv->Lines()[0];
    EXPECT_EQ(first.VatCategory, "S");
    EXPECT_EQ(first.AllowanceCharges[0]->VatCategory, "StandardRated");
    // This stays a factor, since the conversion to percent is for document allowances: there 0.15
    // becomes 15, as DocumentAllowanceFactorsBecomePercentages shows.
    EXPECT_EQ(first.AllowanceCharges[0]->Percentage.ToString(), "0.15");
    EXPECT_EQ(inv->Lines()[1]->VatCategory, "Z");
    EXPECT_EQ(inv->Lines()[1]->SubLines[0]->VatCategory, "ZeroRated");
    // The document states 13.75; lines 100 - allowances 10 + charges 5.
    EXPECT_EQ(inv->TaxExclusiveAmount.ToString(2), "95.00");
    // at() throws when the key is missing, so a lost profile fails the test instead of comparing
    // with a freshly inserted empty string.
    EXPECT_EQ(inv->Extensions.at("DK.Profile"), "urn:www.nesubl.eu:profiles:profile5:ver2.0");
}

// Scheme names match by exact case, so "dk:cvr" passes through untouched, while the DK prefix of a
// DK:CVR value is dropped in either case. DK:SE keeps its prefix. Two letters before ":VAT" are
// looked up as a country: DE gives 9930, while DK and the lower-case "de" give an empty scheme.
// "DEU:VAT" and "DE:vat" do not have that form and stay as they are.
TEST(OioublReader, SchemeTable)
{
    struct TCase {
        const char* Scheme;
        const char* Value;
        const char* ExpectedScheme;
        const char* ExpectedValue;
    };
    // The lone "D" is shorter than the prefix and must survive whole. The last rows cover ZZZ,
    // which is emptied, and names outside the table, which are kept.
    const TCase cases[] = {
        {"GLN", "5790000000012", "0088", "5790000000012"},
        {"DK:CVR", "DK12345678", "0184", "12345678"},
        {"DK:CVR", "dk12345678", "0184", "12345678"},
        {"DK:CVR", "12345678", "0184", "12345678"},
        {"DK:CVR", "D", "0184", "D"},
        {"dk:cvr", "DK12345678", "dk:cvr", "DK12345678"},
        {"DK:SE", "DK12345678", "0198", "DK12345678"},
        {"DK:P", "1", "0096", "1"},
        {"DUNS", "1", "0060", "1"},
        {"DE:VAT", "DE1", "9930", "DE1"},
        {"FI:VAT", "FI1", "0213", "FI1"},
        {"SM:VAT", "SM1", "9951", "SM1"},
        {"DK:VAT", "DK1", "", "DK1"},
        {"de:VAT", "DE1", "", "DE1"},
        {"DE:vat", "DE1", "DE:vat", "DE1"},
        {"DEU:VAT", "DE1", "DEU:VAT", "DE1"},
        {"ZZZ", "X", "", "X"},
        {"", "X", "", "X"},
        {"0088", "X", "0088", "X"},
    };
    for (const TCase& c : cases) {
        // Create takes the value first and the scheme second, the reverse of the column order in
        // the table.
        TeiId id = TeiId::Create(c.Value, c.Scheme);
        // The version is set on each row to show that the mapping carries it along even where the
        // scheme is replaced or emptied.
        id.SchemeVersion = "1.1";
        TeiId mapped = EiOioublMapId(id);
        EXPECT_EQ(mapped.Scheme, c.ExpectedScheme) << c.Scheme << " " << c.Value;
        EXPECT_EQ(mapped.Value, c.ExpectedValue) << c.Scheme << " " << c.Value;
        EXPECT_EQ(mapped.SchemeVersion, "1.1");
    }
}

// The rate overrules a zero-rated name: ZeroRated at 25 gives S, at 0.00 it gives Z. A missing
// Percent and the unreadable "abc" both count as no rate and leave Z. The rule also holds for the
// code itself, as Z at 7 gives S. Unknown names such as "zerorated" pass through unchanged, and so
// does E.
TEST(OioublReader, TaxCategoriesOfTheBreakdown)
{
    struct TCase {
        const char* Category;
        const char* Percent;
        const char* Expected;
    };
    const TCase cases[] = {
        {"ZeroRated", "<cbc:Percent>25</cbc:Percent>", "S"},
        {"ZeroRated", "<cbc:Percent>0.00</cbc:Percent>", "Z"},
        {"ZeroRated", "", "Z"},
        {"ZeroRated", "<cbc:Percent>abc</cbc:Percent>", "Z"},
        {"Z", "<cbc:Percent>7</cbc:Percent>", "S"},
        {"StandardRated", "<cbc:Percent>25</cbc:Percent>", "S"},
        {"ReverseCharge", "<cbc:Percent>0</cbc:Percent>", "AE"},
        {"zerorated", "<cbc:Percent>0</cbc:Percent>", "zerorated"},
        {"E", "<cbc:Percent>0</cbc:Percent>", "E"},
    };
    for (const TCase& c : cases) {
        auto inv = ReadOioubl(Ubl("<cac:TaxTotal><cbc:TaxAmount>0</cbc:TaxAmount>" + Subtotal(c.Category, c.Percent) + "</cac:TaxTotal>"));
        ASSERT_EQ(inv->VatBreakdown.size(), 1u);
        EXPECT_EQ(inv->VatBreakdown[0]->Category, c.Expected) << c.Category << " " << c.Percent;
    }
}

TEST(OioublReader, TaxExclusiveAmountIsAlwaysRecomputed)
{
    // Even without any monetary totals the amount is a real zero and not an empty decimal, so both
    // properties are checked.
    auto none = ReadOioubl(Ubl("<cbc:ID>1</cbc:ID>"));
    ASSERT_TRUE(none->TaxExclusiveAmount.HasValue());
    EXPECT_TRUE(none->TaxExclusiveAmount.IsZero());
    // The stated 25 must have no influence: 100 - 10 + 5 = 95.
    auto stated = ReadOioubl(Ubl("<cac:LegalMonetaryTotal><cbc:LineExtensionAmount>100</cbc:LineExtensionAmount>"
                           "<cbc:TaxExclusiveAmount>25</cbc:TaxExclusiveAmount>"
                           "<cbc:AllowanceTotalAmount>10</cbc:AllowanceTotalAmount>"
                           "<cbc:ChargeTotalAmount>5</cbc:ChargeTotalAmount></cac:LegalMonetaryTotal>"));
    EXPECT_EQ(stated->TaxExclusiveAmount.ToString(), "95");
    // Allowance and charge totals that are absent count as zero, which leaves the line total of
    // 100.
    EXPECT_EQ(ReadOioubl(Ubl("<cac:LegalMonetaryTotal><cbc:LineExtensionAmount>100</cbc:LineExtensionAmount>"
                       "</cac:LegalMonetaryTotal>"))
                  ->TaxExclusiveAmount.ToString(),
        "100");
}

// Where the number under "63" ends up depends on what stands beside it. Alone it becomes the VAT
// id and the tax registration stays empty. Next to a "VAT" scheme it moves to the tax
// registration, although it comes first in the document, so the choice cannot be made from the
// first entry alone.
TEST(OioublReader, TaxSchemesOfTheSeller)
{
    auto scheme = [](const std::string& AId, const std::string& AScheme) {
        return "<cac:PartyTaxScheme><cbc:CompanyID>" + AId + "</cbc:CompanyID><cac:TaxScheme><cbc:ID>" + AScheme
            + "</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme>";
    };
    auto seller = [](const std::string& AParty) {
        return "<cac:AccountingSupplierParty><cac:Party>" + AParty + "</cac:Party></cac:AccountingSupplierParty>";
    };
    auto only = ReadOioubl(Ubl(seller(scheme("DK11111111", "63"))));
    EXPECT_EQ(only->Seller.VatId, "DK11111111");
    EXPECT_EQ(only->Seller.TaxRegistrationId, "");
    auto both = ReadOioubl(Ubl(seller(scheme("DK11111111", "63") + scheme("DK22222222", "VAT"))));
    EXPECT_EQ(both->Seller.VatId, "DK22222222");
    EXPECT_EQ(both->Seller.TaxRegistrationId, "DK11111111");
}

TEST(OioublReader, DocumentAllowanceFactorsBecomePercentages)
{
    // The first allowance states the factor 0.15, which times 100 is 15 percent. The second entry
    // has just an amount, and no percentage is worked out for it.
    auto inv = ReadOioubl(Ubl("<cac:AllowanceCharge><cbc:ChargeIndicator>false</cbc:ChargeIndicator>"
                        "<cbc:MultiplierFactorNumeric>0.15</cbc:MultiplierFactorNumeric></cac:AllowanceCharge>"
                        "<cac:AllowanceCharge><cbc:ChargeIndicator>true</cbc:ChargeIndicator>"
                        "<cbc:Amount>3</cbc:Amount></cac:AllowanceCharge>"));
    ASSERT_EQ(inv->AllowanceCharges.size(), 2u);
    EXPECT_EQ(inv->AllowanceCharges[0]->Percentage.ToString(), "15");
    EXPECT_TRUE(inv->AllowanceCharges[1]->Percentage.IsEmpty());
}

TEST(OioublReader, RefusesWhatIsNotUbl)
{
    // The second text has the right element name in the credit note namespace, so a reader that
    // compared local names alone would accept it.
    for (const std::string& text : {std::string("<FatturaElettronica/>"), std::string("<Invoice xmlns=\"") + EiUblCreditNote + "\"/>"}) {
        // The exception is caught by hand because EXPECT_THROW checks the type but not the
        // message. ADD_FAILURE is reached when the reader returns normally.
        try {
            ReadOioubl(text);
            ADD_FAILURE() << text;
        } catch (const EeiXmlError& e) {
            EXPECT_EQ(std::string(e.what()), "Kein UBL-Rechnungsdokument (Invoice/CreditNote)");
        }
    }
}

TEST(OioublReader, CreditNote)
{
    auto credit = EiReadOioubl(TeiXmlDocument::LoadFromFile(VELMORA_TEST_DATA_DIR "/oioubl/creditnote.xml").get());
    EXPECT_EQ(credit->TypeCode, "381");
    EXPECT_EQ(credit->VatBreakdown[0]->Category, "AE");
    EXPECT_EQ(credit->Lines()[0]->VatCategory, "AE");
    EXPECT_EQ(credit->TaxExclusiveAmount.ToString(), "60"); // the document states 0
    // A seller with a "VAT" scheme keeps the other scheme's number as read.
    EXPECT_EQ(credit->Seller.VatId, "DK12345678");
    // Both numbers are equal in this fixture, so it cannot show which scheme filled which field;
    // TaxSchemesOfTheSeller uses two different numbers for that.
    EXPECT_EQ(credit->Seller.TaxRegistrationId, "DK12345678");
    // The value keeps its country prefix even though the scheme is emptied; shortening belongs to
    // DK:CVR.
    EXPECT_EQ(credit->Buyer.ElectronicAddress, TeiId::Create("SE556000000001", "")); // SE has no designator
    EXPECT_EQ(credit->Buyer.LegalRegistration.Scheme, "0060");
    EXPECT_EQ(credit->Extensions.at("DK.Profile"), "Procurement-BilSim-1.0");
}

TEST(OioublReader, AttachmentsAndSeveralPaymentMeans)
{
    auto inv = EiReadOioubl(TeiXmlDocument::LoadFromFile(VELMORA_TEST_DATA_DIR "/oioubl/attachments.xml").get());
    // The undecodable attachment still counts: its entry stays in the list with empty content, so
    // the indexes match the order of the document.
    ASSERT_EQ(inv->AdditionalDocuments.size(), 2u);
    EXPECT_EQ(inv->AdditionalDocuments[0]->Content, "%PDF-1.4 Foelgeseddel 118\n"); // wrapped base64
    EXPECT_EQ(inv->AdditionalDocuments[0]->MimeCode, "application/pdf");
    EXPECT_EQ(inv->AdditionalDocuments[1]->Content, ""); // not base64
    // Each payment means has to add its own transfer; the account of the second one shows that it
    // neither replaces the first nor gets lost.
    ASSERT_EQ(inv->Payment.CreditTransfers.size(), 2u);
    EXPECT_EQ(inv->Payment.CreditTransfers[1].AccountId, "DK9520000123456789");
    // Both parties' DK:CVR numbers, whatever the case of the prefix, shortened under 0184.
    EXPECT_EQ(inv->Seller.ElectronicAddress, TeiId::Create("12345678", "0184"));
    EXPECT_EQ(inv->Buyer.ElectronicAddress, TeiId::Create("87654321", "0184"));
    EXPECT_EQ(inv->TaxExclusiveAmount.ToString(), "200"); // the document states 50
}

TEST(OioublReader, PlainInvoice)
{
    auto inv = EiReadOioubl(TeiXmlDocument::LoadFromFile(VELMORA_TEST_DATA_DIR "/oioubl/plain.xml").get());
    EXPECT_EQ(inv->Buyer.ElectronicAddress, TeiId::Create("5798000000001", "0088"));
    // The seller's number under the Danish VAT scheme "63" is its VAT identifier.
    EXPECT_EQ(inv->Seller.VatId, "DK12345678");
    EXPECT_EQ(inv->Seller.TaxRegistrationId, "");
    EXPECT_EQ(inv->Lines()[0]->VatCategory, "S");
    EXPECT_EQ(inv->TaxExclusiveAmount.ToString(), "200"); // the document states 50
    EXPECT_EQ(inv->Extensions.at("DK.Profile"), "Procurement-OrdSimR-BilSim-1.0");
}

TEST(OioublReader, ZeroRatedWithARateIsStandardOnBreakdownsAndLines)
{
    auto inv = EiReadOioubl(TeiXmlDocument::LoadFromFile(VELMORA_TEST_DATA_DIR "/oioubl/rates.xml").get());
    ASSERT_EQ(inv->VatBreakdown.size(), 2u);
    EXPECT_EQ(inv->VatBreakdown[0]->Category, "S"); // ZeroRated at 25
    EXPECT_EQ(inv->VatBreakdown[1]->Category, "Z"); // ZeroRated without Percent
    // Reading keeps the reason on a Z entry, and it is the later CII comparison that allows for
    // reasons being dropped.
    EXPECT_EQ(inv->VatBreakdown[1]->ExemptionReason, "Aviser og tidsskrifter");
    // A line follows its breakdown: ZeroRated at 25 is standard rated, without a rate it stays zero rated.
    ASSERT_EQ(inv->Lines().size(), 3u);
    // Lines and breakdown must agree on the category, because a line left at Z beside a breakdown
    // of S would have no entry to be summed under.
    EXPECT_EQ(inv->Lines()[0]->VatCategory, "S");
    EXPECT_EQ(inv->Lines()[1]->VatCategory, "S");
    EXPECT_EQ(inv->Lines()[2]->VatCategory, "Z");
    EXPECT_EQ(inv->TaxExclusiveAmount.ToString(), "170"); // the document states 35
}

TEST(OioublReader, RoundTripThroughCiiAndCalculate)
{
    for (const char* name : {"invoice", "creditnote", "attachments", "rates", "plain"}) {
        const std::string file = VELMORA_TEST_DATA_DIR "/oioubl/" + std::string(name) + ".xml";
        // The lambda changes the expected JSON, not the result, and runs after the adjustments
        // common to the formats.
        ExpectCiiRoundTrip("oioubl", file, [](nlohmann::ordered_json& AExpected) {
            for (auto& d : AExpected["AdditionalDocuments"]) {
                d["TypeCode"] = "916"; // the writer's type of a supporting document
                if (d["Content"] == "")
                    d["MimeCode"] = d["FileName"] = ""; // nothing of an attachment without content is written
            }
        });
        // The invoice is a temporary, but it lives until the whole call has returned, so passing
        // it by reference is enough.
        ExpectCalculateKeepsTotals(*EiReadOioubl(TeiXmlDocument::LoadFromFile(file).get()));
    }
}

TEST(OioublReader, DecimalOverflowPropagates)
{
    // Times 100 this factor would be 90000000000000000000. Running out of range must reach the
    // caller as EeiDecimalError, unlike malformed text, which EiParseDecimal turns into an empty
    // decimal.
    EXPECT_THROW(ReadOioubl(Ubl("<cac:AllowanceCharge><cbc:MultiplierFactorNumeric>900000000000000000</cbc:MultiplierFactorNumeric>"
                          "</cac:AllowanceCharge>")),
        EeiDecimalError);
}

}
