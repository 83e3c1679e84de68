/*
 * Checks how roaming settings are written to JSON and read back, and which documents the reader
 * refuses. Decode gathers the reader's many output parameters in one TDecoded, Document puts a
 * valid schema and version in front of the members under test, and ErrorOf turns a refusal into
 * its text so that tables of cases can compare it. The first tests cover the writer, the later
 * ones feed hand-written JSON to the reader to pin down limits, defaults and the order of the
 * checks.
 */
#include "Application/Outlook/OutlookRoamingCodec.h"

#include "Core/Exceptions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Velmora;
using namespace Velmora::Application;

// Records are written with SourceAccount and read for ImportAccount, so a reader that kept the
// written account would be noticed.
const Core::TEntityId ImportAccount = "aaaaaaaa-0000-0000-0000-000000000001";
const Core::TEntityId SourceAccount = "bbbbbbbb-0000-0000-0000-000000000002";

// Builds a valid entity id from a number: Id(7) ends in 000000000007. The text has 36 characters,
// which fit the buffer together with the terminating zero.
std::string Id(int ANumber)
{
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-0000-0000-%012d", ANumber);
    return text;
}

// HasTemplates and the two sync numbers start with values other than the reader's defaults of
// false and -1, so a test can see that the reader sets them even when the document lacks them or
// the call fails.
struct TDecoded {
    std::vector<Domain::TOutlookQuickStep> QuickSteps;
    std::vector<Domain::TOutlookSearchFolder> SearchFolders;
    std::vector<Domain::TConversationPreference> Conversations;
    std::vector<Domain::TWritingTemplate> Templates;
    bool HasTemplates = true;
    int32_t SyncDays = 0;
    int32_t SyncLimit = 0;
};

TDecoded Decode(const std::string& APayload)
{
    TDecoded d;
    DecodeRoamingSettings(APayload, ImportAccount, d.QuickSteps, d.SearchFolders, d.Conversations, d.Templates,
        d.HasTemplates, d.SyncDays, d.SyncLimit);
    return d;
}

// A document with the given members after the schema and version.
std::string Document(const std::string& AMembers)
{
    // The comma is added only when members follow, since a trailing comma would make the JSON
    // invalid.
    return R"({"schema":"velmora-roaming","version":2)" + (AMembers.empty() ? "" : "," + AMembers) + "}";
}

// Catches EConvertError alone; any other exception passes through and fails the test, so a refusal
// of the wrong type does not go unnoticed.
std::string ErrorOf(const std::string& APayload)
{
    try {
        Decode(APayload);
    } catch (const Core::EConvertError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(RoamingSettings, WrittenDocumentReadsBackForTheImportingAccount)
{
    Domain::TOutlookQuickStep step;
    step.Id = Id(1);
    step.AccountId = SourceAccount;
    step.Name = "Ablage Süd";
    step.SortOrder = 3;
    step.Shortcut = "Ctrl+Shift+4";
    step.ActionsJson = R"([{"type":"move","folderKind":"archive"}])";
    step.RequiresConfirmation = true;

    Domain::TOutlookSearchFolder folder;
    folder.Id = Id(2);
    folder.AccountId = SourceAccount;
    folder.Name = "Chef \"wichtig\"";
    folder.QueryText = "from:boss received>=2024-01-01";
    folder.Scope = Domain::sfsCurrentFolderTree;
    folder.RootFolderId = Id(9);
    folder.IncludeAttachments = false;
    folder.IncludeProperties = true;
    folder.IsEnabled = false;
    folder.SortOrder = -2;
    folder.ServerId = "srv\\1";
    folder.Provider = "exchange";
    folder.IsRoaming = true;
    // Differs from folder only in its id and its missing account. The writer leaves it out, which
    // the search for Id(3) below confirms.
    Domain::TOutlookSearchFolder global = folder;
    global.Id = Id(3);
    global.AccountId.clear();

    Domain::TConversationPreference ignored;
    ignored.AccountId = SourceAccount;
    ignored.ConversationId = Id(4);
    ignored.IsIgnored = true;
    ignored.UpdatedUtc = Core::TDateTime::Encode(2024, 5, 6, 7, 8, 9, 250);
    Domain::TConversationPreference notIgnored = ignored;
    notIgnored.ConversationId = Id(5);
    notIgnored.IsIgnored = false;

    Domain::TWritingTemplate writingTemplate;
    writingTemplate.Id = Id(6);
    writingTemplate.AccountId = SourceAccount;
    writingTemplate.Kind = Domain::wtkStationery;
    writingTemplate.Name = "Gruß 😀";
    writingTemplate.BodyHtml = "<p>Hallo\tWelt</p>\r\n";
    writingTemplate.BodyText = "Hallo\x01";
    writingTemplate.IsDefault = true;
    writingTemplate.SortOrder = 7;

    const std::string text = EncodeRoamingSettings(
        "  Anna@Example.COM ", { step }, { folder, global }, { ignored, notIgnored }, { writingTemplate }, 30, 500);

    for (unsigned char c : text)
        ASSERT_LT(c, 0x80) << text;
    // The address was passed with outer blanks and mixed case; it is written trimmed and in lower
    // case.
    EXPECT_NE(text.find(R"("accountAddress":"anna@example.com")"), std::string::npos);
    EXPECT_NE(text.find(R"("name":"Gru\u00DF \uD83D\uDE00")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("bodyText":"Hallo\u0001")"), std::string::npos) << text;
    EXPECT_EQ(text.find(Id(3)), std::string::npos) << "search folder without account written";
    EXPECT_EQ(text.find(Id(5)), std::string::npos) << "preference that is not ignored written";
    // Searches from the settings member on, because names and bodies before it contain blanks of
    // their own.
    EXPECT_EQ(text.find(' ', text.find("\"settings\"")), std::string::npos);
    EXPECT_TRUE(text.ends_with(R"(,"settings":{"syncDays":30,"syncLimit":500}})")) << text;

    TDecoded d = Decode(text);
    // The reader puts the importing account into each record, so the originals are changed in the
    // same way before they are compared as a whole.
    for (auto* record : { &step.AccountId, &folder.AccountId, &ignored.AccountId, &writingTemplate.AccountId })
        *record = ImportAccount;
    ASSERT_EQ(d.QuickSteps.size(), 1u);
    EXPECT_EQ(d.QuickSteps[0], step);
    ASSERT_EQ(d.SearchFolders.size(), 1u);
    folder.LastError.clear();
    EXPECT_EQ(d.SearchFolders[0], folder);
    ASSERT_EQ(d.Conversations.size(), 1u);
    EXPECT_EQ(d.Conversations[0], ignored);
    ASSERT_EQ(d.Templates.size(), 1u);
    EXPECT_EQ(d.Templates[0], writingTemplate);
    EXPECT_TRUE(d.HasTemplates);
    EXPECT_EQ(d.SyncDays, 30);
    EXPECT_EQ(d.SyncLimit, 500);
}

TEST(RoamingSettings, MemberOrderOfTheWriterIsFixed)
{
    const std::string text = EncodeRoamingSettings("a@b.c", {}, {}, {}, {}, -1, -1);
    const char* order[] = { R"({"schema":"velmora-roaming","version":2,"generatedUtc":")",
        R"(Z","accountAddress":"a@b.c","quickSteps":[],"searchFolders":[],"conversationPreferences":[],)"
        R"("writingTemplates":[],"settings":{"syncDays":-1,"syncLimit":-1}})" };
    EXPECT_EQ(text.find(order[0]), 0u) << text;
    // The 23 characters in between are the time stamp down to milliseconds, as in
    // 2024-05-06T07:08:09.250; its Z already belongs to the second part.
    EXPECT_EQ(text.find(order[1]), 0u + std::string(order[0]).size() + 23) << text;
}

TEST(RoamingSettings, SchemaAndVersionChecks)
{
    // The schema name is compared without regard to case. Versions 1 and 2 are accepted and a
    // version may be a string, but it must be written as an integer: 2.0 is refused both as a
    // number and as text.
    struct TCase {
        const char* Payload;
        bool Accepted;
    } cases[] = {
        { R"({"schema":"VELMORA-ROAMING","version":1})", true },
        { R"({"schema":"velmora-roaming","version":"2"})", true },
        { R"({"schema":"velmora-roaming","version":3})", false },
        { R"({"schema":"velmora-roaming","version":"2.0"})", false },
        { R"({"schema":"velmora-roaming","version":2.0})", false },
        { R"({"schema":"velmora-roaming"})", false },
        { R"({"schema":"other","version":2})", false },
        { R"({"version":2})", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(c.Payload), c.Accepted ? "(no error)" : "Unsupported roaming-settings schema.") << c.Payload;
    EXPECT_EQ(ErrorOf("[1,2]"), "Roaming settings are not a JSON object.");
    // Broken JSON gets the same message as a valid document whose root is not an object.
    EXPECT_EQ(ErrorOf("{\"schema\":"), "Roaming settings are not a JSON object.");
}

TEST(RoamingSettings, AccountMustBeAnEntityId)
{
    TDecoded d;
    EXPECT_THROW(DecodeRoamingSettings(Document(""), "not-a-guid", d.QuickSteps, d.SearchFolders, d.Conversations,
                     d.Templates, d.HasTemplates, d.SyncDays, d.SyncLimit),
        Core::EArgumentException);
    // The outputs are reset before the account is checked: TDecoded started with true and 0, and
    // the failed call leaves false and -1.
    EXPECT_FALSE(d.HasTemplates);
    EXPECT_EQ(d.SyncDays, -1);
}

TEST(RoamingSettings, RejectionsNameTheFirstFault)
{
    const std::string good = R"({"id":")" + Id(1) + R"(","name":"x"})";
    // A missing name is treated like a blank one, and a numeric id like a malformed one.
    // Conversation preferences are more lenient than the other lists: an element that is not an
    // object is skipped, so the fault reported there is that of the second element. The last case
    // shows that a member which should be a list but is not one is ignored.
    struct TCase {
        std::string Members;
        const char* Message;
    } cases[] = {
        { R"("quickSteps":[1])", "A roaming QuickStep is invalid." },
        { R"("quickSteps":[{"id":"x","name":"a"}])", "A roaming QuickStep ID is invalid." },
        { R"("quickSteps":[{"id":")" + Id(1) + R"(","name":"  "}])", "A roaming QuickStep has no name." },
        { R"("searchFolders":[[]])", "A roaming search folder is invalid." },
        { R"("searchFolders":[{"name":"a"}])", "A roaming search-folder ID is invalid." },
        { R"("searchFolders":[{"id":")" + Id(1) + R"("}])", "A roaming search folder has no name." },
        { R"("conversationPreferences":["skipped",{"conversationId":"zz"}])", "A roaming conversation ID is invalid." },
        { R"("writingTemplates":[null])", "A roaming writing template is invalid." },
        { R"("writingTemplates":[{"id":5,"name":"a"}])", "A roaming writing-template ID is invalid." },
        { R"("writingTemplates":[{"id":")" + Id(1) + R"("}])", "A roaming writing template has no name." },
        // Quick steps are read before search folders.
        { R"("searchFolders":[1],"quickSteps":[1])", "A roaming QuickStep is invalid." },
        { R"("quickSteps":[)" + good + R"(],"searchFolders":{},"writingTemplates":"x")", "(no error)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(Document(c.Members)), c.Message) << c.Members;
}

TEST(RoamingSettings, ListsOfTenThousandAreTheLimit)
{
    auto list = [](size_t ACount, const std::string& AElement) {
        std::string text = "[";
        for (size_t i = 0; i < ACount; ++i)
            text += (i ? "," : "") + AElement;
        return text + "]";
    };
    const std::string step = R"({"id":")" + Id(1) + R"(","name":"s"})";
    // The elements all have the same id, so this also shows that duplicates are neither refused
    // nor merged.
    EXPECT_EQ(Decode(Document(R"("quickSteps":)" + list(10000, step))).QuickSteps.size(), 10000u);
    // 10,001 elements that are not even objects: the count is refused before any is read.
    struct TCase {
        const char* Member;
        const char* Message;
    } cases[] = {
        { "quickSteps", "Roaming settings contain too many QuickSteps." },
        { "searchFolders", "Roaming settings contain too many search folders." },
        { "conversationPreferences", "Roaming settings contain too many conversation preferences." },
        { "writingTemplates", "Roaming settings contain too many writing templates." },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(Document("\"" + std::string(c.Member) + "\":" + list(10001, "1"))), c.Message) << c.Member;
}

TEST(RoamingSettings, TemplateBodiesAreCountedInUtf16Units)
{
    auto document = [](const std::string& ABody, const char* AMember) {
        return Document(R"("writingTemplates":[{"id":")" + Id(1) + R"(","name":"t",")" + AMember + R"(":")" + ABody + "\"}]");
    };
    // 524,288 units are the largest body accepted. One more is refused, and the limit holds for
    // bodyHtml and bodyText alike.
    EXPECT_EQ(Decode(document(std::string(524288, 'a'), "bodyHtml")).Templates.at(0).BodyHtml.size(), 524288u);
    EXPECT_EQ(ErrorOf(document(std::string(524289, 'a'), "bodyText")), "A roaming writing template is too large.");
    // 262,144 characters above U+FFFF are 524,288 UTF-16 units; one more ASCII character is too many.
    std::string pairs;
    // Each pair of escapes is one character with two UTF-16 units but four bytes in UTF-8. The
    // accepted body therefore takes 1,048,576 bytes when decoded, so a limit counted in bytes
    // would refuse it.
    for (int i = 0; i < 262144; ++i)
        pairs += "\\uD83D\\uDE00";
    EXPECT_EQ(ErrorOf(document(pairs, "bodyHtml")), "(no error)");
    EXPECT_EQ(ErrorOf(document(pairs + "x", "bodyHtml")), "A roaming writing template is too large.");
}

TEST(RoamingSettings, DefaultsAndClamps)
{
    // Gathers odd but tolerated values in one document: numbers out of range, numbers and flags
    // given as strings, an unreadable date and missing members. None of them may raise an error.
    TDecoded d = Decode(Document(R"("searchFolders":[{"id":")" + Id(1) + R"(","name":"f","scope":9}],)"
                                 R"("writingTemplates":[{"id":")" + Id(2) + R"(","name":"a","kind":5},)"
                                 R"({"id":")" + Id(3) + R"(","name":"b","kind":-1,"sortOrder":2.5}],)"
                                 R"("quickSteps":[{"id":"{)" + Id(4) + R"(}","name":" q ","confirm":"1","sortOrder":"7"},)"
                                 R"({"id":")" + Id(5) + R"(","name":"r","confirm":"yes"}],)"
                                 R"("conversationPreferences":[{"conversationId":")" + Id(6) + R"(","updatedUtc":"2024-01-01T12:00:00+02:00"},)"
                                 R"({"conversationId":")" + Id(7) + R"(","ignored":true,"updatedUtc":"gestern"}],)"
                                 R"("settings":{"syncDays":50000,"syncLimit":-7})"));
    ASSERT_EQ(d.SearchFolders.size(), 1u);
    const auto& folder = d.SearchFolders[0];
    // The scope 9 in the document is out of range and ends as sfsAllMailboxes.
    EXPECT_EQ(folder.Scope, Domain::sfsAllMailboxes);
    EXPECT_TRUE(folder.IsEnabled);
    EXPECT_TRUE(folder.IsRoaming);
    EXPECT_FALSE(folder.IncludeAttachments);
    EXPECT_FALSE(folder.IncludeProperties);
    ASSERT_EQ(d.Templates.size(), 2u);
    // Kinds out of range go to the nearer end: 5 becomes wtkStationery and -1 becomes
    // wtkQuickPart.
    EXPECT_EQ(d.Templates[0].Kind, Domain::wtkStationery);
    EXPECT_EQ(d.Templates[1].Kind, Domain::wtkQuickPart);
    // A fraction is not rounded: 2.5 gives the default 0, whereas the string "7" further down is
    // read as 7.
    EXPECT_EQ(d.Templates[1].SortOrder, 0);
    ASSERT_EQ(d.QuickSteps.size(), 2u);
    EXPECT_EQ(d.QuickSteps[0].Id, "{" + Id(4) + "}") << "ids are taken unchanged";
    EXPECT_EQ(d.QuickSteps[0].Name, "q");
    // The string "1" counts as true, but "yes" in the second step does not.
    EXPECT_TRUE(d.QuickSteps[0].RequiresConfirmation);
    EXPECT_EQ(d.QuickSteps[0].SortOrder, 7);
    EXPECT_FALSE(d.QuickSteps[1].RequiresConfirmation);
    ASSERT_EQ(d.Conversations.size(), 2u);
    EXPECT_FALSE(d.Conversations[0].IsIgnored);
    // The offset is applied, so 12:00 at +02:00 becomes 10:00 UTC. A date that cannot be read
    // gives an empty time and the record is kept.
    EXPECT_EQ(d.Conversations[0].UpdatedUtc, Core::TDateTime::Encode(2024, 1, 1, 10, 0));
    EXPECT_TRUE(d.Conversations[1].UpdatedUtc.IsNone());
    // 50000 days are cut to 36500, and a negative limit such as -7 becomes -1, the same value a
    // missing member gives.
    EXPECT_EQ(d.SyncDays, 36500);
    EXPECT_EQ(d.SyncLimit, -1);
    EXPECT_TRUE(d.HasTemplates);

    EXPECT_EQ(Decode(Document(R"("settings":{"syncLimit":20000})")).SyncLimit, 10000);
    TDecoded bare = Decode(Document(""));
    EXPECT_FALSE(bare.HasTemplates);
    EXPECT_EQ(bare.SyncDays, -1);
    EXPECT_EQ(bare.SyncLimit, -1);
    // An empty list still sets HasTemplates, so a caller can tell a document with no templates
    // from one that does not mention them.
    TDecoded empty = Decode(Document(R"("writingTemplates":[])"));
    EXPECT_TRUE(empty.HasTemplates);
    EXPECT_TRUE(empty.Templates.empty());
}

TEST(RoamingSettings, OutputsHoldWhatWasReadBeforeAnError)
{
    // Calls the reader directly, because Decode would lose its TDecoded when the exception passes
    // through. The quick step was stored before the search folder failed, so a caller must not
    // take filled outputs as a sign of success.
    TDecoded d;
    EXPECT_THROW(DecodeRoamingSettings(Document(R"("quickSteps":[{"id":")" + Id(1) + R"(","name":"a"}],"searchFolders":[7])"),
                     ImportAccount, d.QuickSteps, d.SearchFolders, d.Conversations, d.Templates, d.HasTemplates,
                     d.SyncDays, d.SyncLimit),
        Core::EConvertError);
    EXPECT_EQ(d.QuickSteps.size(), 1u);
    EXPECT_FALSE(d.HasTemplates);
}

}
