// Clipboard export of the viewer (ClipboardExport.h).

#include "HtmlViewer/Viewport/ClipboardExport.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingPositions.h"
#include "HtmlViewer/Editing/EditingSteps.h"
#include "HtmlViewer/Serializer/HtmlSerializer.h"
#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/RegEx.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>

#include <chrono>
#include <cstdio>
#include <thread>

namespace HtmlViewer {

namespace {

// Turns a selection in the viewer's document into clipboard content: CF_HTML bytes, UTF-16 plain
// text and, for an image, PNG data. CopySelectionAsHtml drives the copy, trying a selected image,
// then the whole body, then a fragment cut from the parsed document. To check or locate such a
// fragment, a tree walk produces plain text along with a parallel list that ties each UTF-16 unit
// to a node and offset, so a text match can be turned back into a document range. The Put
// functions build the data first, then open, empty, fill and close an IHtmlViewerClipboard. The Qt
// class at the end implements that interface by collecting the formats set since Empty and
// publishing them as one mime object.
constexpr std::u16string_view LineBreak = u"\r\n";
constexpr char16_t ObjectReplacementUnit = 0xFFFC;
constexpr int OpenAttempts = 8;
constexpr auto OpenRetryDelay = std::chrono::milliseconds(8);

// The walk skips the whole subtree of such an element, so style rules, scripts and the title never
// reach the plain text.
bool IsClipboardHiddenElement(const THtmlNode* ANode)
{
    return ANode->Kind == hnElement
        && FastMatchText(ANode->TagName,
            { "head", "style", "script", "title", "meta", "link", "base", "template", "noscript" });
}

bool IsClipboardBlockElement(const THtmlNode* ANode)
{
    static constexpr std::string_view Tags[] = { "address", "article", "aside", "blockquote", "dd", "div", "dl", "dt",
        "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hgroup", "hr",
        "li", "main", "nav", "ol", "p", "pre", "section", "table", "tbody", "td", "tfoot", "th", "thead", "tr", "ul" };
    return ANode->Kind == hnElement && FastMatchText(ANode->TagName, std::span<const std::string_view>(Tags));
}

// U+00A0 counts as white space, so a no-break space in the document matches a plain space in the
// selected text. U+FFFC is not in the set, so the marks of atomic elements survive normalisation
// and still take part in comparisons.
bool IsWhiteSpaceUnit(char16_t AUnit)
{
    return (AUnit >= 0x09 && AUnit <= 0x0D) || AUnit == 0x20 || AUnit == 0x85 || AUnit == 0xA0 || AUnit == 0x1680
        || (AUnit >= 0x2000 && AUnit <= 0x200A) || AUnit == 0x2028 || AUnit == 0x2029 || AUnit == 0x202F
        || AUnit == 0x205F || AUnit == 0x3000;
}

// The walk over the document that emits the clipboard plain text.
class TClipboardTextWalk {
public:
    // Both outputs are held by reference and must start empty. They grow in step, one source entry
    // for each UTF-16 unit, and that equal length lets an index into the text serve as an index
    // into the entries.
    TClipboardTextWalk(std::u16string& AText, std::vector<THtmlClipboardSourceCharacter>& ACharacters)
        : FText(AText)
        , FCharacters(ACharacters)
    {
    }

    void Walk(const THtmlNode* ARoot)
    {
        // An explicit stack: the document may nest deeper than the call stack allows.
        struct TFrame {
            const THtmlNode* Node;
            int Next;
            // Text length when the element was entered, compared on leaving to tell whether its
            // subtree emitted anything.
            size_t LengthBefore;
        };
        std::vector<TFrame> stack;
        const auto enter = [&](const THtmlNode* ANode) {
            if (!ANode)
                return;
            switch (ANode->Kind) {
            case hnText:
                AppendTextNode(ANode);
                return;
            case hnComment:
            case hnDoctype:
            case hnRawText:
                return;
            default:
                break;
            }
            if (IsClipboardHiddenElement(ANode)) {
                // The content is dropped but the separation stays: text on both sides of a script
                // element ends up on two lines.
                PendIfText();
                return;
            }
            if (IsAtomicElementNode(ANode)) {
                // A br or hr requests a break instead of writing one, so several in a row collapse
                // into a single line break and one at the very start yields none.
                if (FastMatchText(ANode->TagName, { "br", "hr" }))
                    PendIfText();
                else
                    AppendAtomicElement(ANode);
                return;
            }
            if (IsClipboardBlockElement(ANode))
                PendIfText();
            stack.push_back({ ANode, 0, FText.size() });
        };
        enter(ARoot);
        while (!stack.empty()) {
            TFrame& frame = stack.back();
            if (frame.Next < frame.Node->Children.Count()) {
                // Next is advanced before enter runs, because enter may push onto the stack and
                // reallocate it, which leaves the frame reference dangling. The frame must not be
                // touched after that call.
                const THtmlNode* child = frame.Node->Children[frame.Next++];
                enter(child);
                continue;
            }
            // An empty block asks for no break of its own here. For two paragraphs "a" and "b",
            // leaving the first sets the pending flag and the text of the second writes it out,
            // giving "a\r\nb". The flag left after "b" is never written, so the text has no
            // trailing break.
            if (IsClipboardBlockElement(frame.Node) && FText.size() > frame.LengthBefore)
                FPending = true;
            stack.pop_back();
        }
    }

private:
    // Without text before it a break would be a leading one, so the request is ignored.
    void PendIfText()
    {
        if (!FText.empty())
            FPending = true;
    }

    // Called just before content is written, with the node about to be written. This delay is what
    // merges adjacent block ends, block starts and br elements into one break.
    void EmitPendingBreak(const THtmlNode* ANode)
    {
        if (FPending && !FText.empty())
            AppendLineBreak(ANode);
        FPending = false;
    }

    // Both units of the break map to the gap between two nodes: from the end of the last written
    // node to offset 0 of the next one. A range that starts or ends inside a break therefore still
    // has a document position.
    void AppendLineBreak(const THtmlNode* ANode)
    {
        if (!FLastNode)
            return;
        for (const char16_t unit : LineBreak) {
            FText.push_back(unit);
            FCharacters.push_back({ FLastNode->NodeId, FLastOffset, ANode->NodeId, 0 });
        }
    }

    void AppendTextNode(const THtmlNode* ANode)
    {
        // Returning before the pending break is written lets an empty text node pass without using
        // it up.
        if (ANode->Text.empty())
            return;
        EmitPendingBreak(ANode);
        // Offsets count UTF-16 units, not bytes or code points. A character outside the basic
        // plane gives two units and two entries, which keeps text and entries the same length.
        const std::u16string units = Velmora::Core::Utf8ToUtf16(ANode->Text);
        for (size_t i = 0; i < units.size(); ++i) {
            FText.push_back(units[i]);
            FCharacters.push_back(
                { ANode->NodeId, static_cast<int32_t>(i), ANode->NodeId, static_cast<int32_t>(i + 1) });
        }
        FLastNode = ANode;
        FLastOffset = static_cast<int32_t>(units.size());
    }

    // An image or other atomic element stands in the text as one U+FFFC unit covering offsets 0 to
    // 1 of its node, so a selection can include it and be found again.
    void AppendAtomicElement(const THtmlNode* ANode)
    {
        EmitPendingBreak(ANode);
        FText.push_back(ObjectReplacementUnit);
        FCharacters.push_back({ ANode->NodeId, 0, ANode->NodeId, 1 });
        FLastNode = ANode;
        FLastOffset = 1;
    }

    std::u16string& FText;
    std::vector<THtmlClipboardSourceCharacter>& FCharacters;
    bool FPending = false;
    // Last node that wrote text or a mark, with FLastOffset as its end; together they give the
    // start position of the next line break.
    const THtmlNode* FLastNode = nullptr;
    int32_t FLastOffset = 0;
};

std::string DecimalTen(const char* AName, int64_t AValue)
{
    char line[64];
    // The precision pads with zeros to ten digits, so 105 becomes "0000000105". The header keeps
    // its length whatever the offsets are, as long as they fit in ten digits.
    std::snprintf(line, sizeof line, "%s:%.10lld\r\n", AName, static_cast<long long>(AValue));
    return line;
}

// Writes the low byte first and ends with a two-byte zero. Empty input gives just that terminator,
// which the image copy uses as its empty text.
std::string ToUtf16LeWithZero(std::string_view AText)
{
    const std::u16string units = Velmora::Core::Utf8ToUtf16(AText);
    std::string data;
    data.reserve(units.size() * 2 + 2);
    for (const char16_t unit : units) {
        data.push_back(static_cast<char>(unit & 0xFF));
        data.push_back(static_cast<char>(unit >> 8));
    }
    data.append(2, '\0');
    return data;
}

}

// Returns false, with both outputs cleared, when there is no document or root. A document without
// text is a success with empty outputs.
bool BuildClipboardPlainText(const THtmlDomDocument* ADocument, std::u16string& AText,
    std::vector<THtmlClipboardSourceCharacter>& ACharacters)
{
    AText.clear();
    ACharacters.clear();
    if (!ADocument || !ADocument->Root())
        return false;
    TClipboardTextWalk(AText, ACharacters).Walk(ADocument->Root());
    return true;
}

// Collapses each white-space run to one space and drops leading and trailing runs. AMap holds the
// source index of each result unit, a space taking the index where its run began. For " a \t b "
// the result is "a b" and the map is 1, 2, 5.
std::u16string NormalizeWhitespaceWithSourceMap(std::u16string_view AText, std::vector<int32_t>& AMap)
{
    std::u16string result;
    AMap.clear();
    result.reserve(AText.size());
    AMap.reserve(AText.size());
    int32_t runStart = -1;
    for (size_t i = 0; i < AText.size(); ++i) {
        if (IsWhiteSpaceUnit(AText[i])) {
            // A run before the first visible unit is not recorded. A trailing run is recorded but
            // never written, since a space is added only when a visible unit follows.
            if (!result.empty() && runStart < 0)
                runStart = static_cast<int32_t>(i);
            continue;
        }
        if (runStart >= 0) {
            result.push_back(u' ');
            AMap.push_back(runStart);
            runStart = -1;
        }
        result.push_back(AText[i]);
        AMap.push_back(static_cast<int32_t>(i));
    }
    return result;
}

std::u16string NormalizeClipboardWhitespace(std::u16string_view AText)
{
    std::vector<int32_t> map;
    return NormalizeWhitespaceWithSourceMap(AText, map);
}

// Looks for the text in the document's plain text and succeeds only when it occurs exactly once.
// ARange is reset first. An ambiguous exact match fails at once and does not go on to the
// normalised search.
bool TryFindTextSourceRange(const THtmlDomDocument* ADocument, std::string_view AText, THtmlTextSourceRange& ARange)
{
    // 1.
    ARange = {};
    std::u16string plain;
    std::vector<THtmlClipboardSourceCharacter> characters;
    if (!BuildClipboardPlainText(ADocument, plain, characters) || characters.size() != plain.size())
        return false;
    const std::u16string text = Velmora::Core::Utf8ToUtf16(AText);
    int64_t start = -1, end = -1;
    // 2. Exact search; a second occurrence makes the place ambiguous.
    const size_t at = text.empty() ? std::u16string::npos : plain.find(text);
    if (at != std::u16string::npos) {
        // Searching from the next unit also catches overlapping occurrences, such as "aa" in
        // "aaa".
        if (plain.find(text, at + 1) != std::u16string::npos)
            return false;
        start = static_cast<int64_t>(at);
        // The end index is inclusive: it names the last matched unit, whose entry supplies the end
        // offset.
        end = static_cast<int64_t>(at + text.size()) - 1;
    } else {
        // 3. After white-space normalisation of both.
        std::vector<int32_t> map;
        const std::u16string normalized = NormalizeWhitespaceWithSourceMap(plain, map);
        const std::u16string needle = NormalizeClipboardWhitespace(text);
        // Empty or all-white-space text ends here, since an empty needle would match anywhere.
        if (needle.empty())
            return false;
        const size_t q = normalized.find(needle);
        if (q == std::u16string::npos || normalized.find(needle, q + 1) != std::u16string::npos)
            return false;
        // A normalised needle begins and ends with a visible unit, so both map lookups give the
        // index of a real character and not of a collapsed run.
        start = map[q];
        end = map[q + needle.size() - 1];
    }
    // 4.
    if (start < 0 || end < start || end >= static_cast<int64_t>(characters.size()))
        return false;
    // 5.
    const THtmlClipboardSourceCharacter& first = characters[static_cast<size_t>(start)];
    const THtmlClipboardSourceCharacter& last = characters[static_cast<size_t>(end)];
    ARange = { first.StartNodeId, first.StartOffset, last.EndNodeId, last.EndOffset };
    // Node id 0 counts as no node, so a match touching such an entry is reported as not found.
    return ARange.StartNodeId != 0 && ARange.EndNodeId != 0;
}

// Both sides are normalised, so differences in line breaks and indentation do not matter. Marks of
// atomic elements do count, so AText must still contain its U+FFFC characters.
bool HtmlPlainTextEquals(std::string_view AHtml, std::string_view AText)
{
    const std::unique_ptr<THtmlDomDocument> document = ParseHtmlDocument(AHtml);
    if (!document)
        return false;
    std::u16string plain;
    std::vector<THtmlClipboardSourceCharacter> characters;
    if (!BuildClipboardPlainText(document.get(), plain, characters))
        return false;
    return NormalizeClipboardWhitespace(plain) == NormalizeClipboardWhitespace(Velmora::Core::Utf8ToUtf16(AText));
}

// Takes what lies between the first body tag and the nearest closing one, across lines and in
// either letter case. Input without such a pair comes back whole, so a bare fragment passes
// through.
std::string ExtractBodyInnerHtml(const std::string& AHtml)
{
    const TRegExMatch match = CachedRegExMatch(AHtml, "(?is)<body\\b[^>]*>(.*?)</body\\s*>");
    if (!match.Success || match.Groups.size() < 2 || !match.Groups[1].Success)
        return AHtml;
    return match.Groups[1].Value;
}

// The elements are joined with their tags, in document order, so that a copied fragment keeps the
// rules its classes refer to.
std::string ExtractHtmlStyleElements(std::string_view AHtml)
{
    std::string styles;
    for (const TRegExMatch& match : CachedRegExMatches(AHtml, "(?is)<style\\b[^>]*>.*?</style\\s*>"))
        styles += match.Value;
    return styles;
}

std::string BuildCfHtmlHeader(int64_t AStartHtml, int64_t AEndHtml, int64_t AStartFragment, int64_t AEndFragment)
{
    return "Version:1.0\r\n" + DecimalTen("StartHTML", AStartHtml) + DecimalTen("EndHTML", AEndHtml)
        + DecimalTen("StartFragment", AStartFragment) + DecimalTen("EndFragment", AEndFragment);
}

// Offsets are byte positions from the start of the header. With no styles and the 8-byte fragment
// "<b>x</b>", the header takes 105 bytes, the prefix 45 and the whole markup 85. That gives
// StartHTML 105, EndHTML 190, StartFragment 150 and EndFragment 158, so the fragment offsets
// exclude the two marker comments.
std::string BuildCfHtmlData(std::string_view AFragment, std::string_view ASourceHtml)
{
    // 1-2.
    const std::string prefix
        = "<html><head>" + ExtractHtmlStyleElements(ASourceHtml) + "</head><body>" + "<!--StartFragment-->";
    const std::string html = prefix + std::string(AFragment) + "<!--EndFragment-->" + "</body></html>";
    // 3. Every number has ten digits, so the header measured with zeros is final.
    const auto a = static_cast<int64_t>(BuildCfHtmlHeader(0, 0, 0, 0).size());
    const auto b = static_cast<int64_t>(prefix.size());
    const auto c = static_cast<int64_t>(AFragment.size());
    const auto e = static_cast<int64_t>(html.size());
    // 4.
    return BuildCfHtmlHeader(a, a + e, a + b, a + b + c) + html;
}

// Another program may hold the clipboard for a moment. Eight attempts with seven pauses of 8 ms
// block the calling thread for about 56 ms before giving up.
bool OpenClipboardWithRetry(IHtmlViewerClipboard& AClipboard)
{
    for (int attempt = 1; attempt <= OpenAttempts; ++attempt) {
        if (AClipboard.Open())
            return true;
        if (attempt < OpenAttempts)
            std::this_thread::sleep_for(OpenRetryDelay);
    }
    return false;
}

// Both formats are built before the clipboard is opened, which keeps the time it is held short.
// True means that emptying and both SetData calls succeeded; the chain stops at the first that
// fails.
bool PutHtmlOnClipboard(IHtmlViewerClipboard& AClipboard, std::string_view AFragment, std::string_view APlainText,
    std::string_view ASourceHtml)
{
    // 1.
    if (!AClipboard.RegisterFormat(ViewerClipboardHtmlFormat))
        return false;
    // 2.
    std::string html = BuildCfHtmlData(AFragment, ASourceHtml);
    // The terminator is added after the header was computed, so EndHTML does not count it.
    html.push_back('\0');
    std::string text = ToUtf16LeWithZero(APlainText);
    // 3.
    if (!OpenClipboardWithRetry(AClipboard))
        return false;
    // 4-5. Every way out closes the clipboard.
    const bool result = AClipboard.Empty() && AClipboard.SetData(ViewerClipboardUnicodeText, std::move(text))
        && AClipboard.SetData(ViewerClipboardHtmlFormat, std::move(html));
    AClipboard.Close();
    return result;
}

// Works like PutHtmlOnClipboard but with empty plain text and the PNG data added. The HTML format
// is required; the two PNG formats are optional, and each is offered only if it registered and
// there is data.
bool PutHtmlImageOnClipboard(IHtmlViewerClipboard& AClipboard, std::string_view AFragment, std::string_view ASourceHtml,
    const std::string& APngData)
{
    // 1.
    if (!AClipboard.RegisterFormat(ViewerClipboardHtmlFormat))
        return false;
    const bool png = AClipboard.RegisterFormat(ViewerClipboardPng);
    const bool pngMime = AClipboard.RegisterFormat(ViewerClipboardPngMime);
    // 2.
    std::string html = BuildCfHtmlData(AFragment, ASourceHtml);
    html.push_back('\0');
    // 3.
    if (!OpenClipboardWithRetry(AClipboard))
        return false;
    // 4.
    if (!(AClipboard.Empty() && AClipboard.SetData(ViewerClipboardUnicodeText, ToUtf16LeWithZero({}))
            && AClipboard.SetData(ViewerClipboardHtmlFormat, std::move(html)))) {
        AClipboard.Close();
        return false;
    }
    // 5. A PNG format the clipboard refuses does not undo the copy.
    if (png && !APngData.empty())
        AClipboard.SetData(ViewerClipboardPng, APngData);
    if (pngMime && !APngData.empty())
        AClipboard.SetData(ViewerClipboardPngMime, APngData);
    AClipboard.Close();
    return true;
}

// Tries the sources from most to least specific. A failed image or whole-document copy falls
// through to the next step, while the range steps return the result of their own put.
bool CopySelectionAsHtml(IHtmlViewerClipboard& AClipboard, const THtmlViewerCopyRequest& ARequest)
{
    if (ARequest.DocumentHtml.empty())
        return false;
    std::string plain = ARequest.SelectedText;
    // Removes U+FFFC, three bytes in UTF-8, from the outgoing text. The search resumes at the same
    // position, so adjacent marks are all removed. ARequest.SelectedText keeps them, because the
    // comparisons below run against text that contains the same marks.
    for (size_t at = plain.find("\xEF\xBF\xBC"); at != std::string::npos; at = plain.find("\xEF\xBF\xBC", at))
        plain.erase(at, 3);
    // 1. A selected image.
    if (ARequest.HasImage && !ARequest.ImageDataUrl.empty() && !ARequest.ImagePng.empty()) {
        const std::string fragment = "<img src=\"" + EscapeHtmlAttribute(ARequest.ImageDataUrl) + "\" alt=\"Bild\">";
        if (PutHtmlImageOnClipboard(AClipboard, fragment, ARequest.DocumentHtml, ARequest.ImagePng))
            return true;
    }
    // 2. The whole document.
    if (ARequest.EntireTextSelected) {
        // The layout's source-id comments are the viewer's own bookkeeping: they do not
        // leave the program.
        const std::string body = CachedRegExReplace(
            ExtractBodyInnerHtml(ARequest.DocumentHtml), "<!--velmora-layout-text-source-id=[0-9]*-->", "");
        // A body with nothing but white space is not copied as a whole; the range steps get their
        // chance instead.
        if (!Velmora::Core::Trim(body).empty() && PutHtmlOnClipboard(AClipboard, body, plain, ARequest.DocumentHtml))
            return true;
    }
    // 3. The selection's own range, else where its text is found.
    const std::unique_ptr<THtmlDomDocument> document = ParseHtmlDocument(ARequest.DocumentHtml);
    if (!document)
        return false;
    std::string fragment;
    // The range is accepted only if its fragment reads the same as the selected text. A range that
    // no longer fits the document fails this test, and the text search takes over.
    if (document->SerializeEditorRangeFragmentById(ARequest.Range.StartNodeId, ARequest.Range.StartTextOffset,
            ARequest.Range.EndNodeId, ARequest.Range.EndTextOffset, fragment, true) && HtmlPlainTextEquals(fragment, ARequest.SelectedText))
        return PutHtmlOnClipboard(AClipboard, fragment, plain, ARequest.DocumentHtml);
    THtmlTextSourceRange found;
    if (TryFindTextSourceRange(document.get(), ARequest.SelectedText, found)
        && document->SerializeEditorRangeFragmentById(found.StartNodeId, found.StartTextOffset, found.EndNodeId,
            found.EndTextOffset, fragment, true))
        return PutHtmlOnClipboard(AClipboard, fragment, plain, ARequest.DocumentHtml);
    return false;
}

// ---------------------------------------------------------------------------------------
// The desktop clipboard through Qt

namespace {

// Reads the decimal number right after the first occurrence of the key, and returns -1 if the key
// or its digits are missing. The header comes before the markup, so its own entry is found first.
int64_t ReadOffset(std::string_view AData, std::string_view AKey)
{
    const size_t at = AData.find(AKey);
    if (at == std::string_view::npos)
        return -1;
    int64_t value = 0;
    size_t i = at + AKey.size();
    bool digits = false;
    // The bound stops reading once the value reaches 2^40, long before the multiplication could
    // overflow 64 bits.
    while (i < AData.size() && AData[i] >= '0' && AData[i] <= '9' && value < (int64_t(1) << 40)) {
        value = value * 10 + (AData[i++] - '0');
        digits = true;
    }
    return digits ? value : -1;
}

class TQtViewerClipboard : public IHtmlViewerClipboard {
public:
    // Nothing is registered with the system; the answer just says whether SetData knows the
    // format.
    bool RegisterFormat(std::string_view AFormat) override
    {
        return AFormat == ViewerClipboardHtmlFormat || AFormat == ViewerClipboardUnicodeText
            || AFormat == ViewerClipboardPng || AFormat == ViewerClipboardPngMime;
    }
    bool Open() override
    {
        FOpen = QGuiApplication::clipboard() != nullptr;
        return FOpen;
    }
    // SetData has already published the content, so there is nothing to commit here. The collected
    // fields stay until the next Empty, so a new copy has to call Empty first or old formats are
    // published with the new ones.
    void Close() override { FOpen = false; }
    bool Empty() override
    {
        if (!FOpen)
            return false;
        FHtml.clear();
        FText.clear();
        FHasText = false;
        FPng.clear();
        QGuiApplication::clipboard()->clear();
        return true;
    }
    // Stores one format, then publishes a fresh mime object holding everything collected so far.
    // Setting a second format therefore keeps the first.
    bool SetData(std::string_view AFormat, std::string AData) override
    {
        if (!FOpen)
            return false;
        if (AFormat == ViewerClipboardHtmlFormat) {
            // The document between StartHTML and EndHTML; the header is a Windows matter.
            const int64_t start = ReadOffset(AData, "StartHTML:");
            const int64_t end = ReadOffset(AData, "EndHTML:");
            // Keeps the substring within the data. The range ends at EndHTML, so the terminating
            // zero is left out as well.
            if (start < 0 || end < start || static_cast<uint64_t>(end) > AData.size())
                return false;
            FHtml = AData.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
        } else if (AFormat == ViewerClipboardUnicodeText) {
            std::u16string units;
            for (size_t i = 0; i + 1 < AData.size(); i += 2) {
                // The casts to unsigned char prevent sign extension: a byte of 0x80 or more would
                // otherwise overwrite the high half of the unit.
                const auto unit = static_cast<char16_t>(static_cast<unsigned char>(AData[i])
                    | (static_cast<unsigned char>(AData[i + 1]) << 8));
                if (unit == 0)
                    break;
                units.push_back(unit);
            }
            FText = Velmora::Core::Utf16ToUtf8(units);
            // Distinguishes empty text that was set from text never set. The image copy sets empty
            // text, and it is published as such.
            FHasText = true;
        } else if (AFormat == ViewerClipboardPng || AFormat == ViewerClipboardPngMime) {
            // Both PNG formats share one field and are published as image/png, so the later call
            // replaces the earlier data.
            FPng = std::move(AData);
        } else {
            return false;
        }
        // One owner publishes everything set since Empty at once.
        auto* data = new QMimeData;
        if (!FHtml.empty())
            data->setHtml(QString::fromUtf8(FHtml.data(), static_cast<qsizetype>(FHtml.size())));
        if (FHasText)
            data->setText(QString::fromUtf8(FText.data(), static_cast<qsizetype>(FText.size())));
        if (!FPng.empty())
            data->setData(QStringLiteral("image/png"), QByteArray(FPng.data(), static_cast<qsizetype>(FPng.size())));
        // The clipboard takes ownership of the mime object, so it must not be deleted or reused
        // here.
        QGuiApplication::clipboard()->setMimeData(data);
        return true;
    }

private:
    bool FOpen = false;
    std::string FHtml;
    std::string FText;
    bool FHasText = false;
    std::string FPng;
};

}

// Each call returns an object with its own collected formats, while all of them write to the same
// desktop clipboard.
std::shared_ptr<IHtmlViewerClipboard> CreateQtViewerClipboard() { return std::make_shared<TQtViewerClipboard>(); }

}
