// Message and folder changes of TExchangeEwsClient: read state, flag, categories, move
// and delete of one message, folder creation, renaming, moving, copying, deletion and
// emptying, and server search folders built from a query text. Each operation is one
// request (the item updates two: the change key is read first) and touches no local store.

#include "Infrastructure/Ews/EwsClient.h"

#include "Core/Utf8.h"
#include "Infrastructure/Ews/EwsDom.h"
#include "Infrastructure/Ews/EwsReaders.h"

#include <ctime>
#include <vector>

namespace Velmora::Infrastructure {

namespace {

constexpr const char* MissingItemId = "Die Exchange-Nachrichtenkennung fehlt.";
constexpr const char* MissingFolderPair = "Exchange-Ordner- oder Zielordnerkennung fehlt.";

// Blank means empty after trimming, so an id or name of spaces alone counts as missing.
bool BlankChangeText(std::string_view AText) { return Core::Trim(AText).empty(); }

// AMissing is the failing condition, the reverse of an assertion: true throws EArgumentException
// with AText. The public operations call it before they build or send anything, so a missing
// argument costs no request.
void Require(bool AMissing, const char* AText)
{
    if (AMissing)
        throw Core::EArgumentException(AText);
}

// Writes a FolderId element whatever the text is, so the argument has to be a real folder id. A
// well-known name such as "inbox" would be sent as if it were an id; references that may be either
// go through FolderReferenceXml.
std::string PlainFolderIdXml(const std::string& AId) { return "<t:FolderId Id=\"" + XmlEscape(AId) + "\" />"; }

// Used for destinations, parents and the folder to empty. The reference is trimmed first and
// EwsFolderIdXml picks the element for it.
std::string FolderReferenceXml(const std::string& AReference) { return EwsFolderIdXml(Core::Trim(AReference)); }

// "yyyy-mm-ddThh:nn:ssZ" of the current UTC time.
std::string NowUtcText()
{
    std::time_t now = std::time(nullptr);
    std::tm utc {};
    // gmtime_r fills the local struct, whereas gmtime returns a buffer shared by the whole
    // process.
    gmtime_r(&now, &utc);
    // The text takes 20 characters plus the terminator, so 32 is enough for a four-digit year.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Builds a case-insensitive substring test. AFieldXml is a complete field element rather than a
// URI, because "from:" tests an extended property while the others use a FieldURI. The value comes
// from the user and is escaped here.
std::string ContainsCondition(const std::string& AFieldXml, std::string_view AValue)
{
    std::string value = Core::TrimCopy(AValue);
    // An empty result tells BuildSearchFolderRestriction to drop the term, so "subject:" with
    // nothing after it adds no condition.
    if (value.empty())
        return {};
    return "<t:Contains ContainmentMode=\"Substring\" ContainmentComparison=\"IgnoreCase\">" + AFieldXml + "<t:Constant Value=\""
        + XmlEscape(value) + "\" /></t:Contains>";
}

std::string FieldXml(std::string_view AFieldUri) { return "<t:FieldURI FieldURI=\"" + std::string(AFieldUri) + "\" />"; }

// AValue goes into the attribute unescaped. The callers pass fixed words such as "true" or "High";
// text typed by a user would have to be escaped first.
std::string EqualsCondition(std::string_view AFieldUri, std::string_view AValue)
{
    return "<t:IsEqualTo>" + FieldXml(AFieldUri) + "<t:FieldURIOrConstant><t:Constant Value=\"" + std::string(AValue)
        + "\" /></t:FieldURIOrConstant></t:IsEqualTo>";
}

}

// Splits the query at spaces, turns each recognised term into one condition and requires all of
// them together. "from:anna is:unread report" gives three conditions inside one And: sender
// contains "anna", IsRead equals false, subject contains "report". The result is finished XML for
// a Restriction element.
std::string BuildSearchFolderRestriction(std::string_view AQueryText)
{
    std::vector<std::string> conditions;
    size_t start = 0;
    while (start < AQueryText.size()) {
        size_t end = AQueryText.find(' ', start);
        if (end == std::string_view::npos)
            end = AQueryText.size();
        std::string_view term = AQueryText.substr(start, end - start);
        // Advancing before the empty check keeps the loop moving over repeated spaces. In "a  b"
        // the second pass finds an empty term at 2 and goes on at 3. After the last term start is
        // size + 1, which ends the loop.
        start = end + 1;
        if (term.empty())
            continue;
        // Call it only after the prefix has matched: substr throws when the key is longer than the
        // term. The view it returns points into AQueryText.
        auto rest = [&](std::string_view AKey) { return term.substr(AKey.size()); };
        std::string condition;
        // Keys match without regard to ASCII case. A term without a colon searches the subject,
        // while one with an unknown key, such as "is:flagged", matches no branch and leaves the
        // condition empty, so it is skipped without an error as long as another term is usable.
        if (Core::AsciiStartsWithIgnoreCase(term, "subject:"))
            condition = ContainsCondition(FieldXml("item:Subject"), rest("subject:"));
        else if (Core::AsciiStartsWithIgnoreCase(term, "body:"))
            condition = ContainsCondition(FieldXml("item:Body"), rest("body:"));
        else if (Core::AsciiStartsWithIgnoreCase(term, "from:"))
            condition = ContainsCondition("<t:ExtendedFieldURI PropertyTag=\"0x0C1F\" PropertyType=\"String\" />", rest("from:"));
        else if (Core::AsciiEqualsIgnoreCase(term, "is:unread"))
            condition = EqualsCondition("message:IsRead", "false");
        else if (Core::AsciiEqualsIgnoreCase(term, "is:read"))
            condition = EqualsCondition("message:IsRead", "true");
        else if (Core::AsciiEqualsIgnoreCase(term, "has:attachment") || Core::AsciiEqualsIgnoreCase(term, "has:attachments"))
            condition = EqualsCondition("item:HasAttachments", "true");
        else if (Core::AsciiStartsWithIgnoreCase(term, "importance:")) {
            // Only "high" and "low" are told apart; every other level, including an empty one,
            // becomes Normal.
            std::string_view level = rest("importance:");
            condition = EqualsCondition("item:Importance",
                Core::AsciiEqualsIgnoreCase(level, "high")     ? "High"
                    : Core::AsciiEqualsIgnoreCase(level, "low") ? "Low"
                                                                : "Normal");
        } else if (term.find(':') == std::string_view::npos)
            condition = ContainsCondition(FieldXml("item:Subject"), term);
        if (!condition.empty())
            conditions.push_back(std::move(condition));
    }
    // Reached with an empty query, with spaces alone, or when every term was dropped. Throwing
    // here prevents a search folder without any restriction.
    if (conditions.empty())
        throw Core::ENotSupportedException("Die Suchabfrage enthält kein von Exchange unterstütztes Kriterium.");
    // A single condition stands on its own; And is written only around two or more.
    if (conditions.size() == 1)
        return conditions.front();
    std::string all = "<t:And>";
    for (const std::string& condition : conditions)
        all += condition;
    return all + "</t:And>";
}

// Shared path of the read, flag and category changes. AUpdateXml is one complete SetItemField or
// DeleteItemField element and is inserted as it stands, so the caller escapes any text in it.
// ALabel names the operation for CheckEwsResponse.
void TExchangeEwsClient::UpdateMessageField(const std::string& AEwsUrl, const std::string& AItemId, const std::string& AUpdateXml,
    const std::string& ALabel)
{
    // The key must be read right before the update, since it names the item version being changed.
    // A key kept from an earlier call would be stale after any change in between.
    std::string changeKey = GetCurrentChangeKey(AEwsUrl, AItemId);
    // SaveOnly stores the change without sending the message. AutoResolve lets the server settle a
    // conflict with a change made since the key was read.
    std::string body = "<m:UpdateItem ConflictResolution=\"AutoResolve\" MessageDisposition=\"SaveOnly\"><m:ItemChanges><t:ItemChange>"
                       "<t:ItemId Id=\""
        + XmlEscape(AItemId) + "\" ChangeKey=\"" + XmlEscape(changeKey) + "\" /><t:Updates>" + AUpdateXml
        + "</t:Updates></t:ItemChange></m:ItemChanges></m:UpdateItem>";
    CheckEwsResponse(PostSoapRequest(AEwsUrl, WrapSoapEnvelope(body)), ALabel);
}

void TExchangeEwsClient::SetMessageRead(const std::string& AEwsUrl, const std::string& AItemId, bool AIsRead)
{
    Require(BlankChangeText(AItemId), MissingItemId);
    UpdateMessageField(AEwsUrl, AItemId,
        "<t:SetItemField>" + FieldXml("message:IsRead") + "<t:Message><t:IsRead>" + (AIsRead ? "true" : "false")
            + "</t:IsRead></t:Message></t:SetItemField>",
        "Gelesen-Status aktualisieren");
}

void TExchangeEwsClient::SetMessageFlagged(const std::string& AEwsUrl, const std::string& AItemId, bool AIsFlagged)
{
    Require(BlankChangeText(AItemId), MissingItemId);
    std::string flag = "<t:FlagStatus>NotFlagged</t:FlagStatus>";
    if (AIsFlagged) {
        // One reading of the clock serves both dates, so start and due are the same instant even
        // if a second passes in between.
        std::string now = NowUtcText();
        flag = "<t:FlagStatus>Flagged</t:FlagStatus><t:StartDate>" + now + "</t:StartDate><t:DueDate>" + now + "</t:DueDate>";
    }
    UpdateMessageField(AEwsUrl, AItemId, "<t:SetItemField>" + FieldXml("item:Flag") + "<t:Message><t:Flag>" + flag + "</t:Flag></t:Message></t:SetItemField>",
        "Kennzeichnung aktualisieren");
}

// Replaces the whole category list with the names in ACategories, separated by semicolons. Names
// are trimmed and blank ones skipped: "Rot; ;Blau" writes the two strings "Rot" and "Blau".
void TExchangeEwsClient::SetMessageCategories(const std::string& AEwsUrl, const std::string& AItemId, const std::string& ACategories)
{
    Require(BlankChangeText(AItemId), MissingItemId);
    std::string strings;
    size_t start = 0;
    // With <= an empty list still makes one pass, which yields no name. The loop ends because
    // start becomes size + 1 after the last part.
    while (start <= ACategories.size()) {
        size_t end = ACategories.find(';', start);
        if (end == std::string::npos)
            end = ACategories.size();
        std::string_view name = Core::Trim(std::string_view(ACategories).substr(start, end - start));
        if (!name.empty())
            strings += "<t:String>" + XmlEscape(name) + "</t:String>";
        start = end + 1;
    }
    // No name left removes every category.
    std::string update = strings.empty()
        ? "<t:DeleteItemField>" + FieldXml("item:Categories") + "</t:DeleteItemField>"
        : "<t:SetItemField>" + FieldXml("item:Categories") + "<t:Message><t:Categories>" + strings + "</t:Categories></t:Message></t:SetItemField>";
    UpdateMessageField(AEwsUrl, AItemId, update, "Kategorien aktualisieren");
}

// Returns the item id from the server's answer. A moved item generally gets a new id, so the
// caller should go on with the returned one instead of AItemId.
std::string TExchangeEwsClient::MoveMessage(const std::string& AEwsUrl, const std::string& AItemId, const std::string& ADistinguishedFolderId)
{
    Require(BlankChangeText(AItemId) || BlankChangeText(ADistinguishedFolderId), "Exchange-Nachrichten- oder Zielordnerkennung fehlt.");
    std::string body = "<m:MoveItem><m:ToFolderId>" + FolderReferenceXml(ADistinguishedFolderId) + "</m:ToFolderId><m:ItemIds><t:ItemId Id=\""
        + XmlEscape(AItemId) + "\" /></m:ItemIds></m:MoveItem>";
    std::string answer = PostSoapRequest(AEwsUrl, WrapSoapEnvelope(body));
    CheckEwsResponse(answer, "Nachricht verschieben");
    // The nodes found below belong to this document, so it has to stay alive until the id has been
    // copied out.
    TEwsXmlDocument document = LoadEwsXml(answer);
    return Core::TrimCopy(EwsAttributeText(FindXmlElement(*document, "ItemId"), "Id"));
}

// HardDelete does not pass through the deleted items folder. To keep a message recoverable there,
// move it with MoveMessage instead.
void TExchangeEwsClient::DeleteMessage(const std::string& AEwsUrl, const std::string& AItemId)
{
    Require(BlankChangeText(AItemId), MissingItemId);
    std::string body = "<m:DeleteItem DeleteType=\"HardDelete\"><m:ItemIds><t:ItemId Id=\"" + XmlEscape(AItemId) + "\" /></m:ItemIds></m:DeleteItem>";
    CheckEwsResponse(PostSoapRequest(AEwsUrl, WrapSoapEnvelope(body)), "Nachricht löschen");
}

std::string TExchangeEwsClient::CreateDraftMessage(const std::string& AEwsUrl, const std::string& ASubject)
{
    // CreateItemOnce takes only the opening tag and itself adds the folder, the items and the
    // closing tag. It also inserts its mark into the message XML, here after Subject and before
    // the closing Message tag.
    std::string answer = CreateItemOnce(AEwsUrl, "<m:CreateItem MessageDisposition=\"SaveOnly\">", "<t:DistinguishedFolderId Id=\"drafts\" />",
        "<t:Message><t:Subject>" + XmlEscape(ASubject) + "</t:Subject></t:Message>");
    CheckEwsResponse(answer, "Nachrichtenentwurf anlegen");
    // The answer may come from the creation or, after a lost reply, from the look-up reduced to
    // the one marked item. Reading the first ItemId works for both.
    TEwsXmlDocument document = LoadEwsXml(answer);
    std::string id = EwsAttributeText(FindXmlElement(*document, "ItemId"), "Id");
    // Without an id the caller could not address the draft again, so an answer lacking one counts
    // as a failure.
    if (id.empty())
        throw Core::EInvalidOperation("Exchange lieferte keine Entwurfskennung.");
    return id;
}

std::string TExchangeEwsClient::CreateFolder(const std::string& AEwsUrl, const std::string& AParentFolderId, const std::string& ADisplayName)
{
    Require(BlankChangeText(AParentFolderId) || BlankChangeText(ADisplayName), "Exchange-Zielordner oder neuer Ordnername fehlt.");
    std::string body = "<m:CreateFolder><m:ParentFolderId>" + FolderReferenceXml(AParentFolderId) + "</m:ParentFolderId><m:Folders><t:Folder>"
                       "<t:DisplayName>"
        + XmlEscape(Core::Trim(ADisplayName)) + "</t:DisplayName></t:Folder></m:Folders></m:CreateFolder>";
    // The raw answer goes to ReadCreatedFolderId together with the label, in place of the
    // CheckEwsResponse call used where no id is returned.
    return ReadCreatedFolderId(PostSoapRequest(AEwsUrl, WrapSoapEnvelope(body)), "Ordner erstellen");
}

// Changes the display name only, trimmed and escaped. Unlike the message updates it sends no
// change key, so one request is enough.
void TExchangeEwsClient::RenameFolder(const std::string& AEwsUrl, const std::string& AFolderId, const std::string& ADisplayName)
{
    Require(BlankChangeText(AFolderId) || BlankChangeText(ADisplayName), "Exchange-Ordnerkennung oder neuer Ordnername fehlt.");
    std::string body = "<m:UpdateFolder><m:FolderChanges><t:FolderChange>" + PlainFolderIdXml(AFolderId) + "<t:Updates><t:SetFolderField>"
        + FieldXml("folder:DisplayName") + "<t:Folder><t:DisplayName>" + XmlEscape(Core::Trim(ADisplayName))
        + "</t:DisplayName></t:Folder></t:SetFolderField></t:Updates></t:FolderChange></m:FolderChanges></m:UpdateFolder>";
    CheckEwsResponse(PostSoapRequest(AEwsUrl, WrapSoapEnvelope(body)), "Ordner umbenennen");
}

void TExchangeEwsClient::MoveFolder(const std::string& AEwsUrl, const std::string& AFolderId, const std::string& ADestinationFolderId)
{
    Require(BlankChangeText(AFolderId) || BlankChangeText(ADestinationFolderId), MissingFolderPair);
    // The destination may be a reference of either kind, but the folder being moved is written as
    // a plain id.
    std::string body = "<m:MoveFolder><m:ToFolderId>" + FolderReferenceXml(ADestinationFolderId) + "</m:ToFolderId><m:FolderIds>"
        + PlainFolderIdXml(AFolderId) + "</m:FolderIds></m:MoveFolder>";
    CheckEwsResponse(PostSoapRequest(AEwsUrl, WrapSoapEnvelope(body)), "Ordner verschieben");
}

std::string TExchangeEwsClient::CopyFolder(const std::string& AEwsUrl, const std::string& AFolderId, const std::string& ADestinationFolderId)
{
    Require(BlankChangeText(AFolderId) || BlankChangeText(ADestinationFolderId), MissingFolderPair);
    std::string body = "<m:CopyFolder><m:ToFolderId>" + FolderReferenceXml(ADestinationFolderId) + "</m:ToFolderId><m:FolderIds>"
        + PlainFolderIdXml(AFolderId) + "</m:FolderIds></m:CopyFolder>";
    return ReadCreatedFolderId(PostSoapRequest(AEwsUrl, WrapSoapEnvelope(body)), "Ordner kopieren");
}

void TExchangeEwsClient::DeleteFolder(const std::string& AEwsUrl, const std::string& AFolderId, bool APermanent)
{
    Require(BlankChangeText(AFolderId), "Die Exchange-Ordnerkennung fehlt.");
    // The std::string around the first literal is needed: the conditional yields a char pointer,
    // and two pointers cannot be added.
    std::string body = std::string("<m:DeleteFolder DeleteType=\"") + (APermanent ? "HardDelete" : "MoveToDeletedItems") + "\"><m:FolderIds>"
        + PlainFolderIdXml(AFolderId) + "</m:FolderIds></m:DeleteFolder>";
    CheckEwsResponse(PostSoapRequest(AEwsUrl, WrapSoapEnvelope(body)), "Ordner löschen");
}

void TExchangeEwsClient::EmptyFolder(const std::string& AEwsUrl, const std::string& AFolderId)
{
    Require(BlankChangeText(AFolderId), "Die Exchange-Ordnerkennung fehlt.");
    // Subfolders are deleted along with the contents, and nothing is moved to the deleted items
    // first. This applies to whichever folder the caller passes, although the label speaks of the
    // trash.
    std::string body = "<m:EmptyFolder DeleteType=\"HardDelete\" DeleteSubFolders=\"true\"><m:FolderIds>" + FolderReferenceXml(AFolderId)
        + "</m:FolderIds></m:EmptyFolder>";
    CheckEwsResponse(PostSoapRequest(AEwsUrl, WrapSoapEnvelope(body)), "Papierkorb leeren");
}

std::string TExchangeEwsClient::CreateSearchFolder(const std::string& AEwsUrl, const std::string& ADisplayName, const std::string& AQueryText,
    const std::string& ABaseFolderId, bool ADeepTraversal)
{
    Require(BlankChangeText(ADisplayName), "Der Name des Suchordners fehlt.");
    // Built before the request, so a query without a usable term throws and no folder is created.
    std::string restriction = BuildSearchFolderRestriction(AQueryText);
    // A blank base searches from the root of the mailbox's message folders. With ADeepTraversal
    // set, the folders below the base are searched too.
    std::string base = BlankChangeText(ABaseFolderId) ? std::string("msgfolderroot") : Core::TrimCopy(ABaseFolderId);
    // The new folder is always created under the well-known searchfolders folder; ABaseFolderId
    // only says where it searches. The restriction is already XML and must not be escaped again,
    // unlike the display name.
    std::string body = "<m:CreateFolder><m:ParentFolderId><t:DistinguishedFolderId Id=\"searchfolders\" /></m:ParentFolderId><m:Folders>"
                       "<t:SearchFolder><t:DisplayName>"
        + XmlEscape(Core::Trim(ADisplayName)) + "</t:DisplayName><t:SearchParameters Traversal=\"" + (ADeepTraversal ? "Deep" : "Shallow")
        + "\"><t:Restriction>" + restriction + "</t:Restriction><t:BaseFolderIds>" + EwsFolderIdXml(base)
        + "</t:BaseFolderIds></t:SearchParameters></t:SearchFolder></m:Folders></m:CreateFolder>";
    return ReadCreatedFolderId(PostSoapRequest(AEwsUrl, WrapSoapEnvelope(body)), "Exchange-Suchordner erstellen");
}

}
