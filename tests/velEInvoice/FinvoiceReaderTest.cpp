/*
 * Checks the Finvoice reader by reading fixture files and short XML texts and comparing the
 * resulting invoice with expected values. The helpers for amounts, dates and addresses are also
 * called directly on small XML fragments. Much of the code deals with which element wins when
 * several could supply a value, and with what stays empty when none does. Fixtures are
 * additionally compared with stored JSON and sent through CII and back.
 */
#include <string>

#include <gtest/gtest.h>

#include "EInvoiceTestSupport.h"
#include "ReaderChecks.h"
#include "velEInvoice/FinvoiceReader.h"
#include "velEInvoice/ReaderHelpers.h"

using namespace velEInvoice;
using namespace velEInvoice::Test;

namespace {

// The data directory macro must be a string literal for the joining to compile. The XML and its
// expected JSON share one name and differ in the extension.
std::string FinvoiceFixture(const std::string& AName, const char* AExtension = ".xml")
{
    return VELMORA_TEST_DATA_DIR "/finvoice/" + AName + AExtension;
}

// The XML tree is destroyed when this returns, so the invoice may not refer to it.
std::unique_ptr<TeiInvoice> ReadFinvoiceFixture(const std::string& AName)
{
    return EiReadFinvoice(TeiXmlDocument::LoadFromFile(FinvoiceFixture(AName)).get());
}

// The root has no namespace and always states version 3.0. Tests that need another version or root
// name write out the whole text themselves.
std::string Finvoice(const std::string& AChildren)
{
    return "<Finvoice Version=\"3.0\">" + AChildren + "</Finvoice>";
}

std::unique_ptr<TeiInvoice> ReadFinvoiceText(const std::string& AText)
{
    return EiReadFinvoice(TeiXmlDocument::ParseString(AText).get());
}

TEST(FinvoiceReader, FixturesReadToGoldenJsonAndAgreeWithXPath)
{
    ExpectGoldenJson("finvoice", "finvoice", {"invoice", "creditnote"});
    for (const char* name : {"invoice", "creditnote"}) {
        // The script compares the XML with the stored JSON without using the reader, so the
        // expectation is checked separately from the code under test.
        TCommandResult x = RunCommand(std::string(Python()) + " " + Quote(VELMORA_TEST_DATA_DIR "/reader_xpath.py")
            + " finvoice " + Quote(FinvoiceFixture(name)) + " " + Quote(FinvoiceFixture(name, ".json")));
        EXPECT_EQ(x.ExitCode, 0) << name << ": " << x.Output;
    }
}

TEST(FinvoiceReader, RoundTripThroughCii)
{
    for (const char* name : {"invoice", "creditnote"})
        ExpectCiiRoundTrip("finvoice", FinvoiceFixture(name));
}

// The currency is fixed: the amounts marked SEK in the file still give an invoice in EUR. The
// version attribute is copied behind "finvoice:", whatever namespace the root is in.
TEST(FinvoiceReader, VersionAndFixedCurrency)
{
    auto inv = ReadFinvoiceFixture("creditnote"); // amounts in SEK
    EXPECT_EQ(inv->Specification, "finvoice:3.0");
    EXPECT_EQ(inv->CurrencyCode, "EUR");
    EXPECT_EQ(ReadFinvoiceText("<Finvoice xmlns=\"urn:any\" Version=\"2.01\"/>")->Specification, "finvoice:2.01");
}

TEST(FinvoiceReader, AmountsWithDecimalComma)
{
    // Comma and point both serve as decimal separator, and blanks around the number are ignored. A
    // blank inside it or a second comma makes the whole amount empty; "1 234,56" must not turn
    // into 1. Trailing zeros go away in the text form, so "-5,00" is shown as "-5".
    const std::pair<const char*, const char*> cases[] = {{"1234,56", "1234.56"}, {"-5,00", "-5"}, {"12.50", "12.5"},
        {" 7,5 ", "7.5"}, {"1 234,56", ""}, {"1,234,56", ""}, {"", ""}, {"abc", ""}};
    for (const auto& [text, value] : cases) {
        auto document = TeiXmlDocument::ParseString(std::string("<r><a>") + text + "</a></r>");
        TeiDecimal amount = EiFinvoiceAmount(document->Root(), "a");
        EXPECT_EQ(EiDecimalText(amount), value) << text;
    }
    // A missing parent element may be passed as null and gives an empty amount, which spares
    // callers a check of their own.
    EXPECT_TRUE(EiFinvoiceAmount(nullptr, "a").IsEmpty());
    auto document = TeiXmlDocument::ParseString("<r><d>20240605</d><e>2024-06-05</e><f>5.6.2024</f></r>");
    EXPECT_EQ(EiFormatDate(EiFinvoiceDate(document->Root(), "d")), "20240605");
    // A date in the Finnish day.month.year style is not interpreted and gives no date, without an
    // exception.
    EXPECT_TRUE(EiFinvoiceDate(document->Root(), "f").IsNone());
}

// A UN code in the file goes first, even against a contradicting InvoiceTypeCode: INV01 with 381
// gives 381. Without it INV02 means 381, and INV01 or nothing means 380.
TEST(FinvoiceReader, TypeCodes)
{
    struct TCase {
        const char* Details;
        const char* TypeCode;
    };
    const TCase cases[] = {
        {"<InvoiceTypeCode>INV01</InvoiceTypeCode><InvoiceTypeCodeUN>381</InvoiceTypeCodeUN>", "381"},
        {"<InvoiceTypeCode>INV02</InvoiceTypeCode>", "381"},
        {"<InvoiceTypeCode>INV01</InvoiceTypeCode>", "380"},
        {"<InvoiceTypeCode>INV02</InvoiceTypeCode><InvoiceTypeCodeUN>383</InvoiceTypeCodeUN>", "383"},
        {"", "380"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ReadFinvoiceText(Finvoice(std::string("<InvoiceDetails>") + c.Details + "</InvoiceDetails>"))->TypeCode, c.TypeCode)
            << c.Details;
    // The default also holds when InvoiceDetails is missing altogether, not just when it is empty.
    EXPECT_EQ(ReadFinvoiceText(Finvoice(""))->TypeCode, "380");
}

TEST(FinvoiceReader, AccountsAndPaymentInstruction)
{
    // Two seller accounts: the EpiDetails account is not added; no means code gives 58.
    auto inv = ReadFinvoiceFixture("invoice");
    ASSERT_EQ(inv->Payment.CreditTransfers.size(), 2u);
    EXPECT_EQ(inv->Payment.CreditTransfers[1].AccountId, "FI5810171000000122");
    EXPECT_EQ(inv->Payment.MeansCode, "58");
    EXPECT_EQ(EiFormatDate(inv->DueDate), "20240619"); // the payment terms' date, not EpiDateOptionDate
    EXPECT_EQ(inv->PayableAmount.ToString(), "1486.3");

    // This document has no seller accounts and no payment terms, so account, BIC and due date can
    // come from EpiDetails alone. It shows the fallback that the fixture above does not use.
    const std::string epi = "<EpiDetails><EpiPartyDetails><EpiBfiPartyDetails><EpiBfiIdentifier>BIC1</EpiBfiIdentifier>"
                            "</EpiBfiPartyDetails><EpiBeneficiaryPartyDetails><EpiAccountID>FI1</EpiAccountID>"
                            "</EpiBeneficiaryPartyDetails></EpiPartyDetails>"
                            "<EpiPaymentInstructionDetails><EpiDateOptionDate>20240701</EpiDateOptionDate>"
                            "</EpiPaymentInstructionDetails></EpiDetails>";
    auto only = ReadFinvoiceText(Finvoice(epi));
    ASSERT_EQ(only->Payment.CreditTransfers.size(), 1u);
    EXPECT_EQ(only->Payment.CreditTransfers[0].AccountId, "FI1");
    EXPECT_EQ(only->Payment.CreditTransfers[0].ServiceProviderId, "BIC1");
    // The code 58 follows from there being an account, as the document states no means code.
    EXPECT_EQ(only->Payment.MeansCode, "58");
    EXPECT_EQ(EiFormatDate(only->DueDate), "20240701");
    // Neither accounts nor means code: none stays none.
    EXPECT_EQ(ReadFinvoiceText(Finvoice(""))->Payment.MeansCode, "");
}

// Line ids are counted from 1 by position in the file. The order of the lines is therefore part of
// the result.
TEST(FinvoiceReader, RowsAndTheirAllowancesAndCharges)
{
    auto inv = ReadFinvoiceFixture("invoice");
    const auto& lines = inv->Lines();
    ASSERT_EQ(lines.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(lines[i]->Id, std::to_string(i + 1)); // whatever RowPositionIdentifier says
    // One row can yield several entries. The discount comes first and the charges after it, each
    // with its own flag, so the indexes below depend on that order.
    ASSERT_EQ(lines[0]->AllowanceCharges.size(), 3u);
    EXPECT_FALSE(lines[0]->AllowanceCharges[0]->IsCharge);
    EXPECT_EQ(lines[0]->AllowanceCharges[0]->Amount.ToString(), "20");
    EXPECT_EQ(lines[0]->AllowanceCharges[0]->Percentage.ToString(), "2");
    EXPECT_TRUE(lines[0]->AllowanceCharges[1]->IsCharge);
    EXPECT_EQ(lines[0]->AllowanceCharges[1]->ReasonCode, "ABL");
    EXPECT_TRUE(lines[0]->AllowanceCharges[2]->IsCharge);
    EXPECT_EQ(lines[0]->Note, "Painettu kesäkuussa"); // the first free text
    // On a row an empty amount suppresses the entry even if a percentage is given. At document
    // level a charge without an Amount is kept, as the next test shows.
    EXPECT_TRUE(lines[1]->AllowanceCharges.empty());  // a percent but an empty amount
    EXPECT_EQ(lines[2]->Quantity.ToString(), "2.5");
}

// The discount is placed first although the XML has a charge before it; the charges keep their own
// order. The reason is taken from FreeText for the discount and from ReasonText for charges, and
// the "not read" texts would reveal a mix-up.
TEST(FinvoiceReader, DocumentDiscountBeforeCharges)
{
    auto inv = ReadFinvoiceText(Finvoice("<InvoiceDetails><ChargeDetails><ReasonText>Rahti</ReasonText><Amount>5,00</Amount>"
                                         "</ChargeDetails><DiscountDetails><FreeText>Ale</FreeText><Amount>1</Amount>"
                                         "<ReasonText>not read</ReasonText></DiscountDetails>"
                                         "<ChargeDetails><ReasonText>Käsittely</ReasonText><FreeText>not read</FreeText>"
                                         "</ChargeDetails></InvoiceDetails>"));
    ASSERT_EQ(inv->AllowanceCharges.size(), 3u);
    EXPECT_FALSE(inv->AllowanceCharges[0]->IsCharge);
    EXPECT_EQ(inv->AllowanceCharges[0]->Reason, "Ale");
    EXPECT_EQ(inv->AllowanceCharges[1]->Reason, "Rahti");
    EXPECT_EQ(inv->AllowanceCharges[1]->Amount.ToString(), "5");
    EXPECT_EQ(inv->AllowanceCharges[2]->Reason, "Käsittely");
}

// The caller passes the prefix that is put before the element names, so one function serves every
// party. The country is the exception: the fragment holds SE with the prefix and FI without, and
// FI must be the result. The unprefixed StreetName must not replace the seller's street.
TEST(FinvoiceReader, PrefixedAddressElements)
{
    auto document = TeiXmlDocument::ParseString(
        "<SellerPostalAddressDetails><SellerStreetName>Katu 1</SellerStreetName><SellerTownName>Oulu</SellerTownName>"
        "<SellerPostCodeIdentifier>90100</SellerPostCodeIdentifier><SellerCountryCode>SE</SellerCountryCode>"
        "<SellerCountrySubdivision>Pohjois-Pohjanmaa</SellerCountrySubdivision><StreetName>x</StreetName>"
        "<CountryCode>FI</CountryCode></SellerPostalAddressDetails>");
    TeiAddress address;
    EiReadFinvoiceAddress(document->Root(), "Seller", address);
    EXPECT_EQ(address.Line1, "Katu 1");
    EXPECT_EQ(address.City, "Oulu");
    EXPECT_EQ(address.PostCode, "90100");
    EXPECT_EQ(address.Subdivision, "Pohjois-Pohjanmaa");
    EXPECT_EQ(address.CountryCode, "FI");
    TeiAddress buyer;
    // The same element read with another prefix finds no street or town, but still the country,
    // because that name has no prefix.
    EiReadFinvoiceAddress(document->Root(), "Buyer", buyer);
    EXPECT_EQ(buyer.Line1, ""); // the children carry the seller's prefix
    EXPECT_EQ(buyer.City, "");
    EXPECT_EQ(buyer.CountryCode, "FI");
    // Only the unprefixed country code is read.
    auto prefixedOnly = TeiXmlDocument::ParseString("<A><SellerCountryCode>SE</SellerCountryCode></A>");
    TeiAddress none;
    EiReadFinvoiceAddress(prefixedOnly->Root(), "Seller", none);
    EXPECT_EQ(none.CountryCode, "");
}

TEST(FinvoiceReader, RefusesOtherDocuments)
{
    // The name must match exactly: lower case is refused, and so is a longer name that merely
    // begins with Finvoice.
    for (const char* text : {"<finvoice/>", "<Invoice/>", "<x:Finvoices xmlns:x=\"urn:x\"/>"}) {
        EXPECT_FALSE(EiIsFinvoice(TeiXmlDocument::ParseString(text).get())) << text;
        // A normal return is the failure here. The message is compared as well, since it is what
        // tells the user why the file was refused.
        try {
            ReadFinvoiceText(text);
            ADD_FAILURE() << text;
        } catch (const EeiXmlError& e) {
            EXPECT_EQ(std::string(e.what()), "Keine Finvoice-Datei");
        }
    }
    // Any namespace and prefix will do, as the local name of the root decides. A null document is
    // answered with false, not with an exception.
    EXPECT_TRUE(EiIsFinvoice(TeiXmlDocument::ParseString("<f:Finvoice xmlns:f=\"urn:any\"/>").get()));
    EXPECT_FALSE(EiIsFinvoice(nullptr));
}

}
