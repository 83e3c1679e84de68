// Exchange answers built to hurt: nesting as deep as the answer's size allows, and items
// or folders nested in one another. Readers neither recurse per level nor walk the
// subtree again for every nested match (work counters and a small-stack probe).

#include "Infrastructure/Ews/EwsDom.h"
#include "Infrastructure/Ews/EwsMailItemReader.h"
#include "Infrastructure/Ews/EwsReaders.h"
#include "Infrastructure/Ews/ExchangeOutlookXml.h"

#include "../SmallStack.h"
#include "Core/Exceptions.h"
#include "Core/ScanWork.h"

#include <gtest/gtest.h>

namespace Velmora::Infrastructure {
namespace {

using Testing::RunOnSmallStack;

// Joins ATimes copies of AText. Zero copies give an empty string, so a depth of 0 leaves the
// surrounding XML flat.
std::string Repeat(const std::string& AText, size_t ATimes)
{
    std::string result;
    // The final size is known up front, so 20000 appends cause no repeated reallocation.
    result.reserve(AText.size() * ATimes);
    for (size_t i = 0; i < ATimes; ++i)
        result += AText;
    return result;
}

// A ResponseCode whose text sits ADepth elements deep.
std::string DeepResponseCode(size_t ADepth, const std::string& ACode)
{
    return "<s:Envelope xmlns:s='urn:s' xmlns:m='urn:m'><s:Body><m:ResponseCode>" + Repeat("<m:x>", ADepth) + ACode
        + Repeat("</m:x>", ADepth) + "</m:ResponseCode></s:Body></s:Envelope>";
}

// Deep enough that recursion shows: at only 100 bytes of stack per level, 20000 levels would
// already need about 2 MB.
constexpr size_t DeepLevels = 20000;

TEST(EwsHostileAnswers, OutlookSessionTextsOfDeepAnswersNeedNoStackPerLevel)
{
    // Both documents are parsed, searched and destroyed inside the lambda, so each of these steps
    // has to manage with the small stack.
    RunOnSmallStack([] {
        TEwsXmlDocument ok = LoadEwsXml(DeepResponseCode(DeepLevels, "NoError"));
        EXPECT_NO_THROW(ExchangeOutlookXml::CheckAllResponseCodes(*ok, "Regeln lesen"));
        // The code is not a direct text child of ResponseCode but lies 20000 elements further
        // down, so the text must be gathered from descendants.
        EXPECT_EQ(ExchangeOutlookXml::TrimmedText(*ok, "ResponseCode"), "NoError");
        TEwsXmlDocument failed = LoadEwsXml(DeepResponseCode(DeepLevels, "ErrorAccessDenied"));
        // The wording of the message matters here, not just the exception type, hence the catch
        // block. ADD_FAILURE covers the case that nothing is thrown.
        try {
            ExchangeOutlookXml::CheckAllResponseCodes(*failed, "Regeln lesen");
            ADD_FAILURE() << "no error";
        } catch (const Core::EInvalidOperation& e) {
            EXPECT_STREQ(e.what(), "Regeln lesen: Exchange meldet ErrorAccessDenied.");
        }
    });
}

TEST(EwsHostileAnswers, RuleXmlOfDeepNestingGetsItsNamespaces)
{
    // The rule uses the prefixes t and q without declaring either, as a fragment cut out of a
    // larger answer would.
    const std::string rule = "<t:Rule>" + Repeat("<q:c>", DeepLevels) + Repeat("</q:c>", DeepLevels) + "</t:Rule>";
    RunOnSmallStack([&] {
        const std::string declared = ExchangeOutlookXml::DeclareRuleNamespaces(rule);
        EXPECT_NE(declared.find("xmlns:q=\"http://schemas.microsoft.com/exchange/services/2006/types\""), std::string::npos);
        EXPECT_EQ(declared.find("xmlns:t="), std::string::npos);  // the envelope declares t
        // Here the declaration of q sits on the wrapper r, outside the rule. The first child of
        // the document is r and its first child is the rule, so the extracted text must bring
        // along a declaration inherited from an ancestor.
        TEwsXmlDocument answer = LoadEwsXml("<r xmlns:q='urn:q'>" + rule + "</r>");
        const std::string alone = ExchangeOutlookXml::SelfContainedXml(answer->first_child().first_child());
        EXPECT_NE(alone.find("xmlns:q=\"urn:q\""), std::string::npos);
    });
}

// Message > Items > Message > Items ... ADepth deep, each message with its own subject.
std::string NestedMessages(size_t ADepth)
{
    std::string open, close;
    for (size_t i = 0; i < ADepth; ++i) {
        open += "<t:Items><t:Message><t:ItemId Id='m" + std::to_string(i) + "'/><t:Subject>s" + std::to_string(i) + "</t:Subject>";
        // Closing tags are put in front, so the text mirrors the opening order: the innermost
        // message closes first.
        close = "</t:Message></t:Items>" + close;
    }
    return "<m:R xmlns:m='urn:m' xmlns:t='urn:t'><m:RootFolder>" + open + close + "</m:RootFolder></m:R>";
}

// Appends the items read from AAnswer to AItems and returns the work counted. Parsing happens
// before the measurement, so only collecting and reading the items count.
uint64_t MailItemWork(const std::string& AAnswer, std::vector<TEwsMailItem>& AItems)
{
    TEwsXmlDocument document = LoadEwsXml(AAnswer);
    return Core::MeasureScanWork([&] {
        for (pugi::xml_node element : CollectEwsMailItems(*document))
            AItems.push_back(ReadEwsMailItem(element, "acc", "folder", "inbox"));
    });
}

TEST(EwsHostileAnswers, ItemsNestedInItemsAreReadOnceAndLinearly)
{
    std::vector<TEwsMailItem> items;
    const uint64_t work = MailItemWork(NestedMessages(2000), items);
    // The outer message is the answer's item; what it holds is its content, and its own
    // fields come from its own children only.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Message.ServerId, "m0");
    EXPECT_EQ(items[0].Message.Subject, "s0");
    std::vector<TEwsMailItem> twice;
    const uint64_t workTwice = MailItemWork(NestedMessages(4000), twice);
    // Twice the depth may cost about twice the work, and 2.2 leaves a little room for fixed costs.
    // Walking the subtree again for each nested match would grow with the square and give a factor
    // near 4.
    EXPECT_LT(static_cast<double>(workTwice), 2.2 * static_cast<double>(work));
}

TEST(EwsHostileAnswers, AnItemReadsOnlyItsOwnFields)
{
    // The inner message's fields must not stand in for the outer's missing ones.
    std::vector<TEwsMailItem> items;
    // The outer message has only an id and an attached message, while the inner one carries
    // subject, read flag, sender and a file attachment. The second message shows that fields which
    // are the item's own, flag and category, are still found.
    MailItemWork("<m:R xmlns:m='urn:m' xmlns:t='urn:t'><m:Items><t:Message><t:ItemId Id='outer'/>"
                 "<t:Attachments><t:ItemAttachment><t:Message><t:ItemId Id='inner'/><t:Subject>inner</t:Subject>"
                 "<t:IsRead>true</t:IsRead><t:From><t:Mailbox><t:EmailAddress>x@y.test</t:EmailAddress></t:Mailbox></t:From>"
                 "<t:Attachments><t:FileAttachment><t:AttachmentId Id='fa'/></t:FileAttachment></t:Attachments>"
                 "</t:Message></t:ItemAttachment></t:Attachments></t:Message>"
                 "<t:Message><t:ItemId Id='second'/><t:Flag><t:FlagStatus>Flagged</t:FlagStatus></t:Flag>"
                 "<t:Categories><t:String>Rot</t:String></t:Categories></t:Message></m:Items></m:R>",
        items);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Message.ServerId, "outer");
    EXPECT_EQ(items[0].Message.Subject, "");
    EXPECT_FALSE(items[0].Message.IsRead);
    EXPECT_EQ(items[0].Message.FromAddress, "");
    // The FileAttachment belongs to the inner message and must not be credited to the outer one.
    EXPECT_TRUE(items[0].Attachments.empty());
    EXPECT_EQ(items[1].Message.ServerId, "second");
    EXPECT_TRUE(items[1].Message.IsFlagged);
    EXPECT_EQ(items[1].Categories, std::vector<std::string> {"Rot"});
}

// FindFolder answer whose Folder elements nest ADepth deep inside one another.
std::string NestedFolders(size_t ADepth)
{
    std::string open, close;
    for (size_t i = 0; i < ADepth; ++i) {
        open += "<t:Folder><t:FolderId Id='f" + std::to_string(i) + "'/><t:DisplayName>d" + std::to_string(i) + "</t:DisplayName>";
        close = "</t:Folder>" + close;
    }
    // IncludesLastItemInRange marks the page as the last one. Only f0 is a direct child of
    // Folders; the others each sit inside the folder before them.
    return "<s:Envelope xmlns:s='urn:s' xmlns:m='urn:m' xmlns:t='urn:t'><s:Body><m:ResponseCode>NoError</m:ResponseCode>"
           "<m:RootFolder IncludesLastItemInRange='true'><t:Folders>"
        + open + close + "</t:Folders></m:RootFolder></s:Body></s:Envelope>";
}

TEST(EwsHostileAnswers, FoldersNestedInFoldersAreReadLinearly)
{
    TEwsFolderHierarchyPage page;
    // ReadEwsFolderPage takes the answer as text, so whatever it counts while loading is part of
    // the measurement, unlike in MailItemWork.
    const uint64_t work = Core::MeasureScanWork([&] { page = ReadEwsFolderPage(NestedFolders(2000), 0, false); });
    ASSERT_EQ(page.Folders.size(), 1u);
    EXPECT_EQ(page.Folders[0].ServerId, "f0");
    EXPECT_EQ(page.Folders[0].DisplayName, "d0");
    // Only the work matters in the second run, so its page is dropped. The bound is the same as
    // for messages: linear reading doubles, quadratic reading quadruples.
    const uint64_t workTwice = Core::MeasureScanWork([&] { ReadEwsFolderPage(NestedFolders(4000), 0, false); });
    EXPECT_LT(static_cast<double>(workTwice), 2.2 * static_cast<double>(work));
}

}
}
