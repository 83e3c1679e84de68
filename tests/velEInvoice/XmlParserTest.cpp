#include <string>

#include <gtest/gtest.h>

#include "EInvoiceTestSupport.h"
#include "velEInvoice/Xml.h"

using namespace velEInvoice;
using namespace velEInvoice::Test;

namespace {

std::string XmlErrorOf(std::string_view AText)
{
    try {
        TeiXmlDocument::ParseString(AText);
    } catch (const EeiXmlError& e) {
        return e.what();
    }
    return "(no error)";
}

// Every message of the parser with the line it is reported on.
TEST(XmlParser, ErrorTable)
{
    struct TCase {
        const char* Text;
        const char* Message;
    } cases[] = {
        {"<>", "XML-Fehler in Zeile 1: Name erwartet"},
        {"<a\n =\"1\"/>", "XML-Fehler in Zeile 2: Name erwartet"},
        {"<a b=\"1\"", "XML-Fehler in Zeile 1: Element <a> nicht abgeschlossen"},
        {"<a>\n<b>\ntext", "XML-Fehler in Zeile 3: Element <b> nicht abgeschlossen"},
        {"<a b/>", "XML-Fehler in Zeile 1: \"=\" nach Attribut b erwartet"},
        {"<a b=1/>", "XML-Fehler in Zeile 1: Attributwert erwartet"},
        {"<a b=\"1\n\n/>", "XML-Fehler in Zeile 3: Attributwert nicht abgeschlossen"},
        {"<a>\n</b>", "XML-Fehler in Zeile 2: </a> erwartet, </b> gefunden"},
        {"<a></a x>", "XML-Fehler in Zeile 1: \">\" erwartet"},
        {"<?xml version=\"1.0\"", "XML-Fehler in Zeile 1: \"?>\" erwartet"},
        {"<!-- x\n\n", "XML-Fehler in Zeile 3: \"-->\" erwartet"},
        {"<a><![CDATA[x</a>", "XML-Fehler in Zeile 1: \"]]>\" erwartet"},
        {"<!DOCTYPE a [ <!ENTITY x \"y\"> ", "XML-Fehler in Zeile 1: \"]\" erwartet"},
        {"<!DOCTYPE a [ ] ", "XML-Fehler in Zeile 1: \">\" erwartet"},
        {"<!DOCTYPE a", "XML-Fehler in Zeile 1: \">\" erwartet"},
        {"<a>&amp</a>", "XML-Fehler in Zeile 1: Entität ohne \";\""},
        {"<a>&foo;</a>", "XML-Fehler in Zeile 1: unbekannte Entität &foo;"},
        {"<a b=\"&nbsp;\"/>", "XML-Fehler in Zeile 1: unbekannte Entität &nbsp;"},
        {"<a>&#1114112;</a>", "XML-Fehler in Zeile 1: ungültiger Zeichenverweis &#1114112;"},
        {"<a>&#x110000;</a>", "XML-Fehler in Zeile 1: ungültiger Zeichenverweis &#x110000;"},
        {"<a>&#xZZ;</a>", "XML-Fehler in Zeile 1: ungültiger Zeichenverweis &#xZZ;"},
        {"<a>&#12a;</a>", "XML-Fehler in Zeile 1: ungültiger Zeichenverweis &#12a;"},
        {"<a>&#x;</a>", "XML-Fehler in Zeile 1: ungültiger Zeichenverweis &#x;"},
        {"<a>&#;</a>", "XML-Fehler in Zeile 1: unbekannte Entität &#;"},
        // Surrogates and 0 are no characters.
        {"<a>&#xD800;</a>", "XML-Fehler in Zeile 1: ungültiger Zeichenverweis &#xD800;"},
        {"<a>&#57343;</a>", "XML-Fehler in Zeile 1: ungültiger Zeichenverweis &#57343;"},
        {"<a>&#0;</a>", "XML-Fehler in Zeile 1: ungültiger Zeichenverweis &#0;"},
        {"<p:a/>", "XML-Fehler in Zeile 1: Präfix \"p\" nicht deklariert"},
        {"<a\nq:b=\"1\"/>", "XML-Fehler in Zeile 2: Präfix \"q\" nicht deklariert"},
        {"</a>", "XML-Fehler in Zeile 1: Element erwartet"},
        {"x<a/>", "XML-Fehler in Zeile 1: unerwarteter Text außerhalb des Wurzelelements"},
        {"<a/>\n\ntext", "XML-Fehler in Zeile 3: unerwarteter Text außerhalb des Wurzelelements"},
        {"<a/><b/>", "XML-Fehler in Zeile 1: mehr als ein Wurzelelement"},
        {"", "XML-Fehler in Zeile 1: kein Wurzelelement"},
        {"<?xml version=\"1.0\"?>\n<!-- only -->\n", "XML-Fehler in Zeile 3: kein Wurzelelement"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XmlErrorOf(c.Text), c.Message) << c.Text;
}

// A crafted document nested deeper than 512 elements is refused, at the line of the
// 513th start tag; 512 levels parse.
TEST(XmlParser, NestingLimit)
{
    std::string ok, deep;
    for (int i = 0; i < 512; ++i)
        ok += "<a>";
    for (int i = 0; i < 512; ++i)
        ok += "</a>";
    EXPECT_NO_THROW(TeiXmlDocument::ParseString(ok));
    for (int i = 0; i < 512; ++i)
        deep += "<a>\n";
    deep += "<a/>";
    EXPECT_EQ(XmlErrorOf(deep), "XML-Fehler in Zeile 513: Verschachtelung tiefer als 512 Ebenen");
    std::string huge(1000000, ' ');
    for (size_t i = 0; i < huge.size(); i += 3)
        huge.replace(i, 3, "<a>");
    EXPECT_EQ(XmlErrorOf(huge), "XML-Fehler in Zeile 1: Verschachtelung tiefer als 512 Ebenen");
}

TEST(XmlParser, Namespaces)
{
    auto doc = TeiXmlDocument::ParseString("<a xmlns=\"urn:x\"><b c=\"1\"/></a>");
    TeiXmlNode* a = doc->Root();
    EXPECT_EQ(a->NamespaceURI(), "urn:x");
    TeiXmlNode* b = a->Find("urn:x", "b");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->Attributes().size(), 1u);
    EXPECT_EQ(b->Attributes()[0].NamespaceURI, "");
    EXPECT_EQ(b->Attr("c"), "1");

    doc = TeiXmlDocument::ParseString(
        "<p:r xmlns:p=\"urn:1\" xmlns=\"urn:d\" xml:lang=\"de\">"
        "<p:s xmlns:p=\"urn:2\" p:at=\"v\" xmlns:p2=\"urn:3\"><t/><u xmlns=\"\"/></p:s><p:s/></p:r>");
    TeiXmlNode* r = doc->Root();
    EXPECT_EQ(r->NamespaceURI(), "urn:1");
    EXPECT_EQ(r->Prefix(), "p");
    EXPECT_EQ(r->Attr(std::string(EiXmlNamespace), "lang"), "de");
    EXPECT_EQ(r->Attributes().size(), 1u); // declarations are no attributes
    TeiXmlNode* inner = r->GetChild(0);
    EXPECT_EQ(inner->NamespaceURI(), "urn:2");
    EXPECT_EQ(inner->Attr("urn:2", "at"), "v");
    EXPECT_EQ(inner->GetChild(0)->NamespaceURI(), "urn:d");
    EXPECT_EQ(inner->GetChild(1)->NamespaceURI(), "");
    EXPECT_EQ(r->GetChild(1)->NamespaceURI(), "urn:1"); // the inner binding ended with its element
    EXPECT_EQ(inner->Line(), 1);
}

// Many declarations on one element cost one look-up each; a repeated prefix on the
// same element replaces its binding, an inner one ends with its element.
TEST(XmlParser, ManyDeclarationsOnOneElement)
{
    for (int count : {20000, 40000}) {
        std::string text = "<r";
        for (int i = 0; i < count; ++i)
            text += " xmlns:n" + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
        text += " xmlns:n7=\"urn:again\"><n7:a/><n8:b xmlns:n8=\"urn:inner\"/><n8:c/></r>";
        auto doc = TeiXmlDocument::ParseString(text);
        TeiXmlNode* r = doc->Root();
        ASSERT_EQ(r->Count(), 3) << count;
        EXPECT_EQ(r->GetChild(0)->NamespaceURI(), "urn:again");
        EXPECT_EQ(r->GetChild(1)->NamespaceURI(), "urn:inner");
        EXPECT_EQ(r->GetChild(2)->NamespaceURI(), "urn:8");
    }
}

TEST(XmlParser, TextFolding)
{
    struct TCase {
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"<a>x<b/>y</a>", "xy"},
        {"<a> x </a>", " x "},
        {"<a>&#13;&#10;</a>", "\n"},
        {"<a>1\r\n2\r3\n</a>", "1\n2\n3\n"},
        {"<a><![CDATA[1\r\n2\r]]></a>", "1\n2\n"},
        {"<a>\n  <b/>\n  x\n  <c/>\n</a>", "x"},
        {"<a>&lt;&gt;&amp;&quot;&apos;&#x41;&#65;&#x1F600;</a>", "<>&\"'AA\xF0\x9F\x98\x80"},
        {"<a>x<!-- c -->y<?pi z?>z</a>", "xyz"},
        {"<a><![CDATA[&lt;]]></a>", "&lt;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TeiXmlDocument::ParseString(c.Text)->Root()->Text(), c.Expected) << c.Text;
    // Attribute values keep white space and line breaks as written.
    EXPECT_EQ(TeiXmlDocument::ParseString("<a b=' x\ty\n'/>")->Root()->Attr("b"), " x\ty\n");
    // The line of each element's "<".
    auto doc = TeiXmlDocument::ParseString("<?xml version='1.0'?>\n<a>\n\n  <b\n/></a>");
    EXPECT_EQ(doc->Root()->Line(), 2);
    EXPECT_EQ(doc->Root()->GetChild(0)->Line(), 4);
    // An internal subset defines nothing, and parsing goes on after it.
    EXPECT_EQ(TeiXmlDocument::ParseString("<!DOCTYPE a [<!ELEMENT a ANY>]>\n<a>t</a>")->Root()->Text(), "t");
}

TEST(XmlParser, Encodings)
{
    // UTF-16 by byte order mark, whatever the declaration says.
    auto utf16 = [](const std::u16string& AText, bool ABigEndian) {
        std::string bytes = ABigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t c : AText) {
            char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
            bytes += ABigEndian ? hi : lo;
            bytes += ABigEndian ? lo : hi;
        }
        return bytes;
    };
    std::u16string text = u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>Grüße \U0001F600</a>";
    EXPECT_EQ(TeiXmlDocument::Parse(utf16(text, false))->Root()->Text(), "Grüße \xF0\x9F\x98\x80");
    EXPECT_EQ(TeiXmlDocument::Parse(utf16(text, true))->Root()->Text(), "Grüße \xF0\x9F\x98\x80");
    // UTF-8 with byte order mark declared ISO-8859-1: code page 1252, 0x80 to 0x9F included.
    std::string latin = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\x80\x8A\x9F\x81\xE4\xFF</a>";
    EXPECT_EQ(TeiXmlDocument::Parse(latin)->Root()->Text(), "€Š\xC5\xB8\xC2\x81\xC3\xA4\xC3\xBF");
    for (const char* name : {"latin1", "windows-1252", "CP1252", "iso-8859-15"})
        EXPECT_EQ(TeiXmlDocument::Parse(std::string("<?xml version='1.0' encoding='") + name + "'?><a>\xE4</a>")->Root()->Text(),
            "ä")
            << name;
    // No declaration, another encoding, or an encoding after "?>": UTF-8.
    EXPECT_EQ(TeiXmlDocument::Parse("<a>\xC3\xA4</a>")->Root()->Text(), "ä");
    EXPECT_EQ(TeiXmlDocument::Parse("<?xml version='1.0' encoding='UTF-8'?><a>\xC3\xA4</a>")->Root()->Text(), "ä");
    EXPECT_EQ(TeiXmlDocument::Parse("<?xml version='1.0'?><a encoding='latin1'>\xC3\xA4</a>")->Root()->Text(), "ä");
    EXPECT_EQ(TeiXmlDocument::Parse("<?xml version='1.0' encoding=\"latin1'?><a>\xC3\xA4</a>")->Root()->Text(), "ä");
}

// Parse, save, parse again: the same tree.
TEST(XmlParser, SaveAndParseAgain)
{
    const char* text =
        "<r xmlns=\"urn:d\" xmlns:p=\"urn:p\" p:x=\"1&#9;2\" y=\"&quot;'\"><a>t&amp;&#13;</a><p:b xmlns=\"\"><c/></p:b>"
        "<d>  </d></r>";
    auto once = TeiXmlDocument::ParseString(text);
    std::string saved = once->SaveToString(xiIndent);
    auto twice = TeiXmlDocument::ParseString(saved);
    EXPECT_EQ(twice->SaveToString(xiIndent), saved);
    EXPECT_EQ(twice->Root()->Attr("urn:p", "x"), "1\t2");
    EXPECT_EQ(twice->Root()->Attr("y"), "\"'");
    EXPECT_EQ(twice->Root()->GetChild(0)->Text(), "t&\n");
    EXPECT_EQ(twice->Root()->GetChild(1)->NamespaceURI(), "urn:p");
    EXPECT_EQ(twice->Root()->GetChild(1)->GetChild(0)->NamespaceURI(), "");
    EXPECT_EQ(twice->Root()->GetChild(2)->Text(), "  ");
}

}

namespace {

// Found by the fuzz target (tests/velEInvoice/fuzz-crashes/control-only-text.xml): a
// text of control characters only is written without them, as an element with an end
// tag, which reads back as an element without text; from then on saving is stable.
TEST(XmlParser, ControlOnlyTextSavesStablyAfterOneRound)
{
    auto doc = TeiXmlDocument::Parse(ReadText(VELMORA_TEST_DATA_DIR "/fuzz-crashes/control-only-text.xml"));
    std::string first = doc->SaveToString(xiNone);
    auto again = TeiXmlDocument::ParseString(first);
    std::string second = again->SaveToString(xiNone);
    EXPECT_NE(first.find("<ns2:CountryID></ns2:CountryID>"), std::string::npos);
    EXPECT_NE(second.find("<ns2:CountryID/>"), std::string::npos);
    EXPECT_EQ(TeiXmlDocument::ParseString(second)->SaveToString(xiNone), second);
}

}

namespace {

// Elements of one name share the parser's one copy of its namespace URI and local name;
// a redeclaration in a nested scope still gives that scope's URI, and nodes made in code
// keep names of their own.
TEST(XmlParser, ElementsShareTheirNamesWithinAParse)
{
    auto doc = TeiXmlDocument::ParseString("<a:r xmlns:a=\"urn:a-long-namespace-name-beyond-small-strings\">"
                                           "<a:LongElementNameBeyondSmallStrings/><a:LongElementNameBeyondSmallStrings/>"
                                           "<a:x xmlns:a=\"urn:other\"><a:LongElementNameBeyondSmallStrings/></a:x></a:r>");
    const TeiXmlNode* root = doc->Root();
    const TeiXmlNode* first = root->GetChild(0);
    const TeiXmlNode* second = root->GetChild(1);
    EXPECT_EQ(first->NamespaceURI().data(), root->NamespaceURI().data());
    EXPECT_EQ(first->LocalName().data(), second->LocalName().data());
    const TeiXmlNode* nested = root->GetChild(2)->GetChild(0);
    EXPECT_EQ(nested->NamespaceURI(), "urn:other");
    EXPECT_EQ(nested->LocalName().data(), first->LocalName().data());
    EXPECT_EQ(root->Find("urn:a-long-namespace-name-beyond-small-strings", "LongElementNameBeyondSmallStrings"), first);

    TeiXmlNode unnamed{TeiXmlName(), TeiXmlName()};
    EXPECT_EQ(unnamed.NamespaceURI(), "");
    EXPECT_EQ(unnamed.LocalName(), "");
    auto made = TeiXmlNode::Create("urn:a-long-namespace-name-beyond-small-strings", "LongElementNameBeyondSmallStrings");
    EXPECT_NE(made->LocalName().data(), first->LocalName().data());
    EXPECT_EQ(made->LocalName(), first->LocalName());
}

}

namespace {

// Found by the fuzz target (tests/velEInvoice/fuzz-crashes/attribute-name-with-two-colons.xml):
// a name with an empty prefix or local name, or a second colon, could not be written back
// as it was read (an attribute ":p:a" came back as "p:a" with an undeclared prefix), so
// it is refused; xmllint reports such names as errors too.
TEST(XmlParser, RefusesNamesTheWriterCannotGiveBack)
{
    EXPECT_EQ(XmlErrorOf("<a :p:x=\"1\"/>"), "XML-Fehler in Zeile 1: ungültiger Name \":p:x\"");
    EXPECT_EQ(XmlErrorOf("<a xmlns:p=\"urn:p\" p:x:y=\"1\"/>"), "XML-Fehler in Zeile 1: ungültiger Name \"p:x:y\"");
    EXPECT_EQ(XmlErrorOf("<:a xmlns=\"urn:d\"/>"), "XML-Fehler in Zeile 1: ungültiger Name \":a\"");
    EXPECT_EQ(XmlErrorOf("<p: xmlns:p=\"urn:p\"/>"), "XML-Fehler in Zeile 1: ungültiger Name \"p:\"");
    EXPECT_EQ(XmlErrorOf("<a>\n<b:c:d xmlns:b=\"urn:b\"/></a>"), "XML-Fehler in Zeile 2: ungültiger Name \"b:c:d\"");
    for (const char* name : {":p:x", "p:x:y"}) {
        TCommandResult lint = RunCommand("printf '%s' " + Quote("<a xmlns:p=\"urn:p\" " + std::string(name) + "=\"1\"/>")
            + " | xmllint --noout - 2>&1");
        EXPECT_NE(lint.Output.find(" error : "), std::string::npos) << name << ": " << lint.Output;
    }
    EXPECT_THROW(TeiXmlDocument::Parse(ReadText(VELMORA_TEST_DATA_DIR "/fuzz-crashes/attribute-name-with-two-colons.xml")), EeiXmlError);
    EXPECT_NO_THROW(TeiXmlDocument::ParseString("<a xmlns:p=\"urn:p\" p:x=\"1\" y=\"2\"><p:b/></a>"));
}

}
