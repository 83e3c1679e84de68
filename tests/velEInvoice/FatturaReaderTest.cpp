/*
 * Checks the FatturaPA reader by turning XML into a TeiInvoice and comparing its fields with
 * expected values. Input comes either from fixture files or from small documents put together in
 * the test, where Goods fills the body, Fattura wraps header and body, and ReadFattura parses and
 * reads the text. The fixtures are also held against stored JSON, sent through CII and back, and
 * recalculated, so a change to a fixture or to the reader's output touches several tests at once.
 * The last tests cover files with several invoices, including what the command line tool prints,
 * and an arithmetic overflow.
 */
#include <string>

#include <gtest/gtest.h>

#include "EInvoiceTestSupport.h"
#include "ReaderChecks.h"
#include "velEInvoice/FatturaReader.h"
#include "velEInvoice/ReaderHelpers.h"
#include "velEInvoice/UblReader.h"

using namespace velEInvoice;
using namespace velEInvoice::Test;

namespace {

// VELMORA_TEST_DATA_DIR has to be a string literal, because it is joined to the next literal at
// compile time. With ".json" as extension the same name leads to the expected result stored beside
// the XML.
std::string FatturaFixture(const std::string& AName, const char* AExtension = ".xml")
{
    return VELMORA_TEST_DATA_DIR "/fatturapa/" + AName + AExtension;
}

// The parsed document is a temporary that dies at the end of the return statement. The invoice
// outlives it, so the reader must copy what it needs and may not keep pointers into the XML tree.
std::unique_ptr<TeiInvoice> ReadFatturaFixture(const std::string& AName)
{
    return EiReadFatturaPA(TeiXmlDocument::LoadFromFile(FatturaFixture(AName)).get());
}

// A FatturaPA document with the given header and body children.
std::string Fattura(const std::string& AHeader, const std::string& ABody)
{
    // Only the root carries the prefix, so header, body and everything in them are in no
    // namespace. The reader depends on that: with a default namespace on the root instead, it
    // finds none of the children, as NamespacedChildrenAreNotFound shows.
    return "<p:FatturaElettronica xmlns:p=\"http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2\">"
           "<FatturaElettronicaHeader>"
        + AHeader + "</FatturaElettronicaHeader><FatturaElettronicaBody>" + ABody
        + "</FatturaElettronicaBody></p:FatturaElettronica>";
}

// As with the fixtures, the XML tree is gone once this returns. Errors thrown by the parser or the
// reader pass through to the caller, which the refusal and overflow tests rely on.
std::unique_ptr<TeiInvoice> ReadFattura(const std::string& AText)
{
    return EiReadFatturaPA(TeiXmlDocument::ParseString(AText).get());
}

// Lines (DettaglioLinee) and VAT summaries (DatiRiepilogo) both belong inside this element, so
// tests of either one wrap their children with it.
std::string Goods(const std::string& AChildren)
{
    return "<DatiBeniServizi>" + AChildren + "</DatiBeniServizi>";
}

TEST(FatturaReader, FixturesReadToGoldenJsonAndAgreeWithXPath)
{
    // The names here and in the loop below must stay the same, otherwise a fixture is compared
    // with its stored JSON but not checked by the script, or the other way round.
    ExpectGoldenJson("fatturapa", "fatturapa", {"invoice", "creditnote", "allowances", "rates", "plain"});
    for (const char* name : {"invoice", "creditnote", "allowances", "rates", "plain"}) {
        // The script receives the XML and the stored JSON, not the reader's output. It therefore
        // checks the expectation itself, and a wrong value that was copied from the reader into
        // the JSON can still be noticed. Its output is added to the failure message.
        TCommandResult x = RunCommand(std::string(Python()) + " " + Quote(VELMORA_TEST_DATA_DIR "/reader_xpath.py")
            + " fatturapa " + Quote(FatturaFixture(name)) + " " + Quote(FatturaFixture(name, ".json")));
        EXPECT_EQ(x.ExitCode, 0) << name << ": " << x.Output;
    }
}

// The length picks the scheme: six characters give 0201, seven give 0205, and five, eight or none
// give no address. Seven zeros and seven X are excluded although their length fits, while six
// zeros still count as a code.
TEST(FatturaReader, RecipientCodeBecomesTheBuyersAddressOnlyWithSixOrSevenCharacters)
{
    struct TCase {
        const char* Code;
        const char* Scheme; // empty: no electronic address
    };
    const TCase cases[] = {{"UFE4TX", "0201"}, {"ABC1234", "0205"}, {"0000000", ""}, {"XXXXXXX", ""}, {"000000", "0201"},
        {"ABCDE", ""}, {"ABCDEFGH", ""}, {"", ""}};
    for (const TCase& c : cases) {
        auto inv = ReadFattura(Fattura(std::string("<DatiTrasmissione><CodiceDestinatario>") + c.Code
                + "</CodiceDestinatario></DatiTrasmissione>",
            ""));
        // The code is kept as an extension in every case, even when it is empty or gives no
        // electronic address, so nothing from the file is lost.
        EXPECT_EQ(inv->Extensions.at("IT.CodiceDestinatario"), c.Code);
        if (*c.Scheme)
            EXPECT_EQ(inv->Buyer.ElectronicAddress, TeiId::Create(c.Code, c.Scheme)) << c.Code;
        else
            EXPECT_TRUE(inv->Buyer.ElectronicAddress.IsEmpty()) << c.Code;
        // Unlike the recipient code, the PEC address gets no entry at all when its element is
        // missing. Looking it up with at() would throw here.
        EXPECT_EQ(inv->Extensions.count("IT.PECDestinatario"), 0u);
    }
}

// The stated Importo applies to one unit, so the reader multiplies it by the quantity and rounds
// to cents: 3 x 1.005 = 3.015 becomes 3.02. The sign of the quantity is dropped, since -3 gives
// 3.02 as well, and a missing quantity counts as 1, which turns 1.005 into 1.01. Only an
// upper-case MG makes a charge; "mg" is read as a discount.
TEST(FatturaReader, LineDiscountsAreStatedPerUnit)
{
    struct TCase {
        const char* Quantity;
        const char* Element;
        bool Charge;
        const char* Amount;
    };
    const TCase cases[] = {
        {"<Quantita>3</Quantita>", "<Tipo>SC</Tipo><Importo>1.005</Importo>", false, "3.02"},
        {"<Quantita>-3</Quantita>", "<Tipo>SC</Tipo><Importo>1.005</Importo>", false, "3.02"},
        {"<Quantita>3</Quantita>", "<Tipo>MG</Tipo><Importo>1.005</Importo>", true, "3.02"},
        {"<Quantita>3</Quantita>", "<Tipo>mg</Tipo><Percentuale>10</Percentuale>", false, "0"},
        {"", "<Tipo>SC</Tipo><Importo>1.005</Importo>", false, "1.01"},
    };
    for (const TCase& c : cases) {
        auto inv = ReadFattura(Fattura("", Goods(std::string("<DettaglioLinee><NumeroLinea>1</NumeroLinea>") + c.Quantity
            + "<PrezzoUnitario>10</PrezzoUnitario><ScontoMaggiorazione>" + c.Element
            + "</ScontoMaggiorazione></DettaglioLinee>")));
        // An assertion that stops the test is needed here, because indexing an empty list on the
        // next line would be undefined. The allowance is fetched with at(), which throws if there
        // is none.
        ASSERT_EQ(inv->Lines().size(), 1u);
        const TeiAllowanceCharge& charge = *inv->Lines()[0]->AllowanceCharges.at(0);
        EXPECT_EQ(charge.IsCharge, c.Charge) << c.Element;
        EXPECT_EQ(charge.Reason, c.Charge ? "Maggiorazione" : "Sconto");
        // The entry with a percentage but no Importo must hold a real zero, not an empty amount.
        // The reader does not work out 10 percent of the price.
        ASSERT_TRUE(charge.Amount.HasValue());
        EXPECT_EQ(charge.Amount.ToString(), c.Amount) << c.Quantity << c.Element;
    }
}

// A line that states neither quantity nor unit counts as one C62. The net amount is rounded to
// cents, 1.005 to 1.01, and the line number is taken over as it stands.
TEST(FatturaReader, LineDefaults)
{
    auto inv = ReadFattura(Fattura("", Goods("<DettaglioLinee><NumeroLinea>7</NumeroLinea><PrezzoTotale>1.005</PrezzoTotale>"
                                      "<Natura>N4</Natura></DettaglioLinee>")));
    const TeiInvoiceLine& line = *inv->Lines()[0];
    EXPECT_EQ(line.Id, "7");
    EXPECT_EQ(line.Quantity.ToString(), "1");
    EXPECT_EQ(line.UnitCode, "C62");
    EXPECT_EQ(line.NetAmount.ToString(), "1.01");
    EXPECT_EQ(line.VatCategory, "E");
    // A missing AliquotaIVA stays empty and does not become zero, even though the category E was
    // derived from Natura N4.
    EXPECT_TRUE(line.VatRate.IsEmpty());
}

// Each table mixes listed codes with inputs that fall through to the default, so a changed default
// shows up here as well as a changed entry.
TEST(FatturaReader, CodeTables)
{
    // An empty Natura means an ordinarily taxed line, S. Some sub-codes have a category of their
    // own, such as N3.1 with G and N3.2 with K, while N3.5 gets the same Z as plain N3. Codes are
    // case-sensitive: "n4" misses the entry for N4 and ends at O.
    const std::pair<const char*, const char*> natures[] = {{"", "S"}, {"N1", "O"}, {"N2.2", "O"}, {"N3", "Z"},
        {"N3.1", "G"}, {"N3.2", "K"}, {"N3.5", "Z"}, {"N4", "E"}, {"N5", "Z"}, {"N6.3", "AE"}, {"N7", "O"}, {"n4", "O"}};
    for (const auto& [nature, category] : natures)
        EXPECT_EQ(EiFatturaCategoryOf(nature), category) << nature;
    // The lower-case "td04" is not recognised as a credit note and gets 380, the same result as an
    // empty type.
    const std::pair<const char*, const char*> types[] = {
        {"TD01", "380"}, {"TD02", "386"}, {"TD03", "386"}, {"TD04", "381"}, {"TD05", "383"}, {"td04", "380"}, {"", "380"}};
    for (const auto& [type, code] : types)
        EXPECT_EQ(EiFatturaTypeCodeOf(type), code) << type;
    // An empty payment method gives 58, the same code as MP05, and MP19, MP20 and MP21 share 59.
    const std::pair<const char*, const char*> means[] = {{"MP01", "10"}, {"MP02", "20"}, {"MP05", "58"}, {"MP08", "48"},
        {"MP16", "49"}, {"MP19", "59"}, {"MP20", "59"}, {"MP21", "59"}, {"", "58"}};
    for (const auto& [modality, code] : means)
        EXPECT_EQ(EiFatturaMeansCodeOf(modality), code) << modality;
}

// The exemption reason has an order of preference. A RiferimentoNormativo is taken word for word,
// otherwise the Natura code is put after "Natura ", and a group with neither has an empty reason.
TEST(FatturaReader, SummaryExemptionReasons)
{
    auto inv = ReadFattura(Fattura("", Goods("<DatiRiepilogo><AliquotaIVA>0</AliquotaIVA><Natura>N3.5</Natura>"
                                      "<ImponibileImporto>10</ImponibileImporto><Imposta>0</Imposta></DatiRiepilogo>"
                                      "<DatiRiepilogo><AliquotaIVA>22</AliquotaIVA><ImponibileImporto>10</ImponibileImporto>"
                                      "<Imposta>2.20</Imposta><EsigibilitaIVA>S</EsigibilitaIVA></DatiRiepilogo>"
                                      "<DatiRiepilogo><Natura>N2.2</Natura><RiferimentoNormativo>Art. 2</RiferimentoNormativo>"
                                      "<EsigibilitaIVA></EsigibilitaIVA></DatiRiepilogo>")));
    ASSERT_EQ(inv->VatBreakdown.size(), 3u);
    EXPECT_EQ(inv->VatBreakdown[0]->Category, "Z");
    EXPECT_EQ(inv->VatBreakdown[0]->ExemptionReason, "Natura N3.5");
    EXPECT_EQ(inv->VatBreakdown[1]->ExemptionReason, "");
    EXPECT_EQ(inv->VatBreakdown[2]->ExemptionReason, "Art. 2");
    EXPECT_EQ(inv->Extensions.at("IT.EsigibilitaIVA"), "S"); // the last non-empty one
    // The totals are sums over the groups: 10 + 10 = 20 taxable and 0 + 2.20 tax. The third group
    // states no amounts and adds nothing. Without ImportoTotaleDocumento the gross total is 20 +
    // 2.20 = 22.20.
    EXPECT_EQ(inv->TaxExclusiveAmount.ToString(), "20");
    EXPECT_EQ(inv->TaxTotal.ToString(2), "2.20");
    EXPECT_EQ(inv->TaxInclusiveAmount.ToString(2), "22.20");
    // With no payment entry the whole total is payable, and the prepaid amount stays empty instead
    // of zero.
    EXPECT_EQ(inv->PayableAmount.ToString(2), "22.20");
    EXPECT_TRUE(inv->PrepaidAmount.IsEmpty());
}

TEST(FatturaReader, DerivedTotals)
{
    // The credit note states no ImportoTotaleDocumento and pays 100 of 117.12.
    auto credit = ReadFatturaFixture("creditnote");
    EXPECT_EQ(credit->TypeCode, "381");
    // The chain of values is 96.00 net, 117.12 with tax from the summary, 100.00 payable as the
    // payment entry says, and the difference of 17.12 counted as prepaid.
    EXPECT_EQ(credit->LineTotal.ToString(2), "96.00");
    EXPECT_EQ(credit->TaxInclusiveAmount.ToString(2), "117.12");
    EXPECT_EQ(credit->PayableAmount.ToString(2), "100.00");
    EXPECT_EQ(credit->PrepaidAmount.ToString(2), "17.12");
    // Without any ScontoMaggiorazione the two sums are empty, not zero. Code that uses them has to
    // ask for a value first.
    EXPECT_TRUE(credit->AllowanceTotal.IsEmpty());
    EXPECT_TRUE(credit->ChargeTotal.IsEmpty());

    // A payment of 100.00 on a total of 100 leaves nothing prepaid; the document's
    // discounts and surcharges are summed, rounded to cents each.
    auto inv = ReadFattura(Fattura("", "<DatiGenerali><DatiGeneraliDocumento><ImportoTotaleDocumento>100</ImportoTotaleDocumento>"
                                "<ScontoMaggiorazione><Tipo>SC</Tipo><Importo>1.005</Importo></ScontoMaggiorazione>"
                                "<ScontoMaggiorazione><Tipo>SC</Tipo><Importo>2</Importo></ScontoMaggiorazione>"
                                "<ScontoMaggiorazione><Tipo>MG</Tipo><Percentuale>5</Percentuale><Importo>0.5</Importo>"
                                "</ScontoMaggiorazione></DatiGeneraliDocumento></DatiGenerali>"
                                "<DatiPagamento><DettaglioPagamento><ImportoPagamento>100.00</ImportoPagamento>"
                                "</DettaglioPagamento></DatiPagamento>"));
    // 1.005 becomes 1.01, and 1.01 + 2 = 3.01. At document level the Importo is taken as it is,
    // with no quantity to multiply by.
    EXPECT_EQ(inv->AllowanceTotal.ToString(2), "3.01");
    EXPECT_EQ(inv->ChargeTotal.ToString(2), "0.50");
    ASSERT_EQ(inv->AllowanceCharges.size(), 3u);
    // The percentage is kept for information. The charge is the stated 0.5, not 5 percent of the
    // document's 100.
    EXPECT_EQ(inv->AllowanceCharges[2]->Percentage.ToString(), "5");
    EXPECT_EQ(inv->AllowanceCharges[2]->Reason, "Maggiorazione");
    // The comparison is by value, so 100.00 and 100 count as equal although they are written
    // differently.
    EXPECT_TRUE(inv->PrepaidAmount.IsEmpty());
    EXPECT_EQ(inv->TaxExclusiveAmount.ToString(), "0"); // the summary's taxable amounts, none here
}

TEST(FatturaReader, SeveralPaymentEntriesAndAttachments)
{
    // When several payment entries disagree, each field follows its own rule: the means code comes
    // from the last one, the amount from the first one. Reading the entries in another order would
    // change the result.
    auto inv = ReadFatturaFixture("invoice");
    EXPECT_EQ(inv->Payment.MeansCode, "48");            // the last entry
    EXPECT_EQ(EiFormatDate(inv->DueDate), "20240430");  // the first entry with a date
    ASSERT_EQ(inv->Payment.CreditTransfers.size(), 2u); // one per entry with an IBAN
    EXPECT_EQ(inv->Payment.CreditTransfers[0].ServiceProviderId, "BPMOIT22XXX");
    EXPECT_EQ(inv->Payment.RemittanceInfo, "RIF-118");
    EXPECT_EQ(inv->PayableAmount.ToString(2), "228.48"); // the first ImportoPagamento
    EXPECT_TRUE(inv->PrepaidAmount.IsEmpty());
    ASSERT_EQ(inv->AdditionalDocuments.size(), 2u);
    EXPECT_EQ(inv->AdditionalDocuments[0]->MimeCode, "application/pdf");
    // Content holds the decoded bytes, down to the final line break, and not the base64 text of
    // the XML.
    EXPECT_EQ(inv->AdditionalDocuments[0]->Content, "%PDF-1.4 Documento di trasporto 77\n");
    // An attachment without content is kept as an entry, here with the bare "application/" as its
    // type.
    EXPECT_EQ(inv->AdditionalDocuments[1]->MimeCode, "application/");
    EXPECT_EQ(inv->AdditionalDocuments[1]->Content, "");
    EXPECT_EQ(inv->Id, "FT-2024/118"); // the second body is not read
}

// The refused documents differ in one respect at a time: "fattura" in place of "fatture" in the
// namespace, no namespace at all, the root name of the simplified invoice, and a UBL invoice.
TEST(FatturaReader, RefusesOtherDocuments)
{
    const std::string others[] = {
        "<p:FatturaElettronica xmlns:p=\"http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fattura/v1.2\"/>",
        "<FatturaElettronica/>",
        "<p:FatturaElettronicaSemplificata xmlns:p=\"http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.0\"/>",
        std::string("<Invoice xmlns=\"") + EiUblInvoice + "\"/>",
    };
    for (const std::string& text : others) {
        EXPECT_FALSE(EiIsFatturaPA(TeiXmlDocument::ParseString(text).get())) << text;
        // ADD_FAILURE is reached only if the reader returns normally. An exception of another type
        // is not caught here and makes the test fail too.
        try {
            ReadFattura(text);
            ADD_FAILURE() << text;
        } catch (const EeiXmlError& e) {
            EXPECT_EQ(std::string(e.what()), "Keine FatturaPA-Datei");
        }
    }
    EXPECT_FALSE(EiIsFatturaPA(nullptr));
    // The prefix does not matter, the namespace is compared without regard to case, and version
    // 1.3 is accepted like 1.2.
    EXPECT_TRUE(EiIsFatturaPA(TeiXmlDocument::ParseString(
        "<FatturaElettronica xmlns=\"HTTP://IvaServizi.AgenziaEntrate.gov.it/docs/xsd/fatture/v1.3\"/>").get()));
}

TEST(FatturaReader, NamespacedChildrenAreNotFound)
{
    // The lengths 30 and 23 are those of the searched texts and must change along with them. If
    // the fixture wrote its root tag differently, find would return npos and replace would throw
    // std::out_of_range.
    std::string text = ReadText(FatturaFixture("creditnote"));
    // The default namespace puts every child into the FatturaPA namespace.
    text.replace(text.find("<p:FatturaElettronica xmlns:p="), 30, "<FatturaElettronica xmlns=");
    text.replace(text.find("</p:FatturaElettronica>"), 23, "</FatturaElettronica>");
    auto inv = ReadFattura(text);
    EXPECT_EQ(inv->Id, "");
    EXPECT_EQ(inv->CurrencyCode, "");
    EXPECT_TRUE(inv->Lines().empty());
    // The format is still known because it is read from the root element itself. Values from child
    // elements are empty, but their extension entries exist.
    EXPECT_EQ(inv->Extensions.at("IT.Formato"), "FPA12");
    EXPECT_EQ(inv->Extensions.at("IT.ProgressivoInvio"), "");
    for (const TeiDecimal* total : {&inv->LineTotal, &inv->TaxExclusiveAmount, &inv->TaxTotal, &inv->TaxInclusiveAmount,
             &inv->PayableAmount}) {
        // HasValue comes first because the totals must be real zeros: a sum over no groups is 0,
        // not empty.
        ASSERT_TRUE(total->HasValue());
        EXPECT_TRUE(total->IsZero());
    }
}

// Name and street line are joined from parts that may be missing. A surname without a first name
// and a house number without a street must not leave a blank in front.
TEST(FatturaReader, NamesAndAddresses)
{
    auto inv = ReadFattura(Fattura("<CedentePrestatore><DatiAnagrafici><Anagrafica><Cognome>Neri</Cognome></Anagrafica>"
                            "</DatiAnagrafici><Sede><NumeroCivico>4</NumeroCivico></Sede></CedentePrestatore>",
        ""));
    EXPECT_EQ(inv->Seller.Name, "Neri");
    EXPECT_EQ(inv->Seller.Address.Line1, "4");
    EXPECT_EQ(inv->Seller.VatId, "");
    // The tax regime gets an entry even if the file does not state it, so at() does not throw.
    EXPECT_EQ(inv->Extensions.at("IT.RegimeFiscale"), "");
    EXPECT_TRUE(inv->TaxRepresentative.IsEmpty());
}

TEST(FatturaReader, RoundTripThroughCiiAndCalculate)
{
    for (const char* name : {"invoice", "creditnote", "allowances", "rates", "plain"}) {
        // The callback changes the expected JSON before the comparison and lists what CII cannot
        // carry. A new loss in the CII writer or reader has to be entered here or it fails the
        // test.
        ExpectCiiRoundTrip("fatturapa", FatturaFixture(name), [](nlohmann::ordered_json& AExpected) {
            for (auto& d : AExpected["AdditionalDocuments"]) {
                d["TypeCode"] = "916"; // the writer's type of a supporting document
                if (d["Content"] == "")
                    d["MimeCode"] = d["FileName"] = ""; // nothing of an attachment without content is written
            }
            auto& preceding = AExpected["PrecedingInvoices"];
            if (preceding.size() > 1)
                preceding.erase(preceding.begin() + 1, preceding.end()); // CII has room for one (with a warning)
        });
        if (std::string(name) == "allowances") {
            // A document's ScontoMaggiorazione carries no VAT rate, so Calculate puts it
            // in a group of its own: only the sums before tax can agree.
            ExpectCalculateKeepsTotals(*ReadFatturaFixture(name),
                {"TaxTotal", "TaxInclusiveAmount", "PayableAmount", "VatBreakdown"});
        } else {
            ExpectCalculateKeepsTotals(*ReadFatturaFixture(name));
        }
    }
}

// The simplest fixture, without allowances, prepayment or special VAT cases. If this test fails
// together with others, look at the basic mapping first.
TEST(FatturaReader, PlainInvoice)
{
    auto inv = ReadFatturaFixture("plain");
    EXPECT_EQ(inv->TypeCode, "380");
    EXPECT_EQ(inv->Seller.VatId, "IT01234567890");
    EXPECT_EQ(inv->Buyer.VatId, "IT11122233344");
    // The code has seven characters, hence scheme 0205.
    EXPECT_EQ(inv->Buyer.ElectronicAddress, TeiId::Create("KRRH6B9", "0205"));
    EXPECT_EQ(inv->Lines()[0]->UnitCode, "HUR");
    EXPECT_EQ(inv->TaxInclusiveAmount.ToString(2), "61.00");
    EXPECT_EQ(inv->PayableAmount.ToString(2), "61.00");
    EXPECT_TRUE(inv->PrepaidAmount.IsEmpty());
    EXPECT_TRUE(inv->AllowanceCharges.empty());
}

// The fixture keeps its lines and its VAT groups in the same order, so a single index serves for
// both in the loop. Inserting a line or a group in the file means changing the expected table too.
TEST(FatturaReader, SeveralRatesAndExemptLines)
{
    auto inv = ReadFatturaFixture("rates");
    EXPECT_EQ(inv->Buyer.ElectronicAddress, TeiId::Create("M5UXCR1", "0205"));
    ASSERT_EQ(inv->VatBreakdown.size(), 5u);
    const std::pair<const char*, const char*> expected[] = {{"S", ""}, {"S", ""}, {"S", ""},
        {"K", "Art. 41 DL 331/93"}, {"Z", "Natura N3.5"}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(inv->VatBreakdown[i]->Category, expected[i].first) << i;
        EXPECT_EQ(inv->VatBreakdown[i]->ExemptionReason, expected[i].second) << i;
        EXPECT_EQ(inv->Lines()[i]->VatCategory, expected[i].first) << i;
    }
    // No ImportoTotaleDocumento; the first ImportoPagamento is smaller than the summary's total.
    EXPECT_EQ(inv->TaxInclusiveAmount.ToString(2), "248.00");
    // The payment entry's 200.00 wins over the total of 248.00, and the remaining 48.00 is
    // reported as prepaid.
    EXPECT_EQ(inv->PayableAmount.ToString(2), "200.00");
    EXPECT_EQ(inv->PrepaidAmount.ToString(2), "48.00");
    EXPECT_EQ(inv->Payment.CreditTransfers.size(), 2u);
    EXPECT_EQ(EiFormatDate(inv->DueDate), "20240714");
}

TEST(FatturaReader, AllowancesOnLinesAndDocument)
{
    auto inv = ReadFatturaFixture("allowances");
    ASSERT_EQ(inv->Lines().size(), 2u);
    // 1.50 per unit on four units; a line without Quantita and UnitaMisura counts one C62.
    EXPECT_EQ(inv->Lines()[0]->AllowanceCharges.at(0)->Amount.ToString(2), "6.00");
    EXPECT_EQ(inv->Lines()[1]->Quantity.ToString(), "1");
    EXPECT_EQ(inv->Lines()[1]->UnitCode, "C62");
    EXPECT_TRUE(inv->Lines()[1]->AllowanceCharges.at(0)->IsCharge);
    // These sums fit together: 139.00 - 9.00 + 2.00 = 132.00 taxable, and 29.04 tax on top gives
    // 161.04.
    EXPECT_EQ(inv->LineTotal.ToString(2), "139.00");
    EXPECT_EQ(inv->AllowanceTotal.ToString(2), "9.00");
    EXPECT_EQ(inv->ChargeTotal.ToString(2), "2.00");
    // No ImportoTotaleDocumento: the total comes from the summary.
    EXPECT_EQ(inv->TaxExclusiveAmount.ToString(2), "132.00");
    EXPECT_EQ(inv->TaxInclusiveAmount.ToString(2), "161.04");
    EXPECT_EQ(inv->PayableAmount.ToString(2), "161.04");
    EXPECT_TRUE(inv->Buyer.ElectronicAddress.IsEmpty()); // 0000000
}

// A file of several invoices yields the first one and names the bodies it did not read;
// the tool shows that warning beside the invoice.
TEST(FatturaReader, FurtherBodiesAreNamedInAWarning)
{
    // The percent sign is replaced by the number of the body, so the invoice's Id tells which body
    // was read.
    const std::string body = "<DatiGenerali><DatiGeneraliDocumento><Numero>%</Numero></DatiGeneraliDocumento></DatiGenerali>";
    // Fattura already writes the first opening and the last closing body tag. From the second body
    // on, the text therefore closes the current body and opens a new one.
    auto bodies = [&](int ACount) {
        std::string text;
        for (int i = 1; i <= ACount; ++i) {
            std::string one = body;
            one.replace(one.find('%'), 1, std::to_string(i));
            text += (i == 1 ? "" : "</FatturaElettronicaBody><FatturaElettronicaBody>") + one;
        }
        return Fattura("", text);
    };
    struct TCase {
        int Bodies;
        const char* Warning;
    };
    TTempDir dir;
    // Two and three bodies are both needed because the German sentence changes from "1 weitere
    // wurde" to "2 weitere wurden".
    for (const TCase& c : {TCase{1, nullptr},
             TCase{2, "Die FatturaPA-Datei enthält 2 Rechnungen; nur die erste wurde gelesen, 1 weitere wurde nicht gelesen."},
             TCase{3, "Die FatturaPA-Datei enthält 3 Rechnungen; nur die erste wurde gelesen, 2 weitere wurden nicht gelesen."}}) {
        auto inv = ReadFattura(bodies(c.Bodies));
        EXPECT_EQ(inv->Id, "1");
        EXPECT_EQ(inv->ReadWarnings, c.Warning ? std::vector<std::string>{c.Warning} : std::vector<std::string>{}) << c.Bodies;
        const std::string file = dir.File("bodies" + std::to_string(c.Bodies) + ".xml");
        WriteText(file, bodies(c.Bodies));
        // The order of the redirections matters: standard error goes to the captured output first,
        // then standard output is thrown away. What remains is the warning alone, so the text can
        // be compared exactly. Swapped, both would vanish.
        TCommandResult read = RunCommand("(" + VelInvoice() + " read " + Quote(file) + " 2>&1 >/dev/null)");
        EXPECT_EQ(read.ExitCode, 0);
        EXPECT_EQ(read.Output, c.Warning ? std::string(c.Warning) + "\n" : std::string()) << c.Bodies;
        // Converting also succeeds with exit code 0 when bodies were left out. The warning is
        // searched for within the output, which may hold other messages.
        TCommandResult write = RunCommand(VelInvoice() + " write --profile en16931 " + Quote(file) + " " + Quote(file + ".cii"));
        EXPECT_EQ(write.ExitCode, 0);
        if (c.Warning) {
            EXPECT_NE(write.Output.find(c.Warning), std::string::npos) << write.Output;
        }
    }
}

// Quantity times discount per unit is 9e11 x 9e10 = 8.1e22, too large for the decimal type. The
// reader must let the EeiDecimalError out and not return an invoice with a wrong amount.
TEST(FatturaReader, DecimalOverflowPropagates)
{
    EXPECT_THROW(ReadFattura(Fattura("", Goods("<DettaglioLinee><Quantita>900000000000</Quantita><ScontoMaggiorazione>"
                                        "<Importo>90000000000</Importo></ScontoMaggiorazione></DettaglioLinee>"))),
        EeiDecimalError);
}

}
