// The XML parser of the invoice library: bytes decoded by byte order mark or declared
// encoding, prefix scopes, the five predefined entities and character references,
// element text gathered and folded, every error an EeiXmlError "XML-Fehler in Zeile %d:
// %s" with the line of the failure. Comments, processing instructions and the document
// type declaration are read over (an internal subset defines nothing).
//
// Departures from what a platform parser would let through, for safety: nesting deeper
// than 512 elements is refused (the parse is recursive and the readers walk the tree),
// and character references to surrogate code points or to 0 are refused like other
// invalid references.

#include "velEInvoice/Xml.h"

#include "Core/Utf8.h"

#include <fstream>
#include <iterator>
#include <unordered_map>
#include <utility>

namespace velEInvoice {

namespace {

// Windows code page 1252 above 0x7F; bytes it leaves unassigned map to the C1 control
// of the same number, as the Windows conversion does.
const char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Bytes below 0x80 pass through unchanged, 0x80 to 0x9F go through the table, and from 0xA0 up the
// byte is its own code point: 0xE4 becomes U+00E4 and leaves as the two bytes C3 A4.
std::string FromCp1252(std::string_view ABytes)
{
    std::string out;
    // Each byte above 0x7F grows to two or three bytes; the extra eighth only saves reallocations,
    // and the string still grows beyond it when needed.
    out.reserve(ABytes.size() + ABytes.size() / 8);
    for (char c : ABytes) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else if (b < 0xA0)
            Velmora::Core::AppendUtf8(out, Cp1252High[b - 0x80]);
        else
            Velmora::Core::AppendUtf8(out, b);
    }
    return out;
}

// UTF-16 of either byte order; an unpaired surrogate becomes U+FFFD and an odd last
// byte is dropped.
std::string FromUtf16(std::string_view ABytes, bool ABigEndian)
{
    std::string out;
    out.reserve(ABytes.size());
    // Reads two bytes at i, so i + 1 must lie inside the input; both callers below check that
    // first.
    auto unit = [&](size_t i) -> uint32_t {
        auto a = static_cast<unsigned char>(ABytes[i]), b = static_cast<unsigned char>(ABytes[i + 1]);
        return ABigEndian ? (uint32_t(a) << 8 | b) : (uint32_t(b) << 8 | a);
    };
    for (size_t i = 0; i + 1 < ABytes.size(); i += 2) {
        uint32_t u = unit(i);
        // A high surrogate needs a complete second unit, hence i + 3. When the following unit is
        // no low surrogate, only the high one is consumed and the next round reads that unit on
        // its own.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < ABytes.size()) {
            uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
                // = U+1F600.
                Velmora::Core::AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        Velmora::Core::AppendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
    }
    return out;
}

// The encoding named in the declaration among the first 200 bytes (read as Latin-1),
// lower-cased; empty when none is declared.
std::string DeclaredEncoding(std::string_view ABytes)
{
    std::string_view head = ABytes.substr(0, 200);
    // The declaration must start at the very first byte, so a byte order mark has to be gone
    // before the call.
    if (head.substr(0, 5) != "<?xml")
        return {};
    size_t encoding = head.find("encoding");
    if (encoding == std::string_view::npos)
        return {};
    // A declaration that closes before the word was found names no encoding; the word then belongs
    // to the content, as in <?xml version="1.0"?><encoding>.
    size_t close = head.find("?>");
    if (close != std::string_view::npos && close < encoding)
        return {};
    size_t equals = head.find('=', encoding);
    if (equals == std::string_view::npos)
        return {};
    size_t quote = head.find_first_of("\"'", equals);
    if (quote == std::string_view::npos)
        return {};
    // The value ends at the same kind of quote that opened it. If that quote lies beyond the 200
    // bytes, the result is empty, as if nothing were declared.
    size_t end = head.find(head[quote], quote + 1);
    if (end == std::string_view::npos)
        return {};
    std::string value(head.substr(quote + 1, end - quote - 1));
    for (char& c : value)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return value;
}

bool IsSpace(char C)
{
    return C == ' ' || C == '\t' || C == '\n' || C == '\r';
}

// The colon does not end a name, so ReadName returns "ram:ID" whole and ParseElement splits it.
// Bytes of multi-byte UTF-8 characters are all above 0x7F and never match here.
bool EndsName(char C)
{
    return IsSpace(C) || C == '"' || C == '\'' || C == '/' || C == '<' || C == '=' || C == '>';
}

// A single pass over the text with one position, FPos. Run handles what stands outside the root
// and calls ParseElement, which calls itself for each child element. Every open element has one
// entry in FScopes, and FBindings holds a stack of URIs per prefix; both are unwound by PopScope
// when the element closes. Errors leave by exception without unwinding, so a parser that has
// failed must not be used again. Nodes receive their own or shared strings, never views into the
// input.
class TParser {
public:
    explicit TParser(std::string_view AText)
        : FText(AText)
    {
    }

    // Hands the finished tree to the caller, so it is meant to be called once per parser.
    std::unique_ptr<TeiXmlNode> Run();

private:
    // The prefixes one open element declared, to unbind when it closes.
    using TScope = std::vector<std::string>;

    // An ordinary attribute, kept with its name as written until the whole start tag has been read
    // and its prefix can be resolved.
    struct TRawAttr {
        std::string Name;
        std::string Value;
    };

    // Reports the line of the current position. Callers that miss a terminator first move to the
    // end of the text, so the message then names the last line.
    [[noreturn]] void Fail(const std::string& AText) const
    {
        throw EeiXmlError("XML-Fehler in Zeile " + std::to_string(FLine) + ": " + AText);
    }

    bool AtEnd() const { return FPos >= FText.size(); }
    // Near the end of the text the comparison is cut short and simply fails. FPos must not exceed
    // the text size, or compare throws std::out_of_range.
    bool LookingAt(std::string_view AText) const { return FText.compare(FPos, AText.size(), AText) == 0; }

    // Moves to ANewPos, counting the line feeds passed over.
    void MoveTo(size_t ANewPos)
    {
        // Works forward only. Code that changes FPos directly does so over characters that are no
        // line feed; passing over one that way would put every later error line and node line off
        // by one.
        for (size_t i = FPos; i < ANewPos; ++i)
            if (FText[i] == '\n')
                ++FLine;
        FPos = ANewPos;
    }

    void SkipSpace()
    {
        size_t p = FPos;
        while (p < FText.size() && IsSpace(FText[p]))
            ++p;
        MoveTo(p);
    }

    // Past the next occurrence of ATerminator, which must exist.
    void SkipPast(std::string_view ATerminator)
    {
        size_t found = FText.find(ATerminator, FPos);
        if (found == std::string_view::npos) {
            MoveTo(FText.size());
            Fail("\"" + std::string(ATerminator) + "\" erwartet");
        }
        MoveTo(found + ATerminator.size());
    }

    // FPos may advance without MoveTo here because a line feed ends the name. The result is a view
    // into FText and stays valid while children are parsed.
    std::string_view ReadName()
    {
        size_t start = FPos;
        while (FPos < FText.size() && !EndsName(FText[FPos]))
            ++FPos;
        if (FPos == start)
            Fail("Name erwartet");
        return FText.substr(start, FPos - start);
    }

    void SkipDoctype()
    {
        // Whichever comes first decides: in <!DOCTYPE a [<!ELEMENT a ANY>]> the "[" precedes the
        // first ">", so the ">" inside the subset does not end the declaration.
        size_t found = FText.find_first_of(">[", FPos);
        if (found == std::string_view::npos) {
            MoveTo(FText.size());
            Fail("\">\" erwartet");
        }
        if (FText[found] == '[') {
            MoveTo(found);
            SkipPast("]");
            SkipPast(">");
        } else {
            MoveTo(found + 1);
        }
    }

    // The innermost binding of the prefix, or null.
    const TeiXmlName* Resolve(std::string_view APrefix) const
    {
        auto it = FBindings.find(std::string(APrefix));
        // PopScope empties a stack but leaves its key in the map, so a prefix that was found can
        // still be unbound.
        return it == FBindings.end() || it->second.empty() ? nullptr : &it->second.back().Uri;
    }

    // A declaration on the element being read; a second one of the same prefix on the
    // same element replaces the first. The innermost binding knows the scope it was made
    // in, so many declarations on one element cost one look-up each.
    void Bind(std::string APrefix, std::string AUri)
    {
        auto& stack = FBindings[APrefix];
        TeiXmlName uri = Shared(FUris, AUri);
        if (!stack.empty() && stack.back().Scope == FScopes.size()) {
            stack.back().Uri = std::move(uri);
            return;
        }
        stack.push_back({std::move(uri), FScopes.size()});
        // Noted only for the first declaration of a prefix on an element. PopScope removes one
        // binding per noted prefix, so noting a replacement too would pop the binding of an outer
        // element.
        FScopes.back().push_back(std::move(APrefix));
    }

    // The one shared text of a name or URI within this parse.
    static TeiXmlName Shared(std::unordered_map<std::string_view, TeiXmlName>& ATable, std::string_view AText)
    {
        auto it = ATable.find(AText);
        if (it != ATable.end())
            return it->second;
        auto name = std::make_shared<const std::string>(AText);
        // The key views the string owned by the shared pointer, not AText, which may be a
        // temporary. The pointed-to string never moves, so the key stays valid when the table
        // grows.
        ATable.emplace(std::string_view(*name), name);
        return name;
    }

    // Restores the bindings of the parent element. It must run exactly once for each scope that
    // ParseElement opened, on both of its ways out.
    void PopScope()
    {
        for (const auto& prefix : FScopes.back())
            FBindings[prefix].pop_back();
        FScopes.pop_back();
    }

    std::string NamespaceOf(std::string_view APrefix, bool AElement)
    {
        if (APrefix == "xml")
            return std::string(EiXmlNamespace);
        // An attribute without prefix has no namespace, even where a default namespace is bound:
        // in <a xmlns="u" b="1"> the element is in "u" and b is in none.
        if (APrefix.empty() && !AElement)
            return {};
        const TeiXmlName* uri = Resolve(APrefix);
        if (uri)
            return **uri;
        if (!APrefix.empty())
            Fail("Präfix \"" + std::string(APrefix) + "\" nicht deklariert");
        return {};
    }

    // A name with a colon needs a prefix and a local name, and no second colon: the
    // writer could not give such a name back (":a" and "p:a:b" have no prefix of their own).
    void CheckQualifiedName(std::string_view AName)
    {
        size_t colon = AName.find(':');
        if (colon == std::string_view::npos)
            return;
        if (colon == 0 || colon + 1 == AName.size() || AName.find(':', colon + 1) != std::string_view::npos)
            Fail("ungültiger Name \"" + std::string(AName) + "\"");
    }

    // The namespace of an element's prefix, shared with the other elements.
    TeiXmlName ElementNamespace(std::string_view APrefix)
    {
        if (APrefix == "xml")
            return Shared(FUris, EiXmlNamespace);
        const TeiXmlName* uri = Resolve(APrefix);
        if (uri)
            return *uri;
        if (!APrefix.empty())
            Fail("Präfix \"" + std::string(APrefix) + "\" nicht deklariert");
        // Without a default namespace the element gets the shared empty string, not null, because
        // a node's names are dereferenced without a check.
        return Shared(FUris, {});
    }

    void DecodeText(std::string_view AText, std::string& AOut);
    TeiXmlNode* ParseElement(TeiXmlNode* AParent, int ADepth);

    // Only a view: the caller's text must outlive the parser.
    std::string_view FText;
    size_t FPos = 0;
    int FLine = 1;
    // Its size serves as the scope number in TBinding, starting at 1 for the root element.
    std::vector<TScope> FScopes;
    struct TBinding {
        TeiXmlName Uri;
        size_t Scope; // the number of open scopes when it was made
    };
    std::unordered_map<std::string, std::vector<TBinding>> FBindings; // prefix -> URIs, innermost last
    std::unordered_map<std::string_view, TeiXmlName> FUris;             // keys view the values
    std::unordered_map<std::string_view, TeiXmlName> FLocalNames;
    // Owns the tree while it grows, so an exception in the middle of the parse frees what was
    // built so far.
    std::unique_ptr<TeiXmlNode> FRootNode;
};

// Appends to AOut rather than replacing it, because the text of one element arrives in several
// runs. What a reference yields is not scanned again: "&amp;lt;" becomes "&lt;" and not "<".
void TParser::DecodeText(std::string_view AText, std::string& AOut)
{
    size_t amp = AText.find('&');
    if (amp == std::string_view::npos) {
        AOut.append(AText);
        return;
    }
    size_t pos = 0;
    while (amp != std::string_view::npos) {
        AOut.append(AText.substr(pos, amp - pos));
        size_t semicolon = AText.find(';', amp + 1);
        if (semicolon == std::string_view::npos)
            Fail("Entität ohne \";\"");
        std::string_view name = AText.substr(amp + 1, semicolon - amp - 1);
        if (name == "lt")
            AOut += '<';
        else if (name == "gt")
            AOut += '>';
        else if (name == "amp")
            AOut += '&';
        else if (name == "quot")
            AOut += '"';
        else if (name == "apos")
            AOut += '\'';
        else if (name.size() >= 2 && name[0] == '#') {
            // At least one character must follow the x. "&#x;" therefore counts as decimal with
            // the digit "x" and is refused as an invalid reference, while "&#;" is too short for
            // this branch and ends as an unknown entity.
            bool hex = name.size() >= 3 && (name[1] == 'x' || name[1] == 'X');
            std::string_view digits = name.substr(hex ? 2 : 1);
            uint32_t code = 0;
            bool valid = !digits.empty();
            for (char c : digits) {
                int v;
                if (c >= '0' && c <= '9')
                    v = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    v = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    v = c - 'A' + 10;
                else {
                    valid = false;
                    break;
                }
                code = code * (hex ? 16 : 10) + static_cast<uint32_t>(v);
                // Checked after each digit, so code is at most 0x10FFFF before the next
                // multiplication and cannot overflow 32 bits, however many digits follow. "#x20AC"
                // runs through 0x2, 0x20, 0x20A and 0x20AC.
                if (code > 0x10FFFF) {
                    valid = false;
                    break;
                }
            }
            // Surrogates and 0 are no characters; a reference to them is refused.
            if (!valid || code == 0 || (code >= 0xD800 && code <= 0xDFFF))
                Fail("ungültiger Zeichenverweis &" + std::string(name) + ";");
            Velmora::Core::AppendUtf8(AOut, code);
        } else {
            Fail("unbekannte Entität &" + std::string(name) + ";");
        }
        pos = semicolon + 1;
        amp = AText.find('&', pos);
    }
    AOut.append(AText.substr(pos));
}

// Expects FPos on the "<" of a start tag and leaves it behind the end tag or "/>". The returned
// node belongs to AParent, or to FRootNode when AParent is null.
TeiXmlNode* TParser::ParseElement(TeiXmlNode* AParent, int ADepth)
{
    // The root has depth 1, so level 512 still parses and level 513 fails. The limit bounds the
    // recursion and with it the use of the call stack.
    if (ADepth > EiXmlMaxDepth)
        Fail("Verschachtelung tiefer als 512 Ebenen");
    // Taken before the attributes are read, since a start tag may span several lines and the node
    // should carry the line of its "<".
    int line = FLine;
    ++FPos; // "<"
    std::string_view qname = ReadName();
    // Must precede the attribute loop: Bind records each declaration in the last scope, which has
    // to be that of this element.
    FScopes.emplace_back();

    std::vector<TRawAttr> raw;
    bool empty = false;
    for (;;) {
        SkipSpace();
        if (AtEnd())
            Fail("Element <" + std::string(qname) + "> nicht abgeschlossen");
        if (LookingAt("/>")) {
            FPos += 2;
            empty = true;
            break;
        }
        if (FText[FPos] == '>') {
            ++FPos;
            break;
        }
        // A lone "/" that is not followed by ">" ends up here and fails, because "/" cannot begin
        // a name.
        std::string_view name = ReadName();
        SkipSpace();
        if (AtEnd() || FText[FPos] != '=')
            Fail("\"=\" nach Attribut " + std::string(name) + " erwartet");
        ++FPos;
        SkipSpace();
        if (AtEnd() || (FText[FPos] != '"' && FText[FPos] != '\''))
            Fail("Attributwert erwartet");
        char quote = FText[FPos];
        size_t end = FText.find(quote, FPos + 1);
        if (end == std::string_view::npos) {
            MoveTo(FText.size());
            Fail("Attributwert nicht abgeschlossen");
        }
        std::string value;
        DecodeText(FText.substr(FPos + 1, end - FPos - 1), value);
        MoveTo(end + 1);
        // Declarations are bound at once and do not become attributes of the node. The others wait
        // in raw, because a declaration may follow its use in the same tag: <p:a p:b="1"
        // xmlns:p="u"> is valid.
        if (name == "xmlns")
            Bind(std::string(), std::move(value));
        else if (name.substr(0, 6) == "xmlns:")
            Bind(std::string(name.substr(6)), std::move(value));
        else
            raw.push_back({std::string(name), std::move(value)});
    }

    CheckQualifiedName(qname);
    for (const auto& a : raw)
        CheckQualifiedName(a.Name);
    size_t colon = qname.find(':');
    std::string_view prefix = colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
    std::string_view local = colon == std::string_view::npos ? qname : qname.substr(colon + 1);
    // Resolved only now that all declarations of the tag are bound. The element's own prefix may
    // be declared on the element itself.
    auto node = std::make_unique<TeiXmlNode>(ElementNamespace(prefix), Shared(FLocalNames, local));
    node->SetPrefix(std::string(prefix));
    node->SetLine(line);
    for (auto& a : raw) {
        size_t c = a.Name.find(':');
        std::string p = c == std::string::npos ? std::string() : a.Name.substr(0, c);
        std::string l = c == std::string::npos ? a.Name : a.Name.substr(c + 1);
        std::string uri = NamespaceOf(p, false);
        node->Attributes().push_back({std::move(uri), std::move(l), std::move(p), std::move(a.Value)});
    }
    TeiXmlNode* self;
    if (AParent) {
        self = AParent->AddNode(std::move(node));
    } else {
        FRootNode = std::move(node);
        self = FRootNode.get();
    }
    // An element closed by "/>" has no content and no end tag; its scope is closed here, since the
    // code at the end is not reached.
    if (empty) {
        PopScope();
        return self;
    }

    // Gathers the runs between child elements, comments and CDATA sections into one text: "a<b/>c"
    // yields "ac" for the outer element.
    std::string text;
    for (;;) {
        if (AtEnd())
            Fail("Element <" + std::string(qname) + "> nicht abgeschlossen");
        if (FText[FPos] != '<') {
            size_t next = FText.find('<', FPos);
            if (next == std::string_view::npos)
                next = FText.size();
            std::string_view run = FText.substr(FPos, next - FPos);
            MoveTo(next);
            DecodeText(run, text);
            continue;
        }
        if (LookingAt("</"))
            break;
        if (LookingAt("<!--")) {
            // Steps over the opening first, so that its hyphens cannot serve as part of the
            // closing "-->", as they would in "<!-->".
            FPos += 4;
            SkipPast("-->");
        } else if (LookingAt("<![CDATA[")) {
            size_t start = FPos + 9;
            SkipPast("]]>");
            // CDATA is taken literally, without decoding references. For "<![CDATA[ab]]>" at
            // position 0, start is 9 and FPos ends at 14, which leaves 14 - 3 - 9 = 2 characters.
            text.append(FText.substr(start, FPos - 3 - start));
        } else if (LookingAt("<?")) {
            FPos += 2;
            SkipPast("?>");
        } else {
            ParseElement(self, ADepth + 1);
        }
    }
    FPos += 2;
    std::string_view closing = ReadName();
    // Compares the names as written, prefix included; another prefix bound to the same namespace
    // does not close the element.
    if (closing != qname)
        Fail("</" + std::string(qname) + "> erwartet, </" + std::string(closing) + "> gefunden");
    SkipSpace();
    if (AtEnd() || FText[FPos] != '>')
        Fail("\">\" erwartet");
    ++FPos;

    // Only an element with children loses the white space at both ends of its text, which is
    // mostly the indentation between them. A leaf keeps its text as written, blanks included.
    if (self->Count() > 0) {
        size_t b = 0, e = text.size();
        while (b < e && static_cast<unsigned char>(text[b]) <= 32)
            ++b;
        while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32)
            --e;
        text = text.substr(b, e - b);
    }
    // Line ends become a single line feed: "a\r\nb\rc" turns into "a\nb\nc". Texts without a
    // carriage return skip the copy.
    if (text.find('\r') != std::string::npos) {
        std::string folded;
        folded.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r') {
                folded += '\n';
                if (i + 1 < text.size() && text[i + 1] == '\n')
                    ++i;
            } else {
                folded += text[i];
            }
        }
        text = std::move(folded);
    }
    self->SetText(std::move(text));
    PopScope();
    return self;
}

// Accepts prolog and trailing material in one loop; blanks, comments and processing instructions
// may stand before and after the root. The XML declaration is read over like any processing
// instruction, so its encoding has no effect at this stage.
std::unique_ptr<TeiXmlNode> TParser::Run()
{
    for (;;) {
        SkipSpace();
        if (AtEnd())
            break;
        if (LookingAt("<?")) {
            FPos += 2;
            SkipPast("?>");
        } else if (LookingAt("<!--")) {
            FPos += 4;
            SkipPast("-->");
        } else if (LookingAt("<!DOCTYPE")) {
            FPos += 9;
            SkipDoctype();
        } else if (FText[FPos] != '<') {
            Fail("unerwarteter Text außerhalb des Wurzelelements");
        } else if (FRootNode) {
            // ParseElement sets FRootNode for the first element, so any further tag at this level
            // is a second root.
            Fail("mehr als ein Wurzelelement");
        } else if (LookingAt("</") || LookingAt("<!")) {
            Fail("Element erwartet");
        } else {
            ParseElement(nullptr, 1);
        }
    }
    if (!FRootNode)
        Fail("kein Wurzelelement");
    // The move is needed because a member, unlike a local variable, is not moved implicitly on
    // return.
    return std::move(FRootNode);
}

}

// A byte order mark takes precedence over a declared encoding for UTF-16. The two mark bytes are
// cut off before decoding; otherwise they would become U+FEFF, which Run refuses as text outside
// the root.
std::unique_ptr<TeiXmlDocument> TeiXmlDocument::Parse(std::string_view ABytes)
{
    if (ABytes.size() >= 2 && static_cast<unsigned char>(ABytes[0]) == 0xFF && static_cast<unsigned char>(ABytes[1]) == 0xFE)
        return ParseString(FromUtf16(ABytes.substr(2), false));
    if (ABytes.size() >= 2 && static_cast<unsigned char>(ABytes[0]) == 0xFE && static_cast<unsigned char>(ABytes[1]) == 0xFF)
        return ParseString(FromUtf16(ABytes.substr(2), true));
    // Removed before the look-up, which expects "<?xml" at the first byte. The declaration is
    // still consulted after a UTF-8 mark.
    if (ABytes.size() >= 3 && ABytes.substr(0, 3) == "\xEF\xBB\xBF")
        ABytes.remove_prefix(3);
    std::string encoding = DeclaredEncoding(ABytes);
    if (encoding == "iso-8859-1" || encoding == "latin1" || encoding == "windows-1252" || encoding == "cp1252"
        || encoding == "iso-8859-15")
        return ParseString(FromCp1252(ABytes));
    // Any other declared name, or none, leaves the bytes as they are, to be read as UTF-8.
    return ParseString(ABytes);
}

std::unique_ptr<TeiXmlDocument> TeiXmlDocument::ParseString(std::string_view AText)
{
    TParser parser(AText);
    auto document = std::make_unique<TeiXmlDocument>();
    // Only the tree is taken over. The prefix bindings of the parse are not entered in the
    // document's Prefixes(), though each node keeps its prefix as written.
    document->FRoot = parser.Run();
    return document;
}

std::unique_ptr<TeiXmlDocument> TeiXmlDocument::LoadFromFile(const std::string& AFileName)
{
    std::ifstream in(AFileName, std::ios::binary);
    if (!in)
        throw EeiXmlError("XML: Datei \"" + AFileName + "\" kann nicht gelesen werden");
    // Binary mode keeps the bytes unchanged, which the detection of byte order marks and the
    // decoding of UTF-16 depend on.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Parse(bytes);
}

}
