/*
 * Feeds hand-written Exchange and Autodiscover answers, headers and MIME text to the readers and
 * compares the records, states and error texts that come back. No server takes part: the XML is a
 * literal, often wrapped in a SOAP envelope by Answer, and the request builders are checked by
 * searching their output for fragments. The samples mix good entries with blank, repeated or
 * malformed ones, so one expected list fixes both what is kept and what is dropped. The sign-in
 * test swaps a principal reader that outlives the test body, so it has to put it back.
 */
#include "Infrastructure/Ews/EwsDom.h"
#include "Infrastructure/Ews/EwsIntegratedSignIn.h"
#include "Infrastructure/Ews/EwsMailItemReader.h"
#include "Infrastructure/Ews/EwsReaders.h"

#include <gtest/gtest.h>

namespace Velmora::Infrastructure {
namespace {

using namespace std::string_literals;

// Puts AInner behind the response code of a single response message. The prefixes are bound to
// made-up URNs, so a reader that passes here goes by element names and not by Exchange's real
// namespaces. Any ACode other than NoError turns the same envelope into a failure answer.
std::string Answer(const std::string& AInner, const std::string& ACode = "NoError")
{
    return "<s:Envelope xmlns:s='urn:s' xmlns:m='urn:m' xmlns:t='urn:t'><s:Body><m:R><m:ResponseMessages><m:RM><m:ResponseCode>" + ACode
        + "</m:ResponseCode>" + AInner + "</m:RM></m:ResponseMessages></m:R></s:Body></s:Envelope>";
}

TEST(EwsSyncReaders, ChangesInOrderWithReadStates)
{
    // Six entries go in and four come out: the unknown element Other and the Create whose message
    // has no ItemId are skipped without an error. The blanks around the state and around the read
    // flag are trimmed, and TRUE in capitals counts as true.
    TEwsSyncResult result = ReadEwsSyncResult(Answer(
        "<m:SyncState> state-2 </m:SyncState><m:IncludesLastItemInRange>TRUE</m:IncludesLastItemInRange><m:Changes>"
        "<t:Create><t:Message><t:ItemId Id='a'/><t:IsRead>false</t:IsRead></t:Message></t:Create>"
        "<t:Update><t:Message><t:ItemId Id='b'/></t:Message></t:Update>"
        "<t:Delete><t:ItemId Id='c'/></t:Delete>"
        "<t:ReadFlagChange><t:ItemId Id='d'/><t:IsRead> true </t:IsRead></t:ReadFlagChange>"
        "<t:Other><t:ItemId Id='e'/></t:Other><t:Create><t:Message/></t:Create></m:Changes>"));
    EXPECT_EQ(result.SyncState, "state-2");
    EXPECT_TRUE(result.IncludesLastItemInRange);
    // The last two fields are the read state and whether the server gave one. Entry a was sent as
    // unread, so it is false but known; b has no IsRead element, so its false means nothing and is
    // marked unknown.
    std::vector<TEwsSyncChange> expected {
        {esckCreate, "a", false, true}, {esckUpdate, "b", false, false}, {esckDelete, "c", false, false}, {esckReadFlagChange, "d", true, true}};
    EXPECT_EQ(result.Changes, expected);

    TEwsSyncResult hierarchy = ReadEwsSyncResult(Answer(
        "<m:SyncState>h</m:SyncState><m:IncludesLastFolderInRange>true</m:IncludesLastFolderInRange>"
        "<m:Changes><t:Create><t:Folder><t:FolderId Id='f1'/></t:Folder></t:Create></m:Changes>"));
    // The folder sync names its end marker IncludesLastFolderInRange, yet it lands in the same
    // field as the item marker, and a FolderId fills ServerId like an ItemId.
    EXPECT_TRUE(hierarchy.IncludesLastItemInRange);
    ASSERT_EQ(hierarchy.Changes.size(), 1u);
    EXPECT_EQ(hierarchy.Changes[0].ServerId, "f1");
    // This flag takes the word true in any case but not the digit 1, which reads as false.
    EXPECT_FALSE(ReadEwsSyncResult(Answer("<m:IncludesLastItemInRange>1</m:IncludesLastItemInRange>")).IncludesLastItemInRange);
    try {
        // A response code other than NoError becomes an exception whose text joins the step, the
        // code in brackets and the server's MessageText. FAIL is reached when nothing is thrown,
        // so a silent return cannot pass.
        ReadEwsSyncResult(Answer("<m:MessageText>Ungültig</m:MessageText>", "ErrorInvalidSyncStateData"));
        FAIL();
    } catch (const Core::EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Exchange: Änderungen synchronisieren fehlgeschlagen (ErrorInvalidSyncStateData): Ungültig");
    }
}

TEST(EwsSyncReaders, RequestBodies)
{
    // A state made of blanks is left out altogether, as for a first sync, and a limit of 0 is
    // raised to 1.
    std::string body = BuildSyncFolderItemsBody("inbox", "  ", 0);
    EXPECT_EQ(body.find("SyncState"), std::string::npos);
    EXPECT_NE(body.find("<m:MaxChangesReturned>1</m:MaxChangesReturned>"), std::string::npos);
    // The upper bound of the limit is 512, so 1000 is cut down to it. The state is opaque text
    // from the server and has to be escaped to stay valid XML.
    EXPECT_NE(BuildSyncFolderItemsBody("inbox", "s<1>", 1000).find("<m:SyncState>s&lt;1&gt;</m:SyncState><m:MaxChangesReturned>512<"),
        std::string::npos);
    EXPECT_NE(BuildSyncFolderHierarchyBody("").find("<t:DistinguishedFolderId Id=\"msgfolderroot\" />"), std::string::npos);
    EXPECT_THROW(BuildSubscribePullBody({}), Core::EArgumentException);
}

TEST(EwsSyncReaders, PullSubscriptionAndEvents)
{
    // Both the id and the watermark are needed. The second answer below leaves the watermark out
    // and is refused even though its response code is NoError.
    TEwsPullSubscription subscription = ReadEwsPullSubscription(Answer("<m:SubscriptionId> s1 </m:SubscriptionId><m:Watermark>w0</m:Watermark>"));
    EXPECT_EQ(subscription.Id, "s1");
    EXPECT_EQ(subscription.Watermark, "w0");
    try {
        ReadEwsPullSubscription(Answer("<m:SubscriptionId>s1</m:SubscriptionId>"));
        FAIL();
    } catch (const Core::EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Der Server lieferte kein gültiges Benachrichtigungsabonnement.");
    }
    // The watermark is passed in and overwritten by the reader. Three events move it from w0
    // through w1 and w2 to w3, the value the next poll has to start from.
    std::string watermark = "w0";
    EXPECT_TRUE(ReadEwsPullEvents(Answer("<m:Notification><t:NewMailEvent><t:Watermark>w1</t:Watermark></t:NewMailEvent>"
                                         "<t:CreatedEvent><t:Watermark>w2</t:Watermark></t:CreatedEvent>"
                                         "<t:ModifiedEvent><t:Watermark>w3</t:Watermark></t:ModifiedEvent></m:Notification>"),
        watermark));
    EXPECT_EQ(watermark, "w3");
    // A status event reports no change, so the result is false, but its watermark must still be
    // taken over or the next poll would start from an outdated position.
    EXPECT_FALSE(ReadEwsPullEvents(Answer("<m:Notification><t:StatusEvent><t:Watermark>w4</t:Watermark></t:StatusEvent></m:Notification>"), watermark));
    EXPECT_EQ(watermark, "w4");
}

// Builds one row of a folder hierarchy. The defaults describe a visible mail folder, so a test row
// spells out just what makes it special.
TEwsFolderSummary Folder(const char* AId, const char* AParent, const char* AName, const char* AClass = "IPF.Note", bool AHidden = false)
{
    TEwsFolderSummary f;
    f.ServerId = AId;
    f.ParentServerId = AParent;
    f.DisplayName = AName;
    f.FolderClass = AClass;
    f.IsHidden = AHidden;
    return f;
}

// Keeps the order of the input, which makes the comparisons below check the order of the filtered
// list as well as its content.
std::vector<std::string> Ids(const std::vector<TEwsFolderSummary>& AFolders)
{
    std::vector<std::string> ids;
    for (const TEwsFolderSummary& f : AFolders)
        ids.push_back(f.ServerId);
    return ids;
}

TEST(EwsFolderReaders, FilterDropsContainersHiddenTreesAndForeignClasses)
{
    // The rows pair a dropped folder with something below it, because dropping works in two ways.
    // Hidden folders, foreign classes and the store root's name take their whole subtree along:
    // deep goes because belowhidden lies in hidden. IPM_SUBTREE and the folder passed as msg
    // vanish alone, so belowipm and inbox stay. The deepfirst rows list a child before its
    // parents, so the filter cannot rely on parents coming first, and the two cycle rows would
    // trap a walk up the parents that has no stop.
    std::vector<TEwsFolderSummary> folders {
        Folder("msg", "root", "Top of Information Store"),
        Folder("inbox", "msg", "Posteingang"),
        Folder("sub", "inbox", "Projekte", ""),
        Folder("notes", "msg", "Notizen", "IPF.StickyNote"),
        Folder("undernotes", "notes", "Unter Notizen"),
        Folder("hidden", "msg", "Versteckt", "IPF.Note", true),
        Folder("belowhidden", "hidden", "Darunter"),
        Folder("deep", "belowhidden", "Tiefer"),
        Folder("config", "root", "Common Views"),
        Folder("ipm", "msg", "IPM_SUBTREE"),
        Folder("belowipm", "ipm", "Bleibt"),
        Folder("tois", "msg", "top of information store"),
        Folder("belowtois", "tois", "Weg"),
        Folder("orphan", "elsewhere", "Verwaist"),
        Folder("cycle1", "cycle2", "Kreis 1"),
        Folder("cycle2", "cycle1", "Kreis 2"),
        Folder("deepfirst", "deepparent", "Tiefer zuerst"),
        Folder("deepparent", "hidden2", "Eltern"),
        Folder("hidden2", "msg", "Versteckt 2", "IPF.Note", true),
    };
    // An empty folder class counts as mail, hence sub. A parent that is not in the list, or a ring
    // of parents, is no reason to drop a folder.
    std::vector<std::string> expected {"inbox", "sub", "belowipm", "orphan", "cycle1", "cycle2"};
    EXPECT_EQ(Ids(FilterFolderHierarchy(folders, "root", "msg")), expected);
    // Without the root ids the store root is a folder excluded for its name, and takes
    // everything below it along.
    std::vector<std::string> noRoots {"config", "orphan", "cycle1", "cycle2"};
    // Now config stays: its name is not an excluded one, and the first call dropped it for lying
    // directly under the root id. In exchange belowipm goes, because it hangs below msg.
    EXPECT_EQ(Ids(FilterFolderHierarchy(folders, "", "")), noRoots);
}

TEST(EwsFolderReaders, PagesAndSummaries)
{
    // One page holds a mail folder, a calendar and a folder without an id. The last is dropped
    // from either reading, as nothing could refer to it later.
    std::string page = Answer(
        "<m:RootFolder IndexedPagingOffset='7' IncludesLastItemInRange='false'><t:Folders>"
        "<t:Folder><t:FolderId Id='f1'/><t:ParentFolderId Id='p'/><t:DisplayName>Eins</t:DisplayName><t:FolderClass>IPF.Note</t:FolderClass>"
        "<t:TotalCount>12</t:TotalCount><t:UnreadCount>x</t:UnreadCount>"
        "<t:ExtendedProperty><t:ExtendedFieldURI PropertyTag='0x10f4'/><t:Value>true</t:Value></t:ExtendedProperty></t:Folder>"
        "<t:CalendarFolder><t:FolderId Id='c1'/><t:DisplayName>Kalender</t:DisplayName></t:CalendarFolder>"
        "<t:Folder><t:DisplayName>ohne Id</t:DisplayName></t:Folder></t:Folders></m:RootFolder>");
    TEwsFolderHierarchyPage mail = ReadEwsFolderPage(page, 0, false);
    ASSERT_EQ(mail.Folders.size(), 1u);
    EXPECT_EQ(mail.Folders[0].DisplayName, "Eins");
    EXPECT_EQ(mail.Folders[0].TotalCount, 12);
    // The count x is not a number and reads as 0 instead of failing the page.
    EXPECT_EQ(mail.Folders[0].UnreadCount, 0);
    EXPECT_TRUE(mail.Folders[0].IsHidden);
    EXPECT_EQ(mail.NextOffset, 7);
    // The flag selects the kind: the same page yields just f1 when it is false and just c1 when it
    // is true.
    TEwsFolderHierarchyPage calendars = ReadEwsFolderPage(page, 0, true);
    ASSERT_EQ(calendars.Folders.size(), 1u);
    EXPECT_EQ(calendars.Folders[0].ServerId, "c1");
    std::string noOffset = Answer("<m:RootFolder><t:Folders><t:Folder><t:FolderId Id='f1'/></t:Folder><t:CalendarFolder><t:FolderId Id='c'/>"
                                  "</t:CalendarFolder></t:Folders></m:RootFolder>");
    // Without an IndexedPagingOffset the next offset is worked out from the one passed in.
    // Starting at 10, the mail reading arrives at 11 and the calendar reading at 12.
    EXPECT_EQ(ReadEwsFolderPage(noOffset, 10, false).NextOffset, 11);
    EXPECT_EQ(ReadEwsFolderPage(noOffset, 10, true).NextOffset, 12);  // every child of Folders counts
    try {
        ReadEwsFolderPage(Answer(""), 0, false);
        FAIL();
    } catch (const Core::EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Exchange lieferte keine lesbare Ordnerhierarchie.");
    }

    TEwsFolderSummary summary;
    // Errors are sorted into a state here and not thrown. A code that says nothing about the
    // folder itself, such as a busy server, stays indeterminate, so that a passing fault is not
    // taken for a missing folder.
    EXPECT_EQ(ReadEwsFolderAccessState(Answer("", "ErrorNonExistentMailbox"), "inbox", summary), efasMissing);
    EXPECT_EQ(ReadEwsFolderAccessState(Answer("", "ErrorImpersonateUserDenied"), "inbox", summary), efasAccessDenied);
    EXPECT_EQ(ReadEwsFolderAccessState(Answer("", "ErrorServerBusy"), "inbox", summary), efasIndeterminate);
    // Success without any folder in the answer proves neither access nor its absence.
    EXPECT_EQ(ReadEwsFolderAccessState(Answer("<m:Folders/>"), "inbox", summary), efasIndeterminate);
    EXPECT_EQ(ReadEwsFolderAccessState(Answer("<m:Folders><t:SearchFolder><t:FolderId Id='s'/><t:EffectiveRights><t:Modify>true</t:Modify>"
                                              "</t:EffectiveRights></t:SearchFolder></m:Folders>"),
                  "inbox", summary),
        efasAccessible);
    // The answer does not name the distinguished folder; the id passed in is copied to the
    // summary.
    EXPECT_EQ(summary.DistinguishedId, "inbox");
    EXPECT_TRUE(summary.EffectiveRightsKnown);
    EXPECT_FALSE(CanWriteFolder(summary));  // Modify without CreateContents
    summary.CanCreateContents = true;
    EXPECT_TRUE(CanWriteFolder(summary));
    EXPECT_FALSE(CanWriteFolder(TEwsFolderSummary {}));
}

TEST(EwsAutodiscoverReader, UrlAndDelegates)
{
    // The URL stands in the second protocol block, so the search must go on past a block without
    // one. Of the mailboxes, the archive and the entry without an address are skipped.
    std::string answer = "<Autodiscover xmlns='urn:a'><Response xmlns='urn:r'><Account>"
                         "<Protocol><Type>EXCH</Type></Protocol><Protocol><Type>EXPR</Type><EwsUrl> https://mail.example.test/EWS/Exchange.asmx </EwsUrl></Protocol>"
                         "</Account><AlternativeMailbox><Type>Archive</Type><SmtpAddress>arch@x.test</SmtpAddress></AlternativeMailbox>"
                         "<AlternativeMailbox><Type>delegate</Type><DisplayName>Chef</DisplayName><SmtpAddress> Boss@X.test </SmtpAddress></AlternativeMailbox>"
                         "<AlternativeMailbox><Type>Delegate</Type><DisplayName>Chef 2</DisplayName><SmtpAddress>boss@x.TEST</SmtpAddress></AlternativeMailbox>"
                         "<AlternativeMailbox><Type>Delegate</Type><SmtpAddress></SmtpAddress></AlternativeMailbox></Response></Autodiscover>";
    TEwsAutodiscoverSettings settings = ReadAutodiscoverSettings(answer);
    EXPECT_EQ(settings.EwsUrl, "https://mail.example.test/EWS/Exchange.asmx");
    // Addresses are trimmed and put in lower case before they are compared, so both Boss entries
    // are the same mailbox. The first one wins and keeps the name Chef.
    std::vector<TEwsSharedMailbox> expected {{"Chef", "boss@x.test"}};
    EXPECT_EQ(settings.SharedMailboxes, expected);
    // The reader also accepts the element name AlternateMailbox, and it needs no namespace at all.
    TEwsAutodiscoverSettings alternate = ReadAutodiscoverSettings(
        "<A><EwsUrl>https://e/</EwsUrl><AlternateMailbox><Type>Delegate</Type><SmtpAddress>d@x</SmtpAddress></AlternateMailbox></A>");
    EXPECT_EQ(alternate.SharedMailboxes.size(), 1u);
    // A missing URL and a plain HTTP one are both refused, each with its own message.
    for (auto [text, message] : {std::pair {"<A/>", "Autodiscover lieferte keine EWS-URL."},
             std::pair {"<A><EwsUrl>http://e/</EwsUrl></A>", "Exchange lieferte keine sichere HTTPS-URL."}}) {
        try {
            ReadAutodiscoverSettings(text);
            ADD_FAILURE() << text;
        } catch (const Core::EInvalidOperation& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    EXPECT_NE(BuildAutodiscoverRequest("a&b@x.test").find("<EMailAddress>a&amp;b@x.test</EMailAddress>"), std::string::npos);
}

TEST(EwsMailItemReader, FieldsOfAFetchedItem)
{
    // The subject in the item is damaged on purpose while the transport headers carry it intact,
    // split over two encoded words on folded lines. The blank between the two words is dropped and
    // the underscore supplies the real one. The second Subject stands after the empty line and is
    // no header.
    TEwsXmlDocument doc = LoadEwsXml(
        "<m:Items xmlns:m='urn:m' xmlns:t='urn:t'><t:MeetingRequest><t:ItemId Id='item-1'/><t:Subject>Gr??e aus Bonn</t:Subject>"
        "<t:Body BodyType='HTML'>&lt;p&gt;Hallo &lt;b&gt;Welt&lt;/b&gt;&lt;/p&gt;</t:Body><t:InternetMessageId>&lt;m1@x&gt;</t:InternetMessageId>"
        "<t:Sender><t:Mailbox><t:Name>Anna</t:Name><t:EmailAddress>anna@x.test</t:EmailAddress></t:Mailbox></t:Sender>"
        "<t:ToRecipients><t:Mailbox><t:Name>B</t:Name><t:EmailAddress>b@x.test</t:EmailAddress></t:Mailbox><t:Mailbox><t:EmailAddress/></t:Mailbox>"
        "<t:Mailbox><t:EmailAddress>c@x.test</t:EmailAddress></t:Mailbox></t:ToRecipients>"
        "<t:DateTimeReceived>2024-03-09T07:05:00Z</t:DateTimeReceived><t:IsRead>true</t:IsRead><t:Importance>High</t:Importance>"
        "<t:Flag><t:FlagStatus>Flagged</t:FlagStatus></t:Flag><t:HasAttachments>true</t:HasAttachments>"
        "<t:Categories><t:String> Rot </t:String><t:String>rot</t:String><t:String></t:String><t:String>Blau</t:String></t:Categories>"
        "<t:Attachments><t:ItemAttachment><t:AttachmentId Id='ia'/></t:ItemAttachment>"
        "<t:FileAttachment><t:AttachmentId Id='fa'/><t:Name>a.pdf</t:Name><t:ContentType>application/pdf</t:ContentType>"
        "<t:ContentId>&lt;&lt;cid1&gt;</t:ContentId><t:Size>12x</t:Size><t:IsInline>1</t:IsInline></t:FileAttachment></t:Attachments>"
        "<t:ExtendedProperty><t:ExtendedFieldURI PropertyTag='0x7D'/><t:Value>Received: x\r\nSubject: =?utf-8?q?Gr=C3=BC=C3=9Fe?=\r\n"
        " =?utf-8?q?_aus_Bonn?=\r\n\r\nSubject: second</t:Value></t:ExtendedProperty></t:MeetingRequest></m:Items>");
    // The nodes are handles into doc and own nothing, so doc has to live as long as they are used.
    std::vector<pugi::xml_node> items = CollectEwsMailItems(*doc);
    ASSERT_EQ(items.size(), 1u);
    TEwsMailItem item = ReadEwsMailItem(items[0], "acc", "fold", "sentitems");
    const Domain::TMailMessage& m = item.Message;
    // The account is part of the hashed scope, so the same server id in another account gives
    // another entity id.
    EXPECT_EQ(m.Id, Core::StableEntityId("exchange-message:acc", "item-1"));
    EXPECT_EQ(m.ConversationId, Core::StableEntityId("exchange-conversation:acc", "<m1@x>"));
    EXPECT_EQ(m.MeetingKind, Domain::mmkRequest);
    EXPECT_EQ(m.Subject, "Grüße aus Bonn");  // the transport header wins over the damaged subject
    EXPECT_EQ(m.FromName, "Anna");
    EXPECT_EQ(m.FromAddress, "anna@x.test");
    // The middle recipient has an empty address and leaves no gap or stray separator behind.
    EXPECT_EQ(m.ToAddresses, "b@x.test; c@x.test");
    EXPECT_EQ(m.BodyKind, Domain::mbkHtml);
    EXPECT_EQ(m.BodyHtml, "<p>Hallo <b>Welt</b></p>");
    EXPECT_EQ(m.BodyText, "Hallo Welt");
    EXPECT_EQ(m.Preview, "Hallo Welt");
    EXPECT_TRUE(m.IsRead);
    EXPECT_TRUE(m.IsFlagged);
    EXPECT_EQ(m.Priority, Domain::mpHigh);
    EXPECT_EQ(m.SendState, Domain::mssSent);
    EXPECT_EQ(m.ReceivedUtc, Core::TDateTime::Encode(2024, 3, 9, 7, 5));
    // Names are trimmed, blanks dropped and repeats found without regard to case; the first
    // spelling, Rot, is the one kept.
    EXPECT_EQ(item.Categories, (std::vector<std::string> {"Rot", "Blau"}));
    ASSERT_EQ(item.Attachments.size(), 1u);  // the attached item is not read
    EXPECT_TRUE(m.HasAttachments);
    const Domain::TMailAttachment& a = item.Attachments[0].Attachment;
    EXPECT_EQ(a.Id, Core::StableEntityId("exchange-attachment:acc", "fa"));
    EXPECT_EQ(a.MessageId, m.Id);
    // All angle brackets around the id are stripped, even the doubled one in front.
    EXPECT_EQ(a.ContentId, "cid1");
    // A size with trailing letters is not read as 12 but as 0.
    EXPECT_EQ(a.SizeBytes, 0);
    EXPECT_TRUE(a.IsInline);
    // The sent folder of a shared mailbox does not mark the message as sent, unlike the account's
    // own.
    EXPECT_EQ(ReadEwsMailItem(items[0], "acc", "fold", "ews-shared:boss@x.test|sentitems").Message.SendState, Domain::mssNone);
}

TEST(EwsMailItemReader, TransportHeadersAndCodePages)
{
    // Names match in any case, and an empty first occurrence is passed over for the next one with
    // a value.
    EXPECT_EQ(TransportHeaderValue("subject:\r\nSUBJECT:  =?iso-8859-1?q?Gr=FC=DFe?= \r\n", "Subject"), "Grüße");
    EXPECT_EQ(TransportHeaderValue("From: a\n\tb\nTo: c", "from"), "a b");
    EXPECT_EQ(TransportHeaderValue("From: a\r\n\r\nSubject: body", "Subject"), "");
    // The literals are split after the byte order mark because a hex escape would swallow the
    // letter a, and the s suffix keeps the embedded zero bytes.
    EXPECT_EQ(DecodeCodePageText("\xFF\xFE" "a\0\xE4\0"s, 1200), "aä");
    EXPECT_EQ(DecodeCodePageText("\0a\0\xE4"s, 1201), "aä");
    EXPECT_EQ(DecodeCodePageText("\xE4\x80", 1252), "ä€");
    // Two surrogates encoded as three bytes each, D83D and DE00, are joined to the one character
    // U+1F600. The mark at the front is removed.
    EXPECT_EQ(DecodeCodePageText("\xEF\xBB\xBFok\xED\xA0\xBD\xED\xB8\x80", 65001), "ok\xF0\x9F\x98\x80");
    EXPECT_EQ(DecodeEwsBase64(" SGFs\r\nbG8= "), "Hallo");
    // Line breaks and blanks are ignored, but three characters are no whole group of four, so the
    // result is empty and no error is thrown.
    EXPECT_EQ(DecodeEwsBase64("SGF"), "");
    EXPECT_EQ(EncodeBase64("Hallo"), "SGFsbG8=");
}

TEST(EwsMailItemReader, OriginalMimeTextPrefersTheBetterReading)
{
    // Labelled UTF-8 but written in windows-1252: the second reading wins.
    std::string mime = "Subject: Gr\xFC\xDF" "e\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSch\xF6ne Gr\xFC\xDF" "e\r\n";
    // The bytes F6, FC and DF followed by plain letters are not valid UTF-8, which is how the
    // wrong label shows. The choice covers the raw subject line as well as the body.
    std::string subject, html, plain;
    ASSERT_TRUE(ReadOriginalMimeText(mime, subject, html, plain));
    EXPECT_EQ(subject, "Grüße");
    EXPECT_NE(plain.find("Schöne Grüße"), std::string::npos);
    EXPECT_EQ(html, "");
}

TEST(EwsIntegratedSignIn, FullPrincipalMustMatch)
{
    // The replaced reader is shared by later tests. The checks below use EXPECT and not ASSERT so
    // that a failure still reaches the reset at the end.
    SetKerberosPrincipalReader([] { return std::string("anna@CORP.EXAMPLE"); });
    struct TCase {
        const char* Address;
        const char* User;
        bool Expected;
    };
    const TCase cases[] = {
        {"anna@corp.example", "", true},
        {"x@y", " ANNA@corp.example ", true},
        {"x@y", "corp.example\\Anna", true},
        {"anna@other.example", "", false},  // same user part, another realm
        {"x@y", "OTHER\\anna", false},
        {"x@y", "anna", false},
        {"", "", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CanUseWindowsSignIn(c.Address, c.User), c.Expected) << c.Address << " / " << c.User;
    // An empty principal means there is no ticket to use, so even the address that matched before
    // is turned down.
    SetKerberosPrincipalReader([] { return std::string(); });
    EXPECT_FALSE(CanUseWindowsSignIn("anna@corp.example", ""));
    SetKerberosPrincipalReader({});
}

}
}
