/*
 * Tests the lists of element paths each CII profile allows and the pruning that removes everything
 * else from a document. Profiles are numbered 0 to 4, from MINIMUM to EXTENDED, and every list
 * contains the one before it. The first cases check the lists themselves and the shared lookup
 * sets built from them. The later ones prune small documents, a very deep one and the writer's
 * real output, then compare the warnings and what is left; the last goes through the command-line
 * tool.
 */
#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "EInvoiceTestSupport.h"
#include "velEInvoice/CiiPathSets.h"
#include "velEInvoice/CiiReader.h"
#include "velEInvoice/CiiWriter.h"
#include "velEInvoice/ReaderHelpers.h"
#include "velEInvoice/UblReader.h"

using namespace velEInvoice;
using namespace velEInvoice::Test;

namespace {

// Start of each warning the pruning adds, followed by the path of the removed element. Paths carry
// local names without namespace prefixes, as the two constants below show.
const std::string Prefix = "Im Profil nicht vorgesehen, weggelassen: ";
const std::string Seller = "CrossIndustryInvoice/SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/SellerTradeParty";
const std::string Line = "CrossIndustryInvoice/SupplyChainTradeTransaction/IncludedSupplyChainTradeLineItem";

// Copying into a set drops duplicates, so a set smaller than the list's Count reveals a path
// listed twice.
std::set<std::string> PathsOf(int AIndex)
{
    const TeiCiiPathList& list = EiCiiPathLists[AIndex];
    return std::set<std::string>(list.Paths, list.Paths + list.Count);
}

TEST(CiiPathSets, SizesInclusionAndClosure)
{
    // The exact sizes are pinned, so adding or removing a path in any profile has to be followed
    // by a change here.
    const int sizes[] = {40, 191, 277, 441, 1417};
    for (int i = 0; i < EiCiiPathSetCount; ++i) {
        std::set<std::string> paths = PathsOf(i);
        EXPECT_EQ(static_cast<int>(paths.size()), sizes[i]) << i; // no path twice
        EXPECT_EQ(EiCiiPathLists[i].Count, sizes[i]);
        // The elements are plain char pointers; without the string_view comparison the check would
        // order addresses instead of texts.
        EXPECT_TRUE(std::is_sorted(EiCiiPathLists[i].Paths, EiCiiPathLists[i].Paths + EiCiiPathLists[i].Count,
            [](const char* a, const char* b) { return std::string_view(a) < std::string_view(b); }));
        for (const std::string& path : paths) {
            // Every path needs its parent in the same list: ".../PostalTradeAddress/CountryID"
            // requires ".../PostalTradeAddress". Pruning removes an element together with its
            // children, so a missing parent would take allowed content with it. Only the root has
            // no slash.
            size_t slash = path.rfind('/');
            if (slash == std::string::npos)
                EXPECT_EQ(path, "CrossIndustryInvoice");
            else
                EXPECT_TRUE(paths.count(path.substr(0, slash))) << i << ": " << path;
        }
        if (i > 0) {
            // std::includes needs both ranges sorted, which std::set guarantees.
            std::set<std::string> previous = PathsOf(i - 1);
            EXPECT_TRUE(std::includes(paths.begin(), paths.end(), previous.begin(), previous.end())) << i;
        }
        EXPECT_EQ(EiCiiAllowedPaths(i).size(), static_cast<size_t>(sizes[i]));
    }
    // 441 - 277 = 164 paths separate EN 16931 from BASIC.
    EXPECT_EQ(PathsOf(3).size() - PathsOf(2).size(), 164u);
    EXPECT_TRUE(EiCiiPathAllowed(0, Seller + "/PostalTradeAddress/CountryID"));
    // MINIMUM knows the seller's country but no other part of the address tested here. The lookup
    // is also case-sensitive, as the next check shows.
    EXPECT_FALSE(EiCiiPathAllowed(0, Seller + "/PostalTradeAddress/CityName"));
    EXPECT_FALSE(EiCiiPathAllowed(4, "crossindustryinvoice"));
    TCommandResult paths = RunCommand(VelInvoice() + " paths --profile minimum");
    EXPECT_EQ(paths.ExitCode, 0);
    // The tool prints one path per line, so the newlines equal the size of the MINIMUM list.
    EXPECT_EQ(std::count(paths.Output.begin(), paths.Output.end(), '\n'), 40);
}

// Threads asking for one set at the same time end with one shared set.
TEST(CiiPathSets, OneSetForConcurrentCallers)
{
    for (int round = 0; round < 20; ++round) {
        // Dropping the sets makes each round build them anew; otherwise only the first round would
        // have threads competing. It invalidates earlier references, which is fine here because
        // the threads of the previous round have been joined.
        EiFreeCiiPathSets();
        // The threads spin on this flag, so that they make their calls as close together as
        // possible.
        std::atomic<bool> go{false};
        std::vector<const TeiCiiPathSet*> seen(8);
        std::vector<std::thread> threads;
        // Each thread gets its own copy of t and writes just its own slot of the presized vector,
        // so the results need no lock. They are read after every thread has been joined.
        for (size_t t = 0; t < seen.size(); ++t)
            threads.emplace_back([&, t] {
                while (!go.load())
                    std::this_thread::yield();
                seen[t] = &EiCiiAllowedPaths(4);
            });
        go = true;
        for (auto& thread : threads)
            thread.join();
        for (const TeiCiiPathSet* set : seen)
            EXPECT_EQ(set, seen[0]);
        EXPECT_EQ(seen[0], &EiCiiAllowedPaths(4));
    }
}

// Wraps the given children of the header agreement in the smallest CII document around them.
// AAgreement must use the prefix ram, which is bound on the root.
std::unique_ptr<TeiXmlDocument> PathSetDocument(const std::string& AAgreement)
{
    return TeiXmlDocument::ParseString(
        "<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\" "
        "xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100\">"
        "<rsm:SupplyChainTradeTransaction><ram:ApplicableHeaderTradeAgreement>"
        + AAgreement + "</ram:ApplicableHeaderTradeAgreement></rsm:SupplyChainTradeTransaction></rsm:CrossIndustryInvoice>");
}

TEST(CiiPathSets, PruneReportsRemovedContentLastFirst)
{
    auto document = PathSetDocument("<ram:SellerTradeParty><ram:Name>Lieferant</ram:Name><ram:PostalTradeAddress><ram:PostcodeCode>10115</ram:PostcodeCode>"
                        "<ram:LineOne>Hauptstraße 1</ram:LineOne><ram:LineTwo/><ram:CityName>Berlin</ram:CityName><ram:CountryID>DE</ram:CountryID>"
                        "</ram:PostalTradeAddress><ram:DefinedTradeContact><ram:PersonName>A</ram:PersonName></ram:DefinedTradeContact>"
                        "<ram:Description/><ram:Description/></ram:SellerTradeParty>"
                        "<ram:SalesAgentTradeParty><ram:Name>X</ram:Name></ram:SalesAgentTradeParty>"
                        "<ram:SalesAgentTradeParty><ram:Name>Y</ram:Name></ram:SalesAgentTradeParty>");
    std::vector<std::string> warnings;
    // Against MINIMUM, only the seller's name and country survive from this agreement.
    EiPruneCii(document->Root(), 0, &warnings);
    const std::string agreement = "CrossIndustryInvoice/SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement";
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            Prefix + agreement + "/SalesAgentTradeParty",        // twice, reported once
                            Prefix + Seller + "/DefinedTradeContact",            // with its child, reported once
                            Prefix + Seller + "/PostalTradeAddress/CityName",    // the last child first
                            Prefix + Seller + "/PostalTradeAddress/LineOne",
                            Prefix + Seller + "/PostalTradeAddress/PostcodeCode", // the empty ones go silently
                        }));
    std::string saved = document->SaveToString(xiNone);
    // The saved text uses the prefix ns2 for the ram namespace. The expected piece closes the
    // address right after CountryID and the seller right after the address, which proves that the
    // empty LineTwo and Description elements are gone although no warning named them.
    EXPECT_EQ(saved.find("<ns2:ApplicableHeaderTradeAgreement><ns2:SellerTradeParty><ns2:Name>Lieferant</ns2:Name><ns2:PostalTradeAddress>"
                         "<ns2:CountryID>DE</ns2:CountryID></ns2:PostalTradeAddress></ns2:SellerTradeParty>"
                         "</ns2:ApplicableHeaderTradeAgreement>")
            != std::string::npos,
        true)
        << saved;

    auto silent = PathSetDocument("<ram:SalesAgentTradeParty><ram:Name>X</ram:Name></ram:SalesAgentTradeParty>");
    // Warnings are optional: with a null list the pruning still removes the element, and the
    // agreement is left with no children.
    EiPruneCii(silent->Root(), 0, nullptr);
    EXPECT_EQ(silent->Root()->GetChild(0)->GetChild(0)->Count(), 0);
    // A null root is accepted and does nothing.
    EiPruneCii(nullptr, 0, &warnings);
}

TEST(CiiPathSets, PruneWalksDeepTreesWithoutRecursion)
{
    auto document = PathSetDocument("");
    TeiXmlNode* node = document->Root()->GetChild(0)->GetChild(0);
    node = node->Add(EiCiiRam, "SellerTradeParty");
    // One call frame per level would put 100,000 frames on the stack here, so the walk has to keep
    // its own position in the tree.
    for (int i = 0; i < 100000; ++i)
        node = node->Add(EiCiiRam, "Name");
    // The text gives the removed branch content; elements without any go without a warning. The
    // cut is at the second Name, the first path that is not allowed, and takes the whole rest of
    // the chain with it in one warning.
    node->SetText("tief");
    std::vector<std::string> warnings;
    EiPruneCii(document->Root(), 4, &warnings);
    EXPECT_EQ(warnings, (std::vector<std::string>{Prefix + Seller + "/Name/Name"}));
}

// A maximal invoice written for each profile loses by the pruning only what the writer's
// own level tests let through by the two rules of the profiles: the seller's whole
// address in MINIMUM and the tax point date in BASIC WL and BASIC.
TEST(CiiPathSets, WriterStaysWithinEachProfile)
{
    auto invoice = EiReadUbl(TeiXmlDocument::LoadFromFile(VELMORA_TEST_DATA_DIR "/ubl/invoice.xml").get());
    auto extended = EiReadCii(TeiXmlDocument::LoadFromFile(VELMORA_TEST_DATA_DIR "/cii/extended.xml").get());
    // The UBL fixture is filled up with parts of the extended CII fixture and a few values set by
    // hand, so that as many elements as possible reach the writer. A field left empty would test
    // nothing, because nothing would be written for it.
    invoice->ShipFrom = extended->ShipFrom;
    invoice->Invoicer = extended->Invoicer;
    invoice->Invoicee = extended->Invoicee;
    invoice->PaymentTerms = extended->PaymentTerms;
    invoice->ProjectName = "Projekt";
    invoice->TenderOrLotReference = "LOS-1";
    invoice->Seller.Identifiers.push_back(TeiId::Create("plain", ""));
    invoice->Payee.Address = invoice->Seller.Address;
    invoice->Payee.Contact = invoice->Seller.Contact;
    // The model's code 35 becomes 29 in CII, the value searched for below.
    invoice->VatBreakdown[0]->DueDateCode = "35";
    const std::string tax = "CrossIndustryInvoice/SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement/ApplicableTradeTax/TaxPointDate";
    for (TeiCiiScope scope : {csMinimum, csBasicWL, csBasic, csEN16931, csExtended}) {
        std::vector<std::string> warnings;
        auto document = EiWriteCii(*invoice, scope, &warnings);
        for (const std::string& warning : warnings) {
            // rfind with start position 0 can match only at the beginning, so this is a
            // starts-with test.
            if (warning.rfind(Prefix, 0) != 0)
                continue; // the writer's own warnings
            std::string path = warning.substr(Prefix.size());
            // The path must continue after the slash: a warning for the address element itself
            // would not be excused, since MINIMUM allows it.
            bool address = scope == csMinimum && path.rfind(Seller + "/PostalTradeAddress/", 0) == 0;
            bool taxPoint = (scope == csBasicWL || scope == csBasic) && path == tax;
            // Lines are written whole from BASIC (no level test inside a line), so BASIC
            // prunes the parts of a line that only EN 16931 knows.
            bool line = scope == csBasic && path.rfind(Line + "/", 0) == 0 && EiCiiPathAllowed(3, path);
            EXPECT_TRUE(address || taxPoint || line) << int(scope) << ": " << path;
        }
        // Proves that the excused case really occurs: the tax point date was written and then
        // pruned, while the due date code of the same tax entry stays.
        if (scope == csBasicWL) {
            std::string text = document->SaveToString(xiNone);
            EXPECT_NE(text.find("<ram:DueDateTypeCode>29</ram:DueDateTypeCode>"), std::string::npos);
            EXPECT_EQ(text.find("TaxPointDate"), std::string::npos);
            EXPECT_NE(std::find(warnings.begin(), warnings.end(), Prefix + tax), warnings.end());
        }
        // The same for MINIMUM: the city must have been written and removed, or the exception
        // above would cover nothing.
        if (scope == csMinimum) {
            EXPECT_NE(std::find(warnings.begin(), warnings.end(), Prefix + Seller + "/PostalTradeAddress/CityName"), warnings.end());
        }
        // xmllint prints nothing for well-formed input. No schema is given, so only
        // well-formedness is checked, not the profile.
        EXPECT_EQ(RunCommand("printf '%s' " + Quote(document->SaveToString(xiNone)) + " | xmllint --noout - 2>&1").Output, "");
    }
}

TEST(CiiPathSets, PruneThroughTheTool)
{
    TTempDir dir;
    TCommandResult r = RunCommand(VelInvoice() + " prune --profile minimum " + Quote(VELMORA_TEST_DATA_DIR "/cii/en16931.xml") + " "
        + Quote(dir.File("min.xml")));
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    // The newline directly after the path shows that the line item was reported as a whole and not
    // by its children.
    EXPECT_NE(r.Output.find(Prefix + "CrossIndustryInvoice/SupplyChainTradeTransaction/IncludedSupplyChainTradeLineItem\n"), std::string::npos);
    auto pruned = TeiXmlDocument::LoadFromFile(dir.File("min.xml"));
    // Checks the written file too, not just the tool's messages.
    EXPECT_EQ(Find(pruned->Root(), EiCiiRsm, "SupplyChainTradeTransaction")->FindAll(EiCiiRam, "IncludedSupplyChainTradeLineItem").size(), 0u);
    EXPECT_EQ(RunCommand(VelInvoice() + " prune --profile full a b").ExitCode, 2);
}

}
