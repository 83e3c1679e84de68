#include <string>

#include <gtest/gtest.h>

#include "EInvoiceTestSupport.h"
#include "velEInvoice/CiiReader.h"
#include "velEInvoice/ReaderHelpers.h"
#include "velEInvoice/UblReader.h"

using namespace velEInvoice;
using namespace velEInvoice::Test;

namespace {

std::string Fixture(const std::string& AName, const char* AExtension)
{
    return VELMORA_TEST_DATA_DIR "/ubl/" + AName + AExtension;
}

std::unique_ptr<TeiInvoice> ReadFixture(const std::string& AName)
{
    return EiReadUbl(TeiXmlDocument::LoadFromFile(Fixture(AName, ".xml")).get());
}

// A UBL invoice (or credit note) with the given children of the root.
std::string Ubl(const std::string& AChildren, bool ACreditNote = false)
{
    std::string root = ACreditNote ? "CreditNote" : "Invoice";
    return "<" + root + " xmlns=\"" + std::string(EiUblNamespacePrefix) + root + "-2\" xmlns:cac=\"" + EiUblCac
        + "\" xmlns:cbc=\"" + EiUblCbc + "\">" + AChildren + "</" + root + ">";
}

std::unique_ptr<TeiInvoice> Read(const std::string& AText)
{
    return EiReadUbl(TeiXmlDocument::ParseString(AText).get());
}

std::string UblErrorOf(const std::string& AText)
{
    try {
        Read(AText);
    } catch (const EeiXmlError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(UblReader, FixturesReadToGoldenJson)
{
    for (const char* name : {"invoice", "creditnote"}) {
        TCommandResult r = RunCommand(VelInvoice() + " read " + Quote(Fixture(name, ".xml")));
        ASSERT_EQ(r.ExitCode, 0) << name << ": " << r.Output;
        EXPECT_EQ(r.Output, ReadText(Fixture(name, ".json"))) << name;
    }
}

TEST(UblReader, RecognisesOnlyTheTwoRoots)
{
    auto invoice = TeiXmlDocument::ParseString(Ubl(""));
    auto credit = TeiXmlDocument::ParseString(Ubl("", true));
    EXPECT_TRUE(EiIsUbl(invoice.get()));
    EXPECT_TRUE(EiIsUbl(credit.get()));
    EXPECT_FALSE(EiIsUbl(nullptr));
    TeiXmlDocument empty;
    EXPECT_FALSE(EiIsUbl(&empty));
    const std::string message = "Kein UBL-Rechnungsdokument (Invoice/CreditNote)";
    EXPECT_EQ(UblErrorOf(std::string("<Invoice xmlns=\"") + EiUblCreditNote + "\"/>"), message);
    EXPECT_EQ(UblErrorOf(std::string("<CreditNote xmlns=\"") + EiUblInvoice + "\"/>"), message);
    EXPECT_EQ(UblErrorOf("<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\"/>"),
        message);
    try {
        EiReadUbl(nullptr);
        FAIL();
    } catch (const EeiXmlError& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

TEST(UblReader, CreditNoteVariants)
{
    auto credit = ReadFixture("creditnote");
    EXPECT_EQ(credit->TypeCode, "381"); // cbc:InvoiceTypeCode of a credit note is not read
    EXPECT_EQ(credit->ProjectReference, "PROJEKT-9"); // type 50 overwrites cac:ProjectReference
    EXPECT_TRUE(credit->AdditionalDocuments.empty());
    ASSERT_EQ(credit->Lines().size(), 3u); // cac:InvoiceLine first, then cac:CreditNoteLine
    EXPECT_EQ(credit->Lines()[0]->Id, "0");
    const TeiInvoiceLine& returned = *credit->Lines()[1];
    EXPECT_EQ(returned.Quantity.ToString(0), "2");
    EXPECT_EQ(returned.UnitCode, "C62");
    ASSERT_EQ(returned.SubLines.size(), 2u); // sub invoice lines before sub credit note lines
    EXPECT_EQ(returned.SubLines[0]->Id, "1.1");
    EXPECT_EQ(returned.SubLines[1]->Id, "1.2");

    // In an invoice, type 50 is an ordinary supporting document.
    auto invoice = ReadFixture("invoice");
    EXPECT_EQ(invoice->ProjectReference, "PROJ-77");
    ASSERT_EQ(invoice->AdditionalDocuments.size(), 3u);
    EXPECT_EQ(invoice->AdditionalDocuments[2]->TypeCode, "50");
    EXPECT_EQ(invoice->InvoicedObject, TeiId::Create("ZAEHLER-9", "AAJ"));
}

TEST(UblReader, MissingElementsOverwriteTheDefaults)
{
    auto bare = Read(Ubl("<cbc:ID>1</cbc:ID>"));
    EXPECT_EQ(bare->CurrencyCode, "");
    EXPECT_EQ(bare->TypeCode, "");
    EXPECT_TRUE(bare->LineTotal.IsEmpty());
    EXPECT_TRUE(bare->Lines().empty());

    EXPECT_EQ(Read(Ubl("<cac:OrderReference><cbc:ID>NA</cbc:ID></cac:OrderReference>"))->PurchaseOrderReference, "");
    EXPECT_EQ(Read(Ubl("<cac:OrderReference><cbc:ID>na</cbc:ID></cac:OrderReference>"))->PurchaseOrderReference, "na");
    EXPECT_EQ(Read(Ubl("<cac:OrderReference><cbc:ID>PO-1</cbc:ID></cac:OrderReference>"))->PurchaseOrderReference, "PO-1");
}

TEST(UblReader, TaxTotals)
{
    auto invoice = ReadFixture("invoice");
    EXPECT_EQ(invoice->TaxTotal.ToString(2), "39.90");
    EXPECT_EQ(invoice->TaxTotalInTaxCurrency.ToString(2), "38.31");
    ASSERT_EQ(invoice->VatBreakdown.size(), 2u); // the TaxTotal without cbc:TaxAmount adds nothing
    EXPECT_EQ(invoice->VatBreakdown[1]->ExemptionCode, "VATEX-EU-132");

    // Without cbc:TaxCurrencyCode both totals are document totals; the later one wins.
    auto credit = ReadFixture("creditnote");
    EXPECT_EQ(credit->TaxTotal.ToString(2), "19.01");
    EXPECT_TRUE(credit->TaxTotalInTaxCurrency.IsEmpty());
    EXPECT_EQ(credit->VatBreakdown.size(), 1u);

    // A total in the document currency without subtotals is the document's total.
    auto same = Read(Ubl("<cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode><cbc:TaxCurrencyCode>EUR</cbc:TaxCurrencyCode>"
                         "<cac:TaxTotal><cbc:TaxAmount currencyID=\"EUR\">7.00</cbc:TaxAmount></cac:TaxTotal>"));
    EXPECT_EQ(same->TaxTotal.ToString(2), "7.00");
    EXPECT_TRUE(same->TaxTotalInTaxCurrency.IsEmpty());
}

TEST(UblReader, SepaCreditorIdentifier)
{
    auto invoice = ReadFixture("invoice");
    // The seller's "sepa" goes to the payment (the payee's, read later, wins), not to its list.
    ASSERT_EQ(invoice->Seller.Identifiers.size(), 1u);
    EXPECT_EQ(invoice->Seller.Identifiers[0], TeiId::Create("4000001000005", "0088"));
    EXPECT_EQ(invoice->Payment.CreditorId, "DE22ZZZ00000000002");
    // The buyer's is listed like any other identifier.
    ASSERT_EQ(invoice->Buyer.Identifiers.size(), 1u);
    EXPECT_EQ(invoice->Buyer.Identifiers[0].Scheme, "SEPA");
    // The payee keeps an empty identifier too.
    EXPECT_EQ(invoice->Payee.Identifiers.size(), 2u);

    auto seller = Read(Ubl("<cac:AccountingSupplierParty><cac:Party><cac:PartyIdentification><cbc:ID schemeID=\"sepa\">DE98ZZZ09999999999"
                           "</cbc:ID></cac:PartyIdentification></cac:Party></cac:AccountingSupplierParty>"));
    EXPECT_EQ(seller->Payment.CreditorId, "DE98ZZZ09999999999");
    EXPECT_TRUE(seller->Seller.Identifiers.empty());
}

TEST(UblReader, LineDocumentReferencesAndQuantity)
{
    auto invoice = ReadFixture("invoice");
    EXPECT_EQ(invoice->Lines()[0]->ObjectId, TeiId::Create("OBJ-130", "AAJ")); // 916, then 130
    EXPECT_EQ(invoice->Lines()[1]->ObjectId, TeiId::Create("DOC-A", ""));     // 916, then 917
    auto credit = ReadFixture("creditnote");
    const TeiInvoiceLine& noQuantity = *credit->Lines()[2];
    EXPECT_TRUE(noQuantity.Quantity.IsEmpty());
    EXPECT_EQ(noQuantity.UnitCode, "");
}

TEST(UblReader, EmbeddedAttachmentsDecodeStrictly)
{
    auto invoice = ReadFixture("invoice");
    EXPECT_EQ(invoice->AdditionalDocuments[0]->Content, "datum;stunden\n2024-02-01;8"); // broken by spaces and lines
    EXPECT_EQ(invoice->AdditionalDocuments[0]->ExternalUri, "https://example.org/stunden");
    EXPECT_EQ(invoice->AdditionalDocuments[1]->Content, "");
    EXPECT_EQ(invoice->AdditionalDocuments[1]->FileName, "kaputt.pdf");
}

// A charge indicator written as the xs:boolean "1", or "true" in any letter case with
// white space around it, is a charge; anything else an allowance.
TEST(UblReader, ChargeIndicatorReadsTheSchemaBooleans)
{
    auto charge = [](const std::string& AText) {
        return Read(Ubl("<cac:AllowanceCharge><cbc:ChargeIndicator>" + AText
                   + "</cbc:ChargeIndicator><cbc:Amount>1</cbc:Amount></cac:AllowanceCharge>"))
            ->AllowanceCharges[0]
            ->IsCharge;
    };
    EXPECT_TRUE(charge("true"));
    EXPECT_TRUE(charge("True"));
    EXPECT_TRUE(charge(" TRUE\n"));
    EXPECT_TRUE(charge("1"));
    EXPECT_TRUE(charge(" 1 "));
    EXPECT_FALSE(charge("false"));
    EXPECT_FALSE(charge("0"));
    EXPECT_FALSE(charge("yes"));
    EXPECT_FALSE(charge("11"));
    EXPECT_FALSE(charge(""));
    auto invoice = ReadFixture("invoice");
    EXPECT_TRUE(invoice->AllowanceCharges[1]->IsCharge);
    EXPECT_TRUE(invoice->Lines()[0]->AllowanceCharges[0]->IsCharge);
}

// Sub-lines nested 100,000 deep in a document built in code read (and free) without
// exhausting the stack.
TEST(UblReader, DeeplyNestedSubLinesReadWithoutRecursion)
{
    TeiXmlDocument document;
    TeiXmlNode* node = document.CreateRoot(EiUblInvoice, "Invoice")->Add(EiUblCac, "InvoiceLine");
    const int depth = 100000;
    for (int i = 0; i < depth; ++i) {
        node->AddText(EiUblCbc, "ID", std::to_string(i));
        node = node->Add(EiUblCac, "SubInvoiceLine");
    }
    auto invoice = EiReadUbl(&document);
    ASSERT_EQ(invoice->Lines().size(), 1u);
    const TeiInvoiceLine* line = invoice->Lines()[0].get();
    int levels = 1;
    while (!line->SubLines.empty()) {
        ASSERT_EQ(line->SubLines.size(), 1u);
        line = line->SubLines[0].get();
        ++levels;
    }
    EXPECT_EQ(levels, depth + 1);
    EXPECT_EQ(invoice->Lines()[0]->Id, "0");
}

TEST(UblReader, PartiesAddressesAndPayment)
{
    auto invoice = ReadFixture("invoice");
    EXPECT_EQ(invoice->Seller.Address.Line3, "Aufgang B"); // the first cac:AddressLine only
    EXPECT_EQ(invoice->Seller.VatId, "DE123456789");
    EXPECT_EQ(invoice->Seller.TaxRegistrationId, "30/123/45678");
    EXPECT_EQ(invoice->TaxRepresentative.VatId, "ATU12345678");
    EXPECT_EQ(invoice->DueDate, EiParseDate("2024-04-04")); // cbc:DueDate before cbc:PaymentDueDate
    ASSERT_EQ(invoice->Payment.CreditTransfers.size(), 2u);
    EXPECT_EQ(invoice->Payment.RemittanceInfo, "RE-2024-0815"); // an empty cbc:PaymentID keeps it
    EXPECT_EQ(invoice->Payment.MeansCode, "58");
    EXPECT_EQ(invoice->Payment.MandateId, "MANDAT-1");
    EXPECT_EQ(invoice->Lines()[0]->Note, "Erste Note");
    EXPECT_EQ(invoice->Lines()[0]->Classifications.size(), 2u);

    auto due = Read(Ubl("<cac:PaymentMeans><cbc:PaymentDueDate>2024-05-01</cbc:PaymentDueDate></cac:PaymentMeans>"
                        "<cac:PaymentMeans><cbc:PaymentDueDate>2024-06-01</cbc:PaymentDueDate></cac:PaymentMeans>"));
    EXPECT_EQ(due->DueDate, EiParseDate("2024-05-01"));
}

}

namespace {

// Invoices written by hand in UBL and in CII (a service invoice with allowances and
// charges at both levels, a reverse-charge credit note for a preceding invoice, a goods
// invoice with two VAT rates and a delivery address) read to the
// same model with either reader (parties, lines, allowances and charges, breakdown,
// payment, references, totals), and the totals they state are the ones
// TeiInvoice::Calculate gives.
TEST(UblReader, PairsWithCiiReadToTheSameModel)
{
    for (const char* name : {"services", "refund", "goods"}) {
        const std::string pair = VELMORA_TEST_DATA_DIR "/pairs/" + std::string(name);
        TCommandResult ubl = RunCommand(VelInvoice() + " read " + Quote(pair + ".ubl.xml"));
        TCommandResult cii = RunCommand(VelInvoice() + " read " + Quote(pair + ".cii.xml"));
        ASSERT_EQ(ubl.ExitCode, 0) << ubl.Output;
        ASSERT_EQ(cii.ExitCode, 0) << cii.Output;
        EXPECT_EQ(ubl.Output, cii.Output) << name;
        EXPECT_EQ(RunCommand(VelInvoice() + " read --calculate " + Quote(pair + ".ubl.xml")).Output, ubl.Output) << name;
        EXPECT_NE(ubl.Output.find("\"PayableAmount\": \""), std::string::npos);
    }
}

}
