/*
 * Builds XML trees in code and compares the saved text with exact strings, then exercises the tree
 * operations by themselves. Each test owns its TeiXmlDocument, which owns the nodes, so the raw
 * node pointers hold only while that document and their place in it last. The expected strings fix
 * prefixes, escapes and white space to the byte, so a change in the writer's output shows up here.
 */
#include <string>

#include <gtest/gtest.h>

#include "velEInvoice/Xml.h"

using namespace velEInvoice;

namespace {

// Starts every saved document. xiIndent puts a line feed after it, xiNone puts the root directly
// behind it.
const std::string Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

TEST(XmlDocument, IndentedRootWithOneChild)
{
    TeiXmlDocument doc;
    doc.CreateRoot("", "a")->AddText("", "b", "x");
    EXPECT_EQ(doc.SaveToString(xiIndent), Declaration + "\n<a>\n  <b>x</b>\n</a>\n");
    EXPECT_EQ(doc.SaveToString(xiNone), Declaration + "<a><b>x</b></a>");
    EXPECT_EQ(doc.SaveToBytes(xiNone), doc.SaveToString(xiNone));
}

TEST(XmlDocument, DeclaredAndGeneratedPrefixes)
{
    TeiXmlDocument doc;
    doc.DeclarePrefix("", "urn:default");
    doc.DeclarePrefix("rsm", "urn:rsm");
    doc.DeclarePrefix("unused", "urn:unused");
    TeiXmlNode* root = doc.CreateRoot("urn:default", "Root");
    root->SetAttr("id", "1");
    // An attribute without a prefix is in no namespace, so the default declaration cannot serve it
    // and it gets ns1.
    root->SetAttr("urn:default", "kind", "k"); // default namespace: a prefix of its own
    TeiXmlNode* child = root->Add("urn:rsm", "Child");
    child->AddText("urn:other", "Deep", "t");
    child->AddText("urn:third", "Deeper", "u")->SetAttr("urn:other", "a", "v");
    root->Add("", "Plain"); // no namespace below a default namespace
    root->Add("urn:default", "Again");
    root->Add(std::string(EiXmlNamespace), "space");
    // urn:unused is declared but no node uses it, so it is not written. Deep gets ns2 for
    // urn:other, Deeper gets ns3, and its attribute reuses ns2. Plain needs xmlns="" or it would
    // inherit urn:default; the xml prefix is built into XML and needs no declaration.
    const std::string expected = Declaration
        + "<Root xmlns=\"urn:default\" xmlns:ns1=\"urn:default\" xmlns:rsm=\"urn:rsm\" xmlns:ns2=\"urn:other\" "
          "xmlns:ns3=\"urn:third\" id=\"1\" ns1:kind=\"k\">"
          "<rsm:Child><ns2:Deep>t</ns2:Deep><ns3:Deeper ns2:a=\"v\">u</ns3:Deeper></rsm:Child>"
          "<Plain xmlns=\"\"/><Again/><xml:space/></Root>";
    EXPECT_EQ(doc.SaveToString(xiNone), expected);
    // The generated prefixes stay declared; the attribute prefix is not recorded.
    EXPECT_EQ(doc.Prefixes().at("urn:other"), "ns2");
    EXPECT_EQ(doc.Prefixes().at("urn:third"), "ns3");
    EXPECT_EQ(doc.Prefixes().at("urn:default"), "");
    // A second save finds ns2 and ns3 recorded and must not number on from there.
    EXPECT_EQ(doc.SaveToString(xiNone), expected);
    // Declaring again keeps the place and changes the prefix.
    doc.DeclarePrefix("r", "urn:rsm");
    EXPECT_NE(doc.SaveToString(xiNone).find("xmlns:ns1=\"urn:default\" xmlns:r=\"urn:rsm\" xmlns:ns2"), std::string::npos);
}

TEST(XmlDocument, UndeclaredNamespaceBecomesNs1)
{
    TeiXmlDocument doc;
    // Both elements share one generated prefix, declared once on the root.
    doc.CreateRoot("urn:x", "a")->Add("urn:x", "b");
    EXPECT_EQ(doc.SaveToString(xiNone), Declaration + "<ns1:a xmlns:ns1=\"urn:x\"><ns1:b/></ns1:a>");
}

TEST(XmlDocument, EscapingTable)
{
    TeiXmlDocument doc;
    TeiXmlNode* root = doc.CreateRoot("", "r");
    root->SetAttr("a", "& < > \" ' \t \n \r \x01 \x1f ä");
    root->AddText("", "t", "& < > \" ' \t \n \r \x01 \x1f ä");
    // Literal tabs and line feeds in an attribute would be read back as spaces, so they become
    // references there but stay as they are in text. CR is a reference in both, since parsers fold
    // a literal one to a line feed. \x01 and \x1f are dropped, which leaves the three spaces
    // around them before ä.
    EXPECT_EQ(doc.SaveToString(xiNone), Declaration
        + "<r a=\"&amp; &lt; &gt; &quot; ' &#9; &#10; &#13;   ä\">"
          "<t>&amp; &lt; &gt; \" ' \t \n &#13;   ä</t></r>");
    EXPECT_EQ(EiXmlEscape("a\"b", false), "a\"b");
    EXPECT_EQ(EiXmlEscape("a\"b", true), "a&quot;b");
}

TEST(XmlDocument, ElementWithTextAndChildrenLosesItsText)
{
    TeiXmlDocument doc;
    TeiXmlNode* root = doc.CreateRoot("", "a");
    root->SetText("lost");
    root->Add("", "b");
    // Empty text adds no node, so <c> is absent from the output.
    root->AddText("", "c", "");
    EXPECT_EQ(doc.SaveToString(xiIndent), Declaration + "\n<a>\n  <b/>\n</a>\n");
    EXPECT_THROW(TeiXmlDocument().SaveToString(), EeiXmlError);
    // EXPECT_THROW above proves that it throws; this block alone would pass silently if nothing
    // were thrown.
    try {
        TeiXmlDocument().SaveToString();
    } catch (const EeiXmlError& e) {
        EXPECT_STREQ(e.what(), "XML: kein Wurzelelement");
    }
}

TEST(XmlDocument, NodeOperations)
{
    TeiXmlDocument doc;
    TeiXmlNode* root = doc.CreateRoot("urn:i", "Invoice");
    EXPECT_EQ(root->AddText("urn:i", "Empty", ""), nullptr);
    EXPECT_EQ(root->Count(), 0);
    // Unlike AddText, InsertText creates the element even for empty text.
    TeiXmlNode* inserted = root->InsertText(0, "urn:i", "Empty", "");
    EXPECT_EQ(root->Count(), 1);
    EXPECT_EQ(inserted->Parent(), root);
    TeiXmlNode* line1 = root->Add("urn:i", "InvoiceLine");
    TeiXmlNode* line2 = root->Add("urn:i", "InvoiceLine");
    root->Add("urn:other", "InvoiceLine");
    TeiXmlNode* item = line2->Add("urn:i", "Item");
    // The index counts from 1 among siblings of the same namespace and name, so Empty does not
    // count and line2 is [2].
    EXPECT_EQ(item->Path(), "/Invoice/InvoiceLine[2]/Item");
    EXPECT_EQ(line1->Path(), "/Invoice/InvoiceLine[1]");
    EXPECT_EQ(root->GetChild(3)->Path(), "/Invoice/InvoiceLine"); // the only one of its namespace
    EXPECT_EQ(root->Path(), "/Invoice");
    EXPECT_EQ(root->Find("urn:i", "InvoiceLine"), line1);
    EXPECT_EQ(root->Find("urn:x", "InvoiceLine"), nullptr);
    EXPECT_EQ(root->Find("urn:i", "invoiceline"), nullptr);
    EXPECT_EQ(root->FindAll("urn:i", "InvoiceLine").size(), 2u);
    EXPECT_EQ(root->IndexOfChild(line2), 2);
    EXPECT_EQ(root->IndexOfChild(item), -1);
    EXPECT_THROW(root->GetChild(4), Velmora::Core::EArgumentOutOfRangeException);
    EXPECT_THROW(root->GetChild(-1), Velmora::Core::EArgumentOutOfRangeException);
    item->SetAttr("a", "1");
    // The same name overwrites, while the same local name in urn:n is a separate attribute, hence
    // two in all.
    item->SetAttr("a", "2");
    item->SetAttr("urn:n", "a", "3");
    EXPECT_EQ(item->Attributes().size(), 2u);
    EXPECT_EQ(item->Attr("a"), "2");
    EXPECT_EQ(item->Attr("urn:n", "a"), "3");
    EXPECT_TRUE(item->HasAttr("a"));
    EXPECT_FALSE(item->HasAttr("b"));
    line2->AddText("urn:i", "Note", "n");
    EXPECT_EQ(line2->ChildText("urn:i", "Note"), "n");
    root->RemoveChild(item); // no child of root: ignored
    EXPECT_EQ(line2->Count(), 2);
    root->RemoveChild(line2);
    EXPECT_EQ(root->Count(), 3);
    // On no node.
    const TeiXmlNode* none = nullptr;
    EXPECT_EQ(Find(none, "urn:i", "X"), nullptr);
    EXPECT_TRUE(FindAll(none, "urn:i", "X").empty());
    // A failed Find can be passed straight on, so look-ups chain without a null check.
    EXPECT_EQ(ChildText(Find(root, "urn:i", "Missing"), "urn:i", "X"), "");
    EXPECT_EQ(Attr(none, "a"), "");
    EXPECT_EQ(Attr(none, "urn:n", "a"), "");
    // A root set to itself stays.
    doc.SetRoot(std::unique_ptr<TeiXmlNode>(doc.Root()));
    // The unique_ptr passed in holds the node the document already owns; replacing the root in the
    // ordinary way would free it.
    EXPECT_EQ(doc.Root(), root);
}

// Trees built in code may be deeper than parsed ones: saving and freeing walk them
// without recursion.
TEST(XmlDocument, DeepTreeSavesAndFrees)
{
    TeiXmlDocument doc;
    TeiXmlNode* node = doc.CreateRoot("", "a");
    for (int i = 0; i < 100000; ++i)
        node = node->Add("", "a");
    std::string text = doc.SaveToString(xiNone);
    // Each of the 100000 outer elements takes 7 characters, <a> and </a>, and the innermost <a/>
    // takes 4. The document is freed when the test ends, which covers the other half.
    EXPECT_EQ(text.size(), Declaration.size() + 100000 * 7 + 4);
}

}
