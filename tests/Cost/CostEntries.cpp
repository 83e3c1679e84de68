// The table of the cost check: every entry point that reads outside input and the shapes
// of its format. A fuzz target is an entry "Fuzz.<stem>" (the check fails for a file of
// fuzz/ without one); a shape is one line. Formats share their shape families below.

#include "CostCheck.h"
#include "CostRoads.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <string>

using namespace std::string_literals;

namespace CostCheck {

namespace {

TShape Repeat(TShapeKind AKind, std::string AName, std::string AHead, std::string AUnit, std::string ATail = {})
{
    return TShape { AKind, std::move(AName), std::move(AHead), std::move(AUnit), {}, {}, std::move(ATail) };
}

// Units, then as many closing units after AMiddle.
TShape Pair(TShapeKind AKind, std::string AName, std::string AHead, std::string AUnit, std::string AMiddle,
    std::string AClose, std::string ATail = {})
{
    return TShape { AKind, std::move(AName), std::move(AHead), std::move(AUnit), std::move(AMiddle), std::move(AClose),
        std::move(ATail) };
}

// Three runs of units, each as long as the others.
TShape Triple(TShapeKind AKind, std::string AName, std::string AHead, std::string AUnit, std::string AMiddle,
    std::string AClose, std::string ABetween, std::string AThird, std::string ATail = {})
{
    return TShape { AKind, std::move(AName), std::move(AHead), std::move(AUnit), std::move(AMiddle), std::move(AClose),
        std::move(ATail), std::move(ABetween), std::move(AThird) };
}

std::vector<TShape> Framed(const std::string& APrefix, std::vector<TShape> AShapes, const std::string& ASuffix = {})
{
    for (TShape& shape : AShapes) {
        shape.Head = APrefix + shape.Head;
        shape.Tail += ASuffix;
    }
    return AShapes;
}

std::vector<TShape> operator+(std::vector<TShape> A, const std::vector<TShape>& B)
{
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

std::string Times(const std::string& AText, int ACount)
{
    std::string out;
    for (int i = 0; i < ACount; ++i)
        out += AText;
    return out;
}

// HTML as mail brings it: the shapes of the tree construction and its repairs.
std::vector<TShape> HtmlShapes()
{
    return {
        Repeat(skRepeat, "p-b-x", "", "<p><b>x"),
        Repeat(skRepeat, "div-x", "", "<div>x"),
        Repeat(skRepeat, "svg-p-x", "", "<svg><p>x"),
        Repeat(skRepeat, "fostered-p", "<!DOCTYPE html><table>", "<p>x"),
        Repeat(skRepeat, "adoption", "", "<b>", Times("<div>", 100) + "</b>"),
        Pair(skNest, "b-div-closed", "", "<b><div>", "", "</b>"),
        Pair(skNest, "formatting-tables", "", "<b>", "", "<table><tr><td>x</td></tr></table>"),
        Pair(skWiden, "attributes-reconstructed", "<p><b", " a#=v", "></p>", "<p>x"),
        Pair(skLong, "value-reconstructed", "<p><b title=\"", "x", "\"></p>", "<p>x"),
        Repeat(skNames, "body-tags", "<body>", "<body a#=1>"),
        Pair(skNames, "two-bodies", "<body", " a#=1", "><body", " b#=1", ">"),
        Repeat(skNames, "html-tags", "<html>", "<html a#=1>"),
        Repeat(skNames, "same-attribute", "<p", " a=1", ">x"),
        Repeat(skUnterminated, "attribute-value", "<p title=\"", "x "),
        Repeat(skUnterminated, "comment", "<p>x<!--", "x-"),
    };
}

// The few HTML shapes for entries that take HTML as one of their inputs.
std::vector<TShape> HtmlCoreShapes()
{
    return {
        Repeat(skRepeat, "p-b-x", "", "<p><b>x"),
        Pair(skNest, "div", "", "<div>", "", "</div>"),
        Repeat(skWiden, "attributes", "<p", " a#=v", ">x"),
        Repeat(skUnterminated, "attribute-value", "<p title=\"", "x "),
        Repeat(skNames, "body-tags", "<body>", "<body a#=1>"),
    };
}

std::vector<TShape> CssShapes()
{
    return {
        Repeat(skRepeat, "rules", "", ".a# p{color:red}"),
        Pair(skNest, "blocks", "", "@media screen{", "", "}"),
        Repeat(skWiden, "selector-list", "", "p.c#,", "p{color:red}"),
        Repeat(skLong, "declarations", "p{", "color:red;", "}"),
        Repeat(skUnterminated, "string", "p{content:\"", "x"),
        Repeat(skNames, "same-property", "p{", "margin:1px;", "}"),
    };
}

std::vector<TShape> JsonShapes()
{
    return {
        Repeat(skRepeat, "array", "[", "{\"a\":1},", "{}]"),
        Pair(skNest, "arrays", "", "[", "0", "]"),
        Repeat(skWiden, "members", "{", "\"m#\":1,", "\"z\":0}"),
        Repeat(skLong, "string", "{\"a\":\"", "x", "\"}"),
        Repeat(skUnterminated, "string", "{\"a\":\"", "\\u00e9"),
        Repeat(skNames, "same-member", "{", "\"a\":1,", "\"z\":0}"),
    };
}

std::vector<TShape> XmlShapes(const std::string& ARoot)
{
    return {
        Repeat(skRepeat, "elements", "<" + ARoot + ">", "<e>x</e>", "</" + ARoot + ">"),
        Pair(skNest, "elements", "<" + ARoot + ">", "<e>", "", "</e>", "</" + ARoot + ">"),
        Repeat(skWiden, "attributes", "<" + ARoot + ">" + "<e", " a#='1'", "/></" + ARoot + ">"),
        Repeat(skLong, "text", "<" + ARoot + "><e>", "x&amp;", "</e></" + ARoot + ">"),
        Repeat(skUnterminated, "comment", "<" + ARoot + "><!--", "x"),
        Repeat(skNames, "namespaces", "<" + ARoot, " xmlns:n#='urn:n'", "/>"),
    };
}

// A report file whose object holds what grows: its properties and its stored extras. (Many
// objects and many of one name are linear too, at about 5 million instructions an object:
// too slow for the check under valgrind.)
std::vector<TShape> ReportFileShapes()
{
    const std::string head = "{\"format\":\"velReport.Report\",\"version\":7,\"id\":\"{12345678-1234-1234-1234-123456789ABC}\",\"pages\":[{\"name\":\"s\",\"bands\":"
                             "[{\"name\":\"b\",\"kind\":\"masterData\",\"objects\":[";
    const std::string tail = "{\"type\":\"line\"}]}]}]}";
    return {
        Repeat(skWiden, "report-properties", head + "{\"type\":\"shape\",\"name\":\"f\",\"props\":{", "\"p#\":\"1\",",
            "\"shape\":\"star\"}}," + tail),
        Repeat(skWiden, "report-ext", head + "{\"type\":\"text\",\"name\":\"t\",\"ext\":{", "\"k#\":\"v\",",
            "\"z\":\"v\"}}," + tail),
    };
}

// A mail message as IMAP and the import hand it over.
std::vector<TShape> MimeShapes()
{
    const std::string top = "From: a@example.test\r\nTo: b@example.test\r\n";
    const std::string multipart = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n";
    return {
        Repeat(skRepeat, "parts", top + multipart, "--b\r\nContent-Type: text/plain\r\n\r\nx\r\n", "--b--\r\n"),
        Pair(skNest, "multiparts", top + "MIME-Version: 1.0\r\n",
            "Content-Type: multipart/mixed; boundary=b#\r\n\r\n--b#\r\n", "\r\nx\r\n", "--b#--\r\n"),
        Repeat(skWiden, "parameters", top + "Content-Type: text/plain", "; p#=v", "\r\n\r\nx\r\n"),
        Repeat(skLong, "header", top + "Subject: ", "wort ", "\r\n\r\nx\r\n"),
        Repeat(skUnterminated, "encoded-words", top + "Subject: ", "=?utf-8?q?x ", "\r\n\r\nx\r\n"),
        Repeat(skNames, "same-header", top, "X-A: 1\r\n", "\r\nx\r\n"),
        Repeat(skRepeat, "html-body", top + "Content-Type: text/html\r\n\r\n", "<p><b>x"),
    };
}

std::vector<TShape> ICalendarShapes()
{
    const std::string head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    const std::string event = "BEGIN:VEVENT\r\nUID:u#\r\nDTSTART:20240101T100000Z\r\nSUMMARY:x\r\nEND:VEVENT\r\n";
    return {
        Repeat(skRepeat, "events", head, event, "END:VCALENDAR\r\n"),
        Pair(skNest, "components", head, "BEGIN:VALARM\r\n", "", "END:VALARM\r\n", "END:VCALENDAR\r\n"),
        Repeat(skWiden, "parameters", head + "BEGIN:VEVENT\r\nUID:u\r\nSUMMARY", ";X-P#=v", ":x\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"),
        Repeat(skLong, "folded-line", head + "BEGIN:VEVENT\r\nUID:u\r\nSUMMARY:x", "\r\n yyyy", "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"),
        Repeat(skRepeat, "exdates", head + "BEGIN:VEVENT\r\nUID:u\r\nDTSTART:20240101T100000Z\r\nRRULE:FREQ=DAILY\r\n",
            "EXDATE:20240102T100000Z\r\n", "END:VEVENT\r\nEND:VCALENDAR\r\n"),
        Repeat(skUnterminated, "component", head + "BEGIN:VEVENT\r\nUID:u\r\n", "DESCRIPTION:x\r\n"),
        Repeat(skNames, "same-property", head + "BEGIN:VEVENT\r\nUID:u\r\n", "SUMMARY:x\r\n", "END:VEVENT\r\nEND:VCALENDAR\r\n"),
    };
}

std::vector<TShape> VCardShapes()
{
    const std::string head = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:x\r\n";
    return {
        Repeat(skRepeat, "properties", head, "EMAIL:a#@example.test\r\n", "END:VCARD\r\n"),
        Repeat(skWiden, "parameters", head + "TEL", ";TYPE=t#", ":1\r\nEND:VCARD\r\n"),
        Repeat(skLong, "folded-line", head + "NOTE:x", "\r\n yyyy", "\r\nEND:VCARD\r\n"),
        Repeat(skUnterminated, "card", head, "NOTE:x\r\n"),
        Repeat(skNames, "same-property", head, "NOTE:x\r\n", "END:VCARD\r\n"),
        Pair(skNest, "cards", "", "BEGIN:VCARD\r\n", "FN:x\r\n", "END:VCARD\r\n"),
    };
}

// A PDF without a cross-reference table (the loader rebuilds it) around its objects.
std::vector<TShape> PdfShapes()
{
    const std::string head = "%PDF-1.7\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                             "4 0 obj<</Font<</F1 5 0 R>>>>endobj\n"
                             "5 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>endobj\n";
    const std::string onePage = "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n";
    const std::string page = "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources 4 0 R";
    const std::string tail = "trailer<</Root 1 0 R>>\n%%EOF\n";
    return {
        Pair(skRepeat, "pages-sharing-resources", head + "2 0 obj<</Type/Pages/Kids[", "# 0 R ", "]/Count 1>>endobj\n",
            "# 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources 4 0 R>>endobj\n", tail),
        // Many pages sharing one resource dictionary of many fonts.
        Triple(skRepeat, "pages-sharing-many-resources", "%PDF-1.7\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
            "5 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>endobj\n4 0 obj<</Font<<", "/F# 5 0 R",
            ">>>>endobj\n2 0 obj<</Type/Pages/Kids[", "# 0 R ", "]/Count 1>>endobj\n",
            "# 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources 4 0 R>>endobj\n", tail),
        Repeat(skRepeat, "objects", head + onePage + page + ">>endobj\n", "# 0 obj<</A[1 2 3]>>endobj\n", tail),
        Pair(skNest, "arrays", head + onePage + page + "/X", "[", "", "]", ">>endobj\n" + tail),
        Repeat(skWiden, "dictionary", head + onePage + page, "/K# 1", ">>endobj\n" + tail),
        // References to numbers the file does not define: each entry is taken out as null.
        Repeat(skWiden, "dictionary-missing-references", head + onePage + page, "/K# 99999 0 R", ">>endobj\n" + tail),
        Repeat(skLong, "content", head + onePage + page + "/Contents 6 0 R>>endobj\n6 0 obj<<>>stream\nBT /F1 9 Tf ", "(x) Tj ",
            "ET\nendstream\nendobj\n" + tail),
        Repeat(skUnterminated, "string", head + onePage + page + "/T(", "x"),
        Repeat(skNames, "same-key", head + onePage + page, "/K 1", ">>endobj\n" + tail),
    };
}

// What the PDF/A converter gives every page and form: a resource dictionary of its own,
// which pages and forms that inherit one must share.
std::vector<TShape> PdfAResourceShapes()
{
    const std::string head = "%PDF-1.7\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                             "5 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>endobj\n";
    const std::string onePage = "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n";
    const std::string tail = "trailer<</Root 1 0 R>>\n%%EOF\n";
    return {
        // Many pages inheriting one resource dictionary of many fonts from the page tree.
        Triple(skRepeat, "pages-inheriting-many-resources", head + "4 0 obj<</Font<<", "/F# 5 0 R",
            ">>>>endobj\n2 0 obj<</Type/Pages/Resources 4 0 R/Kids[", "# 0 R ", "]/Count 1>>endobj\n",
            "# 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]>>endobj\n", tail),
        // Forms without resources of their own, each drawn by the page, whose resources
        // name them all: each form reads the page's.
        Pair(skRepeat, "forms-without-resources", head + onePage
            + "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 6 0 R/Resources<</Font<</F1 5 0 R>>/XObject<<",
            "/X# # 0 R", ">>>>>>endobj\n6 0 obj<</Length 4>>stream\n/X0 \nendstream\nendobj\n",
            "# 0 obj<</Type/XObject/Subtype/Form/BBox[0 0 9 9]/Length 3>>stream\nq Q\nendstream\nendobj\n", tail),
    };
}

std::vector<TShape> TextShapes(const std::string& AUnit)
{
    return {
        Repeat(skRepeat, "text", "", AUnit),
        Repeat(skRepeat, "lines", "", "x\r\n"),
        Repeat(skLong, "one-word", "", "x"),
        Repeat(skUnterminated, "utf8-lead", "", "\xC3"),
    };
}

std::vector<TShape> ImapAnswerShapes()
{
    return {
        Repeat(skRepeat, "fetch-answers", "", "* # FETCH (UID # FLAGS (\\Seen))\r\n", "A2 OK done\r\n"),
        Repeat(skUnterminated, "fetch-never-ends", "", "* # FETCH (UID # FLAGS (\\Seen))\r\n"),
        Repeat(skWiden, "flags", "* 1 FETCH (UID 1 FLAGS (", "\\F# ", "))\r\nA2 OK done\r\n"),
        Repeat(skLong, "literal", "* 1 FETCH (UID 1 BODY[] {@}\r\n", "x", ")\r\nA2 OK done\r\n"),
        Repeat(skRepeat, "status-lines", "", "* OK [ALERT] the server repeats itself\r\n", "A2 OK done\r\n"),
        Pair(skNest, "lists", "* 1 FETCH (UID 1 X ", "(", "", ")", ")\r\nA2 OK done\r\n"),
        Repeat(skNames, "same-item", "* 1 FETCH (", "UID 1 ", ")\r\nA2 OK done\r\n"),
    };
}

// An answer to the UID FETCH of one message: what else comes along.
std::vector<TShape> ImapStreamShapes()
{
    return {
        Repeat(skRepeat, "other-uids", "", "* # FETCH (UID # FLAGS (\\Seen))\r\n", "A1 OK done\r\n"),
        Repeat(skUnterminated, "other-uids-never-end", "", "* # FETCH (UID # FLAGS (\\Seen))\r\n"),
        Repeat(skRepeat, "same-uid", "", "* 1 FETCH (UID 1 FLAGS (\\Seen) BODY[] {8}\r\nxxxxxxxx)\r\n", "A1 OK done\r\n"),
        Repeat(skUnterminated, "same-uid-never-ends", "", "* 1 FETCH (UID 1 FLAGS (\\Seen) BODY[] {8}\r\nxxxxxxxx)\r\n"),
        Repeat(skRepeat, "without-uid", "", "* # FETCH (FLAGS (\\Seen))\r\n", "A1 OK done\r\n"),
    };
}

std::vector<TShape> RtfShapes()
{
    return {
        Repeat(skRepeat, "paragraphs", "{\\rtf1\\ansi ", "x\\par ", "}"),
        Pair(skNest, "groups", "{\\rtf1 ", "{", "x", "}", "}"),
        Repeat(skWiden, "control-words", "{\\rtf1 ", "\\b\\i ", "x}"),
        Repeat(skLong, "hex-escapes", "{\\rtf1 ", "\\'e9", "}"),
        Repeat(skUnterminated, "group", "{\\rtf1 {\\*\\htmltag ", "x"),
        Repeat(skNames, "font-table", "{\\rtf1 {\\fonttbl", "{\\f1 Arial;}", "}x}"),
    };
}

std::vector<TShape> ExpressionShapes()
{
    return {
        Repeat(skRepeat, "sum", "1", "+1"),
        Pair(skNest, "parentheses", "", "(", "1", ")"),
        Repeat(skWiden, "arguments", "Max(1", ",1", ")"),
        Repeat(skLong, "string", "'", "x", "'"),
        Repeat(skUnterminated, "string", "1+'", "x"),
        Repeat(skNames, "same-name", "a", "+a"),
    };
}

std::vector<TShape> ScriptShapes()
{
    return {
        Repeat(skRepeat, "statements", "", "x=1;"),
        Pair(skNest, "blocks", "", "if(1){", "", "}"),
        Repeat(skWiden, "arguments", "f(1", ",1", ");"),
        Repeat(skLong, "string", "x='", "y", "';"),
        Repeat(skUnterminated, "comment", "x=1;/*", "y"),
        Repeat(skNames, "same-variable", "var a=1;", "a=a+1;"),
    };
}

std::vector<TShape> PascalShapes()
{
    return {
        Repeat(skRepeat, "statements", "begin ", "x:=1; ", "end."),
        Pair(skNest, "blocks", "begin ", "begin ", "", "end; ", "end."),
        Repeat(skWiden, "arguments", "begin f(1", ",1", "); end."),
        Repeat(skLong, "string", "begin x:='", "y", "'; end."),
        Repeat(skUnterminated, "comment", "begin {", "y"),
        Repeat(skNames, "same-variable", "var ", "a: Integer; ", "begin end."),
    };
}

// Bytes after a binary format's first bytes: the readers meet a run of records.
std::vector<TShape> BinaryShapes(const std::string& AMagic, const std::string& ARecord)
{
    return {
        Repeat(skRepeat, "records", AMagic, ARecord),
        Repeat(skLong, "zeros", AMagic, std::string(1, '\0')),
        Repeat(skUnterminated, "ones", AMagic, "\xFF"),
    };
}

// A CalDAV or CardDAV server's multistatus answer to a collection's report: members
// repeated, widened and nested, and the shapes of the member's own text inside one.
std::vector<TShape> DavReportShapes(const std::string& AData, const std::string& AText, std::vector<TShape> ATextShapes)
{
    const std::string head = "<?xml version='1.0'?><d:multistatus xmlns:d='DAV:' xmlns:c='urn:ietf:params:xml:ns:caldav' "
                             "xmlns:a='urn:ietf:params:xml:ns:carddav'>";
    const std::string open = "<d:response><d:href>/c/m#</d:href><d:propstat><d:prop><d:getetag>\"#\"</d:getetag>";
    const std::string close = "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
    const std::string member = open + "<" + AData + ">" + AText + "</" + AData + ">" + close;
    const std::string tail = "<d:sync-token>t</d:sync-token></d:multistatus>";
    std::vector<TShape> shapes = {
        Repeat(skRepeat, "members", head, member, tail),
        Repeat(skRepeat, "deleted-members", head, "<d:response><d:href>/c/m#</d:href><d:status>HTTP/1.1 404 Not Found</d:status></d:response>", tail),
        Repeat(skWiden, "properties", head + open, "<d:p#>1</d:p#>", "<" + AData + ">" + AText + "</" + AData + ">" + close + tail),
        Pair(skNest, "elements", head + open, "<d:x>", "", "</d:x>", close + tail),
        Repeat(skUnterminated, "members", head, member),
        Repeat(skNames, "namespaces", "<?xml version='1.0'?><d:multistatus xmlns:d='DAV:'", " xmlns:n#='urn:n'", ">" + tail),
        Repeat(skNames, "same-member", head, "<d:response><d:href>/c/m</d:href><d:propstat><d:prop><" + AData + ">" + AText
            + "</" + AData + ">" + close, tail),
        // An href is resolved against the collection (dot segments, escapes).
        Repeat(skLong, "href-dot-segments", head + "<d:response><d:href>/c/", "a/../",
            "m</d:href><d:propstat><d:prop><" + AData + ">" + AText + "</" + AData + ">" + close + tail),
        Repeat(skLong, "href-escapes", head + "<d:response><d:href>/c/", "%41",
            "</d:href><d:propstat><d:prop><" + AData + ">" + AText + "</" + AData + ">" + close + tail),
    };
    // The member's text: the given shapes of its format inside one member.
    for (TShape& shape : ATextShapes) {
        shape.Name = "data-" + shape.Name;
        shape.Head = head + "<d:response><d:href>/c/m</d:href><d:propstat><d:prop><" + AData + ">" + shape.Head;
        shape.Tail += "</" + AData + ">" + close + tail;
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

// The calendar texts of a CalDAV member: many events (Fuzz.ICalendar has the other shapes
// of the reader), times in a zone of the text, many zones, and the changed occurrences of
// one series.
std::vector<TShape> DavCalendarTextShapes()
{
    const std::string head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    const std::string zone = "BEGIN:VTIMEZONE\r\nTZID:Z#\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
                             "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    std::string oneZone = zone;
    oneZone.replace(oneZone.find('#'), 1, "1");
    return std::vector<TShape> { ICalendarShapes().front() } + std::vector<TShape> {
        Repeat(skRepeat, "zoned-events", head + oneZone,
            "BEGIN:VEVENT\r\nUID:u#\r\nDTSTART;TZID=Z1:20240101T100000\r\nDTEND;TZID=Z1:20240101T110000\r\nEND:VEVENT\r\n",
            "END:VCALENDAR\r\n"),
        Repeat(skRepeat, "zones", head, zone,
            "BEGIN:VEVENT\r\nUID:u\r\nDTSTART;TZID=Z10:20240101T100000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"),
        Repeat(skNames, "changed-occurrences", head
            + "BEGIN:VEVENT\r\nUID:u\r\nDTSTART:20240101T100000Z\r\nRRULE:FREQ=DAILY\r\nEND:VEVENT\r\n",
            "BEGIN:VEVENT\r\nUID:u\r\nRECURRENCE-ID;X-N=#:20240102T100000Z\r\nDTSTART:20240102T120000Z\r\nEND:VEVENT\r\n",
            "END:VCALENDAR\r\n"),
    };
}

// The shapes with their texts written as XML character data.
std::vector<TShape> XmlEscaped(std::vector<TShape> AShapes)
{
    auto escape = [](std::string& AText) {
        std::string out;
        for (const char c : AText)
            out += c == '<' ? std::string("&lt;") : c == '&' ? std::string("&amp;") : std::string(1, c);
        AText = std::move(out);
    };
    for (TShape& shape : AShapes)
        for (std::string* text : {&shape.Head, &shape.Unit, &shape.Middle, &shape.Close, &shape.Tail, &shape.Between, &shape.Third})
            escape(*text);
    return AShapes;
}

// An Exchange server's answers: to the change list of a folder (SyncFolderItems, whose
// created items carry the mail items' elements) or to the read of mail items (GetItem).
std::vector<TShape> ExchangeAnswerShapes(const std::string& AAnswer, const std::string& AListOpen, const std::string& AItemOpen,
    const std::string& AItemClose, const std::string& AListClose)
{
    const std::string head = "<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/' "
        "xmlns:m='http://schemas.microsoft.com/exchange/services/2006/messages' "
        "xmlns:t='http://schemas.microsoft.com/exchange/services/2006/types'><s:Body><m:" + AAnswer + "Response>"
        "<m:ResponseMessages><m:" + AAnswer + "ResponseMessage ResponseClass='Success'><m:ResponseCode>NoError</m:ResponseCode>"
        + AListOpen;
    const std::string tail = AListClose + "</m:" + AAnswer + "ResponseMessage></m:ResponseMessages></m:" + AAnswer
        + "Response></s:Body></s:Envelope>";
    const std::string message = AItemOpen + "<t:ItemId Id='i' ChangeKey='c'/>";
    const std::string end = AItemClose;
    return {
        Repeat(skRepeat, "items", head,
            AItemOpen + "<t:ItemId Id='i#' ChangeKey='c'/><t:Subject>s</t:Subject><t:IsRead>true</t:IsRead>" + AItemClose, tail),
        Repeat(skWiden, "recipients", head + message + "<t:ToRecipients>",
            "<t:Mailbox><t:Name>n#</t:Name><t:EmailAddress>a#@example.test</t:EmailAddress></t:Mailbox>",
            "</t:ToRecipients>" + end + tail),
        Repeat(skWiden, "extended-properties", head + message,
            "<t:ExtendedProperty><t:ExtendedFieldURI PropertyTag='0x#' PropertyType='String'/><t:Value>v</t:Value></t:ExtendedProperty>",
            end + tail),
        Repeat(skWiden, "categories", head + message + "<t:Categories>", "<t:String>c#</t:String>", "</t:Categories>" + end + tail),
        Repeat(skLong, "body", head + message + "<t:Body BodyType='HTML'>", "x&amp;", "</t:Body>" + end + tail),
        Pair(skNest, "elements", head + message, "<t:X>", "", "</t:X>", end + tail),
        Repeat(skUnterminated, "items", head, AItemOpen + "<t:ItemId Id='i#' ChangeKey='c'/>" + AItemClose),
        Repeat(skNames, "same-element", head + message, "<t:Subject>s</t:Subject>", end + tail),
        Repeat(skUnterminated, "transport-header-encoded-words", head + message
            + "<t:ExtendedProperty><t:ExtendedFieldURI PropertyTag='0x007D' PropertyType='String'/><t:Value>Subject: ",
            "=?utf-8?q?x ", "</t:Value></t:ExtendedProperty>" + end + tail),
    };
}

std::vector<TShape> ExchangeChangeShapes()
{
    const std::string open = "<m:SyncState>s</m:SyncState><m:IncludesLastItemInRange>true</m:IncludesLastItemInRange><m:Changes>";
    const std::vector<TShape> all
        = ExchangeAnswerShapes("SyncFolderItems", open, "<t:Create><t:Message>", "</t:Message></t:Create>", "</m:Changes>");
    // The change list reads the items' ids and states; their contents are the items road's.
    std::vector<TShape> shapes = {all[0], all[2], all[5], all[6], all[7]};
    TShape deleted = all.front();
    deleted.Name = "deleted-items";
    deleted.Unit = "<t:Delete><t:ItemId Id='i#'/></t:Delete>";
    shapes.push_back(std::move(deleted));
    return shapes;
}

// A page of a folder's listing (FindItem): its items each read in reads of ten.
std::vector<TShape> ExchangeListingShapes()
{
    const std::string open = "<m:RootFolder IndexedPagingOffset='1' IncludesLastItemInRange='true'><t:Items>";
    std::vector<TShape> shapes = ExchangeAnswerShapes("FindItem", open, "<t:Message>", "</t:Message>", "</t:Items></m:RootFolder>");
    TShape same = shapes.front();
    same.Kind = skNames;
    same.Name = "same-item";
    same.Unit = "<t:Message><t:ItemId Id='i' ChangeKey='c'/></t:Message>";
    return { shapes[0], shapes[6], same };
}

std::vector<TShape> ExchangeItemShapes()
{
    std::vector<TShape> shapes = ExchangeAnswerShapes("GetItem", "<m:Items>", "<t:Message>", "</t:Message>", "</m:Items>");
    // An HTML body is read as text too (Fuzz.MailText has the reader's other shapes).
    const std::vector<TShape> core = HtmlCoreShapes();
    std::vector<TShape> html = XmlEscaped({core[0], core[2], core[3]});
    const std::string head = shapes.front().Head;
    const std::string tail = shapes.front().Tail;
    for (TShape& shape : html) {
        shape.Name = "html-body-" + shape.Name;
        shape.Head = head + "<t:Message><t:ItemId Id='i' ChangeKey='c'/><t:Body BodyType='HTML'>" + shape.Head;
        shape.Tail += "</t:Body></t:Message>" + tail;
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

// A page of a Graph message delta query.
std::vector<TShape> GraphDeltaShapes()
{
    const std::string head = "{\"@odata.context\":\"c\",\"value\":[";
    const std::string tail = "],\"@odata.deltaLink\":\"https://graph.microsoft.com/v1.0/me/mailFolders/inbox/messages/delta?$deltatoken=t\"}";
    const std::string message = "{\"id\":\"m\",\"subject\":\"s\",\"receivedDateTime\":\"2026-01-01T10:00:00Z\",";
    const std::string end = "\"isRead\":true}";
    return {
        Repeat(skRepeat, "messages", head,
            "{\"id\":\"m#\",\"subject\":\"s\",\"receivedDateTime\":\"2026-01-01T10:00:00Z\",\"from\":{\"emailAddress\":"
            "{\"name\":\"a\",\"address\":\"a@example.test\"}},\"body\":{\"contentType\":\"html\",\"content\":\"<p>x</p>\"}},",
            "{\"id\":\"z\"}" + tail),
        Repeat(skRepeat, "removed", head, "{\"id\":\"m#\",\"@removed\":{\"reason\":\"deleted\"}},", "{\"id\":\"z\"}" + tail),
        Repeat(skWiden, "recipients", head + message + "\"toRecipients\":[",
            "{\"emailAddress\":{\"name\":\"n#\",\"address\":\"a#@example.test\"}},", "{}]," + end + tail),
        Repeat(skWiden, "categories", head + message + "\"categories\":[", "\"c#\",", "\"z\"]," + end + tail),
        Repeat(skLong, "body", head + message + "\"body\":{\"contentType\":\"html\",\"content\":\"", "x\\u00e9", "\"}," + end + tail),
        Pair(skNest, "arrays", head + message + "\"x\":", "[", "0", "]", "," + end + tail),
        Repeat(skUnterminated, "value", head, "{\"id\":\"m#\",\"@removed\":{\"reason\":\"deleted\"}},"),
        Repeat(skNames, "same-member", head + message, "\"subject\":\"s\",", end + tail),
    };
}

// An SVG: the XML shapes inside its root, nested groups, and closing tags that name no
// open element.
std::vector<TShape> SvgShapes()
{
    return Framed("<svg xmlns='http://www.w3.org/2000/svg'>", XmlShapes("g") + std::vector<TShape> {
        // Groups are drawn nodes: each looks its style up through the groups around it.
        Pair(skNest, "groups", "", "<g>", "", "</g>"),
        Pair(skNest, "unmatched-closes", "", "<g>", "", "</h>"),
    });
}

// The listing of a folder's calendar items, contacts or tasks (FindItem with all their
// properties), as the Exchange client's non-mail readers take it.
std::vector<TShape> ExchangePimShapes()
{
    const std::string open = "<m:RootFolder IndexedPagingOffset='1' IncludesLastItemInRange='true'><t:Items>";
    const std::string close = "</t:Items></m:RootFolder>";
    const std::vector<TShape> calendar = ExchangeAnswerShapes("FindItem", open,
        "<t:CalendarItem><t:Start>2026-01-02T10:00:00Z</t:Start><t:End>2026-01-02T11:00:00Z</t:End>", "</t:CalendarItem>", close);
    // The readers' own shapes; nested and repeated elements of an item are the XML
    // loader's, which Road.ExchangeItems and Fuzz.EwsAnswers measure.
    std::vector<TShape> shapes = {calendar[0], calendar[2], calendar[3], calendar[4], calendar[6]};
    const std::vector<TShape> contacts = ExchangeAnswerShapes("FindItem", open, "<t:Contact><t:DisplayName>n</t:DisplayName>", "</t:Contact>", close);
    const std::vector<TShape> tasks = ExchangeAnswerShapes("FindItem", open, "<t:Task><t:Status>NotStarted</t:Status>", "</t:Task>", close);
    for (const auto& [name, kind] : {std::pair {"contacts", &contacts}, std::pair {"tasks", &tasks}}) {
        TShape items = kind->front();
        items.Name = name;
        shapes.push_back(std::move(items));
    }
    TShape addresses = contacts.front();
    addresses.Kind = skNames;
    addresses.Name = "contact-email-addresses";
    addresses.Head = contacts[1].Head.substr(0, contacts[1].Head.find("<t:ToRecipients>")) + "<t:EmailAddresses>";
    addresses.Unit = "<t:Entry Key='EmailAddress1'>a#@example.test</t:Entry>";
    addresses.Tail = "</t:EmailAddresses></t:Contact>" + close + contacts.front().Tail.substr(contacts.front().Tail.find(close) + close.size());
    shapes.push_back(std::move(addresses));
    return shapes;
}

// A page of the Graph client's non-mail readers: events, contacts and tasks repeated and
// widened, a long body, a page left unterminated. Nested arrays and repeated members are
// the JSON reader's, which Road.GraphDelta and Fuzz.GraphJson measure.
std::vector<TShape> GraphPimShapes()
{
    const std::string head = "{\"@odata.context\":\"c\",\"value\":[";
    const std::string tail = "]}";
    const std::string times = "\"start\":{\"dateTime\":\"2026-01-02T10:00:00.0000000\",\"timeZone\":\"UTC\"},"
                              "\"end\":{\"dateTime\":\"2026-01-02T11:00:00.0000000\",\"timeZone\":\"UTC\"}";
    const std::string event = "{\"id\":\"e\",\"subject\":\"s\"," + times + ",";
    const std::string end = "\"isAllDay\":false}";
    return {
        Repeat(skRepeat, "events", head, "{\"id\":\"e#\",\"subject\":\"s\"," + times
            + ",\"body\":{\"contentType\":\"text\",\"content\":\"x\"}},", "{\"id\":\"z\"}" + tail),
        Repeat(skRepeat, "contacts", head, "{\"id\":\"c#\",\"displayName\":\"n\",\"emailAddresses\":[{\"address\":"
            "\"a@example.test\",\"name\":\"n\"}]},", "{\"id\":\"z\"}" + tail),
        Repeat(skRepeat, "tasks", head, "{\"id\":\"t#\",\"title\":\"t\",\"status\":\"notStarted\",\"dueDateTime\":"
            "{\"dateTime\":\"2026-01-02T00:00:00.0000000\",\"timeZone\":\"UTC\"}},", "{\"id\":\"z\"}" + tail),
        Repeat(skWiden, "attendees", head + event + "\"attendees\":[",
            "{\"type\":\"required\",\"emailAddress\":{\"name\":\"n#\",\"address\":\"a#@example.test\"}},", "{}]," + end + tail),
        Repeat(skWiden, "contact-email-addresses", head + "{\"id\":\"c\",\"displayName\":\"n\",\"emailAddresses\":[",
            "{\"address\":\"a#@example.test\",\"name\":\"n#\"},", "{}]}" + tail),
        Repeat(skLong, "body", head + event + "\"body\":{\"contentType\":\"html\",\"content\":\"", "x\\u00e9", "\"}," + end + tail),
        Repeat(skUnterminated, "value", head, "{\"id\":\"e#\",\"subject\":\"s\"," + times + "},"),
    };
}

// The description of an Outlook message file (OutlookMsgRoad).
std::vector<TShape> OutlookMsgShapes()
{
    return {
        Repeat(skRepeat, "recipients", "", "R a#@example.test\n"),
        Repeat(skRepeat, "attachments", "", "A datei#.txt\n"),
        Repeat(skWiden, "named-properties", "", "P Feld#\n"),
        Repeat(skLong, "body", "", "x"),
        // Each embedded message with an attachment of its own; the reader reads ten levels.
        Repeat(skNest, "embedded-messages", "", "E\nA datei#.txt\n"),
        Repeat(skNames, "header-lines", "H Subject: x\n", "H X-H: v\n"),
        Repeat(skNames, "same-attachment", "", "A datei.txt\n"),
        Repeat(skUnterminated, "header-encoded-words", "H Subject: ", "=?utf-8?q?x "),
        Repeat(skUnterminated, "html-comment", "B <p>x<!--\n", "B x\n"),
    };
}

TEntry Fuzz(const std::string& AStem, std::vector<TShape> AShapes, size_t ABytes = 4096, double AHeapPerByte = 512)
{
    TEntry entry;
    entry.Name = "Fuzz." + AStem;
    const TFuzzEntry target = FuzzTarget(AStem);
    entry.Run = [target](std::string_view AInput) {
        if (target != nullptr)
            target(reinterpret_cast<const unsigned char*>(AInput.data()), AInput.size());
    };
    entry.Shapes = std::move(AShapes);
    entry.Bytes = ABytes;
    entry.HeapPerByte = AHeapPerByte;
    return entry;
}

// The shapes of AShapes named in AIds, in their order.
std::vector<TShape> Only(std::vector<TShape> AShapes, std::initializer_list<std::string_view> AIds)
{
    std::erase_if(AShapes, [&](const TShape& AShape) {
        return std::find(AIds.begin(), AIds.end(), ShapeId(AShape)) == AIds.end();
    });
    if (AShapes.size() != AIds.size())
        throw std::logic_error("a shape named for an entry is not in its list");
    return AShapes;
}

TEntry Road(const std::string& AName, void (*ARun)(std::string_view), std::vector<TShape> AShapes, size_t ABytes,
    double AHeapPerByte)
{
    return TEntry { "Road." + AName, ARun, std::move(AShapes), ABytes, AHeapPerByte };
}

TEntry Prepared(std::string (*APrepare)(std::string_view), TEntry AEntry)
{
    AEntry.Prepare = APrepare;
    return AEntry;
}

}

const std::vector<TEntry>& Entries()
{
    static const std::vector<TEntry> entries = {
        // The roads of a received mail's HTML: at most about 300 bytes per byte of mail.
        Road("ReadingPane", ReadingPaneRoad, HtmlShapes(), 1024, 300),
        Road("Reply", ReplyRoad, HtmlShapes(), 2048, 300),
        Road("ImapSession", ImapSessionRoad, ImapAnswerShapes(), 16384, 64),
        // The answer of a message's fetch is taken as it streams: what the client keeps
        // does not grow with what the server repeats.
        Road("ImapStream", ImapStreamRoad, ImapStreamShapes(), 16384, 2),
        // A change query's answer is taken into its delta as it streams.
        Road("ImapChanges", ImapChangesRoad, {
            Repeat(skRepeat, "changes", "", "* # FETCH (UID # FLAGS (\\Seen) MODSEQ (#))\r\n", "A2 OK done\r\n"),
            Repeat(skUnterminated, "changes", "", "* # FETCH (UID # FLAGS (\\Seen) MODSEQ (#))\r\n"),
            Repeat(skRepeat, "vanished", "", "* VANISHED (EARLIER) #\r\n", "A2 OK done\r\n"),
            Repeat(skNames, "same-uid", "", "* 1 FETCH (UID 1 MODSEQ (5))\r\n", "A2 OK done\r\n"),
        }, 8192, 8),
        Road("MimeImport", MimeImportRoad, MimeShapes(), 8192, 64),
        // The readers of the servers' answers and of the files a user imports.
        Road("DavCalendar", DavCalendarRoad, DavReportShapes("c:calendar-data", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:u\r\n"
            "DTSTART:20240101T100000Z\r\nSUMMARY:x\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n", DavCalendarTextShapes()), 2048, 512),
        Road("DavContacts", DavContactsRoad, DavReportShapes("a:address-data", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:x\r\n"
            "EMAIL:a@example.test\r\nEND:VCARD\r\n", {VCardShapes().front()}), 2048, 512),
        // The same answers through an account's whole run, for the shapes that put many
        // items in the store (the readers' shapes are above). N is large beside the run's
        // constant (three TLS handshakes, the account's sign-in), which would hide growth.
        Road("DavCalendarSync", DavCalendarSyncRoad, Only(DavReportShapes("c:calendar-data", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n"
            "UID:u#\r\nDTSTART:20240101T100000Z\r\nSUMMARY:x\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n", DavCalendarTextShapes()),
            {"repeat.members"}), 16384, 512),
        Road("DavContactsSync", DavContactsSyncRoad, Only(DavReportShapes("a:address-data", "BEGIN:VCARD\r\nVERSION:3.0\r\n"
            "UID:u#\r\nFN:x\r\nEMAIL:a@example.test\r\nEND:VCARD\r\n", {VCardShapes().front()}),
            {"repeat.members"}), 16384, 512),
        Road("ExchangeChanges", ExchangeChangesRoad, ExchangeChangeShapes(), 4096, 512),
        Road("ExchangeItems", ExchangeItemsRoad, ExchangeItemShapes(), 4096, 512),
        Road("ExchangeListing", ExchangeListingRoad, ExchangeListingShapes(), 4096, 512),
        Road("GraphDelta", GraphDeltaRoad, GraphDeltaShapes(), 4096, 512),
        Road("ExchangePim", ExchangePimRoad, ExchangePimShapes(), 128, 512),
        Road("GraphPim", GraphPimRoad, GraphPimShapes(), 128, 512),
        // The roads of an outside SVG besides the mail images': the XML shapes inside the
        // root, and closing tags that name no open element.
        Road("OutsideSvg", OutsideSvgRoad, SvgShapes(), 256, 512),
        // The file is written from the shape's description outside the figures.
        Prepared(DescribedMsgFile,
            Road("OutlookMsg", OutlookMsgRoad, OutlookMsgShapes(), 512, 64)),

        Fuzz("ClipboardHtml", HtmlCoreShapes()),
        Fuzz("CssStylesheet", CssShapes(), 2048),
        Fuzz("DockLayout", JsonShapes()),
        Fuzz("EInvoiceXml", XmlShapes("Invoice")),
        Fuzz("EwsAnswers", XmlShapes("s:Envelope") + std::vector<TShape> {
            // A mail item's transport headers: the Subject is decoded from them.
            Repeat(skUnterminated, "transport-header-encoded-words",
                "<Items><Message><ItemId Id='i'/><ExtendedProperty><ExtendedFieldURI PropertyTag='0x007D'/><Value>Subject: ",
                "=?utf-8?q?x ", "</Value></ExtendedProperty></Message></Items>"),
        }),
        Fuzz("GraphJson", JsonShapes()),
        Fuzz("HtmlMarkup", HtmlShapes(), 2048),
        // Five parses of the input live at once.
        Fuzz("HtmlParser", HtmlShapes(), 2048, 1536),
        Fuzz("ICalendar", ICalendarShapes()),
        Fuzz("ImageDecode", SvgShapes()
                + BinaryShapes("GIF89a\x10\x00\x10\x00\x80\x00\x00"s, "!\xF9\x04\x00\x01\x00\x00\x00"s)),
        Fuzz("ImapDelta", {
            Repeat(skRepeat, "changes", "", "* # FETCH (UID # MODSEQ (#))\n"),
            Repeat(skWiden, "vanished", "* VANISHED (EARLIER) 1", ",#"),
            Repeat(skLong, "ranges", "* VANISHED (EARLIER) ", "1:4294967295,"),
            Repeat(skUnterminated, "list", "* 1 FETCH (UID 1 MODSEQ (", "1"),
            Repeat(skNames, "same-uid", "", "* 1 FETCH (UID 1 MODSEQ (1))\n"),
        }),
        Fuzz("ImapResponse", Framed("\x10", ImapAnswerShapes())),
        Fuzz("ImapUtf7", TextShapes("&AOk-x")),
        Fuzz("ImportText", MimeShapes()),
        // A linear model of dimension 16 and 10,000 classes: the class blocks (a name of
        // four bytes, no weights) follow.
        Fuzz("LearnModelBinary", BinaryShapes("VLM1", "\x01\x00\x00\x00"s) + std::vector<TShape> {
            Repeat(skRepeat, "classes", "VLM1\x10\x00\x00\x00\x10\x27\x00\x00"s + std::string(32, '\0'),
                "\x04\x00\x00\x00{#u32}\x00\x00\x00\x00"s),
        }),
        Fuzz("LearnModelJson", JsonShapes() + std::vector<TShape> {
            Repeat(skRepeat, "classes", "{\"format\":\"velLearn/1\",\"dimension\":16,\"hidden\":0,\"classes\":[", "\"c#\",",
                "\"z\"]}"),
        }),
        Fuzz("MailDiscovery", Framed("\x00"s, XmlShapes("clientConfig")) + BinaryShapes("\x01", "\xC0\x0C")),
        // The normal and the lenient preparation and the primary content.
        Fuzz("MailPreparation", HtmlShapes(), 1024, 1024),
        Fuzz("MailText", HtmlCoreShapes()),
        Fuzz("NestedTableCut", Framed("\x03", HtmlCoreShapes() + std::vector<TShape> {
            Pair(skNest, "tables", "", "<table><tr><td>", "", "</td></tr></table>"),
        })),
        Fuzz("OutlookFiles", RtfShapes()),
        Fuzz("PdfAConvert", PdfShapes() + PdfAResourceShapes(), 2048),
        Fuzz("PdfAValidate", PdfShapes(), 2048),
        Fuzz("PdfDraw", Framed(std::string(1, '\0'), PdfShapes()), 2048),
        Fuzz("PdfFont", Framed(std::string("\x01\x00", 2), {
            Repeat(skRepeat, "cmap-ranges", "begincodespacerange <00> <FF> endcodespacerange\n", "1 begincidrange <00> <FF> 1 endcidrange\n"),
            Pair(skNest, "dictionaries", "", "<<", "", ">>"),
            Repeat(skWiden, "bfchars", "100 beginbfchar\n", "<01> <0041>\n", "endbfchar\n"),
            Repeat(skUnterminated, "string", "(", "x"),
        })),
        // A codestream of one 32 x 32 tile of one 8-bit component (SIZ, COD, QCD), then
        // many tile-parts of it (no 0x40 in the head: "@" is the first run's size).
        Fuzz("PdfJpx", BinaryShapes(std::string("\xFF\x4F\xFF\x51\x00\x29", 6), std::string("\xFF\x64\x00\x04xx", 6)) + std::vector<TShape> {
            Repeat(skRepeat, "tile-parts",
                "\xFF\x4F\xFF\x51\x00\x29\x00\x00\x00\x00\x00\x20\x00\x00\x00\x20"s + std::string(8, '\0')
                    + "\x00\x00\x00\x20\x00\x00\x00\x20"s + std::string(8, '\0') + "\x00\x01\x07\x01\x01"s
                    + "\xFF\x52\x00\x0C\x00\x00\x00\x01\x00\x00\x02\x02\x00\x01"s + "\xFF\x5C\x00\x04\x20\x48"s,
                "\xFF\x90\x00\x0A\x00\x00\x00\x00\x00\x10\x00\x00\xFF\x93\x80\x00"s, "\xFF\xD9"s),
        }),
        Fuzz("PdfLoad", PdfShapes(), 2048),
        Fuzz("PdfProgram", Framed(std::string("\x01\x00", 2), {
            Repeat(skRepeat, "definitions", "%!PS-AdobeFont-1.0: X\n/FontName /X def\n", "/a# 1 def\n"),
            Pair(skNest, "procedures", "%!PS-AdobeFont-1.0: X\n", "{", "", "}"),
            Repeat(skLong, "encoding", "%!PS-AdobeFont-1.0: X\n/Encoding 256 array\n", "dup 1 /a put\n"),
            Repeat(skUnterminated, "string", "%!PS-AdobeFont-1.0: X\n(", "x"),
        })),
        Fuzz("PdfRoundTrip", PdfShapes(), 2048),
        Fuzz("ReportCsv", {
            Repeat(skRepeat, "rows", "a;b;c\n", "1;2;3\n"),
            Repeat(skWiden, "fields", "a", ";f#", "\n1\n"),
            Repeat(skLong, "quoted", "a\n\"", "x\"\"", "\"\n"),
            Repeat(skUnterminated, "quoted", "a\n\"", "x"),
            Repeat(skNames, "same-field", "a", ";a", "\n1\n"),
        }),
        Fuzz("ReportExpression", ExpressionShapes()),
        Fuzz("ReportFile", JsonShapes() + XmlShapes("Report") + ReportFileShapes()),
        Fuzz("ReportMarkup", Framed(std::string(1, '\0'), HtmlCoreShapes())),
        Fuzz("ReportObjects", JsonShapes()),
        Fuzz("ResourceHeaders", {
            Repeat(skWiden, "parameters", "attachment", "; p#=v"),
            Repeat(skLong, "extended-name", "attachment; filename*=UTF-8''", "%C3%A9"),
            Repeat(skUnterminated, "quoted-name", "attachment; filename=\"", "x"),
            Repeat(skNames, "same-parameter", "attachment", "; filename=a"),
            Repeat(skRepeat, "cookie-attributes", "a\0https://h.test/\0c=1"s, "; Path=/"),
        }),
        Fuzz("RichMarkup", {
            Repeat(skRepeat, "runs", "", "[b]x[/b]"),
            Pair(skNest, "tags", "", "[b]", "x", "[/b]"),
            Repeat(skLong, "text", "", "x"),
            Repeat(skUnterminated, "tags", "", "[b"),
            Repeat(skUnterminated, "links", "", "[url=x"),
        }),
        Fuzz("RoamingSettings", JsonShapes()),
        // The target takes at most 16 KiB.
        Fuzz("ScriptExpressions", ExpressionShapes(), 2048),
        Fuzz("ScriptListeners", ScriptShapes(), 2048),
        Fuzz("ScriptLoad", Framed("<script>", ScriptShapes(), "</script>") + HtmlCoreShapes(), 2048),
        Fuzz("ScriptParser", PascalShapes()),
        Fuzz("ScriptRuntime", Framed("<script>", ScriptShapes(), "</script>") + HtmlCoreShapes(), 2048),
        Fuzz("StoredText", TextShapes("__VELMORA")),
        Fuzz("SyncToken", {
            Repeat(skRepeat, "pairs", "", "k#=v;"),
            Repeat(skLong, "value", "imap-modseq=", "7"),
            Repeat(skNames, "same-key", "", "imap-modseq=7;"),
            Repeat(skUnterminated, "escape", "imap-modseq=", "%"),
        }),
        Fuzz("TextRepair", TextShapes("\xC3\x83\xC2\xA9")),
        Fuzz("VCard", VCardShapes()),
        // A WOFF file of many (empty) tables: its header gives the count and the size.
        Fuzz("WebFont", BinaryShapes("wOFF\x00\x01\x00\x00"s, "\x00\x00\x00\x10"s) + std::vector<TShape> {
            Repeat(skRepeat, "woff-tables", "wOFF\x00\x01\x00\x00{@size32be}{@count16be}\x00\x00\x00\x00\x10\x00"s + std::string(24, '\0'),
                "{#u32}"s + std::string(16, '\0')),
        }),
        Fuzz("XmlUnicode", TextShapes("&#x1F600;\xED\xA0\xBD")),
    };
    return entries;
}

const std::vector<TKnownFault>& KnownFaults()
{
    // Each line names the fault's owner: its mend takes the line out.
    static const std::vector<TKnownFault> faults = {
        // The reading road's memory per element: at its peak a paragraph holds a layout
        // block (about 960 bytes), a paint item (about 470), the kernel's fragments and
        // records (about 560) and its line tokens and runs (about 300), or, while the
        // walk runs, the block and the parsed tree's nodes (about 150 bytes each). The
        // nested <div> shape adds a step at the parser's depth cap of 512 (a unit past it
        // is an empty block and a paragraph): below the cap it holds about 470
        // bytes per input byte.
        { "Road.ReadingPane", "repeat.p-b-x", "reading road: memory per element" },
        { "Road.ReadingPane", "repeat.div-x", "reading road: memory per element" },
        { "Road.ReadingPane", "repeat.fostered-p", "reading road: memory per element" },
        { "Road.ReadingPane", "long.value-reconstructed", "reading road: memory per element" },
    };
    return faults;
}

}
