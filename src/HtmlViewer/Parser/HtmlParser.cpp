#include "HtmlViewer/Parser/HtmlParser.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Parser/HtmlEntities.h"
#include "HtmlViewer/Parser/HtmlTagTables.h"
#include "HtmlViewer/Parser/HtmlTokenizer.h"
#include "HtmlViewer/Text/FastText.h"

namespace HtmlViewer {

namespace {

using Velmora::Core::AsciiFindIgnoreCase;
using Velmora::Core::AsciiLowerCase;

// The segment table of the parse running on this thread: ascending 0-based byte
// offsets of every "<" in its source.
thread_local const std::vector<size_t>* CurrentSegments = nullptr;

uint64_t IdFromSegments(const std::vector<size_t>& segments, size_t position, THtmlNodeKind kind)
{
    if (position < 1)
        return 0;
    // Number of "<" at 1-based positions 1..position, i.e. 0-based offsets < position.
    const auto count = static_cast<uint64_t>(
        std::upper_bound(segments.begin(), segments.end(), position - 1) - segments.begin());
    return count * 8 + static_cast<uint64_t>(kind) + 1;
}

// StripLeadingCssRules of a text that is not blank.
std::string_view StripLeadingCssRulesOfText(std::string_view AText);

// Trim(text).empty(), stopping at the first character that is not blank.
bool IsBlank(std::string_view text)
{
    for (const char c : text) {
        if (!Velmora::Core::IsTrimmable(c))
            return false;
    }
    return true;
}

// Whether a comment is a layout text-source marker. The engine writes the marker as
// it stands, so a plain comparison settles nearly every comment of prepared HTML
// before the one that folds letters.
bool IsLayoutTextSourceComment(std::string_view text)
{
    const std::string_view trimmed = Velmora::Core::TrimLeft(text);
    return trimmed.substr(0, LayoutTextSourceMarker.size()) == LayoutTextSourceMarker
        || FastStartsText(LayoutTextSourceMarker, trimmed);
}

// Whether blank light text stays in AParent, whose tag has the flags AFlags: inside
// block text containers and editor tab cells.
bool KeepsBlankLightText(const THtmlNode* AParent, uint32_t AFlags)
{
    if (AParent == nullptr || AParent->Kind != hnElement)
        return false;
    if (AFlags & tfBlockText)
        return true;
    // White space between the tags of tables and rows comes here once per gap: the
    // attribute is read in place rather than copied out.
    const int tab = AParent->Attributes.IndexOfName("data-vel-editor-tab");
    return tab >= 0 && FastSameText(Velmora::Core::Trim(AParent->Attributes[tab].Value), "1");
}

// End-tag scopes: an end tag closes an open element only when that element is met,
// searching from the top of the stack, before any of these boundary tags.
constexpr uint32_t ScopeListItem[] = { tiUl, tiOl };
constexpr uint32_t ScopeDefinition[] = { tiDl };
constexpr uint32_t ScopeOption[] = { tiSelect, tiDatalist, tiOptgroup };
constexpr uint32_t ScopeOptGroup[] = { tiSelect, tiDatalist };
constexpr uint32_t ScopeCell[] = { tiTr, tiTbody, tiThead, tiTfoot, tiTable };
constexpr uint32_t ScopeRow[] = { tiTbody, tiThead, tiTfoot, tiTable };
constexpr uint32_t ScopeSection[] = { tiTable };

using TScope = std::span<const uint32_t>;

bool EndTagScope(uint32_t tag, TScope& boundaries)
{
    switch (tag) {
    case tiLi:
        boundaries = ScopeListItem;
        return true;
    case tiDd:
    case tiDt:
        boundaries = ScopeDefinition;
        return true;
    case tiOption:
        boundaries = ScopeOption;
        return true;
    case tiOptgroup:
        boundaries = ScopeOptGroup;
        return true;
    case tiTd:
    case tiTh:
        boundaries = ScopeCell;
        return true;
    case tiTr:
        boundaries = ScopeRow;
        return true;
    case tiTbody:
    case tiThead:
    case tiTfoot:
        boundaries = ScopeSection;
        return true;
    case tiTable:
        // In table scope: the innermost open table, from inside its cells as well
        // (HTML §13.2.6.4.15: the end tag closes the cell and then the table).
        boundaries = {};
        return true;
    default:
        return false;
    }
}

// NUL characters of the input (HTML §13.2.5): dropped from the text of the body, a
// U+FFFD everywhere else (raw text, comments, attribute values, foreign content).
void DropNul(std::string& AText)
{
    if (AText.find('\0') != std::string::npos)
        AText.erase(std::remove(AText.begin(), AText.end(), '\0'), AText.end());
}

void ReplaceNul(std::string& AText)
{
    for (size_t at = AText.find('\0'); at != std::string::npos; at = AText.find('\0', at + 3))
        AText.replace(at, 1, "\xEF\xBF\xBD");
}

// The names SVG writes with capitals (HTML §13.2.6.5: tag names; §13.2.6.1: attributes),
// keyed by their lower-case form.
const std::unordered_map<std::string_view, std::string_view>& SvgTagNames()
{
    static const std::unordered_map<std::string_view, std::string_view> names {
        { "altglyph", "altGlyph" }, { "altglyphdef", "altGlyphDef" }, { "altglyphitem", "altGlyphItem" },
        { "animatecolor", "animateColor" }, { "animatemotion", "animateMotion" },
        { "animatetransform", "animateTransform" }, { "clippath", "clipPath" }, { "feblend", "feBlend" },
        { "fecolormatrix", "feColorMatrix" }, { "fecomponenttransfer", "feComponentTransfer" },
        { "fecomposite", "feComposite" }, { "feconvolvematrix", "feConvolveMatrix" },
        { "fediffuselighting", "feDiffuseLighting" }, { "fedisplacementmap", "feDisplacementMap" },
        { "fedistantlight", "feDistantLight" }, { "fedropshadow", "feDropShadow" }, { "feflood", "feFlood" },
        { "fefunca", "feFuncA" }, { "fefuncb", "feFuncB" }, { "fefuncg", "feFuncG" }, { "fefuncr", "feFuncR" },
        { "fegaussianblur", "feGaussianBlur" }, { "feimage", "feImage" }, { "femerge", "feMerge" },
        { "femergenode", "feMergeNode" }, { "femorphology", "feMorphology" }, { "feoffset", "feOffset" },
        { "fepointlight", "fePointLight" }, { "fespecularlighting", "feSpecularLighting" },
        { "fespotlight", "feSpotLight" }, { "fetile", "feTile" }, { "feturbulence", "feTurbulence" },
        { "foreignobject", "foreignObject" }, { "glyphref", "glyphRef" }, { "lineargradient", "linearGradient" },
        { "radialgradient", "radialGradient" }, { "textpath", "textPath" },
    };
    return names;
}

const std::unordered_map<std::string_view, std::string_view>& SvgAttributeNames()
{
    static const std::unordered_map<std::string_view, std::string_view> names {
        { "attributename", "attributeName" }, { "attributetype", "attributeType" },
        { "basefrequency", "baseFrequency" }, { "baseprofile", "baseProfile" }, { "calcmode", "calcMode" },
        { "clippathunits", "clipPathUnits" }, { "diffuseconstant", "diffuseConstant" }, { "edgemode", "edgeMode" },
        { "filterunits", "filterUnits" }, { "glyphref", "glyphRef" }, { "gradienttransform", "gradientTransform" },
        { "gradientunits", "gradientUnits" }, { "kernelmatrix", "kernelMatrix" },
        { "kernelunitlength", "kernelUnitLength" }, { "keypoints", "keyPoints" }, { "keysplines", "keySplines" },
        { "keytimes", "keyTimes" }, { "lengthadjust", "lengthAdjust" }, { "limitingconeangle", "limitingConeAngle" },
        { "markerheight", "markerHeight" }, { "markerunits", "markerUnits" }, { "markerwidth", "markerWidth" },
        { "maskcontentunits", "maskContentUnits" }, { "maskunits", "maskUnits" }, { "numoctaves", "numOctaves" },
        { "pathlength", "pathLength" }, { "patterncontentunits", "patternContentUnits" },
        { "patterntransform", "patternTransform" }, { "patternunits", "patternUnits" }, { "pointsatx", "pointsAtX" },
        { "pointsaty", "pointsAtY" }, { "pointsatz", "pointsAtZ" }, { "preservealpha", "preserveAlpha" },
        { "preserveaspectratio", "preserveAspectRatio" }, { "primitiveunits", "primitiveUnits" }, { "refx", "refX" },
        { "refy", "refY" }, { "repeatcount", "repeatCount" }, { "repeatdur", "repeatDur" },
        { "requiredextensions", "requiredExtensions" }, { "requiredfeatures", "requiredFeatures" },
        { "specularconstant", "specularConstant" }, { "specularexponent", "specularExponent" },
        { "spreadmethod", "spreadMethod" }, { "startoffset", "startOffset" }, { "stddeviation", "stdDeviation" },
        { "stitchtiles", "stitchTiles" }, { "surfacescale", "surfaceScale" }, { "systemlanguage", "systemLanguage" },
        { "tablevalues", "tableValues" }, { "targetx", "targetX" }, { "targety", "targetY" },
        { "textlength", "textLength" }, { "viewbox", "viewBox" }, { "viewtarget", "viewTarget" },
        { "xchannelselector", "xChannelSelector" }, { "ychannelselector", "yChannelSelector" },
        { "zoomandpan", "zoomAndPan" },
    };
    return names;
}

// The HTML start tags that end foreign content (HTML §13.2.6.5).
bool IsForeignBreakout(std::string_view AName, const THtmlAttributeList& AAttributes)
{
    static const std::unordered_map<std::string_view, int> names = [] {
        std::unordered_map<std::string_view, int> table;
        for (const std::string_view name : { "b", "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl",
                 "dt", "em", "embed", "h1", "h2", "h3", "h4", "h5", "h6", "head", "hr", "i", "img", "li", "listing",
                 "menu", "meta", "nobr", "ol", "p", "pre", "ruby", "s", "small", "span", "strong", "strike", "sub",
                 "sup", "table", "tt", "u", "ul", "var" })
            table.emplace(name, 0);
        return table;
    }();
    if (names.count(AName))
        return true;
    return AName == "font" && (AAttributes.Has("color") || AAttributes.Has("face") || AAttributes.Has("size"));
}

struct TOpenElement {
    THtmlNode* Node;
    uint32_t Flags;
    uint32_t Tag; // id of the tag name (see THtmlTreeBuilder::TagOf)
    // Of a template: how its direct content is read (THtmlTreeBuilder::TTemplateMode),
    // set by the first start tag met as its child.
    uint8_t Mode = 0;
};

// An entry of the list of active formatting elements (HTML §13.2.4.3); a marker has no
// node. Open tells whether the element is still on the stack of open elements.
struct TActiveFormatting {
    THtmlNode* Node;
    uint32_t Flags;
    uint32_t Tag;
    bool Open;
};

bool SameAttributes(const THtmlAttributeList& A, const THtmlAttributeList& B)
{
    if (A.Count() != B.Count())
        return false;
    for (const THtmlAttribute& attribute : A) {
        const int other = B.IndexOfName(attribute.Name);
        if (other < 0 || B[other].Value != attribute.Value)
            return false;
    }
    return true;
}

}

// The document's mode (HTML §13.2.6.4.1, the initial insertion mode), read from its
// doctype: quirks without one before the first tag, or with one of the legacy public
// identifiers of HTML 2 to 4.0 and of HTML 4.01 Transitional and Frameset without a
// system identifier; limited quirks with XHTML 1.0 Transitional or Frameset, or HTML
// 4.01 Transitional or Frameset with a system identifier.
THtmlDocumentMode HtmlDocumentMode(std::string_view ASource, bool* AHasDoctype)
{
    if (AHasDoctype != nullptr)
        *AHasDoctype = false;
    size_t at = 0;
    while (true) {
        while (at < ASource.size() && (IsHtmlWhitespaceChar(ASource[at]) || ASource[at] == '\f'))
            ++at;
        if (ASource.compare(at, 3, "\xEF\xBB\xBF") == 0) {
            at += 3;
            continue;
        }
        if (ASource.compare(at, 4, "<!--") == 0) {
            const size_t close = ASource.find("-->", at + 4);
            if (close == std::string_view::npos)
                return hdmQuirks;
            at = close + 3;
            continue;
        }
        // A processing instruction, CDATA or any other "<!" that is no doctype is a
        // bogus comment (HTML §13.2.5.41 f.): the doctype after it still sets the mode.
        if (ASource.compare(at, 2, "<?") == 0
            || (ASource.compare(at, 2, "<!") == 0 && !FastStartsText("<!doctype", ASource.substr(at)))) {
            const size_t close = ASource.find('>', at);
            if (close == std::string_view::npos)
                return hdmQuirks;
            at = close + 1;
            continue;
        }
        break;
    }
    if (!FastStartsText("<!doctype", ASource.substr(at)))
        return hdmQuirks;
    if (AHasDoctype != nullptr)
        *AHasDoctype = true;
    // The doctype token's fields.
    const size_t close = ASource.find('>', at);
    const size_t end = close == std::string_view::npos ? ASource.size() : close;
    const THtmlDoctype doctype = THtmlTokenizer::ReadDoctype(ASource.substr(at + 1, end - at - 1), close != std::string_view::npos);
    if (doctype.ForceQuirks || doctype.Name != "html")
        return hdmQuirks;
    const std::string publicId = AsciiLowerCase(doctype.PublicId.value_or(std::string()));
    const bool systemId = doctype.SystemId.has_value();
    // The one system identifier that makes quirks of itself.
    if (systemId && AsciiLowerCase(*doctype.SystemId) == "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd")
        return hdmQuirks;
    if (!doctype.PublicId)
        return hdmNoQuirks;
    if (publicId == "html" || publicId == "-/w3c/dtd html 4.0 transitional/en"
        || publicId == "-//w3o//dtd w3 html strict 3.0//en//")
        return hdmQuirks;
    for (const std::string_view prefix : { "-//w3c//dtd html 4.0 transitional//", "-//w3c//dtd html 4.0 frameset//",
             "-//w3c//dtd html 3.2", "-//w3c//dtd html 3.", "-//ietf//dtd html", "-//w3o//dtd w3 html strict 3.0//",
             "-//w3c//dtd w3 html//", "-//w3c//dtd html experimental", "-//netscape comm. corp.//dtd html//",
             "-//microsoft//dtd internet explorer", "-//webtechs//dtd mozilla html" }) {
        if (publicId.starts_with(prefix))
            return hdmQuirks;
    }
    const bool html401Loose = publicId.starts_with("-//w3c//dtd html 4.01 transitional//")
        || publicId.starts_with("-//w3c//dtd html 4.01 frameset//");
    if (html401Loose)
        return systemId ? hdmLimitedQuirks : hdmQuirks;
    if (publicId.starts_with("-//w3c//dtd xhtml 1.0 frameset//")
        || publicId.starts_with("-//w3c//dtd xhtml 1.0 transitional//"))
        return hdmLimitedQuirks;
    return hdmNoQuirks;
}

std::string_view DoctypeOfDocumentMode(THtmlDocumentMode AMode)
{
    switch (AMode) {
    case hdmQuirks:
        return {};
    case hdmLimitedQuirks:
        return "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\">";
    case hdmNoQuirks:
        break;
    }
    return "<!DOCTYPE html>";
}

namespace {

bool IsQuirksDocument(std::string_view ASource)
{
    return HtmlDocumentMode(ASource) == hdmQuirks;
}

using TTagInfo = THtmlTokenizer::TTagText;

// A lower-case tag name with its flags and its id in the running parse.
struct TTag {
    std::string_view Name;
    uint32_t Flags;
    uint32_t Id;
};

struct TNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view AName) const { return std::hash<std::string_view> {}(AName); }
};

class THtmlTreeBuilder {
public:
    // Where the parse records the text of each element whose content is text only.
    std::vector<THtmlElementText>* ElementTexts = nullptr;

    THtmlTreeBuilder(std::string_view source, THtmlParseMode mode)
        : FSource(source)
        , FFull(mode == hpmFullFidelity)
        , FTokenizer(source)
    {
    }

    std::unique_ptr<THtmlNode> Run()
    {
        const TSegmentsOfThisThread segments(*this);
        auto root = StartTree();
        FQuirks = IsQuirksDocument(FSource);
        MainLoop();
        return root;
    }

    // The segment table of this parse is the thread's while the parse runs.
    struct TSegmentsOfThisThread {
        const std::vector<size_t>* Saved;
        explicit TSegmentsOfThisThread(THtmlTreeBuilder& ABuilder)
            : Saved(CurrentSegments)
        {
            ABuilder.BuildSegments();
            CurrentSegments = &ABuilder.FSegments;
        }
        ~TSegmentsOfThisThread() { CurrentSegments = Saved; }
    };

    // The document node, the bottom of the stack.
    std::unique_ptr<THtmlNode> StartTree()
    {
        auto root = THtmlNode::Create(hnDocument);
        FStack.reserve(64);
        FStack.push_back({ root.get(), 0, tiNone });
        FOpenCount.assign(TagTableIdCount(), 0);
        FNoFoster = AsciiFindIgnoreCase(FSource, NoFosterMarker) != std::string_view::npos;
        return root;
    }

    // The HTML fragment parsing algorithm (HTML §13.4) in the context element AContext
    // (a lower-case tag name, "svg " or "math " before a foreign one): the nodes come out
    // as the children of the returned document node. The context stands on the stack
    // below every element the fragment opens and is never closed by it; the text of a
    // context whose content is text only (title, textarea, script, style, plaintext, ...)
    // is read as that element reads it.
    std::unique_ptr<THtmlNode> RunFragment(std::string_view AContext)
    {
        const TSegmentsOfThisThread segments(*this);
        auto root = StartTree();
        const bool foreign = AContext.starts_with("svg ") || AContext.starts_with("math ");
        const std::string name = AsciiLowerCase(foreign ? AContext.substr(AContext.find(' ') + 1) : AContext);
        const TTag tag = foreign ? TTag { name, 0, TagOf(name).Id } : TagOf(name);
        auto context = THtmlNode::Create(hnElement);
        context->TagName = name;
        if (foreign) {
            context->Namespace = AContext.starts_with("svg ") ? hnsSvg : hnsMathMl;
            const auto found = SvgTagNames().find(name);
            if (context->Namespace == hnsSvg && found != SvgTagNames().end())
                context->TagName.assign(found->second);
        }
        FStack.push_back({ context.get(), tag.Flags, tag.Id });
        FLowest = 2;
        // A fragment is parsed in the body: html, head and body start tags only add
        // attributes (there are no such elements to add them to).
        FPhase = phInBody;
        FFragment = true;
        if (!foreign && FFull && name == "frameset")
            FPhase = phInFrameset; // frames and framesets only
        if (!foreign && tag.Id == tiHtml) {
            // In an html element the fragment starts before its head, as a document
            // after its html start tag (HTML §13.4, "reset the insertion mode").
            FFragment = false;
            FPhase = phBeforeHead;
            FHtml = context.get();
        }
        static const uint32_t plaintextId = TagClass("plaintext").Id;
        static const uint32_t xmpId = TagClass("xmp").Id;
        if (!foreign && (tag.Flags & (tfRawText | tfEscapableRawText) || tag.Id == plaintextId || tag.Id == xmpId)) {
            if (!FSource.empty()) {
                auto text = THtmlNode::Create((tag.Flags & tfRawText) && FFull ? hnRawText : hnText);
                text->NodeId = IdAt(0, text->Kind);
                // The tokenizer in the context's text state, without a last start tag:
                // no end tag ends the text (HTML §13.4 step 4, §13.2.5.11).
                FTokenizer.SwitchTo(tag.Id == plaintextId ? htsPlainText
                        : tag.Flags & tfEscapableRawText   ? htsRcData
                                                           : htsRawText);
                const THtmlToken run = FTokenizer.Next();
                text->Text = FFull ? THtmlTokenizer::TextOfRun(FSource.substr(run.Begin, run.End - run.Begin), FTokenizer.State())
                                   : std::string(FSource);
                if (FFull)
                    text->SetSourceText(FSource);
                context->AppendChild(std::move(text));
            }
        } else {
            MainLoop();
        }
        // Nodes fostered out of a table context stand in the root before the context's
        // own children.
        for (auto& child : context->Children.TakeAll()) {
            child->Parent = nullptr;
            root->AppendChild(std::move(child));
        }
        return root;
    }

private:
    std::string_view FSource;
    bool FFull;
    // The lowest entry of the stack that the parse may close: above the document node,
    // and in a fragment above its context element too.
    size_t FLowest = 1;
    bool FNoFoster = false;
    bool FQuirks = false;
    // The list of active formatting elements.
    std::vector<TActiveFormatting> FActive;
    // Where the document stands among the insertion modes that build its html, head
    // and body elements (HTML §13.2.6.4.1 to §13.2.6.4.6, §13.2.6.4.19 and §13.2.6.4.22):
    // the modes of the content inside them are the element stack's.
    enum TPhase : uint8_t {
        phInitial,
        phBeforeHtml,
        phBeforeHead,
        phInHead,
        phAfterHead,
        phInBody,
        phAfterBody,
        phAfterAfterBody,
        phInFrameset,
        phAfterFrameset,
        phAfterAfterFrameset,
    };
    // Whether a frameset may still take the body's place (the standard's frameset-ok
    // flag): only while the body holds nothing but what a frameset document drops.
    bool FFramesetOk = true;
    TPhase FPhase = phInitial;
    // Implied elements on the stack.
    size_t FImpliedOpen = 0;
    bool FFragment = false;
    // The html, head and body elements, written or implied.
    THtmlNode* FHtml = nullptr;
    THtmlNode* FHead = nullptr;
    THtmlNode* FBody = nullptr;
    // The form element pointer: the open form; a form start tag inside it is ignored.
    THtmlNode* FForm = nullptr;
    // The table before which nodes were last fostered, its parent and its index there.
    THtmlNode* FFosterParent = nullptr;
    THtmlNode* FFosterTable = nullptr;
    int FFosterIndex = 0;
    std::vector<size_t> FSegments;
    // Number of segments at or before the offset of the last node id asked for: ids are
    // asked for in source order, so the count mostly steps forward from there.
    size_t FSegmentCursor = 0;
    std::vector<TOpenElement> FStack;
    // Open elements per tag id. Names of the tag table have their table ids; other
    // names get ids from TagTableIdCount() on, the first time the parse meets them, so
    // every test of the stack compares ids and no name is hashed or compared twice.
    std::vector<int> FOpenCount;
    std::unordered_map<std::string, uint32_t, TNameHash, std::equal_to<>> FOtherTags;
    THtmlTokenizer FTokenizer;
    bool FSelfClosing = false; // the self-closing flag of the start tag being read

    size_t Length() const { return FSource.size(); }
    THtmlNode* Top() const { return FStack.back().Node; }
    uint32_t TopFlags() const { return FStack.back().Flags; }
    uint32_t TopTag() const { return FStack.back().Tag; }

    void BuildSegments()
    {
        const size_t length = Length();
        FSegments.reserve(std::min(length, std::max<size_t>(16, length / 8)));
        const char* data = FSource.data();
        const char* p = data;
        const char* end = data + length;
        while (p < end) {
            p = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
            if (p == nullptr)
                break;
            FSegments.push_back(static_cast<size_t>(p - data));
            ++p;
        }
    }

    // Id of a node whose first character is at the 0-based offset `at`: the number of
    // "<" at offsets up to `at` (as IdFromSegments counts them), found from the cursor.
    // A step back, or a long step forward, searches the table instead.
    uint64_t IdAt(size_t at, THtmlNodeKind kind)
    {
        const std::vector<size_t>& segments = FSegments;
        size_t count = FSegmentCursor;
        if (count > 0 && segments[count - 1] > at) {
            const auto end = segments.begin() + static_cast<ptrdiff_t>(count);
            count = static_cast<size_t>(std::upper_bound(segments.begin(), end, at) - segments.begin());
        } else {
            constexpr size_t Steps = 8;
            const size_t size = segments.size();
            size_t steps = 0;
            while (count < size && segments[count] <= at && steps < Steps) {
                ++count;
                ++steps;
            }
            if (steps == Steps && count < size && segments[count] <= at)
                count = static_cast<size_t>(
                    std::upper_bound(segments.begin() + static_cast<ptrdiff_t>(count), segments.end(), at)
                    - segments.begin());
        }
        FSegmentCursor = count;
        return static_cast<uint64_t>(count) * 8 + static_cast<uint64_t>(kind) + 1;
    }

    // ---- tag names ----

    // The flags and id of a lower-case tag name; a name outside the tag table gets the
    // next free id the first time it is met.
    TTag TagOf(std::string_view name)
    {
        TTag tag;
        if (FindTag(name, tag))
            return tag;
        const auto id = static_cast<uint32_t>(FOpenCount.size());
        FOpenCount.push_back(0);
        FOtherTags.emplace(std::string(name), id);
        return { name, 0, id };
    }

    // The same without giving a new id: false for a name outside the table that no
    // element of this parse has had.
    bool FindTag(std::string_view name, TTag& tag) const
    {
        const TTagClass known = TagClass(name);
        if (known.Id != tiNone) {
            tag = { name, known.Flags, known.Id };
            return true;
        }
        const auto found = FOtherTags.find(name);
        if (found == FOtherTags.end())
            return false;
        tag = { name, 0, found->second };
        return true;
    }

    // ---- the open-element stack ("pop" never removes the root) ----

    void Push(THtmlNode* node, uint32_t flags, uint32_t tag)
    {
        // The implied html, head and body do not count: a document nests as deep with
        // them as without.
        if (static_cast<int>(FStack.size() - 1 - FImpliedOpen) >= MaxOpenElementDepth)
            return; // AD-HOC: at the nesting cap elements are appended, not opened
        FStack.push_back({ node, flags, tag });
        ++FOpenCount[tag];
        FImpliedOpen += node->Implied ? 1 : 0;
    }

    // Removes the top entry; callers make sure it is not the root.
    void PopTop()
    {
        const TOpenElement& top = FStack.back();
        if (top.Flags & (tfFormatting | tfFormattingMarker))
            LeaveFormatting(top);
        --FOpenCount[top.Tag];
        FImpliedOpen -= top.Node->Implied ? 1 : 0;
        FStack.pop_back();
    }

    // ---- active formatting elements (HTML §13.2.4.3) ----

    // A formatting element leaves the stack (its entry stays, to be reconstructed); a
    // cell, caption or object clears the list up to its marker.
    void LeaveFormatting(const TOpenElement& AOpen)
    {
        if (AOpen.Flags & tfFormattingMarker) {
            while (!FActive.empty()) {
                const bool marker = FActive.back().Node == nullptr;
                FActive.pop_back();
                if (marker)
                    break;
            }
            return;
        }
        for (size_t i = FActive.size(); i-- > 0;) {
            if (FActive[i].Node == nullptr)
                break;
            if (FActive[i].Node == AOpen.Node) {
                FActive[i].Open = false;
                break;
            }
        }
    }

    int ActiveIndexOf(const THtmlNode* ANode) const
    {
        for (size_t i = FActive.size(); i-- > 0;) {
            if (FActive[i].Node == ANode)
                return static_cast<int>(i);
        }
        return -1;
    }

    int StackIndexOf(const THtmlNode* ANode) const
    {
        for (size_t i = FStack.size(); i-- > FLowest;) {
            if (FStack[i].Node == ANode)
                return static_cast<int>(i);
        }
        return -1;
    }

    // Removes an entry from the middle of the stack (the adoption agency's moves).
    void StackRemoveAt(size_t AIndex)
    {
        --FOpenCount[FStack[AIndex].Tag];
        FImpliedOpen -= FStack[AIndex].Node->Implied ? 1 : 0;
        FStack.erase(FStack.begin() + static_cast<ptrdiff_t>(AIndex));
    }

    void StackInsertAt(size_t AIndex, const TOpenElement& AOpen)
    {
        ++FOpenCount[AOpen.Tag];
        FImpliedOpen += AOpen.Node->Implied ? 1 : 0;
        FStack.insert(FStack.begin() + static_cast<ptrdiff_t>(AIndex), AOpen);
    }

    // A new element for the token of a formatting element: its name and attributes,
    // without a source position or source tokens.
    std::unique_ptr<THtmlNode> CloneFormatting(const THtmlNode* ANode)
    {
        FMadeElements += CloneCost(ANode);
        auto clone = THtmlNode::Create(hnElement);
        clone->TagName = ANode->TagName;
        clone->Attributes = ANode->Attributes;
        clone->Namespace = ANode->Namespace;
        return clone;
    }

    // Inserts an element at the place for inserting a node: the current node, or before
    // the open table when the current node is a table-structure element.
    THtmlNode* InsertAtCurrentPlace(std::unique_ptr<THtmlNode> AElement)
    {
        THtmlNode *fosterParent, *table;
        if (FosterTarget(fosterParent, table))
            return InsertFostered(fosterParent, table, std::move(AElement));
        return Top()->AppendChild(std::move(AElement));
    }

    // A formatting element was opened: it enters the list; of three earlier entries with
    // the same name and attributes after the last marker the earliest leaves it.
    void PushActiveFormatting(THtmlNode* ANode, uint32_t AFlags, uint32_t ATag)
    {
        int same = 0;
        size_t earliest = 0;
        for (size_t i = FActive.size(); i-- > 0;) {
            const TActiveFormatting& entry = FActive[i];
            if (entry.Node == nullptr)
                break;
            if (entry.Tag == ATag && SameAttributes(entry.Node->Attributes, ANode->Attributes)) {
                ++same;
                earliest = i;
            }
        }
        if (same >= 3)
            FActive.erase(FActive.begin() + static_cast<ptrdiff_t>(earliest));
        FActive.push_back({ ANode, AFlags, ATag, true });
    }

    void PushFormattingMarker() { FActive.push_back({ nullptr, 0, tiNone, true }); }

    // Reconstructs the active formatting elements: each entry after the last marker whose
    // element has left the stack gets a new element at the current place, opened in turn.
    void ReconstructFormatting()
    {
        if (FActive.empty() || FActive.back().Node == nullptr || FActive.back().Open)
            return;
        size_t i = FActive.size() - 1;
        while (i > 0 && FActive[i - 1].Node != nullptr && !FActive[i - 1].Open)
            --i;
        size_t cost = 0;
        for (size_t k = i; k < FActive.size(); ++k)
            cost += CloneCost(FActive[k].Node);
        if (FMadeElements + cost > MadeElementBudget()) {
            // AD-HOC: past the budget of elements the parse makes of its own, the closed
            // formatting elements are forgotten instead of being made again.
            FActive.erase(FActive.begin() + static_cast<ptrdiff_t>(i), FActive.end());
            return;
        }
        for (; i < FActive.size(); ++i) {
            TActiveFormatting& entry = FActive[i];
            THtmlNode* placed = InsertAtCurrentPlace(CloneFormatting(entry.Node));
            Push(placed, entry.Flags, entry.Tag);
            entry.Node = placed;
            entry.Open = true;
        }
    }

    // The adoption agency algorithm (HTML §13.2.6.4.7) for the end tag of a formatting
    // element; false when the end tag is to be treated as "any other end tag".
    bool AdoptFormattingEnd(const TTag& ATag, std::string_view AToken)
    {
        if (TopTag() == ATag.Id && ActiveIndexOf(Top()) < 0) {
            if (FFull)
                Top()->SetSourceCloseToken(AToken);
            PopTop();
            return true;
        }
        for (int outer = 0; outer < 8; ++outer) {
            // Past the budget the end tag closes as any other does (see ReconstructFormatting).
            if (FMadeElements >= MadeElementBudget())
                return outer > 0;
            int formatting = -1;
            for (size_t i = FActive.size(); i-- > 0;) {
                if (FActive[i].Node == nullptr)
                    break;
                if (FActive[i].Tag == ATag.Id) {
                    formatting = static_cast<int>(i);
                    break;
                }
            }
            if (formatting < 0)
                return outer > 0;
            THtmlNode* element = FActive[static_cast<size_t>(formatting)].Node;
            const int stackAt = FActive[static_cast<size_t>(formatting)].Open ? StackIndexOf(element) : -1;
            if (stackAt < 0) {
                FActive.erase(FActive.begin() + formatting);
                return true;
            }
            if (!HasElementInDefaultScope(ATag.Id))
                return true;
            if (outer == 0 && FFull)
                element->SetSourceCloseToken(AToken);
            int furthest = -1;
            for (size_t i = static_cast<size_t>(stackAt) + 1; i < FStack.size(); ++i) {
                if (FStack[i].Flags & tfSpecial) {
                    furthest = static_cast<int>(i);
                    break;
                }
            }
            if (furthest < 0) {
                while (FStack.size() > static_cast<size_t>(stackAt))
                    PopTop();
                const int entry = ActiveIndexOf(element);
                if (entry >= 0)
                    FActive.erase(FActive.begin() + entry);
                return true;
            }
            THtmlNode* commonAncestor = FStack[static_cast<size_t>(stackAt) - 1].Node;
            const TOpenElement furthestBlock = FStack[static_cast<size_t>(furthest)];
            int bookmark = formatting;
            int nodeAt = furthest;
            THtmlNode* lastNode = furthestBlock.Node;
            for (int inner = 1;; ++inner) {
                --nodeAt;
                THtmlNode* node = FStack[static_cast<size_t>(nodeAt)].Node;
                if (node == element)
                    break;
                int entry = ActiveIndexOf(node);
                if (inner > 3 && entry >= 0) {
                    FActive.erase(FActive.begin() + entry);
                    if (entry < bookmark)
                        --bookmark;
                    entry = -1;
                }
                if (entry < 0) {
                    StackRemoveAt(static_cast<size_t>(nodeAt));
                    continue;
                }
                auto made = CloneFormatting(node);
                THtmlNode* replacement = made.get();
                // The new element stands where the old one stood on the stack and in the
                // list; it is inserted into the tree below with the last node in it.
                FActive[static_cast<size_t>(entry)].Node = replacement;
                FStack[static_cast<size_t>(nodeAt)].Node = replacement;
                FPendingNodes.push_back(std::move(made));
                if (lastNode == furthestBlock.Node)
                    bookmark = entry + 1;
                if (auto detached = lastNode->Detach())
                    replacement->AppendChild(std::move(detached));
                else
                    replacement->AppendChild(TakePending(lastNode));
                lastNode = replacement;
            }
            std::unique_ptr<THtmlNode> moved = lastNode->Detach();
            if (!moved)
                moved = TakePending(lastNode);
            const uint32_t ancestorFlags = TagFlags(commonAncestor->TagName);
            THtmlNode *context, *fosterParent, *table;
            if (!FNoFoster && commonAncestor->Kind == hnElement && (ancestorFlags & tfTableStructure)
                && FindFosterParent(context, fosterParent, table) && fosterParent != commonAncestor)
                InsertFostered(fosterParent, table, std::move(moved));
            else
                commonAncestor->AppendChild(std::move(moved));
            auto made = CloneFormatting(element);
            THtmlNode* replacement = made.get();
            for (auto& child : furthestBlock.Node->Children.TakeAll()) {
                child->Parent = nullptr;
                replacement->AppendChild(std::move(child));
            }
            furthestBlock.Node->AppendChild(std::move(made));
            const TActiveFormatting replaced { replacement, FActive[static_cast<size_t>(formatting)].Flags, ATag.Id, true };
            FActive.erase(FActive.begin() + formatting);
            if (formatting < bookmark)
                --bookmark;
            FActive.insert(FActive.begin() + std::min<int>(bookmark, static_cast<int>(FActive.size())), replaced);
            const int elementAt = StackIndexOf(element);
            const TOpenElement open { replacement, FStack[static_cast<size_t>(elementAt)].Flags, ATag.Id };
            StackRemoveAt(static_cast<size_t>(elementAt));
            StackInsertAt(static_cast<size_t>(StackIndexOf(furthestBlock.Node)) + 1, open);
        }
        return true;
    }

    // Elements the tree construction made of its own (reconstructed and adopted
    // formatting elements), bounded in proportion to the input: the standard's
    // reconstruction makes the open formatting elements again in every paragraph, so a
    // few hundred bytes of them would otherwise be made again for each short paragraph.
    // What the elements the parse makes of its own cost: one each, and one more for every
    // 16 bytes of attributes they copy, so that one formatting element with a long
    // attribute list reconstructed in every paragraph cannot copy that list without end.
    size_t FMadeElements = 0;
    size_t MadeElementBudget() const { return Length() / 4 + 1024; }
    static size_t CloneCost(const THtmlNode* ANode)
    {
        size_t bytes = 0;
        for (const THtmlAttribute& attribute : ANode->Attributes)
            bytes += attribute.Name.size() + attribute.Value.size();
        return 1 + bytes / 16;
    }

    // Adoption agency clones not yet in the tree, owned here until they are placed.
    std::vector<std::unique_ptr<THtmlNode>> FPendingNodes;

    std::unique_ptr<THtmlNode> TakePending(const THtmlNode* ANode)
    {
        for (auto it = FPendingNodes.begin(); it != FPendingNodes.end(); ++it) {
            if (it->get() == ANode) {
                auto node = std::move(*it);
                FPendingNodes.erase(it);
                return node;
            }
        }
        return nullptr;
    }

    void Pop()
    {
        if (FStack.size() > FLowest)
            PopTop();
    }

    // Answered from the counts of open tags, so the p-closing and scope tests that
    // run on every start tag do not walk the stack.
    bool StackHasOpenElement(uint32_t tag) const { return FOpenCount[tag] > 0; }

    THtmlNode* FindOpenElement(uint32_t tag) const
    {
        if (!StackHasOpenElement(tag))
            return nullptr;
        for (size_t i = FStack.size(); i-- > FLowest;) {
            if (FStack[i].Tag == tag)
                return FStack[i].Node;
        }
        return nullptr;
    }

    void PopUntilElement(uint32_t tag)
    {
        if (!StackHasOpenElement(tag))
            return;
        while (FStack.size() > FLowest && TopTag() != tag)
            PopTop();
        if (FStack.size() > FLowest && TopTag() == tag)
            PopTop();
    }

    // The table scopes (cells, rows, sections, tables) end at their own boundaries; the
    // others (list items, definitions, options) also at those of the default scope
    // (tables, cells, captions, objects: HTML §13.2.4.2).
    bool HasElementInScope(uint32_t tag, TScope boundaries) const
    {
        if (!StackHasOpenElement(tag))
            return false;
        const bool tableScope = (TagFlagsOfId(tag) & (tfTableContent | tfTableStructure)) != 0 || tag == tiTable;
        static const uint32_t templateId = TagClass("template").Id;
        for (size_t i = FStack.size(); i-- > FLowest;) {
            const uint32_t open = FStack[i].Tag;
            if (open == tag)
                return true;
            if (open == templateId)
                return false;
            if (std::find(boundaries.begin(), boundaries.end(), open) != boundaries.end())
                return false;
            if (!tableScope && (FStack[i].Flags & tfScopeBoundary))
                return false;
        }
        return false;
    }

    // "Has an element in scope" of the default scope, or of the button scope.
    bool HasElementInDefaultScope(uint32_t tag, bool button = false) const
    {
        if (!StackHasOpenElement(tag))
            return false;
        static const uint32_t buttonId = TagClass("button").Id;
        for (size_t i = FStack.size(); i-- > FLowest;) {
            const TOpenElement& open = FStack[i];
            if (open.Tag == tag)
                return true;
            if ((open.Flags & tfScopeBoundary) || (button && open.Tag == buttonId))
                return false;
        }
        return false;
    }

    // Closes a p element in button scope (HTML §13.2.6.4.7): a paragraph outside the
    // open table or cell stays open.
    void ClosePInButtonScope()
    {
        if (HasElementInDefaultScope(tiP, true))
            PopUntilElement(tiP);
    }

    uint32_t TagFlagsOfId(uint32_t tag) const
    {
        switch (tag) {
        case tiTable:
            return tfTableStructure;
        case tiCaption:
        case tiColgroup:
        case tiCol:
        case tiTbody:
        case tiThead:
        case tiTfoot:
        case tiTr:
        case tiTd:
        case tiTh:
            return tfTableContent;
        default:
            return 0;
        }
    }

    void CloseElementInScope(uint32_t tag, TScope boundaries)
    {
        if (HasElementInScope(tag, boundaries))
            PopUntilElement(tag);
    }

    void PushImpliedElement(std::string_view tag)
    {
        const TTagClass known = TagClass(tag);
        auto element = THtmlNode::Create(hnElement);
        element->TagName.assign(tag);
        Push(Top()->AppendChild(std::move(element)), known.Flags, known.Id);
    }

    bool HasClosableElement(uint32_t tag) const
    {
        TScope boundaries;
        if (EndTagScope(tag, boundaries))
            return HasElementInScope(tag, boundaries);
        return StackHasOpenElement(tag);
    }

    bool CloseElementForEndTag(uint32_t tag)
    {
        TScope boundaries;
        if (EndTagScope(tag, boundaries)) {
            if (!HasElementInScope(tag, boundaries))
                return false;
            CloseElementInScope(tag, boundaries);
            return true;
        }
        if (!StackHasOpenElement(tag))
            return false;
        PopUntilElement(tag);
        return true;
    }

    // ---- tables ----

    // Walks the stack from the top: a cell ends the walk (no fostering inside cells);
    // the first table-structure element is the context; the first table gives the
    // foster parent (its parent).
    bool FindFosterParent(THtmlNode*& context, THtmlNode*& fosterParent, THtmlNode*& table) const
    {
        context = nullptr;
        fosterParent = nullptr;
        table = nullptr;
        static const uint32_t templateId = TagClass("template").Id;
        for (size_t i = FStack.size(); i-- > 1;) {
            const TOpenElement& open = FStack[i];
            // No fostering inside cells, and none inside a template (whose content
            // takes table parts as they come: HTML §13.2.6.4.18).
            if ((open.Flags & tfTableCell) || open.Tag == templateId)
                return false;
            if (i < FLowest && (open.Flags & tfTableStructure)) {
                // A fragment's table part context: it stands for its table, and the
                // fragment's root takes what is fostered.
                table = open.Node;
                fosterParent = FStack[0].Node;
                if (context == nullptr)
                    context = open.Node;
                return true;
            }
            if ((open.Flags & tfTableStructure) && context == nullptr)
                context = open.Node;
            if (open.Tag == tiTable) {
                table = open.Node;
                // A fragment's table context has no parent: its root takes the nodes.
                fosterParent = table->Parent != nullptr ? table->Parent : i < FLowest ? FStack[0].Node : table;
                if (context == nullptr)
                    context = table;
                return true;
            }
        }
        return false;
    }

    bool InOpenTemplate() const
    {
        static const uint32_t templateId = TagClass("template").Id;
        return StackHasOpenElement(templateId);
    }

    // In a fragment whose context is a table part (a section, row, cell, caption or
    // column group) and that has opened no table of its own, a table part start tag of
    // the context's level or above has no element to end and is dropped (HTML
    // §13.2.6.4.10 to §13.2.6.4.15): a section takes rows and cells, a row cells, a cell
    // and a caption none (a caption, column group or section tag stands at the table's
    // level).
    bool IgnoredInTableContext(uint32_t ATag) const
    {
        const TOpenElement& context = FStack[1];
        if (StackHasOpenElement(tiTable) || !(context.Flags & tfTableContent))
            return false;
        const auto level = [](uint32_t AId) {
            switch (AId) {
            case tiTr:
                return 2;
            case tiTd:
            case tiTh:
                return 3;
            default:
                return 1;
            }
        };
        if (context.Tag == tiColgroup)
            return ATag != tiCol;
        return level(ATag) <= (context.Tag == tiCaption ? 3 : level(context.Tag));
    }

    // A column group's fragment, while nothing is open in it, takes col and template
    // elements alone: anything else has no column group to end and is dropped (HTML
    // §13.2.6.4.12, "anything else").
    bool IgnoredInColumnGroupContext(uint32_t ATag) const
    {
        static const uint32_t templateId = TagClass("template").Id;
        return FFragment && FStack.size() == FLowest && FStack.back().Tag == tiColgroup && ATag != tiCol
            && ATag != templateId;
    }

    // How a template's direct content is read (HTML §13.2.6.4.18, "in template"): by its
    // first start tag other than head content, as column group, table, table body, row or
    // body content.
    enum TTemplateMode : uint8_t { tmUndecided, tmBody, tmTable, tmTableBody, tmRow, tmColumnGroup };

    // A start tag whose current node is a template: decides the template's mode, drops
    // what that mode ignores and opens the rows a cell implies. False when the tag is dropped.
    bool TemplateContentStartTag(const TTag& ATag)
    {
        static const uint32_t templateId = TagClass("template").Id;
        if (FStack.size() <= FLowest || !StackHasOpenElement(templateId) || (ATag.Flags & tfHeadContent))
            return true;
        if (TopTag() != templateId) {
            // A table part in a template read as body content is dropped, as in a body.
            if (!(ATag.Flags & tfTableContent) || !InTemplateContent())
                return true;
            for (size_t i = FStack.size(); i-- > FLowest;) {
                if (FStack[i].Tag == templateId)
                    return FStack[i].Mode != tmBody;
            }
            return true;
        }
        TOpenElement& open = FStack.back();
        if (open.Mode == tmUndecided) {
            if (ATag.Id == tiCol)
                open.Mode = tmColumnGroup;
            else if (ATag.Id == tiCaption || ATag.Id == tiColgroup || (ATag.Flags & tfTableSection))
                open.Mode = tmTable;
            else if (ATag.Id == tiTr)
                open.Mode = tmTableBody;
            else if (ATag.Flags & tfTableCell)
                open.Mode = tmRow;
            else
                open.Mode = tmBody;
        }
        const bool cell = (ATag.Flags & tfTableCell) != 0;
        const bool aboveRow = ATag.Id == tiCaption || ATag.Id == tiCol || ATag.Id == tiColgroup
            || (ATag.Flags & tfTableSection);
        switch (open.Mode) {
        case tmColumnGroup:
            // "in column group": only col elements; the rest has no column group to end.
            return ATag.Id == tiCol;
        case tmTableBody:
            // "in table body": a cell opens its row; a section or column part has no
            // section in table scope to end.
            if (aboveRow)
                return false;
            if (cell)
                PushImpliedElement("tr");
            return true;
        case tmRow:
            // "in row": a row or anything above it has no row in table scope to end.
            return !(aboveRow || ATag.Id == tiTr);
        case tmTable:
            // "in table": a row opens its section, a cell its section and row, a col its
            // column group.
            if (ATag.Id == tiTr) {
                PushImpliedElement("tbody");
            } else if (cell) {
                PushImpliedElement("tbody");
                PushImpliedElement("tr");
            } else if (ATag.Id == tiCol) {
                PushImpliedElement("colgroup");
            }
            return true;
        default:
            // "in body": a table part is dropped.
            return !(ATag.Flags & tfTableContent);
        }
    }

    // Whether a caption is open inside the innermost open table.
    bool InOpenCaption() const
    {
        for (size_t i = FStack.size(); i-- > FLowest;) {
            if (FStack[i].Tag == tiCaption)
                return true;
            if (FStack[i].Tag == tiTable || (FStack[i].Flags & tfTableCell))
                return false;
        }
        return false;
    }

    THtmlNode* InnermostTemplate() const
    {
        static const uint32_t templateId = TagClass("template").Id;
        for (size_t i = FStack.size(); i-- > 0;) {
            if (FStack[i].Tag == templateId)
                return FStack[i].Node;
        }
        return nullptr;
    }

    // Whether the innermost open template stands above any open table and cell.
    bool InTemplateContent() const
    {
        static const uint32_t templateId = TagClass("template").Id;
        if (!StackHasOpenElement(templateId))
            return false;
        for (size_t i = FStack.size(); i-- > FLowest;) {
            if (FStack[i].Tag == templateId)
                return true;
            if (FStack[i].Tag == tiTable || (FStack[i].Flags & tfTableCell))
                return false;
        }
        return false;
    }

    void EnsureTableContext(uint32_t tag, uint32_t flags)
    {
        if (!(flags & tfTableContent))
            return;
        THtmlNode *context, *fosterParent, *table;
        if (FindFosterParent(context, fosterParent, table) || InTemplateContent())
            return;
        PushImpliedElement("table");
        if (tag == tiCol) {
            PushImpliedElement("colgroup");
        } else if (tag == tiTr) {
            PushImpliedElement("tbody");
        } else if (tag == tiTd || tag == tiTh) {
            PushImpliedElement("tbody");
            PushImpliedElement("tr");
        }
    }

    void EnsureTableAncestors(uint32_t tag, uint32_t flags)
    {
        if (!(flags & tfTableContent))
            return;
        THtmlNode *context, *fosterParent, *table;
        if (!FindFosterParent(context, fosterParent, table))
            return;
        while (FStack.size() > FLowest && Top() != context)
            PopTop();
        if (tag == tiCol) {
            if (TopTag() == tiTable)
                PushImpliedElement("colgroup");
        } else if (tag == tiTr) {
            if (TopTag() == tiTable)
                PushImpliedElement("tbody");
        } else if (tag == tiTd || tag == tiTh) {
            if (TopTag() == tiTable)
                PushImpliedElement("tbody");
            if (TopFlags() & tfTableSection)
                PushImpliedElement("tr");
        }
    }

    // ---- implied end tags ----

    // A list item or definition start tag closes the open one of AFirst or ASecond,
    // searched from the current node down to the first special element other than
    // address, div and p (HTML §13.2.6.4.7).
    void CloseOpenItem(uint32_t AFirst, uint32_t ASecond)
    {
        if (!StackHasOpenElement(AFirst) && !StackHasOpenElement(ASecond))
            return;
        static const uint32_t addressId = TagClass("address").Id;
        static const uint32_t divId = TagClass("div").Id;
        for (size_t i = FStack.size(); i-- > FLowest;) {
            const TOpenElement& open = FStack[i];
            if (open.Tag == AFirst || open.Tag == ASecond) {
                while (FStack.size() > i)
                    PopTop();
                return;
            }
            if ((open.Flags & tfSpecial) && open.Tag != addressId && open.Tag != divId && open.Tag != tiP)
                return;
        }
    }

    // "Generate implied end tags" (HTML §13.2.6.3): pops the current node while it is a
    // dd, dt, li, optgroup, option, p, rb, rp, rt or rtc, except one of the id AExcept.
    void PopImpliedEnds(uint32_t AExcept)
    {
        static const uint32_t ruby[] = { TagClass("rb").Id, TagClass("rp").Id, TagClass("rt").Id, TagClass("rtc").Id };
        while (FStack.size() > FLowest) {
            const uint32_t top = TopTag();
            if (top == AExcept)
                return;
            const bool implied = top == tiDd || top == tiDt || top == tiLi || top == tiOptgroup || top == tiOption
                || top == tiP || std::find(std::begin(ruby), std::end(ruby), top) != std::end(ruby);
            if (!implied)
                return;
            PopTop();
        }
    }

    void ApplyImpliedEndTagsForStartTag(uint32_t tag, uint32_t flags)
    {
        // A column group holds col and template elements (HTML §13.2.6.4.12).
        static const uint32_t templateId = TagClass("template").Id;
        if (tag != tiCol && tag != templateId)
            CloseElementInScope(tiColgroup, ScopeSection);
        // In quirks mode a table stands inside an open paragraph (HTML §13.2.6.4.7).
        if ((flags & tfClosesP) && !(tag == tiTable && FQuirks))
            ClosePInButtonScope();
        // A heading does not nest in a heading.
        if ((flags & tfHeading) && (TopFlags() & tfHeading))
            PopTop();
        static const uint32_t buttonId = TagClass("button").Id;
        static const uint32_t ruby = TagClass("ruby").Id;
        static const uint32_t hrId = TagClass("hr").Id;
        if (tag == buttonId && HasElementInDefaultScope(buttonId)) {
            // A button start tag in an open button ends it (HTML §13.2.6.4.7).
            PopImpliedEnds(0);
            PopUntilElement(buttonId);
        } else if ((flags & tfRubyText) && HasElementInDefaultScope(ruby)) {
            // rb and rtc end the open annotations, rp and rt those but an rtc.
            static const uint32_t rtc = TagClass("rtc").Id;
            static const uint32_t rb = TagClass("rb").Id;
            const bool keepRtc = tag != rb && tag != rtc;
            PopImpliedEnds(keepRtc ? rtc : 0);
        }
        if (tag == tiLi) {
            CloseOpenItem(tiLi, tiLi);
        } else if (tag == tiDd || tag == tiDt) {
            CloseOpenItem(tiDd, tiDt);
        } else if (tag == hrId && HasElementInDefaultScope(tiSelect)) {
            // An hr in an open select ends the open option and optgroup: it separates them
            // (HTML §13.2.6.4.7, the implied end tags are generated).
            PopImpliedEnds(0);
        } else if (tag == tiOption || tag == tiOptgroup) {
            // In an open select the implied end tags are generated (an option start tag
            // keeps an open optgroup); elsewhere only an option that is the current node ends.
            if (HasElementInDefaultScope(tiSelect))
                PopImpliedEnds(tag == tiOption ? static_cast<uint32_t>(tiOptgroup) : 0u);
            else if (TopTag() == tiOption)
                PopTop();
        } else if (tag == tiTd || tag == tiTh) {
            ClosePInButtonScope();
            CloseElementInScope(tiTd, ScopeCell);
            CloseElementInScope(tiTh, ScopeCell);
        } else if (tag == tiTr) {
            ClosePInButtonScope();
            CloseElementInScope(tiTd, ScopeCell);
            CloseElementInScope(tiTh, ScopeCell);
            CloseElementInScope(tiTr, ScopeRow);
        } else if ((flags & tfTableSection) || tag == tiCaption || tag == tiCol || tag == tiColgroup) {
            // A section, caption or column part ends the open cell, row and section: it
            // belongs to the table (HTML §13.2.6.4.13 to §13.2.6.4.15).
            ClosePInButtonScope();
            CloseElementInScope(tiTd, ScopeRow);
            CloseElementInScope(tiTh, ScopeRow);
            CloseElementInScope(tiTr, ScopeRow);
            CloseElementInScope(tiTbody, ScopeSection);
            CloseElementInScope(tiThead, ScopeSection);
            CloseElementInScope(tiTfoot, ScopeSection);
        }
    }

    void ApplyImpliedEndTagsForEndTag(uint32_t tag, uint32_t flags)
    {
        // AD-HOC: a list end tag closes only the items of that list (list-item scope),
        // not an item the list stands in: a whole-stack search closed the outer li of
        // <li>a<ul><li>b</li></ul>c</li> and with it the outer list.
        if (tag == tiUl || tag == tiOl) {
            CloseElementInScope(tiLi, ScopeListItem);
        } else if (tag == tiDl) {
            CloseElementInScope(tiDd, ScopeDefinition);
            CloseElementInScope(tiDt, ScopeDefinition);
        } else if (tag == tiSelect || tag == tiDatalist) {
            PopUntilElement(tiOption);
            PopUntilElement(tiOptgroup);
        } else if (tag == tiOptgroup) {
            PopUntilElement(tiOption);
        } else if (tag == tiTd || tag == tiTh) {
            ClosePInButtonScope();
        } else if (tag == tiTr) {
            ClosePInButtonScope();
            CloseElementInScope(tiTd, ScopeCell);
            CloseElementInScope(tiTh, ScopeCell);
        } else if (flags & tfTableSection) {
            ClosePInButtonScope();
            CloseElementInScope(tiTd, ScopeCell);
            CloseElementInScope(tiTh, ScopeCell);
            CloseElementInScope(tiTr, ScopeRow);
        } else if (tag == tiTable) {
            ClosePInButtonScope();
        }
    }

    // ---- scanning (the tokenizer's) ----

    // The text of an element whose content is text only, from just after its start tag
    // (HTML §13.2.6.2: the tokenizer switched to the element's text state, RCDATA for
    // title and textarea, script data for a script, RAWTEXT for the others): the end of
    // its characters, the "<" of the end tag (npos without one) and the ">" that ends
    // that tag (npos when the text ends inside it). The tokenizer stands after it all, in
    // the data state.
    struct TElementText {
        THtmlTokenizerState State;
        size_t TextEnd;
        size_t End;
        size_t Close;
    };
    TElementText ReadElementText(std::string_view AName, size_t AFrom)
    {
        TElementText text { AName == "script"                        ? htsScriptData
                : AName == "title" || AName == "textarea" ? htsRcData
                                                          : htsRawText,
            AFrom, std::string_view::npos, std::string_view::npos };
        FTokenizer.SwitchTo(text.State, AName);
        FTokenizer.Seek(AFrom);
        THtmlToken token = FTokenizer.Next();
        if (token.Kind == htkCharacters) {
            text.TextEnd = token.End;
            token = FTokenizer.Next();
        }
        if (token.Kind == htkEndTag) {
            text.End = token.Begin;
            text.Close = token.End - 1;
        } else if (text.TextEnd < Length()) {
            text.End = text.TextEnd; // the text ends inside the end tag
        }
        FTokenizer.SwitchTo(htsData);
        if (ElementTexts != nullptr)
            ElementTexts->push_back({ std::string(AName), AFrom, text.TextEnd });
        return text;
    }

    // Past the end tag of an element's text: its source kept as the element's close token
    // in the full tree; the end of the input where the text or its end tag runs to it.
    size_t AfterElementText(THtmlNode* AElement, const TElementText& AText)
    {
        if (AText.End == std::string_view::npos)
            return Length();
        if (AText.Close == std::string_view::npos) {
            if (FFull)
                AElement->SetSourceCloseToken(FSource.substr(AText.End));
            return Length();
        }
        if (FFull)
            AElement->SetSourceCloseToken(FSource.substr(AText.End, AText.Close - AText.End + 1));
        return AText.Close + 1;
    }

    size_t FindTagEnd(size_t at) const { return FTokenizer.FindTagEnd(at); }
    bool IsEndTagAt(std::string_view name, size_t at) const { return FTokenizer.IsEndTagAt(name, at); }
    TTagInfo ReadTag(std::string_view tagText) { return FTokenizer.ReadTag(tagText); }

    // Light mode: the offset after the raw-text element `name` that starts at `from`.
    size_t SkipLightRawText(std::string_view name, size_t from)
    {
        const size_t close = ReadElementText(name, from).Close;
        return close == std::string_view::npos ? Length() : close + 1;
    }

    // Light mode: skips a head from just after its start tag. The skip ends at the
    // head end tag, and also (HTML §13.2.6.4.4) at visible text or at the first
    // element that does not belong in a head, so an unclosed head cannot hide the mail.
    size_t SkipLightHead(size_t from)
    {
        size_t position = from;
        while (true) {
            const size_t open = FSource.find('<', position);
            const size_t textEnd = open == std::string_view::npos ? Length() : open;
            if (!IsBlank(FSource.substr(position, textEnd - position)))
                return position;
            if (open == std::string_view::npos)
                return Length();
            if (FSource.compare(open, 4, "<!--") == 0) {
                const size_t close = FSource.find("-->", open + 4);
                if (close == std::string_view::npos)
                    return Length();
                position = close + 3;
                continue;
            }
            const size_t close = FindTagEnd(open);
            if (close == std::string_view::npos)
                return open;
            const TTagInfo tag = ReadTag(FSource.substr(open + 1, close - open - 1));
            position = close + 1;
            const TTagClass known = TagClass(tag.Name);
            if (tag.Kind == TTagInfo::tkEnd) {
                if (known.Id == tiHead)
                    return position;
                continue;
            }
            if (tag.Kind != TTagInfo::tkStart)
                continue;
            if (known.Flags & tfHeadRawText) {
                position = SkipLightRawText(tag.Name, position);
                continue;
            }
            if (known.Flags & tfHeadContent)
                continue;
            return open;
        }
    }

    // The tree construction's dispatch (HTML §13.2.6): each token of the tokenizer goes
    // to the rules of where the builder stands.
    void MainLoop()
    {
        FTokenizer.CdataAllowed = [this] { return UsesForeignRules({}, true); };
        for (THtmlToken info = FTokenizer.Next(); info.Kind != htkEndOfFile; info = FTokenizer.Next()) {
            const size_t j = info.Begin;
            const size_t t = info.End - 1; // the token's last byte: a tag's ">"
            const std::string_view tagText = info.TagText;
            if (info.Kind == htkStartTag && info.Name == "image" && !InForeignElement())
                info.Name = "img"; // HTML §13.2.6.4.7: an "image" start tag is an img
            size_t next = t + 1;
            switch (info.Kind) {
            case htkEndOfFile:
                break;
            case htkCharacters:
                AddText(j, info.End);
                break;
            case htkComment:
                AddComment(j, info.Data, FSource.substr(j, t - j + 1));
                break;
            case htkCdataSection:
                AddCdata(j, info.Data, FSource.substr(j, t - j + 1));
                break;
            case htkDeclaration:
                if (FFull)
                    AddDeclaration(j, tagText, FSource.substr(j, t - j + 1));
                break;
            case htkEndTag: {
                if (FPhase >= phInFrameset) {
                    FramesetEndTag(info.Name, j, t);
                    break;
                }
                if (Top()->Namespace != hnsHtml && ForeignEndTag(info.Name, j, t))
                    break;
                TTag tag;
                if (FindTag(info.Name, tag) && !EndTagBeforeBody(tag, j, t))
                    EndTag(tag, j, t);
                break;
            }
            case htkStartTag: {
                const TTag tag = TagOf(info.Name);
                FSelfClosing = info.SelfClosing;
                if (FPhase >= phInFrameset
                    || (FFull && tag.Name == "frameset" && !UsesForeignRules(tag.Name, false) && StartsFrameset())) {
                    next = FramesetStartTag(tag, tagText, info.Rest, j, t);
                    break;
                }
                if (FPhase <= phInBody && FFramesetOk && ClearsFramesetOk(tag, info.Rest))
                    FFramesetOk = false;
                if (UsesForeignRules(tag.Name, false) && !(!FFull && (tag.Flags & tfLightSkipped))
                    && ForeignStartTag(tag, tagText, info.Rest, j, t))
                    break;
                if (StartTagBeforeBody(tag, tagText, info.Rest, j, t, next))
                    break;
                // A frame or frameset start tag in the body (one that does not take the
                // body's place) is dropped (HTML §13.2.6.4.7); light trees read it as an
                // element.
                if (FFull && (tag.Name == "frame" || tag.Name == "frameset"))
                    break;
                if (!FFull && (tag.Flags & tfLightSkipped))
                    next = SkipLightRawText(tag.Name, t + 1);
                else
                    next = StartTag(tag, tagText, info.Rest, j, t);
                break;
            }
            }
            // What a start tag's rules read themselves (an element's text, a light parse's
            // skipped content) is behind the tokenizer.
            FTokenizer.Seek(next);
        }
        // The end of the input makes the html, head and body elements not met yet.
        if (!FFragment && FPhase < phInBody) {
            // Templates still open end first (HTML §13.2.6.4.18): the body is the html's.
            static const uint32_t templateId = TagClass("template").Id;
            while (StackHasOpenElement(templateId) && StackIndexOf(InnermostTemplate()) >= static_cast<int>(FLowest))
                PopUntilElement(templateId);
            EnterBody();
        }
    }

    // Whether an svg or math element is open (its content is foreign: an "image" there
    // is SVG's own element).
    bool InForeignElement(std::string_view AName = {}) const
    {
        if (AName == "svg" || AName == "math")
            return true;
        TTag tag;
        return (FindTag("svg", tag) && StackHasOpenElement(tag.Id)) || (FindTag("math", tag) && StackHasOpenElement(tag.Id));
    }

    // ---- foreign content (HTML §13.2.6.5) ----

    // The adjusted current node: the current node, or a fragment's context when the
    // fragment has opened nothing.
    const THtmlNode* AdjustedCurrentNode() const { return Top(); }

    static bool IsHtmlIntegrationPoint(const THtmlNode* ANode)
    {
        if (ANode->Namespace == hnsSvg)
            return ANode->TagName == "foreignObject" || ANode->TagName == "desc" || ANode->TagName == "title";
        if (ANode->Namespace == hnsMathMl && ANode->TagName == "annotation-xml") {
            // The value as written: " text/html " names no encoding (Attr trims).
            const int at = ANode->Attributes.IndexOfName("encoding");
            const std::string_view encoding = at < 0 ? std::string_view {} : std::string_view(ANode->Attributes[at].Value);
            return FastSameText(encoding, "text/html") || FastSameText(encoding, "application/xhtml+xml");
        }
        return false;
    }

    static bool IsMathTextIntegrationPoint(const THtmlNode* ANode)
    {
        return ANode->Namespace == hnsMathMl
            && (ANode->TagName == "mi" || ANode->TagName == "mo" || ANode->TagName == "mn" || ANode->TagName == "ms"
                || ANode->TagName == "mtext");
    }

    // Whether a start tag (AName; empty for text) is read by the rules of foreign
    // content: the adjusted current node is an SVG or MathML element that is no
    // integration point for it (HTML §13.2.6, the tree construction dispatcher).
    bool UsesForeignRules(std::string_view AName, bool AText) const
    {
        const THtmlNode* node = AdjustedCurrentNode();
        if (node == nullptr || node->Kind != hnElement || node->Namespace == hnsHtml)
            return false;
        if (IsMathTextIntegrationPoint(node) && (AText || (AName != "mglyph" && AName != "malignmark")))
            return false;
        if (node->Namespace == hnsMathMl && node->TagName == "annotation-xml" && AName == "svg")
            return false;
        return !IsHtmlIntegrationPoint(node);
    }

    // Names of a foreign element's attributes as the namespace writes them.
    static void AdjustForeignAttributes(THtmlNode& AElement)
    {
        if (AElement.Namespace != hnsSvg && AElement.Namespace != hnsMathMl)
            return;
        THtmlAttributeList adjusted;
        adjusted.Reserve(AElement.Attributes.Count());
        for (const THtmlAttribute& attribute : AElement.Attributes) {
            std::string name = attribute.Name;
            if (AElement.Namespace == hnsSvg) {
                const auto found = SvgAttributeNames().find(name);
                if (found != SvgAttributeNames().end())
                    name.assign(found->second);
            } else if (name == "definitionurl") {
                name = "definitionURL";
            }
            adjusted.Add(std::move(name), attribute.Value);
        }
        AElement.Attributes = std::move(adjusted);
    }

    // A start tag in foreign content: an element of the current node's namespace, or,
    // for an HTML tag that ends foreign content, the foreign elements closed; false
    // then, and the tag is read by the HTML rules.
    bool ForeignStartTag(const TTag& ATag, [[maybe_unused]] std::string_view ATagText, std::string_view ARest, size_t j, size_t t)
    {
        auto element = THtmlNode::Create(hnElement);
        ParseTagAttributes(ARest, *element, false);
        if (IsForeignBreakout(ATag.Name, element->Attributes)) {
            while (FStack.size() > FLowest && Top()->Namespace != hnsHtml && !IsMathTextIntegrationPoint(Top())
                && !IsHtmlIntegrationPoint(Top()))
                PopTop();
            return false;
        }
        element->Namespace = AdjustedCurrentNode()->Namespace;
        element->NodeId = IdAt(j, hnElement);
        element->TagName.assign(ATag.Name);
        if (element->Namespace == hnsSvg) {
            const auto found = SvgTagNames().find(ATag.Name);
            if (found != SvgTagNames().end())
                element->TagName.assign(found->second);
        }
        AdjustForeignAttributes(*element);
        if (FFull)
            element->SetSourceOpenToken(FSource.substr(j, t - j + 1));
        THtmlNode* placed = Top()->AppendChild(std::move(element));
        if (!FSelfClosing)
            Push(placed, ForeignFlags(placed), ForeignTagId(ATag));
        return true;
    }

    // The id a foreign element stands on the stack with: one of its own for a name of
    // the HTML tag table, so that the tests of the stack for HTML elements (a cell in
    // table scope, an open template) pass over an SVG td or template.
    uint32_t ForeignTagId(const TTag& ATag)
    {
        if (TagClass(ATag.Name).Id == tiNone)
            return ATag.Id;
        // A name no tag can have.
        static constexpr std::string_view Foreign = " foreign";
        return TagOf(Foreign).Id;
    }

    // Foreign elements take no HTML class; the integration points bound the scopes.
    static uint32_t ForeignFlags(const THtmlNode* ANode)
    {
        return IsHtmlIntegrationPoint(ANode) || IsMathTextIntegrationPoint(ANode)
                || (ANode->Namespace == hnsMathMl && ANode->TagName == "annotation-xml")
            ? static_cast<uint32_t>(tfScopeBoundary)
            : 0u;
    }

    // An end tag in foreign content closes the innermost foreign element of its name
    // (letters folded), unless an HTML element comes first: then the HTML rules read it.
    // True when it has been dealt with.
    bool ForeignEndTag(std::string_view AName, size_t j, size_t t)
    {
        if (AName == "br" || AName == "p") {
            // These end foreign content as their start tags do.
            while (FStack.size() > FLowest && Top()->Namespace != hnsHtml && !IsMathTextIntegrationPoint(Top())
                && !IsHtmlIntegrationPoint(Top()))
                PopTop();
            return false;
        }
        for (size_t i = FStack.size(); i-- > FLowest;) {
            THtmlNode* node = FStack[i].Node;
            if (node->Namespace == hnsHtml)
                return false;
            if (FastSameText(node->TagName, AName)) {
                while (FStack.size() > i)
                    PopTop();
                if (FFull)
                    node->SetSourceCloseToken(FSource.substr(j, t - j + 1));
                return true;
            }
        }
        return true;
    }

    // A text or comment node of the characters AText (NULs replaced) at the offset AAt,
    // with its source in full trees.
    std::unique_ptr<THtmlNode> CharacterNode(THtmlNodeKind AKind, size_t AAt, std::string_view AText, std::string_view ASource)
    {
        auto node = THtmlNode::Create(AKind);
        node->NodeId = IdAt(AAt, AKind);
        node->Text.assign(AText);
        ReplaceNul(node->Text);
        if (FFull)
            node->SetSourceText(ASource);
        return node;
    }

    // The text of a CDATA section: its characters as written, line breaks normalised
    // (CR LF and a lone CR are one LF, HTML §13.2.3.5).
    void AddCdata(size_t j, std::string_view AText, std::string_view ASource)
    {
        if (AText.empty() && !FFull)
            return;
        auto node = CharacterNode(hnText, j, AText, ASource);
        // CR LF and a lone CR become LF, in one pass.
        std::string& text = node->Text;
        size_t kept = 0;
        for (size_t at = 0; at < text.size(); ++at) {
            if (text[at] == '\r') {
                text[kept++] = '\n';
                if (at + 1 < text.size() && text[at + 1] == '\n')
                    ++at;
            } else {
                text[kept++] = text[at];
            }
        }
        text.resize(kept);
        Top()->AppendChild(std::move(node));
    }

    // ---- framesets (HTML §13.2.6.4.20 to §13.2.6.4.23; full trees) ----

    // The start tags after which a frameset no longer takes the body's place.
    bool ClearsFramesetOk(const TTag& ATag, std::string_view ARest)
    {
        static const std::unordered_map<std::string_view, int> names = [] {
            std::unordered_map<std::string_view, int> table;
            for (const std::string_view name : { "applet", "area", "br", "button", "dd", "dt", "embed", "hr", "iframe",
                     "img", "keygen", "li", "listing", "marquee", "object", "pre", "select", "table", "textarea", "wbr",
                     "xmp" })
                table.emplace(name, 0);
            return table;
        }();
        if (ATag.Name == "input")
            return !FastSameText(Velmora::Core::Trim(AttributeValueOf(ARest, "type")), "hidden");
        return names.count(ATag.Name) != 0;
    }

    // The value of the attribute AName in a tag's text after its name.
    std::string AttributeValueOf(std::string_view ARest, std::string_view AName)
    {
        THtmlNode scratch(hnElement);
        ParseTagAttributes(ARest, scratch);
        return scratch.Attr(AName);
    }

    // Whether a frameset start tag makes the document a frameset document: after the
    // head, or in a body that holds nothing yet (its place is then the frameset's).
    bool StartsFrameset()
    {
        if (FFragment || InOpenTemplate())
            return false;
        if (FPhase <= phAfterHead) {
            EnterHead();
            LeaveHead();
            return true;
        }
        if (FPhase == phAfterBody || FPhase == phAfterAfterBody)
            FPhase = phInBody;
        if (FPhase != phInBody || !FFramesetOk || FBody == nullptr || StackIndexOf(FBody) != static_cast<int>(FLowest) + 1)
            return false;
        while (FStack.size() > FLowest + 1)
            PopTop();
        // The body and what it holds leave the document, with every pointer into them.
        FActive.clear();
        FForm = nullptr;
        FFosterParent = nullptr;
        FBody->Detach();
        FBody = nullptr;
        FBodyNames = {};
        return true;
    }

    // A start tag in a frameset document.
    size_t FramesetStartTag(const TTag& ATag, std::string_view ATagText, std::string_view ARest, size_t j, size_t t)
    {
        if (ATag.Id == tiHtml) {
            if (FHtml != nullptr)
                MergeAttributes(FHtml, ARest);
            return t + 1;
        }
        if (ATag.Name == "noframes")
            return StartTag(ATag, ATagText, ARest, j, t);
        if (FPhase == phInFrameset || FPhase < phInFrameset) {
            if (ATag.Name == "frameset") {
                const size_t next = StartTag(ATag, ATagText, ARest, j, t);
                FPhase = phInFrameset;
                return next;
            }
            if (ATag.Name == "frame")
                return StartTag(ATag, ATagText, ARest, j, t);
        }
        return t + 1; // anything else is dropped
    }

    void FramesetEndTag(std::string_view AName, size_t j, size_t t)
    {
        if (FPhase == phInFrameset && AName == "frameset") {
            if (FStack.size() <= FLowest || TopTag() == tiHtml)
                return;
            if (FFull)
                Top()->SetSourceCloseToken(FSource.substr(j, t - j + 1));
            PopTop();
            if (Top()->TagName != "frameset")
                FPhase = phAfterFrameset;
            return;
        }
        if (FPhase == phAfterFrameset && AName == "html")
            FPhase = phAfterAfterFrameset;
    }

    // The blank characters of a text in a frameset document (the rest is dropped).
    void AddFramesetText(std::string_view ARun, size_t AStart)
    {
        std::string blank;
        for (const char c : ARun)
            if (IsHtmlWhitespaceChar(c) || c == '\f')
                blank += c;
        if (blank.empty() || !FFull)
            return;
        auto node = THtmlNode::Create(hnText);
        node->NodeId = IdAt(AStart, hnText);
        node->Text = blank;
        node->SetSourceText(ARun);
        Top()->AppendChild(std::move(node));
    }

    // A doctype, another markup declaration or a processing instruction (full trees).
    void AddDeclaration(size_t j, std::string_view ATagText, std::string_view ASource)
    {
        auto node = THtmlNode::Create(hnDoctype);
        node->NodeId = IdAt(j, hnDoctype);
        // A NUL is a character of the declaration (U+FFFD), not blank to trim.
        std::string text(ATagText);
        ReplaceNul(text);
        node->Text = Velmora::Core::TrimCopy(text);
        node->SetSourceText(ASource);
        THtmlNode* parent = CommentParent(); // a bogus comment
        if (FastStartsText("!doctype", node->Text)) {
            // A doctype belongs to the document before its first tag; anywhere else it
            // is ignored (HTML §13.2.6.4.2 to §13.2.6.4.23, §13.2.6.5).
            if (FPhase != phInitial) {
                KeepIgnoredSource(ASource);
                return;
            }
            parent = FStack[0].Node;
            FPhase = phBeforeHtml;
        }
        parent->AppendChild(std::move(node));
    }

    // The source of a token the tree construction ignores goes with the token the tree
    // writes just before its place, so that the document writes back as it came: the end
    // tag of the element whose end tag came last, the start tag of an element that
    // holds nothing yet, or a comment or declaration. After text it is dropped (a text's
    // source is the text the editor edits), as after a token without source.
    void KeepIgnoredSource(std::string_view ASource)
    {
        THtmlNode* node = Top();
        // The body and html elements stay open after their end tags.
        while (node->Parent != nullptr && !node->Parent->SourceCloseToken().empty())
            node = node->Parent;
        // Down the last children of elements closed without an end tag, a few levels:
        // deeper the source is dropped, so that many such tokens stay linear to place.
        for (int depth = 0; depth < 16; ++depth) {
            if (node->Kind == hnComment || node->Kind == hnDoctype) {
                if (!node->SourceText().empty())
                    node->AppendSourceText(ASource);
                return;
            }
            if (node->Kind != hnElement && node->Kind != hnDocument)
                return;
            if (!node->SourceCloseToken().empty()) {
                node->AppendSourceCloseToken(ASource);
                return;
            }
            if (node->Children.Empty()) {
                if (!node->SourceOpenToken().empty())
                    node->AppendSourceOpenToken(ASource);
                return;
            }
            node = node->Children[node->Children.Count() - 1];
        }
    }

    // ---- html, head and body (HTML §13.2.6.4.1 to §13.2.6.4.6) ----

    // An element the tree construction makes without a tag: no id, no source tokens; the
    // writers leave out the tags of an implied html, head or body. Light trees, for the
    // layout, hold only the html, head and body elements the markup writes (where the
    // standard puts them), so that a fragment lays out as it always has.
    THtmlNode* PushImplied(std::string_view ATag)
    {
        if (!FFull)
            return nullptr;
        const TTagClass known = TagClass(ATag);
        auto element = THtmlNode::Create(hnElement);
        element->TagName.assign(ATag);
        element->Implied = true;
        THtmlNode* placed = Top()->AppendChild(std::move(element));
        Push(placed, known.Flags, known.Id);
        return placed;
    }

    // Leaves the head: the head element and what is open in it close.
    void LeaveHead()
    {
        if (FHead != nullptr && StackIndexOf(FHead) >= 0) {
            while (FStack.size() > FLowest && Top() != FHead)
                PopTop();
            Pop();
        }
        FPhase = phAfterHead;
    }

    // Makes the elements the document lacks up to its body, as content that belongs in
    // the body does in the modes before it.
    void EnterBody()
    {
        EnterHead();
        if (FPhase == phInHead)
            LeaveHead();
        if (FPhase == phAfterHead) {
            FBody = PushImplied("body");
            FPhase = phInBody;
        }
        if (FPhase > phInBody)
            FPhase = phInBody;
    }

    // Makes the elements the document lacks up to its head, for content of the head.
    void EnterHtml()
    {
        FHtml = PushImplied("html");
        FPhase = phBeforeHead;
    }

    void EnterHead()
    {
        if (FPhase <= phBeforeHtml)
            EnterHtml();
        if (FPhase == phBeforeHead) {
            FHead = PushImplied("head");
            FPhase = phInHead;
        }
    }

    // Where a comment goes: the document before the html element and after its end,
    // the html element after the body's end, else the current node.
    THtmlNode* CommentParent() const
    {
        if (FPhase <= phBeforeHtml || FPhase == phAfterAfterBody || FPhase == phAfterAfterFrameset
            || (FPhase == phAfterBody && FHtml == nullptr))
            return FStack[0].Node;
        if (FPhase == phAfterBody)
            return FHtml;
        return Top();
    }

    static bool IsHeadElementTag(uint32_t AFlags, std::string_view AName)
    {
        return (AFlags & tfHeadContent) && AName != "html" && AName != "head";
    }

    // A start tag before the body or after its end; true when it has been dealt with
    // (`next` then tells where the parse goes on).
    bool StartTagBeforeBody(const TTag& ATag, std::string_view ATagText, std::string_view ARest, size_t j, size_t t, size_t& next)
    {
        next = t + 1;
        // In a template an html or body start tag adds no attributes and makes no element
        // (HTML §13.2.6.4.7).
        if ((ATag.Id == tiHtml || ATag.Id == tiBody) && InOpenTemplate())
            return true;
        if (FPhase < phInBody && InOpenTemplate())
            return false; // a template's content in the head stays there
        if (ATag.Id == tiHtml && FPhase <= phBeforeHtml) {
            next = StartTag(ATag, ATagText, ARest, j, t);
            FHtml = FStack.size() > FLowest && TopTag() == tiHtml ? Top() : FHtml;
            FPhase = phBeforeHead;
            return true;
        }
        if (ATag.Id == tiHtml) {
            // Later html start tags add the attributes the element lacks (HTML §13.2.6.4.7).
            if (FHtml != nullptr)
                MergeAttributes(FHtml, ARest);
            return true;
        }
        if (FPhase >= phInBody) {
            if (FPhase > phInBody)
                FPhase = phInBody;
            if (ATag.Id == tiHead)
                return true;
            if (ATag.Id == tiBody) {
                if (FBody != nullptr && StackIndexOf(FBody) >= 0)
                    MergeAttributes(FBody, ARest);
                else if (FBody == nullptr && !FFull && !FFragment)
                    LightLateBody(ARest, j);
                return true;
            }
            return false;
        }
        if (ATag.Id == tiHead) {
            if (FPhase <= phBeforeHtml)
                EnterHtml();
            if (FPhase != phBeforeHead)
                return true; // a second head is ignored
            FPhase = phInHead;
            if (!FFull) {
                // Light: the head is skipped with its content.
                next = SkipLightHead(t + 1);
                FPhase = phAfterHead;
                return true;
            }
            next = StartTag(ATag, ATagText, ARest, j, t);
            FHead = FStack.size() > FLowest && TopTag() == tiHead ? Top() : FHead;
            return true;
        }
        if (IsHeadElementTag(ATag.Flags, ATag.Name)) {
            // A noscript start tag in a noscript of the head is dropped (HTML
            // §13.2.6.4.5, "in head noscript").
            static const uint32_t noscriptId = TagClass("noscript").Id;
            if (FPhase == phInHead && ATag.Id == noscriptId && TopTag() == noscriptId)
                return true;
            if (FPhase < phAfterHead) {
                EnterHead();
                return false;
            }
            // After the head: back into it for the element (HTML §13.2.6.4.6), except a
            // noscript, which belongs to the body there.
            if (ATag.Name == "noscript" || FHead == nullptr || (!FFull && (ATag.Flags & tfLightSkipped)))
                return false;
            StackInsertAt(FStack.size(), { FHead, TagFlags("head"), tiHead });
            next = StartTag(ATag, ATagText, ARest, j, t);
            const int at = StackIndexOf(FHead);
            if (at >= 0)
                StackRemoveAt(static_cast<size_t>(at));
            return true;
        }
        if (ATag.Id == tiBody && FPhase <= phAfterHead) {
            if (FPhase < phAfterHead) {
                EnterHead();
                LeaveHead();
            }
            next = StartTag(ATag, ATagText, ARest, j, t);
            FBody = FStack.size() > FLowest && TopTag() == tiBody ? Top() : FBody;
            FPhase = phInBody;
            return true;
        }
        EnterBody();
        return false;
    }

    // Light: a body start tag after content that the full tree puts into an implied
    // body makes the body element of the tag around everything its parent holds, as
    // the standard's body holds it, so that its attributes reach the layout.
    void LightLateBody(std::string_view ARest, size_t j)
    {
        THtmlNode* parent = FHtml != nullptr ? FHtml : FStack[0].Node;
        auto made = THtmlNode::Create(hnElement);
        made->NodeId = IdAt(j, hnElement);
        made->TagName = "body";
        ParseTagAttributes(ARest, *made);
        // Elements of the head before the first content stay where they are.
        int first = 0;
        while (first < parent->Children.Count()) {
            const THtmlNode* child = parent->Children[first];
            if (child->Kind == hnElement ? !IsHeadElementTag(TagFlags(child->TagName), child->TagName) : child->Kind == hnText)
                break;
            ++first;
        }
        std::vector<std::unique_ptr<THtmlNode>> children = parent->Children.TakeAll();
        for (size_t i = 0; i < children.size(); ++i) {
            children[i]->Parent = nullptr;
            (static_cast<int>(i) < first ? parent : made.get())->AppendChild(std::move(children[i]));
        }
        FBody = parent->AppendChild(std::move(made));
        const int parentAt = parent == FStack[0].Node ? 0 : StackIndexOf(parent);
        StackInsertAt(static_cast<size_t>(std::max(parentAt, 0)) + 1, { FBody, TagFlags("body"), tiBody });
        FFosterParent = nullptr;
    }

    // An end tag before the body or after its end, or the end tag of the body or the
    // html element; true when it has been dealt with.
    bool EndTagBeforeBody(const TTag& ATag, size_t j, size_t t)
    {
        const bool structural = ATag.Id == tiHead || ATag.Id == tiBody || ATag.Id == tiHtml || ATag.Id == tiBr;
        const std::string_view token = FSource.substr(j, t - j + 1);
        if (FFragment)
            return ATag.Id == tiHead || ATag.Id == tiBody || ATag.Id == tiHtml;
        if (FPhase < phInBody && InOpenTemplate())
            return false;
        if (FPhase < phInBody) {
            if (ATag.Id == tiHead && FPhase == phInHead) {
                if (FFull && FHead != nullptr)
                    FHead->SetSourceCloseToken(token);
                LeaveHead();
                return true;
            }
            if (!structural || (ATag.Id == tiHead && FPhase > phInHead)) {
                // Other end tags are ignored there, except those of elements open in
                // the head (noscript, template).
                return !(FPhase == phInHead && StackHasOpenElement(ATag.Id) && ATag.Id != tiHead);
            }
            if (ATag.Id == tiHead) {
                // Before the head its end tag ends the head it implies (HTML §13.2.6.4.2,
                // §13.2.6.4.3).
                EnterHead();
                LeaveHead();
                return true;
            }
            EnterBody();
        }
        if (FPhase > phInBody && ATag.Id != tiHtml)
            FPhase = phInBody;
        if (ATag.Id == tiBody || ATag.Id == tiHtml) {
            // The body's and html element's end tags close nothing: what follows still
            // goes into the body (HTML §13.2.6.4.7, §13.2.6.4.19).
            if (FPhase == phInBody) {
                if (FBody == nullptr || !HasElementInDefaultScope(tiBody))
                    return true;
                if (FFull && ATag.Id == tiBody)
                    FBody->SetSourceCloseToken(token);
                FPhase = phAfterBody;
            }
            // (A fragment in an html element stays after the body: HTML §13.2.6.4.19.)
            if (ATag.Id == tiHtml && FPhase == phAfterBody && FLowest == 1) {
                if (FFull && FHtml != nullptr)
                    FHtml->SetSourceCloseToken(token);
                FPhase = phAfterAfterBody;
            }
            return true;
        }
        return false;
    }

    void AddComment(size_t at, std::string_view text, std::string_view source)
    {
        if (!FFull && !IsLayoutTextSourceComment(text))
            return;
        if (text.find('\r') == std::string_view::npos)
            CommentParent()->AppendChild(CharacterNode(hnComment, at, text, source)); // NUL replaced there
        else
            CommentParent()->AppendChild(CharacterNode(hnComment, at, THtmlTokenizer::CommentText(text), source));
    }

    // An end tag whose name no element of the parse has had closes nothing and is not
    // read at all (see FindTag).
    void EndTag(const TTag& tag, size_t j, size_t t)
    {
        const std::string_view token = FSource.substr(j, t - j + 1);
        if (tag.Id == tiBr) {
            // "</br>" is a line break (HTML §13.2.6.4.7).
            ReconstructFormatting();
            InsertTokenElement("br", j);
            return;
        }
        if ((tag.Flags & tfFormatting) && AdoptFormattingEnd(tag, token))
            return;
        static const uint32_t templateId = TagClass("template").Id;
        if (tag.Id == templateId) {
            // The template end tag ends the innermost template with all that is open in
            // it, tables, cells and objects too (HTML §13.2.6.4.4).
            THtmlNode* open = InnermostTemplate();
            if (open == nullptr || StackIndexOf(open) < static_cast<int>(FLowest))
                return;
            PopUntilElement(templateId);
            if (FFull)
                open->SetSourceCloseToken(token);
            return;
        }
        static const uint32_t formId = TagClass("form").Id;
        if (tag.Id == formId) {
            // The form end tag takes the form out of the stack, the elements opened in it
            // stay open (HTML §13.2.6.4.7).
            THtmlNode* form = FForm;
            FForm = nullptr;
            int at = -1;
            for (size_t i = FStack.size(); i-- > FLowest && form != nullptr;) {
                if (FStack[i].Node == form) {
                    at = static_cast<int>(i);
                    break;
                }
                if (FStack[i].Flags & tfScopeBoundary)
                    break;
            }
            if (at < 0)
                return;
            while (FStack.size() > static_cast<size_t>(at) + 1
                && (TopTag() == tiP || TopTag() == tiLi || TopTag() == tiDd || TopTag() == tiDt || TopTag() == tiOption
                    || TopTag() == tiOptgroup))
                PopTop();
            StackRemoveAt(static_cast<size_t>(at));
            if (FFull)
                form->SetSourceCloseToken(token);
            return;
        }
        // Closes the innermost open element AMatches takes, with all above it, unless an
        // element with one of AStopFlags stands above it first.
        const auto closeInnermost = [&](const auto& AMatches, auto AStopFlags) {
            for (size_t i = FStack.size(); i-- > FLowest;) {
                if (AMatches(FStack[i])) {
                    THtmlNode* open = FStack[i].Node;
                    while (FStack.size() > i)
                        PopTop();
                    if (FFull)
                        open->SetSourceCloseToken(token);
                    return;
                }
                if (FStack[i].Flags & AStopFlags)
                    return;
            }
        };
        if (tag.Flags & tfHeading) {
            // A heading end tag closes the open heading of any level.
            closeInnermost([](const auto& AOpen) { return (AOpen.Flags & tfHeading) != 0; }, tfScopeBoundary);
            return;
        }
        TScope boundaries;
        if (tag.Id != tiHtml && tag.Id != tiBody && !EndTagScope(tag.Id, boundaries)) {
            if (tag.Flags & (tfSpecial | tfClosesP)) {
                // Only an element in scope is closed: one outside the open table or cell
                // stays open, and a stray </p> makes an empty paragraph.
                if (!HasElementInDefaultScope(tag.Id, tag.Id == tiP)) {
                    if (tag.Id == tiP) {
                        ClosePInButtonScope();
                        // The paragraph keeps the end tag that made it: past the depth cap,
                        // where it is not opened, that tag alone writes it out again.
                        THtmlNode* made = InsertTokenElement("p", j);
                        if (FFull && made != nullptr)
                            made->SetSourceCloseToken(token);
                    }
                    return;
                }
                THtmlNode* open = FindOpenElement(tag.Id);
                ApplyImpliedEndTagsForEndTag(tag.Id, tag.Flags);
                PopUntilElement(tag.Id);
                if (FFull && open != nullptr)
                    open->SetSourceCloseToken(token);
                return;
            }
            // Any other end tag closes the innermost element of its name, unless a special
            // element stands above it.
            closeInnermost([&](const auto& AOpen) { return AOpen.Tag == tag.Id; }, tfSpecial);
            return;
        }
        THtmlNode* remembered = FindOpenElement(tag.Id);
        if ((tag.Flags & tfKnown) && !HasClosableElement(tag.Id))
            return;
        ApplyImpliedEndTagsForEndTag(tag.Id, tag.Flags);
        if (!CloseElementForEndTag(tag.Id))
            return;
        if (FFull && remembered != nullptr)
            remembered->SetSourceCloseToken(FSource.substr(j, t - j + 1));
    }

    // An element without attributes for the end tag at j (read as a start tag), at the
    // current place; it is not opened. It has no source tokens: the writers give it as
    // the element it is.
    THtmlNode* InsertTokenElement(std::string_view AName, size_t j)
    {
        auto element = THtmlNode::Create(hnElement);
        element->NodeId = IdAt(j, hnElement);
        element->TagName.assign(AName);
        return InsertAtCurrentPlace(std::move(element));
    }

    // The attributes of a repeated html or body start tag that its element lacks. The
    // names the element holds are kept in a set per element, so that a run of such tags
    // costs its own length and not its length times the names gathered before it.
    void MergeAttributes(THtmlNode* ATarget, std::string_view ARest)
    {
        THtmlNode scratch(hnElement);
        ParseTagAttributes(ARest, scratch);
        TMergedNames& merged = ATarget == FHtml ? FHtmlNames : FBodyNames;
        if (merged.Node != ATarget) {
            merged.Node = ATarget;
            merged.Names.clear();
            for (const THtmlAttribute& attribute : ATarget->Attributes)
                merged.Names.insert(FoldedName(attribute.Name));
        }
        for (const THtmlAttribute& attribute : scratch.Attributes) {
            if (merged.Names.insert(FoldedName(attribute.Name)).second)
                ATarget->Attributes.Add(attribute.Name, attribute.Value);
        }
    }

    // Attribute names compare folding A-Z only (THtmlAttributeList::IndexOfName).
    static std::string FoldedName(std::string_view AName)
    {
        std::string folded(AName);
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return folded;
    }

    struct TMergedNames {
        const THtmlNode* Node = nullptr;
        std::unordered_set<std::string> Names;
    };
    TMergedNames FHtmlNames, FBodyNames;

    size_t StartTag(const TTag& tag, [[maybe_unused]] std::string_view tagText, std::string_view rest, size_t j, size_t t)
    {
        const uint32_t flags = tag.Flags;
        if (FFragment && (flags & tfTableContent) && IgnoredInTableContext(tag.Id))
            return t + 1;
        if (IgnoredInColumnGroupContext(tag.Id))
            return t + 1;
        static const uint32_t formId = TagClass("form").Id;
        if (tag.Id == formId && FForm != nullptr)
            return t + 1;
        static const uint32_t inputId = TagClass("input").Id;
        if (tag.Id == tiSelect || tag.Id == inputId) {
            // HTML §13.2.6.4.7: a select or input start tag is dropped in a select's
            // fragment; in an open select, it ends that select (a select start tag is
            // then dropped, an input is placed after it).
            if (FFragment && FStack.size() > 1 && FStack[1].Tag == tiSelect)
                return t + 1;
            if (HasElementInDefaultScope(tiSelect)) {
                PopUntilElement(tiSelect);
                if (tag.Id == tiSelect)
                    return t + 1;
            }
        }
        if (!TemplateContentStartTag(tag))
            return t + 1;
        // A frame or frameset start tag in a template is dropped, as in a body that
        // cannot become a frameset (HTML §13.2.6.4.7).
        if ((tag.Name == "frame" || tag.Name == "frameset") && InOpenTemplate())
            return t + 1;
        // A table part in a select outside any table is dropped ("in body" drops it; the
        // implied table this builder opens for one elsewhere has no place in a select).
        static const uint32_t templateTagId = TagClass("template").Id;
        if ((flags & tfTableContent) && StackHasOpenElement(tiSelect) && !StackHasOpenElement(tiTable)
            && !StackHasOpenElement(templateTagId))
            return t + 1;
        // A col or colgroup outside any table is dropped, as "in body" drops it: it holds
        // nothing, so no implied table is opened for it as for the parts that hold the
        // text of a mail's cells.
        if ((tag.Id == tiCol || tag.Id == tiColgroup) && !StackHasOpenElement(tiTable) && !InTemplateContent()
            && !(FLowest > 1 && (FStack[1].Tag == tiTable || (FStack[1].Flags & tfTableContent))))
            return t + 1;
        if (tag.Id == tiA) {
            // An a start tag inside an open a ends that one first.
            for (size_t i = FActive.size(); i-- > 0 && FActive[i].Node != nullptr;) {
                if (FActive[i].Tag != tiA)
                    continue;
                THtmlNode* open = FActive[i].Node;
                AdoptFormattingEnd(tag, {});
                const int entry = ActiveIndexOf(open);
                if (entry >= 0)
                    FActive.erase(FActive.begin() + entry);
                const int at = StackIndexOf(open);
                if (at >= 0)
                    StackRemoveAt(static_cast<size_t>(at));
                break;
            }
        }
        static const uint32_t nobrId = TagClass("nobr").Id;
        if (tag.Id == nobrId && HasElementInDefaultScope(nobrId)) {
            // A nobr start tag inside an open nobr ends that one first.
            ReconstructFormatting();
            AdoptFormattingEnd(tag, {});
        }
        ApplyImpliedEndTagsForStartTag(tag.Id, flags);
        EnsureTableContext(tag.Id, flags);
        EnsureTableAncestors(tag.Id, flags);

        auto element = THtmlNode::Create(hnElement);
        element->NodeId = IdAt(j, hnElement);
        element->TagName.assign(tag.Name);
        if (FFull)
            element->SetSourceOpenToken(FSource.substr(j, t - j + 1));
        ParseTagAttributes(rest, *element, tag.Name != "svg" && tag.Name != "math");
        if (tag.Name == "svg" || tag.Name == "math") {
            element->Namespace = tag.Name == "svg" ? hnsSvg : hnsMathMl;
            AdjustForeignAttributes(*element);
        }
        if (!(flags & tfSpecial) || (flags & tfReconstructs))
            ReconstructFormatting();

        THtmlNode* placed = nullptr;
        bool formInTable = false;
        if (FNoFoster) {
            placed = Top()->AppendChild(std::move(element));
        } else {
            THtmlNode *context, *fosterParent, *table;
            if (tag.Id == tiTable && !InOpenCaption() && FindFosterParent(context, fosterParent, table)) {
                // A table start tag inside a table, outside any cell or caption, ends that
                // table (and is dropped in a fragment of one, which it cannot end); in a
                // caption it nests, as in a cell ("in caption" reads it as "in body" does,
                // HTML §13.2.6.4.11).
                if (StackIndexOf(table) < 0)
                    return t + 1;
                while (FStack.size() > FLowest && Top() != table)
                    PopTop();
                Pop();
            }
            THtmlNode* top = Top();
            if (tag.Id == formId && (TopFlags() & tfTableStructure)) {
                // A form start tag in a table outside its cells makes an empty form there
                // (HTML §13.2.6.4.9).
                placed = top->AppendChild(std::move(element));
                formInTable = true;
            } else if (tag.Name == "input" && (TopFlags() & tfTableStructure)
                && FastSameText(element->Attr("type"), "hidden")) {
                // A hidden input stays in the table (HTML §13.2.6.4.9).
                placed = top->AppendChild(std::move(element));
            } else if (!(flags & tfTableContent) && (TopFlags() & tfTableStructure)
                && !IsAllowedTableChildTag(TopTag(), TopFlags(), tag.Id, flags)
                && tag.Name != "template" && tag.Name != "style" && tag.Name != "script"
                && FindFosterParent(context, fosterParent, table) && fosterParent != top)
                placed = InsertFostered(fosterParent, table, std::move(element));
            else if (!(flags & tfTableContent) && (TopFlags() & tfTableStructure) && !(flags & tfHeadContent)
                && InTemplateContent())
                placed = InnermostTemplate()->AppendChild(std::move(element)); // fostered into the template
            else
                placed = top->AppendChild(std::move(element));
        }

        // A "/" before ">" closes only void elements (HTML §13.2.6.4.7 acknowledges it for
        // them alone) and the elements of SVG and MathML, which the tree holds as they come.
        const bool selfClosing = (flags & tfVoid) || (FSelfClosing && InForeignElement(tag.Name));

        if (FFull && (flags & tfRawText) && !selfClosing) {
            const TElementText text = ReadElementText(tag.Name, t + 1);
            const size_t rawEnd = text.TextEnd;
            auto raw = THtmlNode::Create(hnRawText);
            raw->NodeId = IdAt(t + 1, hnRawText);
            const std::string_view run = FSource.substr(t + 1, rawEnd - t - 1);
            raw->Text = THtmlTokenizer::TextOfRun(run, text.State);
            if (run.find('\0') == std::string_view::npos) {
                raw->SetSourceText(run);
            } else {
                std::string source(run);
                ReplaceNul(source);
                raw->SetSourceText(source);
            }
            placed->AppendChild(std::move(raw));
            return AfterElementText(placed, text);
        }
        if ((flags & tfRawText) && !selfClosing) // light: the content is skipped
            return SkipLightRawText(tag.Name, t + 1);
        if ((flags & tfEscapableRawText) && !selfClosing) {
            // Text up to the element's end tag, references decoded (HTML §13.2.5.2).
            const TElementText text = ReadElementText(tag.Name, t + 1);
            const size_t textEnd = text.TextEnd;
            static const uint32_t textareaId = TagClass("textarea").Id;
            if (tag.Id == textareaId)
                FNewlineSkipAt = t + 1;
            Push(placed, flags, tag.Id);
            const bool opened = Top() == placed;
            if (textEnd > t + 1)
                AddText(t + 1, textEnd, false);
            if (opened)
                PopTop();
            return AfterElementText(placed, text);
        }
        static const uint32_t xmpId = TagClass("xmp").Id;
        if (tag.Id == xmpId && !selfClosing) {
            // Raw text (HTML §13.2.5.3) that is the element's visible text: up to the
            // element's end tag, markup and references as written.
            const TElementText element = ReadElementText(tag.Name, t + 1);
            const size_t textEnd = element.TextEnd;
            if (textEnd > t + 1) {
                const std::string_view run = FSource.substr(t + 1, textEnd - t - 1);
                auto text = THtmlNode::Create(hnText);
                text->NodeId = IdAt(t + 1, hnText);
                if (FFull) {
                    text->Text = THtmlTokenizer::TextOfRun(run, element.State);
                    text->SetSourceText(run);
                } else {
                    text->Text.assign(run);
                }
                placed->AppendChild(std::move(text));
            }
            return AfterElementText(placed, element);
        }
        if (tag.Id == formId && !selfClosing)
            FForm = placed;
        static const uint32_t preId = TagClass("pre").Id;
        static const uint32_t listingId = TagClass("listing").Id;
        if (tag.Id == preId || tag.Id == listingId)
            FNewlineSkipAt = t + 1;
        if (!selfClosing && !formInTable) {
            Push(placed, flags, tag.Id);
            if (Top() == placed) {
                if (flags & tfFormatting)
                    PushActiveFormatting(placed, flags, tag.Id);
                else if (flags & tfFormattingMarker)
                    PushFormattingMarker();
            }
        }
        static const uint32_t plaintextId = TagClass("plaintext").Id;
        if (tag.Id == plaintextId && t + 1 == Length() && ElementTexts != nullptr)
            ElementTexts->push_back({ "plaintext", Length(), Length() }); // an empty text at the end
        if (tag.Id == plaintextId && t + 1 < Length()) {
            // Everything after a plaintext start tag is its text, read in the PLAINTEXT
            // state (HTML §13.2.5.5): no references are decoded there.
            FTokenizer.SwitchTo(htsPlainText);
            FTokenizer.Seek(t + 1);
            const THtmlToken run = FTokenizer.Next();
            const std::string_view rest = FSource.substr(run.Begin, run.End - run.Begin);
            if (ElementTexts != nullptr)
                ElementTexts->push_back({ "plaintext", run.Begin, run.End });
            auto text = THtmlNode::Create(hnText);
            text->NodeId = IdAt(t + 1, hnText);
            if (FFull) {
                text->Text = THtmlTokenizer::TextOfRun(rest, htsPlainText);
                text->SetSourceText(rest);
            } else {
                text->Text.assign(rest);
            }
            placed->AppendChild(std::move(text));
            return Length();
        }
        return t + 1;
    }

    // The attributes of the tag text after the name (their values trimmed unless ATrim
    // is false: SVG and MathML elements keep their values as written, an annotation-xml's
    // encoding decides how its content is read), moved to the node in one allocation,
    // where adding them one by one grew its list step by step.
    void ParseTagAttributes(std::string_view text, THtmlNode& node, bool ATrim = true)
    {
        std::vector<THtmlAttribute>& items = FTokenizer.ReadAttributes(text, ATrim ? hatTrimmed : hatAsWritten);
        if (items.empty())
            return;
        node.Attributes.Reserve(static_cast<int>(items.size()));
        for (THtmlAttribute& item : items)
            node.Attributes.Add(std::move(item.Name), std::move(item.Value));
    }

    // ---- text ----

    void AddText(size_t start, size_t end, bool AReconstruct = true)
    {
        // A byte-order mark that opens the text is no character of the document (the
        // decoder takes it): it counts as blank, the full tree keeps its bytes.
        if (start == 0 && !FFragment && FSource.starts_with("\xEF\xBB\xBF")) {
            if (!FFull)
                start = 3;
            if (start >= end || IsBlank(FSource.substr(3, end - 3))) {
                if (FFull)
                    AddFullTextTo(FStack[0].Node, FSource.substr(0, end), 0);
                return;
            }
        }
        std::string_view run = FSource.substr(start, end - start);
        if (FPhase >= phInFrameset) {
            AddFramesetText(run, start);
            return;
        }
        // Text in a column group (HTML §13.2.6.4.12): its white space stays there; at the
        // first other character an open column group ends, and the rest is the table's
        // text. A fragment's column group context and a template read as a column group
        // cannot end: they keep the white space alone, as a frameset does.
        static const uint32_t templateId = TagClass("template").Id;
        if (TopTag() == tiColgroup || (TopTag() == templateId && FStack.back().Mode == tmColumnGroup)) {
            const auto other = std::find_if(run.begin(), run.end(),
                [](char c) { return !IsHtmlWhitespaceChar(c) && c != '\f'; });
            if (other != run.end()) {
                if (TopTag() == templateId || FStack.size() <= FLowest) {
                    AddFramesetText(run, start);
                    return;
                }
                const auto blank = static_cast<size_t>(other - run.begin());
                if (blank > 0) {
                    if (FFull)
                        AddFullText(run.substr(0, blank), start, false);
                    else
                        AddLightText(run.substr(0, blank), start);
                }
                PopTop();
                start += blank;
                run.remove_prefix(blank);
            }
        }
        const bool blank = IsBlank(run);
        // A NUL is no white space: before the body it makes the body, whose text drops
        // it (HTML §13.2.6.4.2 to §13.2.6.4.7); like white space it leaves the frameset
        // free to take the body's place.
        const bool nulBeforeBody = FFull && blank && FPhase < phInBody && run.find('\0') != std::string_view::npos;
        if (FPhase <= phInBody && !blank && AReconstruct)
            FFramesetOk = false;
        if (AReconstruct && !FFragment) {
            // Blank text before the body goes into the head or after it (the standard
            // drops it before the head: the full tree keeps it in the source of the node
            // before it, or where it stands when there is none, so that its source
            // writes back); other text makes the elements the document lacks up to its
            // body, its leading white space read as blank text, and text after the
            // body's end goes into the body.
            if (blank && FPhase < phInBody && !nulBeforeBody) {
                if (FFull && FPhase <= phBeforeHead && KeepsDroppedBlank(run))
                    return;
                if (FFull && FPhase <= phBeforeHtml)
                    AddFullTextTo(FStack[0].Node, run, start);
                else if (FFull)
                    AddFullTextTo(Top(), run, start);
                return;
            }
            if ((!blank || nulBeforeBody) && FPhase != phInBody && !(FPhase < phInBody && InOpenTemplate())) {
                // The white space that opens the text stays before the body (HTML §13.2.6.4.4
                // to §13.2.6.4.6), the rest goes into the body. The white space is a node the
                // tree construction makes (no id: the body's text keeps the id of the run)
                // with its source, so the run writes back; before the head it goes into the
                // source of the node before it where there is one.
                const size_t lead = FFull && FPhase < phInBody ? LeadingWhiteSpace(run) : 0;
                if (lead > 0) {
                    const std::string_view white = run.substr(0, lead);
                    if (FPhase >= phInHead || !KeepsDroppedBlank(white)) {
                        auto space = THtmlNode::Create(hnText);
                        space->Text = FullTextOf(white, start, false);
                        space->SetSourceText(white);
                        (FPhase <= phBeforeHtml ? FStack[0].Node : Top())->AppendChild(std::move(space));
                    }
                    run.remove_prefix(lead);
                    start += lead;
                }
                EnterBody();
            }
        }
        if (AReconstruct && !FActive.empty() && !((TopFlags() & tfTableStructure) && blank)
            && !UsesForeignRules({}, true))
            ReconstructFormatting();
        if (FFull)
            AddFullText(run, start, !AReconstruct || UsesForeignRules({}, true));
        else
            AddLightText(run, start);
    }

    // The number of the white space characters (HTML §13.2.5: tab, LF, FF, CR, space)
    // that open ARun.
    static size_t LeadingWhiteSpace(std::string_view ARun)
    {
        size_t at = 0;
        while (at < ARun.size() && (IsHtmlWhitespaceChar(ARun[at]) || ARun[at] == '\f'))
            ++at;
        return at;
    }

    // White space that the standard drops before the head (HTML §13.2.6.4.1 to
    // §13.2.6.4.3), kept in the source of the node before it: the doctype or a comment
    // before the html element, or a comment in it or its start tag before the head.
    // False when ABlank is more than white space or no such node stands before it.
    bool KeepsDroppedBlank(std::string_view ABlank)
    {
        if (LeadingWhiteSpace(ABlank) != ABlank.size())
            return false;
        THtmlNode* parent = FPhase <= phBeforeHtml ? FStack[0].Node : FPhase == phBeforeHead ? FHtml : nullptr;
        if (parent == nullptr || (parent == FHtml && StackIndexOf(FHtml) < 0))
            return false;
        const int count = parent->Children.Count();
        THtmlNode* before = count > 0 ? parent->Children[count - 1] : nullptr;
        if (before != nullptr) {
            if ((before->Kind != hnComment && before->Kind != hnDoctype) || before->SourceText().empty())
                return false;
            before->AppendSourceText(ABlank);
            return true;
        }
        if (parent != FHtml || FHtml->Implied || FHtml->SourceOpenToken().empty())
            return false;
        FHtml->AppendSourceOpenToken(ABlank);
        return true;
    }

    // The place of an open table among its parent's children. While a table is open
    // nothing is appended to its parent (what comes in goes into the table or is fostered
    // before it), so the table is its parent's last child or stands just before the
    // nodes the tree construction moved there since: the search runs from the end.
    static int TablePlace(const THtmlNode* AParent, const THtmlNode* ATable)
    {
        const THtmlNodeList& children = AParent->Children;
        for (int i = children.Count(); i-- > 0;) {
            Velmora::Core::CountScanWork(1);
            if (children[i] == ATable)
                return i;
        }
        return -1;
    }

    // Inserts a fostered node before the table. Fostered nodes come one after another
    // before the same table, so the table's place in its parent's children is kept
    // from one insertion to the next instead of being searched for each time.
    THtmlNode* InsertFostered(THtmlNode* AParent, THtmlNode* ATable, std::unique_ptr<THtmlNode> ANode)
    {
        int index = -1;
        if (FFosterParent == AParent && FFosterTable == ATable && FFosterIndex < AParent->Children.Count()
            && AParent->Children[FFosterIndex] == ATable)
            index = FFosterIndex;
        else
            index = TablePlace(AParent, ATable);
        if (index < 0) {
            FFosterParent = nullptr;
            return AParent->AppendChild(std::move(ANode));
        }
        THtmlNode* placed = AParent->InsertChild(index, std::move(ANode));
        FFosterParent = AParent;
        FFosterTable = ATable;
        FFosterIndex = index + 1;
        return placed;
    }

    // Where misplaced table content goes: before the open table, when the top of the
    // stack is a table-structure element and a foster parent other than it exists.
    bool FosterTarget(THtmlNode*& fosterParent, THtmlNode*& table) const
    {
        if (FNoFoster || !(TopFlags() & tfTableStructure))
            return false;
        THtmlNode* context;
        return FindFosterParent(context, fosterParent, table) && fosterParent != Top();
    }

    // The characters of a text run: line breaks normalised (CR LF and a lone CR are one
    // LF, HTML §13.2.3.5) before the references are decoded, so that "&#x0D;" stays a
    // CR; the first line break after a pre, listing or textarea start tag dropped.
    std::string FullTextOf(std::string_view run, size_t start, bool AReplaceNul) const
    {
        std::string text = THtmlTokenizer::CharacterText(run);
        if (AReplaceNul)
            ReplaceNul(text);
        else
            DropNul(text);
        if (start == FNewlineSkipAt && !text.empty() && text[0] == '\n')
            text.erase(0, 1);
        return text;
    }

    // Where a text run's first line break is dropped (just after a pre, listing or
    // textarea start tag).
    size_t FNewlineSkipAt = std::string_view::npos;

    void AddFullTextTo(THtmlNode* AParent, std::string_view run, size_t start, bool AReplaceNul = false)
    {
        if (run.empty())
            return;
        auto node = THtmlNode::Create(hnText);
        node->NodeId = IdAt(start, hnText);
        node->Text = FullTextOf(run, start, AReplaceNul);
        node->SetSourceText(run);
        AParent->AppendChild(std::move(node));
    }

    void AddFullText(std::string_view run, size_t start, bool AReplaceNul)
    {
        if (run.empty())
            return;
        auto node = THtmlNode::Create(hnText);
        node->NodeId = IdAt(start, hnText);
        node->Text = FullTextOf(run, start, AReplaceNul);
        node->SetSourceText(run);
        THtmlNode *fosterParent, *table;
        // Table text (HTML §13.2.6.4.10): a run of white space alone stays in the table,
        // a run with anything else is fostered whole.
        const bool whiteSpace = std::all_of(node->Text.begin(), node->Text.end(),
            [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; });
        if (!whiteSpace && FosterTarget(fosterParent, table))
            InsertFostered(fosterParent, table, std::move(node));
        else
            Top()->AppendChild(std::move(node));
    }

    void AddLightText(std::string_view run, size_t start)
    {
        // StripLeadingCssRules and ShouldKeepLightText, with the blank test made once
        // and the flags of the parent at hand (its tag name is lower case, so the
        // folded look-up gives the same flags).
        const bool blank = IsBlank(run);
        std::string_view cut = run;
        if (!blank) {
            cut = StripLeadingCssRulesOfText(run);
            // A run is dropped as leaked style rules only when the stripping consumed
            // all of it; a run with any other text (JSON, code, a CSS tip) stays.
            if (cut.empty())
                return;
        }
        THtmlNode* parent = Top();
        uint32_t parentFlags = TopFlags();
        THtmlNode* before = nullptr;
        THtmlNode *fosterParent, *table;
        if (FosterTarget(fosterParent, table)) {
            parent = fosterParent;
            parentFlags = TagFlags(parent->TagName);
            before = table;
        }
        const bool cutBlank = blank || (cut.size() != run.size() && IsBlank(cut));
        if (cutBlank && !KeepsBlankLightText(parent, parentFlags))
            return;
        auto node = THtmlNode::Create(hnText);
        node->NodeId = IdAt(start, hnText);
        node->Text.assign(cut);
        if (before != nullptr)
            InsertFostered(parent, before, std::move(node));
        else
            parent->AppendChild(std::move(node));
    }
};

}

std::unique_ptr<THtmlNode> ParseHtmlTree(std::string_view AHtml, THtmlParseMode AMode)
{
    THtmlTreeBuilder builder(AHtml, AMode);
    return builder.Run();
}

std::vector<THtmlElementText> HtmlElementTexts(std::string_view AHtml)
{
    std::vector<THtmlElementText> texts;
    THtmlTreeBuilder builder(AHtml, hpmFullFidelity);
    builder.ElementTexts = &texts;
    builder.Run();
    return texts;
}

std::unique_ptr<THtmlNode> ParseHtmlFragment(std::string_view AHtml, std::string_view AContext, THtmlParseMode AMode)
{
    THtmlTreeBuilder builder(AHtml, AMode);
    return builder.RunFragment(AContext);
}

uint64_t SourceNodeId(size_t APosition, THtmlNodeKind AKind)
{
    if (CurrentSegments == nullptr)
        return 0;
    return IdFromSegments(*CurrentSegments, APosition, AKind);
}

bool IsLikelyCssText(std::string_view AText)
{
    if (IsBlank(AText))
        return true;
    const std::string lower = AsciiLowerCase(AText);
    if (lower.find("@media") != std::string::npos || lower.find("@font-face") != std::string::npos
        || lower.find("font-family:") != std::string::npos || lower.find("#outlook") != std::string::npos)
        return true;
    const auto braces = std::count(AText.begin(), AText.end(), '{') + std::count(AText.begin(), AText.end(), '}');
    return braces >= 4 && AText.find(':') != std::string_view::npos;
}

std::string_view StripLeadingCssRules(std::string_view AText)
{
    if (IsBlank(AText))
        return AText;
    return StripLeadingCssRulesOfText(AText);
}

namespace {

std::string_view StripLeadingCssRulesOfText(std::string_view AText)
{
    const size_t n = AText.size();
    size_t i = 0;
    while (i < n && IsHtmlWhitespaceChar(AText[i]))
        ++i;
    bool removed = false;
    while (i < n) {
        size_t k = i;
        while (k < n && AText[k] != '{' && AText[k] != '\r' && AText[k] != '\n' && AText[k] != '<')
            ++k;
        // AD-HOC: a rule needs a selector before its "{", so JSON ("{"a":1}") is text.
        if (k >= n || AText[k] != '{' || IsBlank(AText.substr(i, k - i)))
            break;
        int depth = 0;
        bool colon = false;
        size_t m = k;
        for (; m < n; ++m) {
            const char c = AText[m];
            if (c == '{') {
                ++depth;
            } else if (c == '}') {
                if (--depth == 0)
                    break;
            } else if (c == ':') {
                colon = true;
            }
        }
        if (m >= n || !colon)
            break;
        i = m + 1;
        while (i < n && IsHtmlWhitespaceChar(AText[i]))
            ++i;
        removed = true;
    }
    return removed ? AText.substr(i) : AText;
}

}

bool ShouldKeepLightText(std::string_view AText, const THtmlNode* AParent)
{
    if (AText.empty())
        return false;
    if (!IsBlank(AText))
        return true;
    if (AParent == nullptr || AParent->Kind != hnElement)
        return false;
    return KeepsBlankLightText(AParent, TagFlagsFolded(AParent->TagName));
}

}
