/*
 * Exercises the helpers that read Exchange answers and those that build request fragments. Raw
 * bytes go through DecodeXmlBytes and then LoadEwsXml, and the readers work on nodes of that
 * document, which must stay alive while they do. CheckEwsResponse starts from the answer text
 * itself and turns an error code into an exception. The builders go the other way and must escape
 * the values they put into markup.
 */
#include "Infrastructure/Ews/EwsDom.h"
#include "Infrastructure/Ews/EwsXml.h"
#include "Infrastructure/Xml/XmlUnicode.h"

#include <gtest/gtest.h>

namespace Velmora::Infrastructure {
namespace {

using namespace std::string_literals;

// Returns the message as a copy, since what() is valid only as long as the exception lives.
// Another exception type passes through and fails the test; no exception gives a text that matches
// no expected message.
template <typename TException>
std::string MessageOf(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const TException& e) {
        return e.what();
    }
    return "<no exception>";
}

// The ampersand must not be replaced after the others, or "<" would become "&amp;lt;". Text that
// looks escaped already is escaped again, so that it reads back unchanged.
TEST(EwsXml, EscapeEscapesEveryTimeInOrder)
{
    EXPECT_EQ(XmlEscape("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&apos;f");
    EXPECT_EQ(XmlEscape("&amp;"), "&amp;amp;");
}

TEST(EwsXml, ElementsByLocalNameWithAnyPrefixAndCase)
{
    TEwsXmlDocument doc = LoadEwsXml(
        "<s:Envelope xmlns:s='urn:s' xmlns:t='urn:t'><s:Body><t:Item Id='1'><t:item Id='2'/></t:Item><ITEM Id='3'/></s:Body></s:Envelope>");
    EXPECT_EQ(EwsAttributeText(FindXmlElement(*doc, "item"), "Id"), "1");
    std::vector<pugi::xml_node> all = FindXmlElements(*doc, "Item");
    ASSERT_EQ(all.size(), 3u);  // matches inside matches too, in document order
    EXPECT_EQ(EwsAttributeText(all[1], "Id"), "2");
    EXPECT_EQ(EwsAttributeText(all[2], "Id"), "3");
    EXPECT_FALSE(FindXmlElement(*doc, "Missing"));
    EXPECT_EQ(EwsChildText(*doc, "Missing"), "");
}

TEST(EwsXml, ElementTextJoinsChildrenAndTrims)
{
    // Texts of nested elements are trimmed and joined with a comma and a blank, also across
    // depths: f/g gives "deep" and h gives "flat". The empty y adds no part, otherwise b would
    // read "two, , three".
    TEwsXmlDocument doc = LoadEwsXml(
        "<r><a>  one  </a><b><x>two</x><y/><z> three </z></b><c/><d><![CDATA[ cdata ]]></d>"
        "<e><f><g>deep</g></f><h>flat</h></e></r>");
    EXPECT_EQ(EwsChildText(*doc, "a"), "one");
    EXPECT_EQ(EwsChildText(*doc, "b"), "two, three");
    EXPECT_EQ(EwsChildText(*doc, "c"), "");
    EXPECT_EQ(EwsChildText(*doc, "d"), "cdata");
    EXPECT_EQ(EwsChildText(*doc, "e"), "deep, flat");
}

// Unlike element names, attribute names match by case, so id is not found as Id. An empty node is
// accepted and gives an empty text.
TEST(EwsXml, AttributeNameIsExact)
{
    TEwsXmlDocument doc = LoadEwsXml("<r id=' 7 ' Key='k'/>");
    pugi::xml_node r = FindXmlElement(*doc, "r");
    EXPECT_EQ(EwsAttributeText(r, "Id"), "");
    EXPECT_EQ(EwsAttributeText(r, "id"), "7");
    EXPECT_EQ(EwsAttributeText(pugi::xml_node(), "id"), "");
}

TEST(EwsXml, AstralCharactersSurviveTheParser)
{
    const std::string grinning = "\xF0\x9F\x98\x80";
    // A UTF-16 answer with a surrogate pair in the text, a reference in an attribute and
    // a CESU-8 pair in a UTF-8 answer: all reach the reader as the character.
    std::string utf16 = "\xFF\xFE"s;
    for (char c : std::string("<r a='&#x1F600;'>")) {
        utf16 += c;
        utf16 += '\0';
    }
    // The pair D83D DE00 is U+1F600. The s suffix is needed because the bytes contain a zero, at
    // which a plain literal would end.
    utf16 += "\x3D\xD8\x00\xDE"s;
    for (char c : std::string("</r>")) {
        utf16 += c;
        utf16 += '\0';
    }
    TEwsXmlDocument doc = LoadEwsXml(DecodeXmlBytes(utf16));
    EXPECT_EQ(EwsChildText(*doc, "r"), grinning);
    EXPECT_EQ(EwsAttributeText(FindXmlElement(*doc, "r"), "a"), grinning);
    TEwsXmlDocument cesu = LoadEwsXml(DecodeXmlBytes("<r>\xED\xA0\xBD\xED\xB8\x80 &#128512;</r>"));
    EXPECT_EQ(EwsChildText(*cesu, "r"), grinning + " " + grinning);
    // The e is written as \x65 because a hex escape takes in the hex digits that follow it, and
    // \xDFe would be one number. Byte 80 is the euro sign in cp1252.
    TEwsXmlDocument cp1252 = LoadEwsXml(DecodeXmlBytes("<?xml version='1.0' encoding='cp1252'?><r>Gr\xFC\xDF\x65 \x80</r>"));
    EXPECT_EQ(EwsChildText(*cp1252, "r"), "Grüße €");
    // Control characters the parser would refuse become blanks.
    TEwsXmlDocument control = LoadEwsXml("<r>a\x01z</r>");
    EXPECT_EQ(EwsChildText(*control, "r"), "a z");
}

TEST(EwsXml, NoXmlRaisesTheParseError)
{
    EXPECT_THROW(LoadEwsXml("<html><body>Service unavailable"), EXmlParseError);
    EXPECT_THROW(LoadEwsXml(""), EXmlParseError);
}

TEST(EwsXml, DictionaryEntriesAndExtendedProperties)
{
    TEwsXmlDocument doc = LoadEwsXml(
        "<c><t:PhysicalAddresses xmlns:t='u'><t:Entry Key='Home'><t:Street>Hauptstr. 1</t:Street><t:City>Bonn</t:City></t:Entry>"
        "<t:Entry Key='Business'>x</t:Entry></t:PhysicalAddresses>"
        "<ExtendedProperty><ExtendedFieldURI PropertyTag='0x10f4'/><Value>true</Value></ExtendedProperty>"
        "<ExtendedProperty><ExtendedFieldURI PropertyTag='0x007D'/><Value>Subject: x</Value></ExtendedProperty></c>");
    // The key is compared without regard to case, and the parts of the address are joined like
    // other element texts. A missing entry and a missing dictionary both give an empty text.
    EXPECT_EQ(EwsDictionaryEntryText(*doc, "PhysicalAddresses", "home"), "Hauptstr. 1, Bonn");
    EXPECT_EQ(EwsDictionaryEntryText(*doc, "PhysicalAddresses", "Other"), "");
    EXPECT_EQ(EwsDictionaryEntryText(*doc, "EmailAddresses", "Home"), "");
    EXPECT_EQ(EwsExtendedPropertyByTag(*doc, "0x10F4"), "true");
    EXPECT_EQ(EwsExtendedPropertyByTag(*doc, "0x7D"), "");  // textual comparison
    EXPECT_EQ(EwsExtendedPropertyByTag(*doc, "0x007d"), "Subject: x");
}

TEST(EwsXml, ScalarReaders)
{
    for (const char* t : {" TRUE ", "true", "1"})
        EXPECT_TRUE(ParseEwsBool(t)) << t;
    for (const char* t : {"yes", "", "01", "false"})
        EXPECT_FALSE(ParseEwsBool(t)) << t;
    EXPECT_EQ(ParseEwsImportance("high"), Domain::mpHigh);
    EXPECT_EQ(ParseEwsImportance("LOW"), Domain::mpLow);
    EXPECT_EQ(ParseEwsImportance(""), Domain::mpNormal);
    EXPECT_EQ(ParseEwsDateTime("2024-03-09T07:05:00Z"), Core::TDateTime::Encode(2024, 3, 9, 7, 5));
    // Times are converted to UTC: 09:05 at +02:00 and 02:05 at -0500 are both 07:05. The offset
    // may lack its colon, and a bare date means midnight.
    EXPECT_EQ(ParseEwsDateTime(" 2024-03-09T09:05:00.250+02:00 "), Core::TDateTime::Encode(2024, 3, 9, 7, 5, 0, 250));
    EXPECT_EQ(ParseEwsDateTime("2024-03-09T02:05:00-0500"), Core::TDateTime::Encode(2024, 3, 9, 7, 5));
    EXPECT_EQ(ParseEwsDateTime("2024-03-09"), Core::TDateTime::Encode(2024, 3, 9));
    // The whole text must parse, so characters behind a valid time give the empty date too.
    for (const char* t : {"", "yesterday", "2024-13-01T00:00:00Z", "2024-03-09T07:05:00Zjunk"})
        EXPECT_TRUE(ParseEwsDateTime(t).IsNone()) << t;
}

TEST(EwsXml, ResponseCheck)
{
    EXPECT_NO_THROW(CheckEwsResponse("<m:R xmlns:m='u'><m:ResponseCode> noerror </m:ResponseCode><m:ResponseCode>ErrorX</m:ResponseCode></m:R>", "x"));
    struct TCase {
        const char* Answer;
        const char* Expected;
    };
    // The message grows from the parts present: without message text or property it ends with a
    // full stop, otherwise it continues after a colon.
    const TCase cases[] = {
        {"<r/>", "Exchange: Termin erstellen fehlgeschlagen ()."},
        {"<r><ResponseCode>ErrorAccessDenied</ResponseCode></r>", "Exchange: Termin erstellen fehlgeschlagen (ErrorAccessDenied)."},
        {"<r><MessageText> Zugriff verweigert </MessageText><ResponseCode>ErrorAccessDenied</ResponseCode></r>",
            "Exchange: Termin erstellen fehlgeschlagen (ErrorAccessDenied): Zugriff verweigert"},
        {"<r><ResponseCode>ErrorInvalidPropertySet</ResponseCode><MessageText>Bad</MessageText><t:FieldURI xmlns:t='u' FieldURI='item:Subject'/></r>",
            "Exchange: Termin erstellen fehlgeschlagen (ErrorInvalidPropertySet): Bad [Eigenschaft: item:Subject]"},
        {"<r><ResponseCode>ErrorX</ResponseCode><FieldURI FieldURI='a:b'/></r>", "Exchange: Termin erstellen fehlgeschlagen (ErrorX): [Eigenschaft: a:b]"},
        // Only the first response message decides.
        {"<r><ResponseCode>ErrorItemNotFound</ResponseCode><ResponseCode>NoError</ResponseCode></r>",
            "Exchange: Termin erstellen fehlgeschlagen (ErrorItemNotFound)."},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(MessageOf<Core::EInvalidOperation>([&] { CheckEwsResponse(c.Answer, "Termin erstellen"); }), c.Expected) << c.Answer;
    EXPECT_THROW(CheckEwsResponse("not xml", "x"), EXmlParseError);
    EXPECT_EQ(ReadCreatedFolderId("<r><ResponseCode>NoError</ResponseCode><FolderId Id=' AAA= '/></r>", "Ordner erstellen"), "AAA=");
    // Success without a folder id is still an error, as the caller would have nothing to refer to
    // the new folder by.
    EXPECT_EQ(MessageOf<Core::EInvalidOperation>([] { ReadCreatedFolderId("<r><ResponseCode>NoError</ResponseCode></r>", "Ordner erstellen"); }),
        "Exchange: Ordner erstellen lieferte keine Ordnerkennung.");
}

TEST(EwsXml, FolderReferences)
{
    // Mailbox and folder are lower-cased in the shared form. Without a mailbox the folder name is
    // only trimmed and keeps its case.
    EXPECT_EQ(SharedFolderSpecifier(" Boss@Example.COM ", " Inbox "), "ews-shared:boss@example.com|inbox");
    EXPECT_EQ(SharedFolderSpecifier(" ", " Inbox "), "Inbox");
    EXPECT_EQ(EwsFolderIdXml(" inbox "), "<t:DistinguishedFolderId Id=\"inbox\" />");
    EXPECT_EQ(EwsFolderIdXml("AAMkAD="), "<t:FolderId Id=\"AAMkAD=\" />");
    // 64 characters can still pass as a folder name, 65 cannot. Length is not the only sign, since
    // the short "AAMkAD=" above is taken as an id too.
    std::string id65(65, 'A');
    EXPECT_EQ(EwsFolderIdXml(id65), "<t:FolderId Id=\"" + id65 + "\" />");
    EXPECT_EQ(EwsFolderIdXml(std::string(64, 'A')), "<t:DistinguishedFolderId Id=\"" + std::string(64, 'A') + "\" />");
    EXPECT_EQ(EwsFolderIdXml("EWS-Shared: a&b@x.test | calendar"),
        "<t:DistinguishedFolderId Id=\"calendar\"><t:Mailbox><t:EmailAddress>a&amp;b@x.test</t:EmailAddress></t:Mailbox></t:DistinguishedFolderId>");
    for (const char* bad : {"ews-shared:|inbox", "ews-shared:boss@x.test", "ews-shared:"})
        EXPECT_EQ(MessageOf<Core::EArgumentException>([&] { EwsFolderIdXml(bad); }), "Ungültige freigegebene EWS-Ordnerkennung.") << bad;
}

TEST(EwsXml, MailboxLists)
{
    EXPECT_EQ(EwsMailboxListXml("ToRecipients", "Anna Berg <anna@x.test>; MAILTO:bob@x.test,  carl@x.test "),
        "<t:ToRecipients><t:Mailbox><t:EmailAddress>anna@x.test</t:EmailAddress></t:Mailbox>"
        "<t:Mailbox><t:EmailAddress>bob@x.test</t:EmailAddress></t:Mailbox>"
        "<t:Mailbox><t:EmailAddress>carl@x.test</t:EmailAddress></t:Mailbox></t:ToRecipients>");
    // A list without addresses gives no element at all, not an empty one.
    EXPECT_EQ(EwsMailboxListXml("CcRecipients", " ; , ;"), "");
    // A quoted display name with a comma stays with its address.
    EXPECT_EQ(EwsMailboxListXml("CcRecipients", "\"Berg, Anna\" <anna@x.test>"),
        "<t:CcRecipients><t:Mailbox><t:EmailAddress>anna@x.test</t:EmailAddress></t:Mailbox></t:CcRecipients>");
    // Angle brackets mark the address, and the text on both sides is dropped.
    EXPECT_EQ(EwsMailboxListXml("BccRecipients", "a<b>&c@x.test"),
        "<t:BccRecipients><t:Mailbox><t:EmailAddress>b</t:EmailAddress></t:Mailbox></t:BccRecipients>");
}

// Case, outer blanks and the separators between the words are ignored, but the whole name must
// match, so "Subtree" alone is no root.
TEST(EwsXml, MailboxRootNames)
{
    for (const char* name : {"IPM_SUBTREE", "ipm-subtree", "NON_IPM_SUBTREE", "Non.Ipm Subtree", "top of information store",
             "Oberste Ebene des Informationsspeichers", "  IPM_SUBTREE\t"})
        EXPECT_TRUE(IsMailboxRootName(name)) << name;
    for (const char* name : {"Inbox", "Subtree", "Top of Information", ""})
        EXPECT_FALSE(IsMailboxRootName(name)) << name;
}

}
}
