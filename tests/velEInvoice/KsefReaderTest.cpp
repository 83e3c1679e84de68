/*
 * Tests the KSeF reader, which turns a Faktura document into a TeiInvoice. Fixture files are
 * compared with stored JSON, an XPath script and a CII round trip; for single rules, Ksef and
 * KsefLine build small documents that ReadKsef parses and reads. Much of the result is derived and
 * not copied: VAT entries come from the summary fields and take their rates from the lines, and a
 * difference between lines and summary becomes an allowance or charge. The tests therefore vary
 * lines and summary separately and check both sides.
 */
#include <string>

#include <gtest/gtest.h>

#include "EInvoiceTestSupport.h"
#include "ReaderChecks.h"
#include "velEInvoice/KsefReader.h"
#include "velEInvoice/ReaderHelpers.h"

using namespace velEInvoice;
using namespace velEInvoice::Test;

namespace {

std::string KsefFixture(const std::string& AName, const char* AExtension = ".xml")
{
    return VELMORA_TEST_DATA_DIR "/ksef/" + AName + AExtension;
}

std::unique_ptr<TeiInvoice> ReadKsefFixture(const std::string& AName)
{
    return EiReadKsef(TeiXmlDocument::LoadFromFile(KsefFixture(AName)).get());
}

// A Faktura with the given children of Fa and, before Fa, of the root.
std::string Ksef(const std::string& AFa, const std::string& ARoot = "",
    const std::string& ANamespace = "http://crd.gov.pl/wzor/2025/06/25/13775/")
{
    // Fa is written even when AFa is empty, so a test about the parties still has a complete
    // frame. Both arguments are raw XML and take the namespace of Faktura.
    return "<Faktura xmlns=\"" + ANamespace + "\">" + ARoot + "<Fa>" + AFa + "</Fa></Faktura>";
}

std::unique_ptr<TeiInvoice> ReadKsef(const std::string& AText)
{
    return EiReadKsef(TeiXmlDocument::ParseString(AText).get());
}

std::string KsefLine(const std::string& AChildren)
{
    return "<FaWiersz>" + AChildren + "</FaWiersz>";
}

TEST(KsefReader, FixturesReadToGoldenJsonAndAgreeWithXPath)
{
    ExpectGoldenJson("ksef", "ksef", {"invoice", "correction", "discount"});
    for (const char* name : {"invoice", "correction", "discount"}) {
        // Runs the same script as the ISDOC tests; the word ksef selects the format.
        TCommandResult x = RunCommand(std::string(Python()) + " " + Quote(VELMORA_TEST_DATA_DIR "/reader_xpath.py")
            + " ksef " + Quote(KsefFixture(name)) + " " + Quote(KsefFixture(name, ".json")));
        EXPECT_EQ(x.ExitCode, 0) << name << ": " << x.Output;
    }
}

TEST(KsefReader, RoundTripThroughCii)
{
    for (const char* name : {"invoice", "correction", "discount"})
        ExpectCiiRoundTrip("ksef", KsefFixture(name));
}

// Where the lines and the summary agree, Calculate gives the totals the reader derived.
TEST(KsefReader, CalculateKeepsTotals)
{
    for (const char* name : {"invoice", "correction"})
        ExpectCalculateKeepsTotals(*ReadKsefFixture(name), {"PayableAmount"});
}

TEST(KsefReader, BuyerIdentification)
{
    struct TCase {
        const char* Ids;
        const char* VatId;
        const char* Legal;
    };
    // The first usable id wins, in the order NIP, NrVatUE, NrID. The first case has all of them
    // and yields only the NIP with PL in front. An EU number gets its KodUE as prefix, NrID
    // becomes the legal registration, and a country code without a number gives nothing.
    const TCase cases[] = {
        {"<NIP>6762000456</NIP><KodUE>DE</KodUE><NrVatUE>1</NrVatUE><NrID>X</NrID>", "PL6762000456", ""},
        {"<KodUE>DE</KodUE><NrVatUE>123456789</NrVatUE><NrID>X</NrID>", "DE123456789", ""},
        {"<NrID>UA-1</NrID>", "", "UA-1"},
        {"<KodUE>DE</KodUE>", "", ""},
        {"", "", ""},
    };
    for (const TCase& c : cases) {
        auto inv = ReadKsef(Ksef("", std::string("<Podmiot2><DaneIdentyfikacyjne>") + c.Ids + "</DaneIdentyfikacyjne></Podmiot2>"));
        EXPECT_EQ(inv->Buyer.VatId, c.VatId) << c.Ids;
        // Comparing whole TeiId values also checks that the registration carries no scheme.
        EXPECT_EQ(inv->Buyer.LegalRegistration, TeiId::Create(c.Legal, "")) << c.Ids;
    }
    // The seller's VAT id always carries the prefix.
    auto seller = ReadKsef(Ksef("", "<Podmiot1><DaneIdentyfikacyjne><NIP>5252000123</NIP></DaneIdentyfikacyjne></Podmiot1>"));
    EXPECT_EQ(seller->Seller.VatId, "PL5252000123");
}

TEST(KsefReader, SecondAddressLineSplitting)
{
    struct TCase {
        const char* Line2;
        const char* PostCode;
        const char* City;
    };
    // The line is split at its first blank, and only if the part before it passes as a post code:
    // 00-950 and 10117 do, ul. does not. Without a split the whole line becomes the city, so a
    // lone 00-950 ends up there, and a leading blank is kept and not trimmed.
    const TCase cases[] = {
        {"00-950 Warszawa", "00-950", "Warszawa"},
        {"ul. Prosta 1", "", "ul. Prosta 1"},
        {"10117 Berlin Mitte", "10117", "Berlin Mitte"},
        {"00-950", "", "00-950"},
        {" 00-950 Warszawa", "", " 00-950 Warszawa"},
    };
    for (const TCase& c : cases) {
        TeiAddress address;
        auto document = TeiXmlDocument::ParseString(std::string("<Adres xmlns=\"http://crd.gov.pl/wzor/x/\"><AdresL2>") + c.Line2
            + "</AdresL2></Adres>");
        // The address reader is called directly on a lone Adres element, so no Faktura is needed
        // around it.
        EiReadKsefAddress(document->Root(), address);
        EXPECT_EQ(address.PostCode, c.PostCode) << c.Line2;
        EXPECT_EQ(address.City, c.City) << c.Line2;
    }
}

TEST(KsefReader, TypeCodesAndNotes)
{
    // Kinds are compared as a whole and with regard to case. KOR_ZAL, ROZ and the lower-case kor
    // are therefore not corrections and get the general code 380.
    const std::pair<const char*, const char*> kinds[] = {
        {"VAT", "380"}, {"KOR", "381"}, {"ZAL", "386"}, {"KOR_ZAL", "380"}, {"ROZ", "380"}, {"kor", "380"}};
    for (const auto& [kind, code] : kinds)
        EXPECT_EQ(ReadKsef(Ksef(std::string("<RodzajFaktury>") + kind + "</RodzajFaktury>"))->TypeCode, code) << kind;
    EXPECT_EQ(ReadKsef(Ksef(""))->TypeCode, "380");
    // A new TeiInvoice starts with EUR. The reader overwrites that with the empty text, so a
    // missing currency is not passed off as euro.
    EXPECT_EQ(ReadKsef(Ksef(""))->CurrencyCode, ""); // assigned even when missing

    auto inv = ReadKsefFixture("invoice");
    ASSERT_EQ(inv->Notes.size(), 2u);
    EXPECT_EQ(inv->Notes[0].SubjectCode, "");
    EXPECT_EQ(inv->Notes[1].SubjectCode, "Kolor");
    EXPECT_EQ(inv->Notes[1].Text, "niebieski");
}

TEST(KsefReader, LineDiscountsAndRates)
{
    // Five lines, one rule each: a positive and a negative P_10, a rate given in P_12_XII in place
    // of P_12, two rates written as words, and a rate that cannot be read.
    auto inv = ReadKsef(Ksef(KsefLine("<P_10>5.255</P_10><P_12>23</P_12>") + KsefLine("<P_10>-5.255</P_10><P_12_XII>19</P_12_XII>")
        + KsefLine("<P_12>np I</P_12>") + KsefLine("<P_12>0 WDT</P_12>") + KsefLine("<P_12>abc</P_12>")));
    const auto& lines = inv->Lines();
    ASSERT_EQ(lines.size(), 5u);
    ASSERT_EQ(lines[0]->AllowanceCharges.size(), 1u);
    EXPECT_FALSE(lines[0]->AllowanceCharges[0]->IsCharge);
    // The amount is rounded to two decimals with the half going up, 5.255 to 5.26. The sign only
    // picks the kind, so -5.255 gives a charge of the same 5.26.
    EXPECT_EQ(lines[0]->AllowanceCharges[0]->Amount.ToString(), "5.26");
    EXPECT_EQ(lines[0]->AllowanceCharges[0]->Reason, "Rabat");
    ASSERT_EQ(lines[1]->AllowanceCharges.size(), 1u);
    EXPECT_TRUE(lines[1]->AllowanceCharges[0]->IsCharge);
    EXPECT_EQ(lines[1]->AllowanceCharges[0]->Amount.ToString(), "5.26");
    EXPECT_EQ(lines[1]->AllowanceCharges[0]->Reason, "Narzut");
    EXPECT_EQ(lines[1]->VatCategory, "S");
    EXPECT_EQ(lines[1]->VatRate.ToString(), "19");
    EXPECT_EQ(EiKsefRateGroup(lines[1]->VatRate), 5);
    EXPECT_EQ(lines[2]->VatCategory, "O");
    EXPECT_EQ(lines[2]->VatRate.ToString(), "0");
    EXPECT_EQ(lines[3]->VatCategory, "K");
    EXPECT_EQ(lines[4]->VatCategory, "S");
    // An unreadable rate raises no error and does not turn into 0: the category stays S and the
    // rate is left empty, so the gap remains visible.
    EXPECT_TRUE(lines[4]->VatRate.IsEmpty());
    EXPECT_TRUE(lines[4]->AllowanceCharges.empty());
    EXPECT_EQ(lines[4]->Id, ""); // no NrWierszaFa

    // Groups go by value and not by spelling, so 23.00 counts as 23 and 7.0 as 7. Old and new
    // rates share a group, such as 22 with 23. Whatever fits none of the first four, 0 and an
    // empty rate included, lands in group 5.
    const std::pair<const char*, int> groups[] = {
        {"23.00", 1}, {"22", 1}, {"8", 2}, {"7.0", 2}, {"5", 3}, {"4", 4}, {"3", 4}, {"19", 5}, {"0", 5}, {"", 5}};
    for (const auto& [rate, group] : groups)
        EXPECT_EQ(EiKsefRateGroup(EiParseDecimal(rate)), group) << rate;
}

TEST(KsefReader, VatSummaryFromRateGroups)
{
    // Rates 8 and 23 from the lines; P_14_2 missing gives a tax of 0.
    auto inv = ReadKsef(Ksef("<P_13_1>100</P_13_1><P_14_1>23</P_14_1><P_13_2>50</P_13_2><P_13_8>10</P_13_8>"
        + KsefLine("<P_11>50</P_11><P_12>7</P_12>") + KsefLine("<P_11>100</P_11><P_12>23</P_12>") + KsefLine("<P_11>10</P_11><P_12>np I</P_12>")));
    // One entry for each P_13 field present, in the order of the fields and not of the lines: the
    // 7 percent line comes first in the file, yet 23 leads here.
    ASSERT_EQ(inv->VatBreakdown.size(), 3u);
    EXPECT_EQ(inv->VatBreakdown[0]->Rate.ToString(), "23");
    EXPECT_EQ(inv->VatBreakdown[1]->Rate.ToString(), "7"); // the first line of group 2
    EXPECT_EQ(inv->VatBreakdown[1]->TaxAmount.ToString(), "0");
    EXPECT_EQ(inv->VatBreakdown[1]->ExemptionReason, "");
    EXPECT_EQ(inv->VatBreakdown[2]->Category, "O");
    EXPECT_TRUE(inv->VatBreakdown[2]->Rate.IsEmpty());
    // With no reason in the document, the text is made from the category.
    EXPECT_EQ(inv->VatBreakdown[2]->ExemptionReason, "KSeF P_13 (O)");
    EXPECT_TRUE(inv->AllowanceCharges.empty()); // lines and summary agree at 160
    // The net amount is the sum of the P_13 fields, 100 + 50 + 10, and the tax that of the P_14
    // fields, 23 + 0.
    EXPECT_EQ(inv->TaxExclusiveAmount.ToString(), "160");
    EXPECT_EQ(inv->TaxTotal.ToString(), "23");

    // No line of group 2: the default 8.
    auto defaults = ReadKsef(Ksef("<P_13_2>50</P_13_2><P_14_2>4</P_14_2>"));
    EXPECT_EQ(defaults->VatBreakdown[0]->Rate.ToString(), "8");
    // Called directly: the invoice has no line of group 4, so the last argument is returned as the
    // rate.
    EXPECT_EQ(EiKsefLineRate(*defaults, 4, "4").ToString(), "4");

    // Exemption texts with and without P_19.
    const std::string exempt = "<P_13_7>20</P_13_7>";
    auto reasoned = ReadKsef(Ksef(exempt + "<Adnotacje><Zwolnienie><P_19>1</P_19><P_19A>art. 43</P_19A><P_19B> ust. 1</P_19B>"
                                           "</Zwolnienie></Adnotacje>"));
    // P_19A and P_19B are joined as they stand. The blank between them is the one P_19B starts
    // with, so trimming the texts would run the words together.
    EXPECT_EQ(reasoned->VatBreakdown[0]->ExemptionReason, "art. 43 ust. 1");
    EXPECT_EQ(ReadKsef(Ksef(exempt))->VatBreakdown[0]->ExemptionReason, "KSeF P_13 (E)");
}

TEST(KsefReader, GapBetweenLinesAndSummary)
{
    // Both lines together give 1000, which each summary below is measured against.
    const std::string lines = KsefLine("<P_11>600</P_11><P_12>23</P_12>") + KsefLine("<P_11>400</P_11><P_12>23</P_12>");
    // The summary is 1000 - 950 = 50 below the lines, so an allowance of 50 closes the gap. It
    // needs a category and a rate of its own, or the base for 23 percent would not come down to
    // 950.
    auto allowance = ReadKsef(Ksef("<P_13_1>950</P_13_1><P_14_1>218.5</P_14_1>" + lines));
    ASSERT_EQ(allowance->AllowanceCharges.size(), 1u);
    const TeiAllowanceCharge& item = *allowance->AllowanceCharges[0];
    EXPECT_FALSE(item.IsCharge);
    EXPECT_EQ(item.Amount.ToString(), "50");
    EXPECT_EQ(item.Reason, "Rabat");
    EXPECT_EQ(item.VatCategory, "S");
    EXPECT_EQ(item.VatRate.ToString(), "23");
    EXPECT_EQ(allowance->AllowanceTotal.ToString(), "50");
    EXPECT_TRUE(allowance->ChargeTotal.IsEmpty());

    // Here the summary is 0.5 above the lines, so the same gap rule yields a charge.
    auto charge = ReadKsef(Ksef("<P_13_1>1000.5</P_13_1>" + lines));
    ASSERT_EQ(charge->AllowanceCharges.size(), 1u);
    EXPECT_TRUE(charge->AllowanceCharges[0]->IsCharge);
    EXPECT_EQ(charge->AllowanceCharges[0]->Reason, "Narzut");
    EXPECT_EQ(charge->ChargeTotal.ToString(), "0.5");

    // Amounts are compared by value: 1000.00 equals 1000 and no entry of zero is added.
    EXPECT_TRUE(ReadKsef(Ksef("<P_13_1>1000.00</P_13_1>" + lines))->AllowanceCharges.empty());
    // Lines without summary: an allowance of the whole line total, without category.
    auto bare = ReadKsef(Ksef(lines));
    // The missing summary counts as 0, which makes the gap 1000 - 0, the full line total.
    ASSERT_EQ(bare->AllowanceCharges.size(), 1u);
    EXPECT_EQ(bare->AllowanceCharges[0]->VatCategory, "");
}

TEST(KsefReader, PaymentAndSettlement)
{
    // ZZZ means that a form is given but has no code of its own here, as for 3 and 7. An empty
    // form stays empty, unlike an empty code in ISDOC, which becomes ZZZ.
    const std::pair<const char*, const char*> forms[] = {
        {"1", "10"}, {"2", "48"}, {"3", "ZZZ"}, {"4", "20"}, {"6", "58"}, {"7", "ZZZ"}, {"", ""}};
    for (const auto& [form, code] : forms)
        EXPECT_EQ(ReadKsef(Ksef(std::string("<Platnosc><FormaPlatnosci>") + form + "</FormaPlatnosci></Platnosc>"))->Payment.MeansCode,
            code)
            << form;
    EXPECT_EQ(ReadKsef(Ksef("<Platnosc/>"))->Payment.MeansCode, "");

    auto plain = ReadKsef(Ksef("<P_15>123.45</P_15>"));
    EXPECT_EQ(plain->PayableAmount.ToString(), "123.45");
    // DoZaplaty takes the place of P_15 as the payable amount. SumaObciazen is stored as rounding
    // amount, and the empty SumaOdliczen leaves the prepaid amount empty and not 0.
    auto settled = ReadKsef(Ksef("<P_15>123.45</P_15><Rozliczenie><DoZaplaty>100</DoZaplaty><SumaObciazen>1</SumaObciazen>"
                                 "<SumaOdliczen></SumaOdliczen></Rozliczenie>"));
    EXPECT_EQ(settled->PayableAmount.ToString(), "100");
    EXPECT_EQ(settled->RoundingAmount.ToString(), "1");
    EXPECT_TRUE(settled->PrepaidAmount.IsEmpty());
    // Without DoZaplaty the amount from P_15 stays as it is; the deduction of 3 is recorded but
    // not subtracted from 123.45.
    auto kept = ReadKsef(Ksef("<P_15>123.45</P_15><Rozliczenie><SumaOdliczen>3</SumaOdliczen></Rozliczenie>"));
    EXPECT_EQ(kept->PayableAmount.ToString(), "123.45");
    EXPECT_EQ(kept->PrepaidAmount.ToString(), "3");
}

TEST(KsefReader, RefusesOtherDocuments)
{
    // The texts fail in turn by a missing namespace, a path other than wzor, and a root that is
    // not called Faktura.
    for (const std::string& text : {std::string("<Faktura/>"), std::string("<Faktura xmlns=\"http://crd.gov.pl/xml/schematy/\"/>"),
             std::string("<Invoice xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"/>")}) {
        // The check only answers false, while the reader throws for the same text, so callers can
        // probe a document without handling an exception.
        EXPECT_FALSE(EiIsKsef(TeiXmlDocument::ParseString(text).get())) << text;
        try {
            ReadKsef(text);
            ADD_FAILURE() << text;
        } catch (const EeiXmlError& e) {
            EXPECT_EQ(std::string(e.what()), "Keine KSeF-Rechnung (Faktura)");
        }
    }
    // The address is compared without regard to case and only up to wzor/, so forms of other years
    // are accepted as well.
    EXPECT_TRUE(EiIsKsef(TeiXmlDocument::ParseString("<Faktura xmlns=\"HTTP://CRD.GOV.PL/WZOR/2023/\"/>").get()));
    EXPECT_FALSE(EiIsKsef(nullptr));
}

}
