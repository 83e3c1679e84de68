/*
 * Tests the ISDOC reader, which turns a parsed XML document into a TeiInvoice. Input comes from
 * fixture files or from small texts built in code: Isdoc wraps children in a root element, Line
 * wraps them in a single invoice line, and ReadIsdoc parses and reads the result. The fixtures are
 * held against stored JSON, an XPath script and a round trip through CII, while the built texts
 * isolate one rule at a time, such as tagged allowance lines, tax categories or namespaces.
 * Refusals count as behaviour too: a foreign root and an overflowing sum must both throw.
 */
#include <string>

#include <gtest/gtest.h>

#include "EInvoiceTestSupport.h"
#include "ReaderChecks.h"
#include "velEInvoice/IsdocReader.h"
#include "velEInvoice/ReaderHelpers.h"
#include "velEInvoice/UblReader.h"

using namespace velEInvoice;
using namespace velEInvoice::Test;

namespace {

std::string IsdocFixture(const std::string& AName, const char* AExtension = ".xml")
{
    // The macro has to expand to a string literal, because it is joined with the literal after it
    // at compile time; only then does the addition of strings begin.
    return VELMORA_TEST_DATA_DIR "/isdoc/" + AName + AExtension;
}

std::unique_ptr<TeiInvoice> ReadIsdocFixture(const std::string& AName)
{
    // The document is a temporary that is destroyed at the end of this statement, so the invoice
    // returned must not refer to any of its nodes.
    return EiReadIsdoc(TeiXmlDocument::LoadFromFile(IsdocFixture(AName)).get());
}

// The children are pasted in as raw XML and must be well-formed. Without a prefix they take the
// root's default namespace, so changing ANamespace moves the whole document.
std::string Isdoc(const std::string& AChildren, const std::string& ANamespace = "http://isdoc.cz/namespace/2013")
{
    return "<Invoice xmlns=\"" + ANamespace + "\" version=\"6.0.1\">" + AChildren + "</Invoice>";
}

std::unique_ptr<TeiInvoice> ReadIsdoc(const std::string& AText)
{
    return EiReadIsdoc(TeiXmlDocument::ParseString(AText).get());
}

std::string Line(const std::string& AChildren)
{
    return "<InvoiceLines><InvoiceLine>" + AChildren + "</InvoiceLine></InvoiceLines>";
}

TEST(IsdocReader, FixturesReadToGoldenJsonAndAgreeWithXPath)
{
    ExpectGoldenJson("isdoc", "isdoc", {"invoice", "creditnote", "plain", "rates", "allowances"});
    for (const char* name : {"invoice", "creditnote", "plain", "rates", "allowances"}) {
        // The script receives the format, the fixture and its stored JSON. Everything ends up in
        // one command string, which is why both paths go through Quote. An exit code of 0 is taken
        // as agreement, and the output is printed otherwise.
        TCommandResult x = RunCommand(std::string(Python()) + " " + Quote(VELMORA_TEST_DATA_DIR "/reader_xpath.py")
            + " isdoc " + Quote(IsdocFixture(name)) + " " + Quote(IsdocFixture(name, ".json")));
        EXPECT_EQ(x.ExitCode, 0) << name << ": " << x.Output;
    }
}

TEST(IsdocReader, TaggedLinesAreDocumentAllowancesAndCharges)
{
    struct TCase {
        const char* Note;
        const char* Amount;
        bool Charge;
        const char* ExpectedAmount;
        const char* Code;
    };
    // The sign of the line amount chooses the kind and is then dropped: -10 becomes an allowance
    // of 10, 5 a charge of 5, and zero or a missing amount an allowance. The prefix has 27
    // characters and one more is skipped as separator, so in the first case the code 95 starts at
    // index 28.
    const TCase cases[] = {
        {"velEInvoice:AllowanceCharge:95", "-10", false, "10", "95"},
        {"velEInvoice:AllowanceCharge:95", "5", true, "5", "95"},
        {"velEInvoice:AllowanceCharge:95", "0", false, "0", "95"},
        {"velEInvoice:AllowanceCharge:", "-1", false, "1", ""},     // 28 characters
        {"velEInvoice:AllowanceCharge", "-1", false, "1", ""},      // the prefix alone
        {"velEInvoice:AllowanceCharge/ZZZ", "2", true, "2", "ZZZ"}, // the separator is not examined
        {"velEInvoice:AllowanceCharge:95", "", false, "", "95"},
    };
    for (const TCase& c : cases) {
        // Id, rate and description are the same in every case, so differences in the result come
        // from the amount and the note alone.
        auto inv = ReadIsdoc(Isdoc(Line(std::string("<ID>9</ID><LineExtensionAmount>") + c.Amount + "</LineExtensionAmount><Note>"
            + c.Note + "</Note><ClassifiedTaxCategory><Percent>21</Percent></ClassifiedTaxCategory>"
                       "<Item><Description>Sleva</Description></Item>")));
        // A tagged line moves to AllowanceCharges and leaves nothing behind: it is missing from
        // Lines and adds nothing to LineTotal, or its amount would count twice.
        EXPECT_TRUE(inv->Lines().empty()) << c.Note;
        EXPECT_TRUE(inv->LineTotal.IsZero());
        ASSERT_EQ(inv->AllowanceCharges.size(), 1u);
        const TeiAllowanceCharge& item = *inv->AllowanceCharges[0];
        EXPECT_EQ(item.IsCharge, c.Charge) << c.Note << " " << c.Amount;
        EXPECT_EQ(EiDecimalText(item.Amount), c.ExpectedAmount) << c.Note << " " << c.Amount;
        EXPECT_EQ(item.ReasonCode, c.Code) << c.Note;
        EXPECT_EQ(item.Reason, "Sleva");
        EXPECT_EQ(item.VatCategory, "S");
        EXPECT_TRUE(item.Percentage.IsEmpty());
        // A sum always has a value: an allowance without amount adds 0.
        EXPECT_EQ(EiDecimalText(c.Charge ? inv->ChargeTotal : inv->AllowanceTotal), *c.ExpectedAmount ? c.ExpectedAmount : "0");
        // The total of the other kind stays empty and does not become 0, because no item of that
        // kind was met.
        EXPECT_TRUE((c.Charge ? inv->AllowanceTotal : inv->ChargeTotal).IsEmpty());
    }
    // A note that only resembles the prefix is an ordinary line.
    auto line = ReadIsdoc(Isdoc(Line("<LineExtensionAmount>3</LineExtensionAmount><Note>veleinvoice:AllowanceCharge:95</Note>")));
    // The prefix is compared with regard to case, so this note does not match and the amount of 3
    // counts as a normal line amount.
    EXPECT_EQ(line->Lines().size(), 1u);
    EXPECT_EQ(line->LineTotal.ToString(), "3");
    EXPECT_TRUE(line->AllowanceTotal.IsEmpty());
}

TEST(IsdocReader, TaxPointDate)
{
    // The tax point date is kept only where it says something new: equal to the issue date it is
    // left out, otherwise it is stored.
    auto same = ReadIsdoc(Isdoc("<IssueDate>2024-06-03</IssueDate><TaxPointDate>2024-06-03</TaxPointDate>"));
    EXPECT_TRUE(same->TaxPointDate.IsNone());
    auto other = ReadIsdoc(Isdoc("<IssueDate>2024-06-03</IssueDate><TaxPointDate>2024-05-31</TaxPointDate>"));
    EXPECT_EQ(EiFormatDate(other->TaxPointDate), "20240531");
}

TEST(IsdocReader, ItemDescriptionOfTwoLines)
{
    auto inv = ReadIsdocFixture("invoice");
    // A description is split at its first line feed: the part before it is the name, the rest the
    // description.
    EXPECT_EQ(inv->Lines()[1]->ItemName, "Atlas světa");
    EXPECT_EQ(inv->Lines()[1]->ItemDescription, "Pevná vazba, 2024");
    // The parser folds CR LF into LF, so a carriage return reaches the reader only from a
    // document built in code: it stays at the end of the name.
    auto document = TeiXmlDocument::ParseString(Isdoc(Line("<Item><Description>x</Description></Item>")));
    TeiXmlNode* item = document->Root()->Find("http://isdoc.cz/namespace/2013", "InvoiceLines")
                           ->Find("http://isdoc.cz/namespace/2013", "InvoiceLine")
                           ->Find("http://isdoc.cz/namespace/2013", "Item");
    // Only the first line feed splits the text. The carriage return before it stays with the name,
    // and the second line feed remains inside the description.
    item->Find("http://isdoc.cz/namespace/2013", "Description")->SetText("Atlas\r\nPevná\nvazba");
    auto built = EiReadIsdoc(document.get());
    EXPECT_EQ(built->Lines()[0]->ItemName, "Atlas\r");
    EXPECT_EQ(built->Lines()[0]->ItemDescription, "Pevná\nvazba");
    // Without a line feed the whole text is the name and the description stays empty.
    EXPECT_EQ(ReadIsdoc(Isdoc(Line("<Item><Description>Jen název</Description></Item>")))->Lines()[0]->ItemDescription, "");
}

TEST(IsdocReader, Categories)
{
    struct TCase {
        const char* Category;
        const char* Expected;
    };
    // A rate above 0 gives S, even with VATApplicable false. For other rates the exact text false
    // gives E, while true, a missing element or False with a capital gives Z. A missing percentage
    // is treated like 0, and -5 is not above 0 either.
    const TCase cases[] = {
        {"<TaxCategory><Percent>21</Percent></TaxCategory>", "S"},
        {"<TaxCategory><Percent>21</Percent><VATApplicable>false</VATApplicable></TaxCategory>", "S"},
        {"<TaxCategory><Percent>0</Percent><VATApplicable>false</VATApplicable></TaxCategory>", "E"},
        {"<TaxCategory><Percent>0</Percent><VATApplicable>true</VATApplicable></TaxCategory>", "Z"},
        {"<TaxCategory><Percent>0</Percent></TaxCategory>", "Z"},
        {"<TaxCategory><Percent>-5</Percent><VATApplicable>false</VATApplicable></TaxCategory>", "E"},
        {"<TaxCategory><VATApplicable>False</VATApplicable></TaxCategory>", "Z"},
        {"", "Z"},
    };
    for (const TCase& c : cases) {
        auto inv = ReadIsdoc(Isdoc(std::string("<TaxTotal><TaxSubTotal>") + c.Category + "</TaxSubTotal></TaxTotal>"));
        ASSERT_EQ(inv->VatBreakdown.size(), 1u);
        EXPECT_EQ(inv->VatBreakdown[0]->Category, c.Expected) << c.Category;
        // Only a category without tax needs a reason, so E and Z share one fixed text and S gets
        // none.
        EXPECT_EQ(inv->VatBreakdown[0]->ExemptionReason, std::string(c.Expected) == "S" ? "" : "ISDOC: ohne Steuer");
    }
}

TEST(IsdocReader, PaymentMeans)
{
    // Each pair is the ISDOC code and the code stored in the invoice. 42 and 49 are translated to
    // 58 and 59, five others pass unchanged, and 30 or an empty code falls back to ZZZ.
    const std::pair<const char*, const char*> codes[] = {{"42", "58"}, {"10", "10"}, {"20", "20"}, {"31", "31"},
        {"48", "48"}, {"49", "59"}, {"97", "97"}, {"30", "ZZZ"}, {"", "ZZZ"}};
    for (const auto& [code, means] : codes)
        EXPECT_EQ(EiIsdocMeansCodeOf(code), means) << code;
    // Bank details only with a due date; the account number stands in for a missing IBAN.
    auto noDate = ReadIsdoc(Isdoc("<PaymentMeans><Payment><PaymentMeansCode>42</PaymentMeansCode><Details><IBAN>CZ65</IBAN>"
                             "<VariableSymbol>1</VariableSymbol></Details></Payment></PaymentMeans>"));
    // The means code does not depend on the due date; only the IBAN and the variable symbol from
    // the same Payment are left out.
    EXPECT_EQ(noDate->Payment.MeansCode, "58");
    EXPECT_TRUE(noDate->Payment.CreditTransfers.empty());
    EXPECT_EQ(noDate->Payment.RemittanceInfo, "");
    auto credit = ReadIsdocFixture("creditnote");
    EXPECT_EQ(credit->Payment.MeansCode, "ZZZ");
    ASSERT_EQ(credit->Payment.CreditTransfers.size(), 1u);
    EXPECT_EQ(credit->Payment.CreditTransfers[0].AccountId, "2400112233/2010");
    auto invoice = ReadIsdocFixture("invoice");
    ASSERT_EQ(invoice->Payment.CreditTransfers.size(), 1u); // the second Payment is not read
    EXPECT_EQ(invoice->Payment.CreditTransfers[0].AccountId, "CZ6520100000002400112233");
    EXPECT_EQ(invoice->Payment.MeansCode, "58");
}

TEST(IsdocReader, TotalsAndDeposits)
{
    auto invoice = ReadIsdocFixture("invoice");
    // A deposit of 0 is treated as no deposit, so the field stays empty; the credit note below,
    // with 21.00, is the contrasting case.
    EXPECT_TRUE(invoice->PrepaidAmount.IsEmpty()); // PaidDepositsAmount 0
    // The line total covers the ordinary lines only. Tagged lines appear in the next two totals,
    // which makes the net amount 530 - 10 + 5 = 525.
    EXPECT_EQ(invoice->LineTotal.ToString(2), "530.00");
    EXPECT_EQ(invoice->AllowanceTotal.ToString(2), "10.00");
    EXPECT_EQ(invoice->ChargeTotal.ToString(2), "5.00");
    EXPECT_EQ(invoice->TaxTotal.ToString(2), "94.95"); // the first TaxTotal only
    EXPECT_EQ(invoice->VatBreakdown.size(), 3u);
    auto credit = ReadIsdocFixture("creditnote");
    EXPECT_EQ(credit->PrepaidAmount.ToString(2), "21.00");
    EXPECT_TRUE(credit->AllowanceTotal.IsEmpty());
    EXPECT_TRUE(credit->ChargeTotal.IsEmpty());
}

TEST(IsdocReader, HeaderReferencesAndNotes)
{
    auto invoice = ReadIsdocFixture("invoice");
    ASSERT_EQ(invoice->Notes.size(), 2u); // empty pieces dropped
    EXPECT_EQ(invoice->Notes[1].Text, "Splatnost 14 dní.");
    EXPECT_EQ(invoice->Seller.VatId, "CZ12345678"); // the TIN scheme is ignored
    EXPECT_EQ(invoice->Buyer.Address.Line1, "Masarykova");
    EXPECT_EQ(invoice->Specification, "isdoc:6.0.2");
    auto credit = ReadIsdocFixture("creditnote");
    EXPECT_EQ(credit->TypeCode, "381");
    EXPECT_EQ(credit->CurrencyCode, "EUR"); // the foreign currency replaces the local one
    EXPECT_EQ(credit->Notes.size(), 1u);   // the first Note only
    EXPECT_EQ(credit->PurchaseOrderReference, "OBJ-80");
    EXPECT_EQ(credit->SalesOrderReference, "OBJ-80");
    EXPECT_EQ(credit->Lines()[0]->NetAmount.ToString(), "100"); // the local amount, not the foreign one
    // Types 4 and 5 share one code. The type 6 and an empty type are not refused but read as 380,
    // the same as type 1.
    const std::pair<const char*, const char*> types[] = {{"1", "380"}, {"2", "381"}, {"3", "383"}, {"4", "386"},
        {"5", "386"}, {"6", "380"}, {"", "380"}};
    for (const auto& [type, code] : types)
        EXPECT_EQ(EiIsdocTypeCodeOf(type), code) << type;
    // The specification is a fixed prefix followed by the version attribute. This root has no
    // version, so the prefix stands alone.
    EXPECT_EQ(ReadIsdoc("<Invoice xmlns=\"http://isdoc.cz/namespace/2013\"/>")->Specification, "isdoc:");
    // Both ids of this reference are A. The value is kept as the purchase order and not repeated
    // as the sales order.
    auto order = ReadIsdoc(Isdoc("<OrderReferences><OrderReference><ExternalOrderID>A</ExternalOrderID><SalesOrderID>A</SalesOrderID>"
                            "</OrderReference></OrderReferences>"));
    EXPECT_EQ(order->PurchaseOrderReference, "A");
    EXPECT_EQ(order->SalesOrderReference, "");
}

TEST(IsdocReader, AnyVersionByTheRootsNamespace)
{
    const std::string body = "<ID>X-1</ID><InvoiceLines><InvoiceLine><ID>1</ID></InvoiceLine></InvoiceLines>";
    // What follows namespace/ is free, and the comparison ignores case, so an unknown last part or
    // an address in capitals is still accepted.
    for (const char* ns : {"http://isdoc.cz/namespace/2013", "http://isdoc.cz/namespace/invoice", "HTTP://ISDOC.CZ/namespace/7"}) {
        auto inv = ReadIsdoc(Isdoc(body, ns));
        EXPECT_EQ(inv->Id, "X-1") << ns;
        EXPECT_EQ(inv->Lines().size(), 1u) << ns;
        // The line gives neither unit nor quantity, so these are the reader's defaults: C62 and a
        // quantity of 1.
        EXPECT_EQ(inv->Lines()[0]->UnitCode, "C62");
        EXPECT_EQ(inv->Lines()[0]->Quantity.ToString(), "1");
    }
    // Children in another namespace than the root's are not seen.
    auto mixed = ReadIsdoc("<i:Invoice xmlns:i=\"http://isdoc.cz/namespace/2013\"><ID>X-1</ID></i:Invoice>");
    // The root is bound to the prefix i, while the plain ID belongs to no namespace. The id stays
    // empty and no error is raised.
    EXPECT_EQ(mixed->Id, "");
}

TEST(IsdocReader, RefusesOtherDocuments)
{
    // Both the namespace and the root's name have to fit. The texts fail in turn by a wrong path,
    // no namespace, another root name, and a UBL root that is also called Invoice.
    for (const std::string& text : {std::string("<Invoice xmlns=\"http://isdoc.cz/name/2013\"/>"), std::string("<Invoice/>"),
             std::string("<CommonDocument xmlns=\"http://isdoc.cz/namespace/2013\"/>"),
             std::string("<Invoice xmlns=\"") + EiUblInvoice + "\"/>"}) {
        EXPECT_FALSE(EiIsIsdoc(TeiXmlDocument::ParseString(text).get())) << text;
        // EXPECT_THROW would not show the message, so the exception is caught here and its text
        // compared. The line after the read is reached only if nothing was thrown.
        try {
            ReadIsdoc(text);
            ADD_FAILURE() << text;
        } catch (const EeiXmlError& e) {
            EXPECT_EQ(std::string(e.what()), "Keine ISDOC-Datei");
        }
    }
    // A null document is answered with false, so callers can ask before they have checked the
    // pointer.
    EXPECT_FALSE(EiIsIsdoc(nullptr));
}

TEST(IsdocReader, RoundTripThroughCiiAndCalculate)
{
    for (const char* name : {"invoice", "creditnote", "plain", "rates", "allowances"}) {
        ExpectCiiRoundTrip("isdoc", IsdocFixture(name));
        // The invoice is a temporary, but it lives until the call has returned, so passing it by
        // reference is fine.
        ExpectCalculateKeepsTotals(*ReadIsdocFixture(name));
    }
}

TEST(IsdocReader, TaggedLinesAtTwoRates)
{
    auto inv = ReadIsdocFixture("allowances");
    EXPECT_TRUE(inv->TaxPointDate.IsNone()); // equal to the IssueDate
    ASSERT_EQ(inv->Lines().size(), 2u);
    // Lines keep the ids written in the file. Once the tagged lines are taken out, the second
    // remaining line is still 3 and is not renumbered to 2.
    EXPECT_EQ(inv->Lines()[1]->Id, "3");
    ASSERT_EQ(inv->AllowanceCharges.size(), 2u);
    const TeiAllowanceCharge& allowance = *inv->AllowanceCharges[0];
    EXPECT_FALSE(allowance.IsCharge);
    EXPECT_EQ(allowance.Amount.ToString(2), "15.00");
    EXPECT_EQ(allowance.ReasonCode, "95");
    // Each allowance or charge keeps the rate of the line it came from, here 21 and 12, so the tax
    // can be worked out for each rate separately.
    EXPECT_EQ(allowance.VatRate.ToString(), "21");
    const TeiAllowanceCharge& charge = *inv->AllowanceCharges[1];
    EXPECT_TRUE(charge.IsCharge);
    EXPECT_EQ(charge.ReasonCode, ""); // the note is the prefix and its separator only
    EXPECT_EQ(charge.VatRate.ToString(), "12");
    // The three totals are kept apart; together they give a net amount of 400 - 15 + 8 = 393.
    EXPECT_EQ(inv->LineTotal.ToString(2), "400.00");
    EXPECT_EQ(inv->AllowanceTotal.ToString(2), "15.00");
    EXPECT_EQ(inv->ChargeTotal.ToString(2), "8.00");
    EXPECT_EQ(inv->Payment.MeansCode, "10");
}

TEST(IsdocReader, SeveralRatesWithAndWithoutTax)
{
    auto inv = ReadIsdocFixture("rates");
    EXPECT_EQ(EiFormatDate(inv->TaxPointDate), "20240630"); // differs from the IssueDate
    ASSERT_EQ(inv->VatBreakdown.size(), 4u);
    // Category and exemption reason, in the order of the file's tax subtotals. Two different rates
    // may both be S, so the category alone does not identify an entry.
    const std::pair<const char*, const char*> expected[] = {
        {"S", ""}, {"S", ""}, {"E", "ISDOC: ohne Steuer"}, {"Z", "ISDOC: ohne Steuer"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(inv->VatBreakdown[i]->Category, expected[i].first) << i;
        EXPECT_EQ(inv->VatBreakdown[i]->ExemptionReason, expected[i].second) << i;
        // The fixture's lines stand in the same order as its subtotals, so one index serves both
        // lists.
        EXPECT_EQ(inv->Lines()[i]->VatCategory, expected[i].first) << i;
    }
    // Means 42 with an account number but no IBAN.
    EXPECT_EQ(inv->Payment.MeansCode, "58");
    ASSERT_EQ(inv->Payment.CreditTransfers.size(), 1u);
    EXPECT_EQ(inv->Payment.CreditTransfers[0].AccountId, "2400112233");
    // The variable symbol becomes the remittance information. It is read here because, unlike in
    // the plain fixture, a due date is given.
    EXPECT_EQ(inv->Payment.RemittanceInfo, "20240412");
    EXPECT_EQ(inv->LineTotal.ToString(2), "370.00");
}

TEST(IsdocReader, PlainInvoiceOfTheOlderVersion)
{
    auto inv = ReadIsdocFixture("plain");
    EXPECT_EQ(inv->Id, "FV-2024-0400");
    EXPECT_EQ(inv->TypeCode, "380");
    EXPECT_EQ(inv->Payment.MeansCode, "59"); // 49
    // Details without PaymentDueDate: neither the account nor the variable symbol is read.
    EXPECT_TRUE(inv->Payment.CreditTransfers.empty());
    EXPECT_EQ(inv->Payment.RemittanceInfo, "");
    EXPECT_TRUE(inv->DueDate.IsNone());
    EXPECT_EQ(inv->LineTotal.ToString(2), "297.00");
    EXPECT_TRUE(inv->PrepaidAmount.IsEmpty()); // PaidDepositsAmount 0
    ASSERT_EQ(inv->VatBreakdown.size(), 1u);
    EXPECT_EQ(inv->VatBreakdown[0]->Category, "S");
}

TEST(IsdocReader, DecimalOverflowPropagates)
{
    // The two amounts add up to 18,000,000,000,000,000,000, beyond the signed 64-bit limit of
    // 9,223,372,036,854,775,807. The decimal error has to leave the reader as it is; caught on the
    // way, it would leave an invoice with a wrong total.
    EXPECT_THROW(ReadIsdoc(Isdoc("<InvoiceLines><InvoiceLine><LineExtensionAmount>9000000000000000000</LineExtensionAmount>"
                            "</InvoiceLine><InvoiceLine><LineExtensionAmount>9000000000000000000</LineExtensionAmount>"
                            "</InvoiceLine></InvoiceLines>")),
        EeiDecimalError);
}

}
