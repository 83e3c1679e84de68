/*
 * Checks how ebInterface XML becomes the invoice model. Most tests build a small document with Ebi
 * and EbiItem, pass it through ReadEbi and look at single fields of the result or at the
 * EeiXmlError it throws. The two fixtures, an invoice and a credit note, take longer ways:
 * comparison with golden JSON, an XPath script, a round trip through CII and a recalculation of
 * the totals.
 */
#include <string>

#include <gtest/gtest.h>

#include "EInvoiceTestSupport.h"
#include "ReaderChecks.h"
#include "velEInvoice/EbInterfaceReader.h"
#include "velEInvoice/ReaderHelpers.h"

using namespace velEInvoice;
using namespace velEInvoice::Test;

namespace {

// The folder macro must be a string literal, as it is joined to the next literal at compile time.
// The extension .json gives the golden file beside the XML.
std::string EbiFixture(const std::string& AName, const char* AExtension = ".xml")
{
    return VELMORA_TEST_DATA_DIR "/ebinterface/" + AName + AExtension;
}

// Children and attributes go in as raw XML, so special characters must already be escaped and the
// attributes must begin with a space. Passing "" for the attributes leaves out both document type
// and currency. The last segment of the namespace carries the version.
std::string Ebi(const std::string& AChildren, const std::string& AAttributes = " DocumentType=\"Invoice\" InvoiceCurrency=\"EUR\"",
    const std::string& ANamespace = "http://www.ebinterface.at/schema/6p1/")
{
    return "<Invoice xmlns=\"" + ANamespace + "\"" + AAttributes + ">" + AChildren + "</Invoice>";
}

// The parsed document is gone once this returns, so tests can look only at what the invoice itself
// holds. Errors from parsing and from reading both reach the caller.
std::unique_ptr<TeiInvoice> ReadEbi(const std::string& AText)
{
    return EiReadEbInterface(TeiXmlDocument::ParseString(AText).get());
}

// Supplies the Quantity and UnitPrice without which the reader refuses a line, so a test need only
// write the elements it is about.
std::string EbiItem(const std::string& AChildren)
{
    return "<ListLineItem>" + AChildren + "<Quantity Unit=\"H87\">1</Quantity><UnitPrice>1</UnitPrice></ListLineItem>";
}

TEST(EbInterfaceReader, FixturesReadToGoldenJsonAndAgreeWithXPath)
{
    ExpectGoldenJson("ebinterface", "ebinterface", {"invoice", "creditnote"});
    for (const char* name : {"invoice", "creditnote"}) {
        // The script gets the XML and the golden JSON, not the reader's result. This checks the
        // golden file itself, so a mistake of the reader that was copied into it can still be
        // noticed.
        TCommandResult x = RunCommand(std::string(Python()) + " " + Quote(VELMORA_TEST_DATA_DIR "/reader_xpath.py")
            + " ebinterface " + Quote(EbiFixture(name)) + " " + Quote(EbiFixture(name, ".json")));
        EXPECT_EQ(x.ExitCode, 0) << name << ": " << x.Output;
    }
}

TEST(EbInterfaceReader, RoundTripThroughCii)
{
    // EN 16931 CII carries no discount terms and one preceding invoice; its lower-rate VAT
    // category AA is S, and an identifier of the type DVR, no ISO/IEC 6523 scheme, is
    // written without scheme.
    ExpectCiiRoundTrip("ebinterface", EbiFixture("invoice"), [](nlohmann::ordered_json& AJson) {
        // The edits reduce the JSON to what CII can carry, so that the remaining fields must
        // survive the round trip unchanged.
        AJson["PaymentTerms"] = nlohmann::ordered_json::array();
        // Walks the whole tree with a stack, since a VAT category can stand at different depths.
        // The stored pointers stay valid because only values are replaced; no member is added or
        // removed during the walk.
        std::vector<nlohmann::ordered_json*> pending{&AJson};
        while (!pending.empty()) {
            nlohmann::ordered_json* node = pending.back();
            pending.pop_back();
            // The contains test has to come before the access: operator[] would insert a missing
            // key and could move the siblings that pending points to.
            for (const char* key : {"VatCategory", "Category"})
                if (node->is_object() && node->contains(key) && (*node)[key] == "AA")
                    (*node)[key] = "S";
            if (node->is_structured())
                for (auto& child : *node)
                    pending.push_back(&child);
        }
    });
    ExpectCiiRoundTrip("ebinterface", EbiFixture("creditnote"), [](nlohmann::ordered_json& AJson) {
        // Drops the second preceding invoice, as one is all that CII keeps.
        AJson["PrecedingInvoices"].erase(1);
        // Makes sure the fixture still has the scheme that the next line blanks. If it changes,
        // the test fails here instead of hiding a difference. The ASSERT leaves just this lambda,
        // not the test.
        ASSERT_EQ(AJson["Buyer"]["Identifiers"][0]["Scheme"], "DVR");
        AJson["Buyer"]["Identifiers"][0]["Scheme"] = "";
    });
}

// The versions before 5.0 keep their taxes in VAT/VATItem: reading them as a later
// version would report an invoice without tax, so they are refused by name.
TEST(EbInterfaceReader, VersionsBeforeFiveAreRefused)
{
    const std::string item = EbiItem("<TaxItem><TaxableAmount>100</TaxableAmount><TaxPercent TaxCategoryCode=\"S\">20</TaxPercent>"
                                     "</TaxItem><LineItemAmount>100</LineItemAmount>");
    // States the same tax as current, 20 on 100, but in the old place under VAT/VATItem. The
    // documents therefore differ in structure and not in amounts.
    const std::string old = "<Details><ItemList>" + item + "</ItemList></Details><Tax><VAT><VATItem><TaxedAmount>100</TaxedAmount>"
                            "<VATRate>20</VATRate><Amount>20</Amount></VATItem></VAT></Tax>";
    const std::string current = "<Details><ItemList>" + item + "</ItemList></Details><Tax><TaxItem><TaxableAmount>100</TaxableAmount>"
                                "<TaxPercent TaxCategoryCode=\"S\">20</TaxPercent><TaxAmount>20</TaxAmount></TaxItem></Tax>";
    // One table serves both outcomes: a version with a refusal text must throw exactly that text,
    // and one without must be read with its tax.
    struct TCase {
        const char* Version;
        const char* Refusal; // null: read
    };
    for (const TCase& c : {TCase{"3p0", "ebInterface 3.0 wird nicht unterstützt; lesbar sind die Versionen ab 5.0."},
             TCase{"4p0", "ebInterface 4.0 wird nicht unterstützt; lesbar sind die Versionen ab 5.0."},
             TCase{"4p3", "ebInterface 4.3 wird nicht unterstützt; lesbar sind die Versionen ab 5.0."}, TCase{"5p0", nullptr},
             TCase{"6p0", nullptr}, TCase{"6p1", nullptr}}) {
        // The namespace writes the version with a p, as in 4p3, while the refusal spells it 4.3.
        const std::string ns = std::string("http://www.ebinterface.at/schema/") + c.Version + "/";
        if (c.Refusal) {
            try {
                ReadEbi(Ebi(old, " DocumentType=\"Invoice\" InvoiceCurrency=\"EUR\"", ns));
                // Reached only when nothing was thrown; without it a version that is wrongly
                // accepted would pass unnoticed.
                ADD_FAILURE() << c.Version << " was read";
            } catch (const EeiXmlError& e) {
                EXPECT_STREQ(e.what(), c.Refusal);
            }
            continue;
        }
        auto invoice = ReadEbi(Ebi(current, " DocumentType=\"Invoice\" InvoiceCurrency=\"EUR\"", ns));
        EXPECT_EQ(invoice->TaxTotal.ToString(2), "20.00") << c.Version;
    }
}

// The derived totals and the stated ones agree with what Calculate makes of the lines.
TEST(EbInterfaceReader, CalculateKeepsTotals)
{
    // Runs on the fixtures because they hold complete documents, with stated totals that a
    // recalculation can be held against.
    for (const char* name : {"invoice", "creditnote"})
        ExpectCalculateKeepsTotals(*EiReadEbInterface(TeiXmlDocument::LoadFromFile(EbiFixture(name)).get()));
}

TEST(EbInterfaceReader, DocumentTypesAndCurrency)
{
    // The last pair shows that names are matched with their letter case: creditmemo is unknown and
    // falls back to 380, the code of a plain invoice, instead of giving 381.
    const std::pair<const char*, const char*> types[] = {{"CreditMemo", "381"}, {"SubsequentCredit", "381"},
        {"InvoiceForAdvancePayment", "386"}, {"SelfBilling", "389"}, {"FinalSettlement", "877"},
        {"InvoiceForPartialDelivery", "326"}, {"SubsequentDebit", "383"}, {"Invoice", "380"}, {"creditmemo", "380"}};
    for (const auto& [type, code] : types) {
        // The mapping is tested twice, directly and through the DocumentType attribute, so a
        // failure tells whether the table or the reading of the attribute broke.
        EXPECT_EQ(EiEbInterfaceDocumentType(type), code) << type;
        EXPECT_EQ(ReadEbi(Ebi("", std::string(" DocumentType=\"") + type + "\""))->TypeCode, code) << type;
    }
    auto bare = ReadEbi(Ebi("", ""));
    EXPECT_EQ(bare->TypeCode, "380");
    EXPECT_EQ(bare->CurrencyCode, ""); // not the model's EUR
}

TEST(EbInterfaceReader, NamespaceVersionAndLetterCase)
{
    EXPECT_EQ(ReadEbi(Ebi(""))->Specification, "ebinterface:6p1");
    EXPECT_EQ(ReadEbi(Ebi("", "", "http://www.ebinterface.at/schema/5p0/"))->Specification, "ebinterface:5p0");
    // The namespace is recognised in any letter case, but the version is taken over as written, so
    // 6P1 keeps its capital.
    auto upper = ReadEbi(Ebi("", "", "HTTP://WWW.EBINTERFACE.AT/SCHEMA/6P1/"));
    EXPECT_EQ(upper->Specification, "ebinterface:6P1");
    // Four near misses: a namespace without version, no namespace, another root element and a
    // slightly different path. The check and the reader must agree on each, the reader by
    // throwing.
    for (const std::string& text : {Ebi("", "", "http://www.ebinterface.at/schema"), std::string("<Invoice/>"),
             std::string("<Rechnung xmlns=\"http://www.ebinterface.at/schema/6p1/\"/>"),
             Ebi("", "", "http://www.ebinterface.at/schemas/6p1/")}) {
        EXPECT_FALSE(EiIsEbInterface(TeiXmlDocument::ParseString(text).get())) << text;
        try {
            ReadEbi(text);
            ADD_FAILURE() << text;
        } catch (const EeiXmlError& e) {
            EXPECT_EQ(std::string(e.what()), "Keine ebInterface-Datei");
        }
    }
    // A missing node is answered with false, so a caller may ask without testing for null first.
    EXPECT_FALSE(EiIsEbInterface(nullptr));
}

TEST(EbInterfaceReader, RelatedAndCancelledDocuments)
{
    const std::string related = "<RelatedDocument><InvoiceNumber>A</InvoiceNumber><InvoiceDate>2024-01-02</InvoiceDate></RelatedDocument>"
                                "<RelatedDocument><InvoiceNumber>B</InvoiceNumber></RelatedDocument>";
    const std::string cancelled = "<CancelledOriginalDocument><InvoiceNumber>C</InvoiceNumber><InvoiceDate>2023-12-01</InvoiceDate>"
                                  "</CancelledOriginalDocument>";
    // Related documents take precedence: with both kinds present the result is A and B, and C is
    // left out. The cancelled document counts when it stands alone, as below.
    auto both = ReadEbi(Ebi(related + cancelled));
    ASSERT_EQ(both->PrecedingInvoices.size(), 2u);
    EXPECT_EQ(both->PrecedingInvoices[0].Id, "A");
    EXPECT_EQ(EiFormatDate(both->PrecedingInvoices[0].IssueDate), "20240102");
    EXPECT_EQ(both->PrecedingInvoices[1].Id, "B");
    // A related document without a date is kept, with its date unset.
    EXPECT_TRUE(both->PrecedingInvoices[1].IssueDate.IsNone());
    auto alone = ReadEbi(Ebi(cancelled));
    ASSERT_EQ(alone->PrecedingInvoices.size(), 1u);
    EXPECT_EQ(alone->PrecedingInvoices[0].Id, "C");
    EXPECT_EQ(EiFormatDate(alone->PrecedingInvoices[0].IssueDate), "20231201");
}

TEST(EbInterfaceReader, PartyIdentifiers)
{
    // The VAT number of eight zeros is read as no number at all. The FN entry becomes the legal
    // registration and does not appear among the identifiers, so the four entries leave three
    // there, in document order.
    auto inv = ReadEbi(Ebi("<Biller><VATIdentificationNumber>00000000</VATIdentificationNumber>"
                           "<FurtherIdentification IdentificationType=\"FN\">FN 1a</FurtherIdentification>"
                           "<FurtherIdentification IdentificationType=\"GLN\">9012345000004</FurtherIdentification>"
                           "<FurtherIdentification IdentificationType=\"DVR\">0012345</FurtherIdentification>"
                           "<FurtherIdentification IdentificationType=\"Other\">X-1</FurtherIdentification></Biller>"));
    EXPECT_EQ(inv->Seller.VatId, "");
    EXPECT_EQ(inv->Seller.LegalRegistration, TeiId::Create("FN 1a", ""));
    ASSERT_EQ(inv->Seller.Identifiers.size(), 3u);
    // A GLN gets the scheme code 0088, DVR keeps its own name as scheme, and the type Other is
    // stored without one.
    EXPECT_EQ(inv->Seller.Identifiers[0], TeiId::Create("9012345000004", "0088"));
    EXPECT_EQ(inv->Seller.Identifiers[1], TeiId::Create("0012345", "DVR"));
    EXPECT_EQ(inv->Seller.Identifiers[2], TeiId::Create("X-1", ""));
    // Without Address the name stays as it was; without element the party is untouched.
    TeiParty party;
    party.Name = "kept";
    // A null element returns an empty string and must not reset fields that the caller has already
    // filled.
    EXPECT_EQ(EiReadEbInterfaceParty(nullptr, party), "");
    EXPECT_EQ(party.Name, "kept");
}

TEST(EbInterfaceReader, LineIdsDescriptionsAndArticleNumbers)
{
    // Two lists with two items each, none with a PositionNumber. The ids must run from 1 to 4
    // across both lists; starting again in the second would give duplicates.
    const std::string list = "<ItemList>" + EbiItem("<Description>a</Description>") + EbiItem("") + "</ItemList>";
    auto inv = ReadEbi(Ebi("<Details>" + list + list + "</Details>"));
    ASSERT_EQ(inv->Lines().size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(inv->Lines()[i]->Id, std::to_string(i + 1));

    auto item = ReadEbi(Ebi("<Details><ItemList>"
        + EbiItem("<PositionNumber>7</PositionNumber><Description>eins</Description><Description>zwei</Description>"
                  "<Description>drei</Description>"
                  "<ArticleNumber ArticleNumberType=\"BillersArticleNumber\">B1</ArticleNumber>"
                  "<ArticleNumber>B2</ArticleNumber>"
                  "<ArticleNumber ArticleNumberType=\"GTIN\">4006381333931</ArticleNumber>"
                  "<ArticleNumber ArticleNumberType=\"InvoiceRecipientsArticleNumber\">R1</ArticleNumber>")
        + "</ItemList></Details>"));
    const TeiInvoiceLine& line = *item->Lines()[0];
    // A stated PositionNumber wins over the running count, which would have given 1.
    EXPECT_EQ(line.Id, "7");
    // The first Description becomes the name and the second the description; the third, drei,
    // shows up in neither.
    EXPECT_EQ(line.ItemName, "eins");
    EXPECT_EQ(line.ItemDescription, "zwei");
    // An ArticleNumber without a type counts as the seller's, which is why B2 can replace B1.
    EXPECT_EQ(line.SellerItemId, "B2"); // a later number of the same kind replaces the earlier
    EXPECT_EQ(line.StandardItemId, TeiId::Create("4006381333931", "0160"));
    EXPECT_EQ(line.BuyerItemId, "R1");
    EXPECT_TRUE(line.PriceBaseQuantity.IsEmpty()); // no BaseQuantity attribute
}

TEST(EbInterfaceReader, LineItemWithoutQuantityOrUnitPriceFails)
{
    // Each element is left out in turn, then both; the message is the same and does not say which
    // one is missing.
    for (const char* item : {"<ListLineItem><UnitPrice>1</UnitPrice></ListLineItem>",
             "<ListLineItem><Quantity>1</Quantity></ListLineItem>", "<ListLineItem/>"}) {
        try {
            ReadEbi(Ebi(std::string("<Details><ItemList>") + item + "</ItemList></Details>"));
            ADD_FAILURE() << item;
        } catch (const EeiXmlError& e) {
            EXPECT_EQ(std::string(e.what()), "ebInterface: Position ohne Quantity oder UnitPrice") << item;
        }
    }
    // Present but empty is no error: the values have none.
    auto empty = ReadEbi(Ebi("<Details><ItemList><ListLineItem><Quantity/><UnitPrice/></ListLineItem></ItemList></Details>"));
    // What counts is that the element exists. An empty one gives an empty decimal rather than
    // zero, so the missing value stays visible in the model.
    EXPECT_TRUE(empty->Lines()[0]->Quantity.IsEmpty());
}

TEST(EbInterfaceReader, AllowancesChargesAndDerivedTotals)
{
    // Surcharges stand before reductions here, on the line and on the document, so the order
    // checked below must come from the reader and not from the XML.
    auto inv = ReadEbi(Ebi("<Details><ItemList><ListLineItem><Quantity>1</Quantity><UnitPrice>10.5</UnitPrice>"
                           "<ReductionAndSurchargeListLineItemDetails>"
                           "<SurchargeListLineItem><Amount>1</Amount></SurchargeListLineItem>"
                           "<ReductionListLineItem><Amount>2</Amount></ReductionListLineItem>"
                           "</ReductionAndSurchargeListLineItemDetails>"
                           "<LineItemAmount>10.5</LineItemAmount></ListLineItem>"
                           "<ListLineItem><Quantity>1</Quantity><UnitPrice>20</UnitPrice><LineItemAmount>20</LineItemAmount>"
                           "</ListLineItem></ItemList></Details>"
                           "<ReductionAndSurchargeDetails>"
                           "<Surcharge><BaseAmount>40</BaseAmount><Percentage>5</Percentage><Amount>2</Amount></Surcharge>"
                           "<Reduction><BaseAmount>100</BaseAmount><Amount>1.25</Amount></Reduction>"
                           "</ReductionAndSurchargeDetails>"
                           "<Tax><TaxItem><TaxAmount>3.1</TaxAmount></TaxItem><TaxItem><TaxAmount>0.05</TaxAmount></TaxItem></Tax>"));
    const auto& lineItems = inv->Lines()[0]->AllowanceCharges;
    ASSERT_EQ(lineItems.size(), 2u);
    EXPECT_FALSE(lineItems[0]->IsCharge); // reductions first
    EXPECT_EQ(lineItems[0]->Amount.ToString(), "2");
    EXPECT_TRUE(lineItems[1]->IsCharge);
    ASSERT_EQ(inv->AllowanceCharges.size(), 2u);
    const TeiAllowanceCharge& reduction = *inv->AllowanceCharges[0];
    EXPECT_FALSE(reduction.IsCharge);
    // The base of 100 is dropped because it says nothing without a percentage; the surcharge below
    // has its 5 percent and keeps its base of 40.
    EXPECT_TRUE(reduction.BaseAmount.IsEmpty()); // no Percentage
    EXPECT_EQ(reduction.Amount.ToString(), "1.25");
    EXPECT_EQ(inv->AllowanceCharges[1]->BaseAmount.ToString(), "40");
    // The sum of the stated line amounts, 10.5 + 20. The surcharge of 1 and the reduction of 2 on
    // the first line are not applied again.
    EXPECT_EQ(inv->LineTotal.ToString(), "30.5");
    EXPECT_EQ(inv->ChargeTotal.ToString(), "2");
    EXPECT_EQ(inv->AllowanceTotal.ToString(), "1.25");
    // Derived from the three totals above: 30.5 + 2 - 1.25 = 31.25.
    EXPECT_EQ(inv->TaxExclusiveAmount.ToString(), "31.25");
    // Added up from the tax items, 3.1 + 0.05.
    EXPECT_EQ(inv->TaxTotal.ToString(), "3.15");

    // A document without lines or taxes still gets zero for those sums, whereas the allowance and
    // charge totals stay empty, which tells none from an amount of zero.
    auto none = ReadEbi(Ebi(""));
    EXPECT_EQ(none->LineTotal.ToString(), "0");
    EXPECT_TRUE(none->AllowanceTotal.IsEmpty());
    EXPECT_TRUE(none->ChargeTotal.IsEmpty());
    EXPECT_EQ(none->TaxTotal.ToString(), "0");
}

TEST(EbInterfaceReader, PaymentMethods)
{
    struct TCase {
        const char* Method;
        const char* MeansCode;
    };
    // Several payment elements yield one code: a card beside a bank transfer gives 48, but
    // OtherPayment beside it leaves 58. A PaymentMethod with just a comment sets no code.
    const TCase cases[] = {
        {"<UniversalBankTransaction/><OtherPayment/>", "58"},
        {"<OtherPayment/>", "ZZZ"},
        {"<SEPADirectDebit/>", "59"},
        {"<SEPADirectDebit/><UniversalBankTransaction/>", "58"},
        {"<UniversalBankTransaction/><PaymentCard/>", "48"},
        {"<Comment>bar</Comment>", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ReadEbi(Ebi(std::string("<PaymentMethod>") + c.Method + "</PaymentMethod>"))->Payment.MeansCode, c.MeansCode)
            << c.Method;
    // Each account becomes a credit transfer of its own. The IBAN is preferred where both numbers
    // are given, so the 9 is ignored; the plain account number serves when there is no IBAN.
    auto account = ReadEbi(Ebi("<PaymentMethod><UniversalBankTransaction><BeneficiaryAccount><BankAccountNr>12345</BankAccountNr>"
                               "</BeneficiaryAccount><BeneficiaryAccount><IBAN>AT611904300234573201</IBAN>"
                               "<BankAccountNr>9</BankAccountNr></BeneficiaryAccount></UniversalBankTransaction></PaymentMethod>"));
    ASSERT_EQ(account->Payment.CreditTransfers.size(), 2u);
    EXPECT_EQ(account->Payment.CreditTransfers[0].AccountId, "12345");
    EXPECT_EQ(account->Payment.CreditTransfers[1].AccountId, "AT611904300234573201");
}

TEST(EbInterfaceReader, CommentLinesAreNotes)
{
    // The text ends in two line breaks, so a plain split would give four pieces; the empty ones
    // must not become notes.
    auto inv = ReadEbi(Ebi("<Comment>Erste Zeile\nZweite Zeile\n\n</Comment>"));
    ASSERT_EQ(inv->Notes.size(), 2u);
    EXPECT_EQ(inv->Notes[0].Text, "Erste Zeile");
    EXPECT_EQ(inv->Notes[1].Text, "Zweite Zeile");
    EXPECT_EQ(inv->Notes[1].SubjectCode, "");
}

}
