/*
 * Tests reading a CII document into the invoice model. The first cases take the fixture files, one
 * per profile, and compare the tool's JSON, an independent XPath reading and the recalculated
 * totals. The others build small documents from text pieces with the helpers below, read them and
 * check single rules: sub-lines, date codes, currencies, payment terms, attachments, parties and
 * defaults. The last case covers roots the reader refuses.
 */
#include <string>

#include <gtest/gtest.h>

#include "EInvoiceTestSupport.h"
#include "velEInvoice/CiiReader.h"
#include "velEInvoice/ReaderHelpers.h"

using namespace velEInvoice;
using namespace velEInvoice::Test;

namespace {

// Base names shared by the .xml input and the .json file with the expected result, so a new entry
// needs both.
const char* const Fixtures[] = {"minimum", "basicwl", "basic", "en16931", "extended", "xrechnung"};

std::string Fixture(const std::string& AName, const char* AExtension)
{
    return VELMORA_TEST_DATA_DIR "/cii/" + AName + AExtension;
}

// A CII document around the given parts: header children, line items, agreement,
// delivery and settlement children (each empty to leave the element out).
std::string Cii(const std::string& AHeader, const std::string& ALines = {}, const std::string& AAgreement = {},
    const std::string& ASettlement = "<ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>")
{
    // Only an empty ASettlement drops its element; the header and agreement elements are written
    // even when they have no children. The four prefixes are bound here, so the pieces passed in
    // can use them without declaring them.
    return "<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\" "
           "xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100\" "
           "xmlns:udt=\"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100\" "
           "xmlns:qdt=\"urn:un:unece:uncefact:data:standard:QualifiedDataType:100\">"
           "<rsm:ExchangedDocument>"
        + AHeader + "</rsm:ExchangedDocument><rsm:SupplyChainTradeTransaction>" + ALines
        + "<ram:ApplicableHeaderTradeAgreement>" + AAgreement + "</ram:ApplicableHeaderTradeAgreement>"
        + (ASettlement.empty() ? std::string() : "<ram:ApplicableHeaderTradeSettlement>" + ASettlement + "</ram:ApplicableHeaderTradeSettlement>")
        + "</rsm:SupplyChainTradeTransaction></rsm:CrossIndustryInvoice>";
}

std::unique_ptr<TeiInvoice> Read(const std::string& AText)
{
    // The parsed document is a temporary that is freed when this statement ends, so the tests also
    // depend on the invoice keeping nothing that points into it.
    return EiReadCii(TeiXmlDocument::ParseString(AText).get());
}

std::string LineItem(const std::string& AId, const std::string& AParent)
{
    // An empty AParent leaves ParentLineID out altogether, which differs from an element with
    // empty text.
    return "<ram:IncludedSupplyChainTradeLineItem><ram:AssociatedDocumentLineDocument><ram:LineID>" + AId
        + "</ram:LineID>" + (AParent.empty() ? "" : "<ram:ParentLineID>" + AParent + "</ram:ParentLineID>")
        + "</ram:AssociatedDocumentLineDocument></ram:IncludedSupplyChainTradeLineItem>";
}

// Each profile's fixture reads to its golden JSON through velinvoice read, and the
// fields that map one element path to one field equal what lxml reads by XPath.
TEST(CiiReader, FixturesReadToGoldenJson)
{
    for (const char* name : Fixtures) {
        TCommandResult r = RunCommand(VelInvoice() + " read " + Quote(Fixture(name, ".xml")));
        ASSERT_EQ(r.ExitCode, 0) << name << ": " << r.Output;
        // Compares the complete output, so a change in field order, spacing or the final newline
        // fails as well.
        EXPECT_EQ(r.Output, ReadText(Fixture(name, ".json"))) << name;
        // A second opinion that does not rest on this library: the script reads the same XML by
        // XPath and compares it with the JSON, reporting differences through its exit code. It
        // would catch a mistake that the reader and the expected JSON share.
        TCommandResult x = RunCommand(std::string(Python()) + " " + Quote(VELMORA_TEST_DATA_DIR "/cii_xpath.py") + " "
            + Quote(Fixture(name, ".xml")) + " " + Quote(Fixture(name, ".json")));
        EXPECT_EQ(x.ExitCode, 0) << name << ": " << x.Output;
    }
    // Without --format the format detection refuses a document of no invoice format; the
    // CII reader itself refuses it with its own message.
    TCommandResult bad = RunCommand(VelInvoice() + " read " + Quote(VELMORA_TEST_DATA_DIR "/xml/crlf-line-ends.xml"));
    EXPECT_EQ(bad.ExitCode, 1);
    EXPECT_EQ(bad.Output, "Format wird nicht unterstützt: a ()\n");
    TCommandResult notCii = RunCommand(VelInvoice() + " read --format cii " + Quote(VELMORA_TEST_DATA_DIR "/xml/crlf-line-ends.xml"));
    EXPECT_EQ(notCii.ExitCode, 1);
    EXPECT_EQ(notCii.Output, "Kein CII-Rechnungsdokument (CrossIndustryInvoice)\n");
}

// The export's road: each fixture parsed from its bytes and read; where the fixture has
// lines, Calculate on the read model gives the totals and breakdown the fixture states.
TEST(CiiReader, CalculateReproducesTheStatedTotals)
{
    // Counts the fixtures that reach the comparison, so that the loop cannot pass by skipping them
    // all.
    int withLines = 0;
    for (const char* name : Fixtures) {
        auto invoice = EiReadCii(TeiXmlDocument::Parse(ReadText(Fixture(name, ".xml"))).get());
        if (invoice->Lines().empty())
            continue;
        ++withLines;
        // Calculate overwrites the totals, so it works on a copy and the stated amounts remain
        // available for comparison.
        TeiInvoice calculated = *invoice;
        calculated.Calculate();
        // Loops over pointers to members, which lets one comparison serve five fields. Amounts are
        // compared by value through Compare.
        for (auto total : {&TeiInvoice::LineTotal, &TeiInvoice::TaxExclusiveAmount, &TeiInvoice::TaxTotal,
                 &TeiInvoice::TaxInclusiveAmount, &TeiInvoice::PayableAmount})
            EXPECT_EQ(((*invoice).*total).Compare(calculated.*total), 0)
                << name << ": " << ((*invoice).*total).ToString() << " stated, " << (calculated.*total).ToString() << " calculated";
        // Must stop the case on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(invoice->VatBreakdown.size(), calculated.VatBreakdown.size()) << name;
        for (size_t i = 0; i < invoice->VatBreakdown.size(); ++i) {
            EXPECT_EQ(invoice->VatBreakdown[i]->TaxableAmount.Compare(calculated.VatBreakdown[i]->TaxableAmount), 0) << name;
            EXPECT_EQ(invoice->VatBreakdown[i]->TaxAmount.Compare(calculated.VatBreakdown[i]->TaxAmount), 0) << name;
            EXPECT_EQ(invoice->VatBreakdown[i]->ExemptionReason, calculated.VatBreakdown[i]->ExemptionReason) << name;
        }
    }
    // Four of the six fixtures contain lines. A reader that lost them all would otherwise pass
    // this case without comparing anything.
    EXPECT_EQ(withLines, 4);
}

TEST(CiiReader, MinimumDocument)
{
    auto invoice = EiReadCii(TeiXmlDocument::LoadFromFile(Fixture("minimum", ".xml")).get());
    EXPECT_TRUE(invoice->Lines().empty());
    EXPECT_TRUE(invoice->Notes.empty());
    EXPECT_EQ(invoice->Payment.MeansCode, "");
    EXPECT_EQ(invoice->Seller.Name, "Kleinbetrieb Meier");
    EXPECT_EQ(invoice->Seller.VatId, "DE111111111");
    EXPECT_EQ(invoice->CurrencyCode, "EUR");
    EXPECT_EQ(invoice->TaxExclusiveAmount, TeiDecimal::Parse("100"));
    EXPECT_EQ(invoice->TaxTotal, TeiDecimal::Parse("19"));
    EXPECT_EQ(invoice->TaxInclusiveAmount, TeiDecimal::Parse("119"));
    EXPECT_EQ(invoice->PayableAmount, TeiDecimal::Parse("119"));
    // A total the document does not state is empty, not zero, so a caller can tell "missing" from
    // "0.00". The amounts that are stated fit together: 100 + 19 = 119.
    EXPECT_TRUE(invoice->LineTotal.IsEmpty());
}

TEST(CiiReader, SubLinesByEarlierParentLineId)
{
    auto invoice = Read(Cii("<ram:ID>1</ram:ID>",
        LineItem("1", "") + LineItem("1.1", "1") + LineItem("1.1.1", "1.1") + LineItem("2", "3") + LineItem("3", "")
            + LineItem("4", "9") + LineItem("1.2", "1") + LineItem("1", "") + LineItem("5", "1")));
    const auto& lines = invoice->Lines();
    ASSERT_EQ(lines.size(), 5u); // 1, 2 (parent later), 3, 4 (parent absent), the second 1
    EXPECT_EQ(lines[0]->Id, "1");
    ASSERT_EQ(lines[0]->SubLines.size(), 2u);
    EXPECT_EQ(lines[0]->SubLines[0]->Id, "1.1");
    EXPECT_EQ(lines[0]->SubLines[0]->SubLines[0]->Id, "1.1.1");
    EXPECT_EQ(lines[0]->SubLines[1]->Id, "1.2");
    EXPECT_EQ(lines[1]->Id, "2");
    EXPECT_EQ(lines[3]->Id, "4");
    // A later line of the same id takes the index entry; the earlier one stays.
    EXPECT_EQ(lines[4]->Id, "1");
    ASSERT_EQ(lines[4]->SubLines.size(), 1u);
    EXPECT_EQ(lines[4]->SubLines[0]->Id, "5");
}

// A chain of 100,000 lines, each the sub-line of the one before, is read, copied and
// freed without deep recursion, and finding each parent is no search over the lines.
TEST(CiiReader, LongParentChain)
{
    // Each line names the one directly before it, so every parent is known when its child is read
    // and the result is a single chain.
    std::string lines = LineItem("0", "");
    for (int i = 1; i < 100000; ++i)
        lines += LineItem(std::to_string(i), std::to_string(i - 1));
    auto invoice = Read(Cii("<ram:ID>1</ram:ID>", lines));
    ASSERT_EQ(invoice->Lines().size(), 1u);
    TeiInvoice copy = *invoice;
    // Walks the copy and not the original, which shows that copying kept the whole chain. The loop
    // uses a plain pointer, as a recursive walk would itself risk the stack.
    const TeiInvoiceLine* line = copy.Lines()[0].get();
    int depth = 0;
    while (!line->SubLines.empty()) {
        line = line->SubLines[0].get();
        ++depth;
    }
    // 100,000 lines are joined by 99,999 steps from the first to the last.
    EXPECT_EQ(depth, 99999);
    EXPECT_EQ(line->Id, "99999");
}

TEST(CiiReader, DueDateCodesAndTaxPointDate)
{
    // Three tax entries: the first has just a code, the second a date and a code, the third just a
    // date.
    auto invoice = Read(Cii("<ram:ID>1</ram:ID>", {}, {},
        "<ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>"
        "<ram:ApplicableTradeTax><ram:CategoryCode>S</ram:CategoryCode><ram:DueDateTypeCode>5</ram:DueDateTypeCode></ram:ApplicableTradeTax>"
        "<ram:ApplicableTradeTax><ram:CategoryCode>AA</ram:CategoryCode>"
        "<ram:TaxPointDate><udt:DateString>20240131</udt:DateString></ram:TaxPointDate>"
        "<ram:DueDateTypeCode>29</ram:DueDateTypeCode></ram:ApplicableTradeTax>"
        "<ram:ApplicableTradeTax><ram:CategoryCode>Z</ram:CategoryCode>"
        "<ram:TaxPointDate><udt:DateString>20240229</udt:DateString></ram:TaxPointDate></ram:ApplicableTradeTax>"));
    // The first entry's code 5 is translated to 3 and kept on the invoice, so its own breakdown
    // row stays empty. The second entry's 29 becomes 35 and stays in its row because it differs
    // from the invoice's code.
    EXPECT_EQ(invoice->VatPointDateCode, "3");
    ASSERT_EQ(invoice->VatBreakdown.size(), 3u);
    EXPECT_EQ(invoice->VatBreakdown[0]->DueDateCode, "");
    EXPECT_EQ(invoice->VatBreakdown[1]->DueDateCode, "35");
    EXPECT_EQ(invoice->TaxPointDate, TeiDate::Encode(2024, 1, 31)); // the first that carries one
    // The remaining translation, 72 to 432. A 3, which is already a result value, comes back as it
    // is, and empty stays empty.
    EXPECT_EQ(EiVatDateCodeFromCii("72"), "432");
    EXPECT_EQ(EiVatDateCodeFromCii("3"), "3");
    EXPECT_EQ(EiVatDateCodeFromCii(""), "");
}

TEST(CiiReader, TaxTotalsByCurrency)
{
    // Both documents' tax totals are fixed, 19.00 in EUR and 18.20 in CHF; the cases vary just the
    // two currency codes. An empty ATaxCurrency leaves its element out.
    auto sums = [](const std::string& ATaxCurrency, const std::string& ACurrency) {
        return Read(Cii("<ram:ID>1</ram:ID>", {}, {},
            (ATaxCurrency.empty() ? std::string() : "<ram:TaxCurrencyCode>" + ATaxCurrency + "</ram:TaxCurrencyCode>")
                + "<ram:InvoiceCurrencyCode>" + ACurrency + "</ram:InvoiceCurrencyCode>"
                  "<ram:SpecifiedTradeSettlementHeaderMonetarySummation>"
                  "<ram:TaxTotalAmount currencyID=\"EUR\">19.00</ram:TaxTotalAmount>"
                  "<ram:TaxTotalAmount currencyID=\"CHF\">18.20</ram:TaxTotalAmount>"
                  "</ram:SpecifiedTradeSettlementHeaderMonetarySummation>"));
    };
    auto other = sums("CHF", "EUR");
    // ToString drops trailing zeros, so 19.00 reads as "19" and 18.20 as "18.2".
    EXPECT_EQ(other->TaxTotal.ToString(), "19");
    EXPECT_EQ(other->TaxTotalInTaxCurrency.ToString(), "18.2");
    auto same = sums("EUR", "EUR"); // the tax currency is the invoice currency: both go to TaxTotal
    // The second amount overwrites the first, so the result is the 18.20 marked CHF: here the
    // order in the document decides.
    EXPECT_EQ(same->TaxTotal.ToString(), "18.2");
    EXPECT_TRUE(same->TaxTotalInTaxCurrency.IsEmpty());
    auto none = sums("", "EUR");
    EXPECT_TRUE(none->TaxTotalInTaxCurrency.IsEmpty());
}

TEST(CiiReader, PaymentTerms)
{
    // The mandate id sits in the same term as a discount on purpose, to show below that it is not
    // taken from there.
    const std::string discount14 =
        "<ram:SpecifiedTradePaymentTerms><ram:Description>Skonto</ram:Description>"
        "<ram:DueDateDateTime><udt:DateTimeString>20240410</udt:DateTimeString></ram:DueDateDateTime>"
        "<ram:DirectDebitMandateID>NICHT</ram:DirectDebitMandateID>"
        "<ram:ApplicableTradePaymentDiscountTerms><ram:BasisPeriodMeasure>14</ram:BasisPeriodMeasure>"
        "<ram:CalculationPercent>2</ram:CalculationPercent></ram:ApplicableTradePaymentDiscountTerms></ram:SpecifiedTradePaymentTerms>";
    auto invoice = Read(Cii("<ram:ID>1</ram:ID>", {}, {},
        "<ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>" + discount14
            + "<ram:SpecifiedTradePaymentTerms><ram:Description>Netto 30</ram:Description></ram:SpecifiedTradePaymentTerms>"
              "<ram:SpecifiedTradePaymentTerms><ram:ApplicableTradePaymentDiscountTerms>"
              "<ram:BasisPeriodMeasure>14.0</ram:BasisPeriodMeasure></ram:ApplicableTradePaymentDiscountTerms></ram:SpecifiedTradePaymentTerms>"));
    // Each terms element gives one entry, in document order, even the last, which has neither
    // description nor date.
    ASSERT_EQ(invoice->PaymentTerms.size(), 3u);
    // The invoice-level text comes from the first term; the later "Netto 30" neither replaces it
    // nor is appended.
    EXPECT_EQ(invoice->PaymentTermsText, "Skonto");
    EXPECT_EQ(invoice->DueDate, TeiDate::Encode(2024, 4, 10));
    EXPECT_EQ(invoice->Payment.MandateId, ""); // not read from a term with discount terms
    EXPECT_EQ(invoice->PaymentTerms[0].DiscountDays, 14);
    EXPECT_EQ(invoice->PaymentTerms[0].DiscountPercent.ToString(), "2");
    EXPECT_EQ(invoice->PaymentTerms[1].Description, "Netto 30");
    // Without discount terms the days are 0 and the percentage is empty.
    EXPECT_EQ(invoice->PaymentTerms[1].DiscountDays, 0);
    EXPECT_TRUE(invoice->PaymentTerms[1].DiscountPercent.IsEmpty());
    EXPECT_EQ(invoice->PaymentTerms[2].DiscountDays, 0); // "14.0" is no whole number
}

TEST(CiiReader, AttachmentsAndReferences)
{
    auto document = [](const std::string& ABinary) {
        return "<ram:AdditionalReferencedDocument><ram:IssuerAssignedID>A</ram:IssuerAssignedID>"
               "<ram:AttachmentBinaryObject mimeCode=\"text/plain\" filename=\"a.txt\">"
            + ABinary + "</ram:AttachmentBinaryObject></ram:AdditionalReferencedDocument>";
    };
    // Five attachments: the first two break the Base64 text with a newline and a space, or with a
    // tab and CR LF, and must decode. The other three have a foreign character, missing padding
    // and padding in the middle, and must not. The two references with type code 130 do not count
    // as documents, so seven elements give five entries.
    auto invoice = Read(Cii("<ram:ID>1</ram:ID>", {},
        document("SGFs\n bG8=") + document("SGFs\tbG8=\r\n") + document("SGFs*bG8=") + document("SGFsbG8") + document("SG=sbG8=")
            + "<ram:AdditionalReferencedDocument><ram:IssuerAssignedID>O1</ram:IssuerAssignedID><ram:TypeCode>130</ram:TypeCode>"
              "<ram:ReferenceTypeCode>AAA</ram:ReferenceTypeCode></ram:AdditionalReferencedDocument>"
              "<ram:AdditionalReferencedDocument><ram:IssuerAssignedID>O2</ram:IssuerAssignedID><ram:TypeCode>130</ram:TypeCode>"
              "</ram:AdditionalReferencedDocument>"));
    ASSERT_EQ(invoice->AdditionalDocuments.size(), 5u);
    EXPECT_EQ(invoice->AdditionalDocuments[0]->Content, "Hallo");
    EXPECT_EQ(invoice->AdditionalDocuments[0]->TypeCode, "");
    EXPECT_EQ(invoice->AdditionalDocuments[1]->Content, "Hallo");
    // Undecodable content is left empty, but the entry keeps its type and file name, so the
    // invoice remains readable and the attachment is still listed.
    for (size_t i = 2; i < 5; ++i) {
        EXPECT_EQ(invoice->AdditionalDocuments[i]->Content, "") << i;
        EXPECT_EQ(invoice->AdditionalDocuments[i]->MimeCode, "text/plain");
        EXPECT_EQ(invoice->AdditionalDocuments[i]->FileName, "a.txt");
    }
    // The whole id is replaced: the scheme AAA of the earlier O1 does not carry over to O2.
    EXPECT_EQ(invoice->InvoicedObject, TeiId::Create("O2", "")); // the later one wins
    std::string data;
    // Empty text is valid Base64 and stands for no bytes.
    EXPECT_TRUE(EiDecodeBase64Strict("", data));
    EXPECT_TRUE(EiDecodeBase64Strict("AA==", data));
    // The expected string is built with a length, since a literal "\0" would end at once and
    // compare as empty.
    EXPECT_EQ(data, std::string(1, '\0'));
    // Padding is checked strictly: three signs are too many, and nothing may follow a padded
    // group, so two encoded texts in a row are refused.
    EXPECT_FALSE(EiDecodeBase64Strict("A===", data));
    EXPECT_FALSE(EiDecodeBase64Strict("AA==AA==", data));
}

TEST(CiiReader, PartiesAndIndicators)
{
    // The contact has a department but no person, and the tax registrations come with scheme VA,
    // with scheme FC, without a scheme and with no id at all.
    const std::string party =
        "<ram:SellerTradeParty><ram:Name>S</ram:Name>"
        "<ram:DefinedTradeContact><ram:DepartmentName>Vertrieb</ram:DepartmentName></ram:DefinedTradeContact>"
        "<ram:SpecifiedTaxRegistration><ram:ID schemeID=\"VA\">DE1</ram:ID></ram:SpecifiedTaxRegistration>"
        "<ram:SpecifiedTaxRegistration><ram:ID schemeID=\"FC\">12/345</ram:ID></ram:SpecifiedTaxRegistration>"
        "<ram:SpecifiedTaxRegistration/></ram:SellerTradeParty>"
        "<ram:BuyerTradeParty><ram:SpecifiedTaxRegistration><ram:ID>ATU1</ram:ID></ram:SpecifiedTaxRegistration></ram:BuyerTradeParty>";
    auto charge = [](const std::string& AIndicator) {
        return "<ram:SpecifiedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>" + AIndicator
            + "</udt:Indicator></ram:ChargeIndicator><ram:ActualAmount>1</ram:ActualAmount></ram:SpecifiedTradeAllowanceCharge>";
    };
    auto invoice = Read(Cii("<ram:ID>1</ram:ID>", {}, party,
        "<ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>" + charge("TRUE") + charge("true") + charge(" 1 ")
            + charge("1") + charge("false") + charge("0") + charge("yes") + charge("")
            + "<ram:SpecifiedTradeAllowanceCharge/>"));
    // With no person name given, the department serves as the contact's name.
    EXPECT_EQ(invoice->Seller.Contact.Name, "Vertrieb");
    EXPECT_EQ(invoice->Seller.VatId, "DE1");
    // The scheme picks the field: VA fills the VAT id and FC the tax registration. The empty
    // registration that follows overwrites neither.
    EXPECT_EQ(invoice->Seller.TaxRegistrationId, "12/345");
    // An id without a scheme counts as a VAT id.
    EXPECT_EQ(invoice->Buyer.VatId, "ATU1");
    EXPECT_TRUE(invoice->Payee.IsEmpty());
    // In the order of the calls above: "TRUE", "true", " 1 " and "1" mean a charge, so case and
    // surrounding blanks do not matter. "false", "0", "yes", an empty text and a missing indicator
    // all make it an allowance.
    const bool expected[] = {true, true, true, true, false, false, false, false, false};
    // The element with no children still yields an entry: eight built by the helper plus that one
    // make nine.
    ASSERT_EQ(invoice->AllowanceCharges.size(), 9u);
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(invoice->AllowanceCharges[i]->IsCharge, expected[i]) << i;
}

TEST(CiiReader, PresetsDatesAndRefusedRoots)
{
    // No ram:TypeCode: empty, not the preset; no settlement: the preset currency stays.
    auto noSettlement = Read(Cii("<ram:ID>1</ram:ID>", {}, {}, {}));
    EXPECT_EQ(noSettlement->TypeCode, "");
    EXPECT_EQ(noSettlement->CurrencyCode, "EUR");
    auto noCurrency = Read(Cii("<ram:ID>1</ram:ID>", {}, {}, "<ram:PaymentReference>x</ram:PaymentReference>"));
    // Once a settlement is present, its currency is taken even if missing, which clears the preset
    // EUR. Only a document without any settlement keeps it.
    EXPECT_EQ(noCurrency->CurrencyCode, "");
    // A date only as qdt:DateTimeString.
    auto qdt = Read(Cii("<ram:IssueDateTime><qdt:DateTimeString>20240305</qdt:DateTimeString></ram:IssueDateTime>"));
    EXPECT_EQ(qdt->IssueDate, TeiDate::Encode(2024, 3, 5));
    auto bad = Read(Cii("<ram:IssueDateTime><udt:DateTimeString>2024-13-05</udt:DateTimeString></ram:IssueDateTime>"));
    // An invalid date becomes "none" and does not stop the reading, so a caller has to check for a
    // missing issue date.
    EXPECT_TRUE(bad->IssueDate.IsNone());

    // Each root is wrong in one respect: the first has the right name in a foreign namespace, the
    // second the right namespace with another name. Together they show that both are checked.
    for (const char* text : {"<CrossIndustryInvoice xmlns=\"urn:other\"/>",
             "<rsm:Invoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\"/>"}) {
        try {
            EiReadCii(TeiXmlDocument::ParseString(text).get());
            // Reached only when the reader accepted the root; without it a missing exception would
            // pass unnoticed.
            ADD_FAILURE() << text;
        } catch (const EeiXmlError& e) {
            EXPECT_STREQ(e.what(), "Kein CII-Rechnungsdokument (CrossIndustryInvoice)");
        }
    }
    // A null root is an error for the reader, while the format test just answers false, so
    // detection can run without a check beforehand.
    EXPECT_THROW(EiReadCii(nullptr), EeiXmlError);
    EXPECT_FALSE(EiIsCii(nullptr));
}

}
