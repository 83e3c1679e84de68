/*
 * Exercises the way from a CrossIndustryDocument tree to a CII tree and on to the invoice object,
 * once through the command line program and otherwise through the reader functions. The conversion
 * builds a second document and leaves its source unchanged, so one parsed source can be converted
 * first and read afterwards. The namespace and element name tables are also called directly,
 * because a full fixture reaches just some of their branches. The remaining cases cover which
 * roots are taken, which error is raised otherwise, and a tree too deep for recursive code.
 */
#include <string>

#include <gtest/gtest.h>

#include "EInvoiceTestSupport.h"
#include "velEInvoice/CiiReader.h"
#include "velEInvoice/Zugferd1Reader.h"

using namespace velEInvoice;
using namespace velEInvoice::Test;

namespace {

// The macro has to expand to a string literal, since the path is joined to it by literal
// concatenation.
const std::string Comfort = VELMORA_TEST_DATA_DIR "/zugferd1/comfort.xml";

TEST(Zugferd1Reader, FixtureReadsToGoldenJson)
{
    TCommandResult r = RunCommand(VelInvoice() + " read " + Quote(Comfort));
    // Stops here on a failed run and prints its output, before the JSON comparison adds a second,
    // misleading failure.
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    // Compares the whole output, so a change in member order or whitespace also needs a new golden
    // file.
    EXPECT_EQ(r.Output, ReadText(VELMORA_TEST_DATA_DIR "/zugferd1/comfort.json"));
}

TEST(Zugferd1Reader, ConversionByTheNamespaceAndElementTables)
{
    auto source = TeiXmlDocument::LoadFromFile(Comfort);
    // Serialized before the first call and compared twice: after the conversion and again after
    // the reading at the end.
    std::string before = source->SaveToString();
    auto converted = EiConvertZugferd1(source.get());
    EXPECT_TRUE(EiIsCii(converted.get()));
    EXPECT_EQ(source->SaveToString(), before);
    const TeiXmlNode* root = converted->Root();
    const TeiXmlNode* transaction = root->Find(EiCiiRsm, "SupplyChainTradeTransaction");
    // Has to be fatal, because the next lines dereference the node.
    ASSERT_NE(transaction, nullptr);
    const TeiXmlNode* agreement = transaction->Find(EiCiiRam, "ApplicableHeaderTradeAgreement");
    EXPECT_NE(Find(agreement, EiCiiRam, "SellerTradeParty")->Find(EiCiiRam, "ID"), nullptr); // a party's ID stays
    // Under a referenced document the ID element is renamed, in contrast to the party ID above.
    EXPECT_EQ(ChildText(Find(agreement, EiCiiRam, "BuyerOrderReferencedDocument"), EiCiiRam, "IssuerAssignedID"), "B-2014-77");
    const TeiXmlNode* settlement = transaction->Find(EiCiiRam, "ApplicableHeaderTradeSettlement");
    // One source element gets two names by where it stands: Header in the settlement here, Line
    // below the line item further down.
    EXPECT_NE(Find(settlement, EiCiiRam, "SpecifiedTradeSettlementHeaderMonetarySummation"), nullptr);
    const TeiXmlNode* line = transaction->Find(EiCiiRam, "IncludedSupplyChainTradeLineItem");
    const TeiXmlNode* lineSettlement = Find(line, EiCiiRam, "SpecifiedLineTradeSettlement");
    EXPECT_NE(Find(lineSettlement, EiCiiRam, "SpecifiedTradeSettlementLineMonetarySummation"), nullptr);
    // The conversion renames the element and keeps its text, so the rate is still "19.00" here;
    // the invoice's number below prints as "19".
    EXPECT_EQ(ChildText(Find(lineSettlement, EiCiiRam, "ApplicableTradeTax"), EiCiiRam, "RateApplicablePercent"), "19.00");
    // The converted document is well-formed CII that reads back the same.
    auto again = TeiXmlDocument::ParseString(converted->SaveToString());
    EXPECT_TRUE(EiIsCii(again.get()));

    // Takes the unconverted source, not the tree converted above.
    auto invoice = EiReadZugferd1(source.get());
    EXPECT_EQ(invoice->PurchaseOrderReference, "B-2014-77");
    EXPECT_EQ(invoice->DespatchAdviceReference, "LS-2014-88");
    ASSERT_EQ(invoice->Lines().size(), 1u);
    EXPECT_EQ(invoice->Lines()[0]->NetAmount.ToString(), "90");
    EXPECT_EQ(invoice->Lines()[0]->VatRate.ToString(), "19");
    EXPECT_EQ(invoice->AllowanceCharges[0]->VatRate.ToString(), "19");
    EXPECT_EQ(invoice->Seller.Identifiers.front().Value, "549910");
    EXPECT_EQ(invoice->LineTotal.ToString(), "90");
    // The identifier is still the source's own: names and namespaces are mapped, this text is not.
    EXPECT_EQ(invoice->Specification, "urn:ferd:CrossIndustryDocument:invoice:1p0:comfort");
    EXPECT_EQ(source->SaveToString(), before);
}

TEST(Zugferd1Reader, NamesAndNamespaces)
{
    // The three data type namespaces are recognised whatever version ends them: 15, 12 or nothing
    // after the colon. The invoice namespace has to match in full, so 1p1 comes back unchanged, as
    // does an empty string.
    EXPECT_EQ(EiZugferd1Namespace("urn:un:unece:uncefact:data:standard:UnqualifiedDataType:15"), EiCiiUdt);
    EXPECT_EQ(EiZugferd1Namespace("urn:un:unece:uncefact:data:standard:QualifiedDataType:12"), EiCiiQdt);
    EXPECT_EQ(EiZugferd1Namespace("urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:"), EiCiiRam);
    EXPECT_EQ(EiZugferd1Namespace("urn:ferd:CrossIndustryDocument:invoice:1p0"), EiCiiRsm);
    EXPECT_EQ(EiZugferd1Namespace("urn:ferd:CrossIndustryDocument:invoice:1p1"), "urn:ferd:CrossIndustryDocument:invoice:1p1");
    EXPECT_EQ(EiZugferd1Namespace(""), "");
    // The arguments are the element, its parent and a number. ID changes below both
    // ReferencedDocument parents, with 1 as with 2, and stays below a party.
    EXPECT_EQ(EiZugferd1ElementName("ID", "InvoiceReferencedDocument", 1), "IssuerAssignedID");
    EXPECT_EQ(EiZugferd1ElementName("ID", "CustomerOrderReferencedDocument", 2), "IssuerAssignedID");
    EXPECT_EQ(EiZugferd1ElementName("ID", "SellerTradeParty", 1), "ID");
    // Here the number decides and the parent "x" plays no part: 2 gives the Line name, 1 the
    // Header name.
    EXPECT_EQ(EiZugferd1ElementName("SpecifiedTradeSettlementMonetarySummation", "x", 2), "SpecifiedTradeSettlementLineMonetarySummation");
    EXPECT_EQ(EiZugferd1ElementName("SpecifiedTradeSettlementMonetarySummation", "x", 1), "SpecifiedTradeSettlementHeaderMonetarySummation");
    EXPECT_EQ(EiZugferd1ElementName("ApplicablePercent", "Anything", 1), "RateApplicablePercent");
}

TEST(Zugferd1Reader, RootsAcceptedAndRefused)
{
    // The root is accepted by its local name although its namespace is unknown. After conversion
    // the root counts as CII, while the child is renamed but keeps "urn:unexpected".
    auto other = TeiXmlDocument::ParseString("<CrossIndustryDocument xmlns=\"urn:unexpected\"><HeaderExchangedDocument/></CrossIndustryDocument>");
    EXPECT_TRUE(EiIsZugferd1(other.get()));
    auto converted = EiConvertZugferd1(other.get());
    EXPECT_TRUE(EiIsCii(converted.get()));
    EXPECT_NE(converted->Root()->Find("urn:unexpected", "ExchangedDocument"), nullptr);
    auto cii = TeiXmlDocument::ParseString("<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\"/>");
    try {
        EiReadZugferd1(cii.get());
        // Reached when nothing was thrown; without it a missing exception would pass unnoticed.
        // The try block is there to compare the message too.
        ADD_FAILURE();
    } catch (const EeiXmlError& e) {
        EXPECT_STREQ(e.what(), "Keine ZUGFeRD-1.0-Datei (CrossIndustryDocument)");
    }
    EXPECT_THROW(EiConvertZugferd1(nullptr), EeiXmlError);
}

// A tree deeper than the parser allows, built in code, converts on a flat call stack.
TEST(Zugferd1Reader, DeepTreeConverts)
{
    TeiXmlDocument doc;
    TeiXmlNode* node = doc.CreateRoot("urn:ferd:CrossIndustryDocument:invoice:1p0", "CrossIndustryDocument");
    // Add returns the new child, so this builds a single chain. Code that recurses once per level
    // would risk exhausting the call stack at this depth.
    for (int i = 0; i < 100000; ++i)
        node = node->Add("urn:x", "Nested");
    auto converted = EiConvertZugferd1(&doc);
    int depth = 0;
    // Counts the steps from the root down to the childless node, so 100000 nested nodes give
    // 100000 with the root left out.
    for (const TeiXmlNode* n = converted->Root(); n->Count() > 0; n = n->GetChild(0))
        ++depth;
    EXPECT_EQ(depth, 100000);
}

}
