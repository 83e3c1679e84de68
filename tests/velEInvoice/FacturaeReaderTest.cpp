/*
 * Checks how Facturae XML becomes an invoice, field by field, along two input paths. Whole fixture
 * files go from FacturaeFixture through ReadFacturaeFixture, while small documents are put
 * together as text by Facturae and Seller and go through ReadFacturae; both paths end in
 * EiReadFacturae. Fixtures cover complete invoices, their golden JSON and the trip through CII,
 * and the built texts isolate one mapping rule at a time, often as a table of inputs and expected
 * values. The tests hold their input and result in local variables, so they do not depend on each
 * other's order.
 */
#include <string>

#include <gtest/gtest.h>

#include "EInvoiceTestSupport.h"
#include "ReaderChecks.h"
#include "velEInvoice/FacturaeReader.h"
#include "velEInvoice/ReaderHelpers.h"

using namespace velEInvoice;
using namespace velEInvoice::Test;

namespace {

// The extension parameter exists because a fixture's XML and its golden JSON share one base name:
// "rates" gives rates.xml by default and rates.json with ".json".
std::string FacturaeFixture(const std::string& AName, const char* AExtension = ".xml")
{
    // The directory macro has to be a string literal, since it is joined to "/facturae/" by
    // literal concatenation before the std::string is appended.
    return VELMORA_TEST_DATA_DIR "/facturae/" + AName + AExtension;
}

std::unique_ptr<TeiInvoice> ReadFacturaeFixture(const std::string& AName)
{
    // The parsed document is a temporary that is destroyed at the end of this statement, so the
    // returned invoice must own everything it holds and may not point back into the XML tree.
    return EiReadFacturae(TeiXmlDocument::LoadFromFile(FacturaeFixture(AName)).get());
}

// A Facturae file with the given children of the root and of its first invoice.
std::string Facturae(const std::string& ARoot, const std::string& AInvoice)
{
    // Only the root carries the namespace prefix; the children stand in no namespace, and the
    // reader has to find them there. Both arguments are inserted as raw markup, so callers must
    // pass well-formed, already escaped XML.
    return "<fe:Facturae xmlns:fe=\"http://www.facturae.gob.es/formato/Versiones/Facturaev3_2_2.xml\">" + ARoot
        + "<Invoices><Invoice>" + AInvoice + "</Invoice></Invoices></fe:Facturae>";
}

std::unique_ptr<TeiInvoice> ReadFacturae(const std::string& AText)
{
    return EiReadFacturae(TeiXmlDocument::ParseString(AText).get());
}

// Builds the part that goes in as ARoot of Facturae. AEntity is markup placed inside LegalEntity,
// normally an address element, and may be empty to test a seller without any address.
std::string Seller(const std::string& ANumber, const std::string& AEntity)
{
    return "<Parties><SellerParty><TaxIdentification><TaxIdentificationNumber>" + ANumber
        + "</TaxIdentificationNumber></TaxIdentification><LegalEntity>" + AEntity + "</LegalEntity></SellerParty></Parties>";
}

TEST(FacturaeReader, FixturesReadToGoldenJsonAndAgreeWithXPath)
{
    ExpectGoldenJson("facturae", "facturae", {"invoice", "corrective", "plain", "rates", "allowances"});
    // The names are repeated from the call above and again in the round trip test, so a new
    // fixture has to be added to all three lists to be fully covered.
    for (const char* name : {"invoice", "corrective", "plain", "rates", "allowances"}) {
        // The script is handed the XML and the stored JSON, not the reader's output. That puts the
        // golden file itself to the test, where the comparison above only shows that reader and
        // golden file agree.
        TCommandResult x = RunCommand(std::string(Python()) + " " + Quote(VELMORA_TEST_DATA_DIR "/reader_xpath.py")
            + " facturae " + Quote(FacturaeFixture(name)) + " " + Quote(FacturaeFixture(name, ".json")));
        EXPECT_EQ(x.ExitCode, 0) << name << ": " << x.Output;
    }
}

TEST(FacturaeReader, CurrencyAndTheFirstInvoiceOfABatch)
{
    auto corrective = ReadFacturaeFixture("corrective");
    EXPECT_EQ(corrective->CurrencyCode, ""); // neither the batch nor the issue data name one
    auto invoice = ReadFacturaeFixture("invoice");
    EXPECT_EQ(invoice->Id, "FAC-2024-118");
    EXPECT_EQ(invoice->Lines().size(), 3u);
    EXPECT_EQ(invoice->TaxCurrencyCode, ""); // equal to the invoice currency
    // The currencies are chosen so that precedence shows. The issue data's USD must win over the
    // batch's EUR; if the batch won, the tax currency EUR would equal the invoice currency and
    // come out empty, as in the fixture above.
    auto foreign = ReadFacturae(Facturae("<FileHeader><Batch><InvoiceCurrencyCode>EUR</InvoiceCurrencyCode></Batch></FileHeader>",
        "<InvoiceIssueData><InvoiceCurrencyCode>USD</InvoiceCurrencyCode><TaxCurrencyCode>EUR</TaxCurrencyCode>"
        "</InvoiceIssueData>"));
    EXPECT_EQ(foreign->CurrencyCode, "USD");
    EXPECT_EQ(foreign->TaxCurrencyCode, "EUR");
}

TEST(FacturaeReader, PlainInvoice)
{
    auto inv = ReadFacturaeFixture("plain");
    EXPECT_EQ(inv->Id, "P-31");
    EXPECT_EQ(inv->TypeCode, "380");
    EXPECT_EQ(inv->Seller.VatId, "ESB12345678");
    EXPECT_EQ(inv->Buyer.VatId, "ESA11223344");
    EXPECT_EQ(inv->Buyer.Address.City, "Valencia");
    EXPECT_EQ(inv->Buyer.Address.CountryCode, "ES");
    ASSERT_EQ(inv->Lines().size(), 1u);
    EXPECT_EQ(inv->Lines()[0]->Id, "1"); // no SequenceNumber: the position
    EXPECT_EQ(inv->Lines()[0]->UnitCode, "HUR");
    // The code table gives 58 for "04" but also for a blank or unknown code, so this value alone
    // does not tell which of them the fixture exercises.
    EXPECT_EQ(inv->Payment.MeansCode, "58");
    ASSERT_EQ(inv->Payment.CreditTransfers.size(), 1u);
    EXPECT_EQ(inv->Payment.CreditTransfers[0].AccountId, "ES9121000418450200051332");
    // The date is compared as text in year, month, day order without separators: 2 October 2024.
    EXPECT_EQ(EiFormatDate(inv->DueDate), "20241002");
    EXPECT_EQ(inv->PayableAmount.ToString(2), "88.00");
}

TEST(FacturaeReader, DiscountsAndChargesOnLinesAndDocument)
{
    auto inv = ReadFacturaeFixture("allowances");
    ASSERT_EQ(inv->Lines().size(), 2u);
    const TeiInvoiceLine& second = *inv->Lines()[1];
    // The size is asserted before indexing because the checks below rely on position: the discount
    // comes first, the charge second.
    ASSERT_EQ(second.AllowanceCharges.size(), 2u);
    EXPECT_FALSE(second.AllowanceCharges[0]->IsCharge);
    EXPECT_EQ(second.AllowanceCharges[0]->Percentage.ToString(), "5");
    EXPECT_TRUE(second.AllowanceCharges[1]->IsCharge);
    EXPECT_EQ(second.AllowanceCharges[1]->Reason, "Montaje");
    EXPECT_EQ(second.NetAmount.ToString(2), "102.00"); // GrossAmount, after both
    // The general discount and surcharge take the rate of the first tax.
    ASSERT_EQ(inv->AllowanceCharges.size(), 2u);
    for (const auto& item : inv->AllowanceCharges) {
        EXPECT_EQ(item->VatCategory, "S");
        EXPECT_EQ(item->VatRate.ToString(), "21");
    }
    EXPECT_EQ(inv->AllowanceTotal.ToString(2), "19.00");
    EXPECT_EQ(inv->ChargeTotal.ToString(2), "9.00");
    // With 19.00 taken off and 9.00 added, 180.00 corresponds to line net amounts of 190.00 in
    // sum: 190 - 19 + 9.
    EXPECT_EQ(inv->TaxExclusiveAmount.ToString(2), "180.00");
}

TEST(FacturaeReader, SeveralRatesAndAnExemptLine)
{
    auto inv = ReadFacturaeFixture("rates");
    EXPECT_EQ(inv->CurrencyCode, "EUR"); // from the batch
    ASSERT_EQ(inv->VatBreakdown.size(), 4u);
    const char* categories[] = {"S", "S", "E", "S"};
    // One index runs over breakdown and lines together, so the fixture must keep at least four
    // lines, with line i in the same category as breakdown i.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(inv->VatBreakdown[i]->Category, categories[i]) << i;
        EXPECT_EQ(inv->Lines()[i]->VatCategory, categories[i]) << i;
    }
    // The first legal reference explains the one breakdown outside the standard rate,
    // though two standard ones come before it; the second is left for a note.
    EXPECT_EQ(inv->VatBreakdown[2]->ExemptionReason, "Exenta por el artículo 20.Uno.9 de la Ley 37/1992");
    EXPECT_EQ(inv->VatBreakdown[3]->ExemptionReason, "");
    ASSERT_EQ(inv->Notes.size(), 1u);
    EXPECT_EQ(inv->Notes[0].Text, "Inscrita en el Registro Mercantil de Madrid, tomo 1");
    EXPECT_EQ(inv->TaxTotal.ToString(2), "27.00");
}

TEST(FacturaeReader, CorrectiveInvoices)
{
    // Class, Corrective and Related are inserted into the XML, Corrective as a whole element or
    // nothing; Expected is the number of the preceding invoice and TypeCode the resulting document
    // type.
    struct TCase {
        const char* Class;
        const char* Corrective;
        const char* Related;
        const char* Expected; // "" for none
        const char* TypeCode;
    };
    // Type and reference are decided separately. Only the class "OR", in capitals, gives 381; "or"
    // stays 380. The reference comes from Corrective, with series and number joined ("A" and "7"
    // give "A7"), and falls back to RelatedInvoice when the number is empty or the element is
    // missing, whatever the class. Row two has both sources and shows that Corrective wins over
    // F-17.
    const TCase cases[] = {
        {"OR", "<Corrective><InvoiceNumber></InvoiceNumber></Corrective>", "F-17", "F-17", "381"},
        {"OR", "<Corrective><InvoiceSeriesCode>A</InvoiceSeriesCode><InvoiceNumber>7</InvoiceNumber></Corrective>", "F-17", "A7",
            "381"},
        {"OO", "<Corrective><InvoiceSeriesCode>A</InvoiceSeriesCode><InvoiceNumber>7</InvoiceNumber></Corrective>", "", "", "380"},
        {"OO", "", "F-17", "F-17", "380"},
        {"or", "", "", "", "380"},
    };
    for (const TCase& c : cases) {
        auto inv = ReadFacturae(Facturae("", std::string("<InvoiceHeader><InvoiceClass>") + c.Class + "</InvoiceClass>" + c.Corrective
            + "</InvoiceHeader><AdditionalData><RelatedInvoice>" + c.Related + "</RelatedInvoice></AdditionalData>"));
        EXPECT_EQ(inv->TypeCode, c.TypeCode) << c.Class << c.Corrective;
        // Tests the first character, so "" takes the branch that expects no preceding invoice at
        // all rather than one with an empty number.
        if (*c.Expected) {
            ASSERT_EQ(inv->PrecedingInvoices.size(), 1u) << c.Class << c.Corrective;
            EXPECT_EQ(inv->PrecedingInvoices[0].Id, c.Expected);
            EXPECT_TRUE(inv->PrecedingInvoices[0].IssueDate.IsNone());
        } else {
            EXPECT_TRUE(inv->PrecedingInvoices.empty()) << c.Class << c.Corrective;
        }
    }
}

TEST(FacturaeReader, CategoriesAndLegalReferences)
{
    auto tax = [](const char* ARate) { return std::string("<Tax><TaxRate>") + ARate + "</TaxRate></Tax>"; };
    // Four taxes with the rates 21, 0, 10 and none. Zero and missing both count as exempt, and the
    // legal references are dealt out in document order to the exempt breakdowns only: "Exento 1"
    // to the second, "Exento 2" to the fourth. "Aviso legal" finds no breakdown left and becomes a
    // note.
    auto inv = ReadFacturae(Facturae("", "<TaxesOutputs>" + tax("21.00") + tax("0.00") + tax("10") + "<Tax/></TaxesOutputs>"
            "<LegalLiterals><LegalReference>Exento 1</LegalReference><LegalReference>Exento 2</LegalReference>"
            "<LegalReference>Aviso legal</LegalReference></LegalLiterals>"
            "<InvoiceIssueData><InvoiceDescription>Uno</InvoiceDescription></InvoiceIssueData>"
            "<Items><InvoiceLine><TaxesOutputs><Tax/></TaxesOutputs></InvoiceLine></Items>"));
    ASSERT_EQ(inv->VatBreakdown.size(), 4u);
    const char* categories[] = {"S", "E", "S", "E"};
    const char* reasons[] = {"", "Exento 1", "", "Exento 2"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(inv->VatBreakdown[i]->Category, categories[i]) << i;
        EXPECT_EQ(inv->VatBreakdown[i]->ExemptionReason, reasons[i]) << i;
    }
    ASSERT_EQ(inv->Notes.size(), 2u); // the description first, then the surplus reference
    EXPECT_EQ(inv->Notes[1].Text, "Aviso legal");
    EXPECT_EQ(inv->Lines()[0]->VatCategory, "E");
    // A missing rate leads to category E but stays empty; it is not turned into 0.
    EXPECT_TRUE(inv->Lines()[0]->VatRate.IsEmpty());
}

TEST(FacturaeReader, OverseasPostCodeAndTown)
{
    struct TCase {
        const char* Town;
        const char* Province;
        const char* City;
        const char* PostCode;
        const char* Subdivision;
    };
    // A leading number is split off at the first space, so "1010 Wien Innere Stadt" gives 1010 and
    // the whole rest. A number at the end, or one with no town after it, stays in the city and
    // leaves the post code empty. The province is kept as subdivision unless it equals the
    // resulting city: "Paris" is dropped beside "Paris" but kept beside "Paris 75001".
    const TCase cases[] = {
        {"75001 Paris", "Paris", "Paris", "75001", ""},
        {"Paris 75001", "Paris", "Paris 75001", "", "Paris"},
        {"Paris 75001", "Paris 75001", "Paris 75001", "", ""},
        {"1010 Wien Innere Stadt", "Wien", "Wien Innere Stadt", "1010", "Wien"},
        {"75001", "", "75001", "", ""},
    };
    for (const TCase& c : cases) {
        auto inv = ReadFacturae(Facturae(Seller("123", std::string("<OverseasAddress><PostCodeAndTown>") + c.Town
                                          + "</PostCodeAndTown><Province>" + c.Province
                                          + "</Province><CountryCode>FRA</CountryCode></OverseasAddress>"),
            ""));
        EXPECT_EQ(inv->Seller.Address.City, c.City) << c.Town;
        EXPECT_EQ(inv->Seller.Address.PostCode, c.PostCode) << c.Town;
        EXPECT_EQ(inv->Seller.Address.Subdivision, c.Subdivision) << c.Town << " " << c.Province;
        EXPECT_EQ(inv->Seller.Address.CountryCode, "FR");
    }
    // Three-letter codes are matched without regard to case, and an unknown one gives an empty
    // string.
    EXPECT_EQ(EiCountryAlpha2("ESP"), "ES");
    EXPECT_EQ(EiCountryAlpha2("deu"), "DE");
    EXPECT_EQ(EiCountryAlpha2("XXX"), "");
    // An unknown country leaves the field empty instead of passing the three-letter code on.
    auto unknown = ReadFacturae(Facturae(Seller("123", "<OverseasAddress><CountryCode>XYZ</CountryCode></OverseasAddress>"), ""));
    EXPECT_EQ(unknown->Seller.Address.CountryCode, "");
}

TEST(FacturaeReader, SpanishVatPrefix)
{
    struct TCase {
        const char* Number;
        const char* Address;
        const char* VatId;
    };
    // The prefix depends on the address as well as the number. It is added for AddressInSpain and
    // for an overseas address whose country is ESP, but not for France or when no address is
    // given. A number that already starts with ES is left as it is, also in lower case, so
    // "esB12345678" is neither doubled nor capitalised.
    const TCase cases[] = {
        {"B12345678", "<AddressInSpain><Town>Madrid</Town></AddressInSpain>", "ESB12345678"},
        {"esB12345678", "<AddressInSpain><Town>Madrid</Town></AddressInSpain>", "esB12345678"},
        {"ESB12345678", "<AddressInSpain/>", "ESB12345678"},
        {"B12345678", "<OverseasAddress><CountryCode>FRA</CountryCode></OverseasAddress>", "B12345678"},
        {"B12345678", "<OverseasAddress><CountryCode>ESP</CountryCode></OverseasAddress>", "ESB12345678"},
        {"B12345678", "", "B12345678"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ReadFacturae(Facturae(Seller(c.Number, c.Address), ""))->Seller.VatId, c.VatId) << c.Number << " " << c.Address;
}

TEST(FacturaeReader, Lines)
{
    // The second line is empty and must take its position, 2, not the number after the first
    // line's 10. The third has a line break in its description, which separates name from
    // description.
    auto inv = ReadFacturae(Facturae("", "<Items><InvoiceLine><SequenceNumber>10</SequenceNumber></InvoiceLine><InvoiceLine/>"
                                 "<InvoiceLine><ItemDescription>Widget\nblue 10 mm</ItemDescription>"
                                 "<DiscountsAndRebates><Discount><DiscountAmount>1.005</DiscountAmount></Discount>"
                                 "<Discount><DiscountAmount>-1.005</DiscountAmount></Discount></DiscountsAndRebates>"
                                 "<Charges><Charge><ChargeAmount>0.125</ChargeAmount></Charge></Charges>"
                                 "<GrossAmount>2.345</GrossAmount><UnitOfMeasure>03</UnitOfMeasure></InvoiceLine></Items>"));
    ASSERT_EQ(inv->Lines().size(), 3u);
    EXPECT_EQ(inv->Lines()[0]->Id, "10");
    EXPECT_EQ(inv->Lines()[1]->Id, "2");
    const TeiInvoiceLine& third = *inv->Lines()[2];
    EXPECT_EQ(third.Id, "3");
    EXPECT_EQ(third.ItemName, "Widget");
    EXPECT_EQ(third.ItemDescription, "blue 10 mm");
    ASSERT_EQ(third.AllowanceCharges.size(), 3u); // discounts before charges
    // Amounts round to two decimals with halves going away from zero: 1.005 to 1.01, -1.005 to
    // -1.01, 0.125 to 0.13 and 2.345 to 2.35. Rounding halves to even would give 0.12, and a
    // binary double holds 1.005 slightly too low and would give 1.00, so the arithmetic has to be
    // decimal.
    EXPECT_EQ(third.AllowanceCharges[0]->Amount.ToString(), "1.01");
    EXPECT_EQ(third.AllowanceCharges[1]->Amount.ToString(), "-1.01");
    EXPECT_TRUE(third.AllowanceCharges[2]->IsCharge);
    EXPECT_EQ(third.AllowanceCharges[2]->Amount.ToString(), "0.13");
    EXPECT_EQ(third.NetAmount.ToString(), "2.35");
    EXPECT_EQ(third.UnitCode, "KGM");
    // A line without a quantity keeps it empty; neither 0 nor 1 is assumed.
    EXPECT_TRUE(third.Quantity.IsEmpty());
    EXPECT_EQ(inv->Lines()[1]->ItemDescription, "");
}

TEST(FacturaeReader, CodeTables)
{
    // Codes are matched as text, leading zero included, so "1" is not "01" and gets the fallback
    // 58 just like a blank code.
    const std::pair<const char*, const char*> means[] = {{"01", "10"}, {"02", "59"}, {"04", "58"}, {"11", "20"}, {"14", "97"},
        {"16", "20"}, {"17", "20"}, {"19", "48"}, {"1", "58"}, {"", "58"}};
    for (const auto& [code, expected] : means)
        EXPECT_EQ(EiFacturaePaymentMeans(code), expected) << code;
    // A blank unit falls back to C62, the same result as "01".
    const std::pair<const char*, const char*> units[] = {{"01", "C62"}, {"02", "HUR"}, {"03", "KGM"}, {"04", "LTR"}, {"", "C62"}};
    for (const auto& [code, expected] : units)
        EXPECT_EQ(EiFacturaeUnitCode(code), expected) << code;
}

TEST(FacturaeReader, AttachmentsDescriptionsAndCentres)
{
    auto inv = ReadFacturaeFixture("invoice");
    ASSERT_EQ(inv->AdditionalDocuments.size(), 2u);
    EXPECT_EQ(inv->AdditionalDocuments[0]->MimeCode, "application/pdf");
    EXPECT_EQ(inv->AdditionalDocuments[0]->Content, "%PDF-1.4 albaran 2024-118\n");
    EXPECT_EQ(inv->AdditionalDocuments[1]->MimeCode, "application/octet-stream"); // "PDF" is not "pdf"
    EXPECT_EQ(inv->AdditionalDocuments[1]->FileName, "anhang.PDF");
    // An attachment without content still appears in the list with its file name; the round trip
    // test below has to allow for that, because the writer drops the name.
    EXPECT_EQ(inv->AdditionalDocuments[1]->Content, "");
    // "Pedido de oficina", an empty line, "Entrega en Madrid": two notes (and the legal reference).
    ASSERT_EQ(inv->Notes.size(), 3u);
    EXPECT_EQ(inv->Notes[1].Text, "Entrega en Madrid");
    EXPECT_EQ(inv->Extensions.at("ES.OficinaContable"), "L01280796"); // the buyer's centre wins
    EXPECT_EQ(inv->Extensions.size(), 3u);
    ASSERT_EQ(inv->AllowanceCharges.size(), 2u); // general discounts take the first rate
    EXPECT_EQ(inv->AllowanceCharges[0]->VatRate.ToString(), "21");
    EXPECT_EQ(inv->AllowanceCharges[1]->VatCategory, "S");
    EXPECT_EQ(inv->Payment.CreditTransfers.size(), 1u); // the first installment only
    EXPECT_EQ(inv->Buyer.Name, "Claire Dubois");
}

TEST(FacturaeReader, RefusesOtherDocuments)
{
    // Each text misses in a different way: a namespace with a similar host name, no namespace, the
    // right namespace with another root name, and another country's format.
    for (const char* text : {"<Facturae xmlns=\"http://www.facturas.es/Facturae\"/>", "<Facturae/>",
             "<fe:Factura xmlns:fe=\"http://www.facturae.es/Facturae/2009/v3.2/Facturae\"/>",
             "<FatturaElettronica xmlns=\"http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2\"/>"}) {
        EXPECT_FALSE(EiIsFacturae(TeiXmlDocument::ParseString(text).get())) << text;
        // The exception is caught by hand because its message is checked too. ADD_FAILURE is
        // reached only if the reader accepts the text.
        try {
            ReadFacturae(text);
            ADD_FAILURE() << text;
        } catch (const EeiXmlError& e) {
            EXPECT_EQ(std::string(e.what()), "Keine Facturae-Datei");
        }
    }
    EXPECT_FALSE(EiIsFacturae(nullptr));
    // The namespace is recognised by its host, without regard to case and without a fixed path or
    // version: both facturae.es and facturae.gob.es count, even with an unfamiliar path behind
    // them.
    for (const char* ns : {"http://www.facturae.es/Facturae/2007/v3.1/Facturae", "http://www.facturae.gob.es/formato/x",
             "HTTP://WWW.FACTURAE.ES/"})
        EXPECT_TRUE(EiIsFacturae(TeiXmlDocument::ParseString(std::string("<Facturae xmlns=\"") + ns + "\"/>").get())) << ns;
}

TEST(FacturaeReader, RoundTripThroughCiiAndCalculate)
{
    for (const char* name : {"invoice", "corrective", "plain", "rates", "allowances"}) {
        // The callback edits the expected JSON, not the result, so every difference that CII
        // brings has to be stated here; anything else that changes on the way makes the comparison
        // fail.
        ExpectCiiRoundTrip("facturae", FacturaeFixture(name), [](nlohmann::ordered_json& AExpected) {
            for (auto& d : AExpected["AdditionalDocuments"]) {
                d["TypeCode"] = "916"; // the writer's type of a supporting document
                if (d["Content"] == "")
                    d["MimeCode"] = d["FileName"] = ""; // nothing of an attachment without content is written
            }
        });
        // The fixture is read afresh, so the calculation starts from the reader's own totals and
        // not from an invoice that has been through CII.
        ExpectCalculateKeepsTotals(*ReadFacturaeFixture(name));
    }
}

}
