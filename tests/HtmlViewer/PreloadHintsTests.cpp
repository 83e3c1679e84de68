/*
 * Checks how stylesheets, fonts, scripts and images are discovered in HTML, mainly by running two
 * implementations on the same text. One is DiscoverPreloadHints, the other a plain reference that
 * runs regular expressions over the whole text. Describe turns both lists into text, so kind, URL,
 * media, type and order have to agree. Tables of awkward cases, random texts and the HTML fixtures
 * feed the comparison. The smaller tests state expected hints outright, resolve references against
 * a base URL, or check how the regular expression engine treats spaces, letters and offsets.
 */
#include "HtmlViewer/Resources/PreloadHints.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Text/RegEx.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <algorithm>
#include <sstream>
#include <unordered_set>

using namespace HtmlViewer;

namespace {

using THints = std::vector<THtmlBrowserPreloadHint>;

THtmlBrowserPreloadHint Hint(std::string AUrl, THtmlBrowserPreloadKind AKind, std::string AMedia = {}, std::string AType = {})
{
    return {std::move(AUrl), AKind, std::move(AMedia), std::move(AType)};
}

// The discovery as it was written first: every expression scanned over the whole text.
// DiscoverPreloadHints tries the same expressions only where a match can start, and must
// give exactly these hints for every text.
namespace WholeTextScan {

// Group 1 is the name, groups 2 to 4 the value in double quotes, in single quotes or bare. src
// does not match in srcset, because only white space may stand before the equals sign.
// data-src-retina is listed after data-src but still reached by backtracking. A quote that is
// never closed falls to the bare form and stays in the value.
constexpr const char* SourceAttributePattern
    = "(?is)\\b(src|background|data-src|data-original|data-lazy-src|data-background|data-actualsrc|data-orig-src|"
      "data-src-retina|poster)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))";
constexpr const char* MediaTagPattern = "(?is)<(video|audio|source|track|script)\\b[^>]*>";
constexpr const char* SrcsetAttributePattern
    = "(?is)\\b(srcset|data-srcset|imagesrcset)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))";
// The brackets of url() are optional, so @import c.css and @import url(c.css) give the same
// reference. The three groups are the two quoted spellings and the bare one.
constexpr const char* ImportPattern = "(?is)@import\\s+(?:url\\(\\s*)?(?:\"([^\"]+)\"|'([^']+)'|([^\\s;)]+))\\s*\\)?";
constexpr const char* FontFacePattern = "(?is)@font-face\\s*\\{(.*?)\\}";
// Group 1 is the opening quote or empty, and \1 asks for the same at the end, so url('d.png") does
// not match. Nothing is required before url, so xurl(e.png) does.
constexpr const char* PreloadCssUrlPattern = "(?is)url\\(\\s*([\"']?)([^)'\"\"]+)\\1\\s*\\)";

std::string GroupValue(const TRegExMatch& AMatch, size_t AGroup)
{
    return AGroup < AMatch.Groups.size() && AMatch.Groups[AGroup].Success ? AMatch.Groups[AGroup].Value : std::string();
}

std::string Trimmed(std::string_view AText)
{
    return Velmora::Core::TrimCopy(AText);
}

std::string Lower(std::string_view AText)
{
    return Velmora::Core::AsciiLowerCase(AText);
}

// At most one of the alternatives takes part in a match, so this picks the spelling that was used.
// The value is returned untrimmed, but one of white space alone counts as none.
std::string FirstNonBlankGroup(const TRegExMatch& AMatch, size_t AFirst, size_t ALast)
{
    for (size_t group = AFirst; group <= ALast; ++group) {
        std::string value = GroupValue(AMatch, group);
        if (!Trimmed(value).empty())
            return value;
    }
    return {};
}

// Takes the imports first, then the url() of font faces, then the remaining ones. The last
// expression matches the earlier references again, so these are remembered in lower case and left
// out there; otherwise they would be added once more under a kind guessed from the URL. The sets
// last for one call: a reference used in a font face counts as a font throughout ACss.
void ScanCss(THtmlBrowserPreloadHintList& AHints, std::string_view ACss, std::string_view ABase)
{
    std::unordered_set<std::string> imports;
    std::unordered_set<std::string> fonts;
    for (const TRegExMatch& match : CachedRegExMatches(ACss, ImportPattern)) {
        const std::string reference = Trimmed(FirstNonBlankGroup(match, 1, 3));
        // A reference such as #grad points into the same document, so there is nothing to load.
        if (reference.empty() || reference[0] == '#')
            continue;
        imports.insert(Lower(reference));
        AHints.Add(ABase, reference, hbpkStylesheet);
    }
    for (const TRegExMatch& face : CachedRegExMatches(ACss, FontFacePattern))
        for (const TRegExMatch& match : CachedRegExMatches(GroupValue(face, 1), PreloadCssUrlPattern)) {
            const std::string reference = Trimmed(GroupValue(match, 2));
            if (reference.empty() || reference[0] == '#')
                continue;
            fonts.insert(Lower(reference));
            AHints.Add(ABase, reference, hbpkFont);
        }
    for (const TRegExMatch& match : CachedRegExMatches(ACss, PreloadCssUrlPattern)) {
        const std::string reference = Trimmed(GroupValue(match, 2));
        if (reference.empty() || reference[0] == '#')
            continue;
        const std::string folded = Lower(reference);
        if (imports.contains(folded) || fonts.contains(folded))
            continue;
        // The kind of a.png?v=1 is unknown, for example, and in CSS an unknown url() is taken for
        // an image.
        const THtmlBrowserPreloadKind kind = PreloadKindFromUrl(reference);
        AHints.Add(ABase, reference, kind == hbpkUnknown ? hbpkImage : kind);
    }
}

// The passes set the order of the hints, which the tests compare: link elements, source
// attributes, source sets, style blocks, then CSS anywhere in the text. They overlap, a style
// block being read by the last two, so this relies on the list to drop repeats.
THints Discover(std::string_view AHtml, std::string_view ABaseUrl)
{
    THtmlBrowserPreloadHintList hints;
    if (Trimmed(AHtml).empty())
        return {};
    for (const TRegExMatch& link : CachedRegExMatches(AHtml, "(?is)<link\\b[^>]*>")) {
        const std::string& tag = link.Value;
        const std::string rel = Lower(ReadTagAttribute(tag, "rel"));
        const std::string href = ReadTagAttribute(tag, "href");
        const std::string as = ReadTagAttribute(tag, "as");
        const std::string media = ReadTagAttribute(tag, "media");
        const std::string type = ReadTagAttribute(tag, "type");
        std::vector<std::string> tokens;
        std::istringstream words(rel);
        for (std::string word; words >> word;)
            tokens.push_back(word);
        const auto has = [&](const char* AToken) { return std::find(tokens.begin(), tokens.end(), AToken) != tokens.end(); };
        const bool preload = has("preload") || has("modulepreload");
        // stylesheet is looked for as a part of rel, preload as a whole word. The stylesheet test
        // comes first and wins when a link has both.
        if (rel.find("stylesheet") != std::string::npos)
            hints.Add(ABaseUrl, href, hbpkStylesheet, media, type);
        else if (preload)
            hints.Add(ABaseUrl, href, PreloadKindFromAs(as), media, type);
        // Independent of rel: an icon with as=image gives its source set though its href is not
        // taken. The source set pass below meets the same attribute again; taken here, the images
        // stand right after their link.
        if (PreloadKindFromAs(as) == hbpkImage) {
            const std::string srcset = ReadTagAttribute(tag, "imagesrcset");
            if (!Trimmed(srcset).empty())
                hints.AddSrcset(ABaseUrl, srcset);
        }
    }
    // Half-open ranges, start included and end not, in the same counting as the Index of the
    // attributes. They are in ascending order because matches are found from left to right.
    std::vector<std::pair<size_t, size_t>> mediaTags;
    std::vector<std::pair<size_t, size_t>> scriptTags;
    for (const TRegExMatch& tag : CachedRegExMatches(AHtml, MediaTagPattern)) {
        const bool script = Lower(GroupValue(tag, 1)) == "script";
        (script ? scriptTags : mediaTags).emplace_back(tag.Index, tag.Index + tag.Length);
    }
    size_t media = 0;
    size_t script = 0;
    // ANext only moves forward, which works because AAt never gets smaller from call to call; each
    // list therefore needs a position of its own. For <video src=v.mp4> at the start of a text the
    // range is 1 to 18 and src has Index 8, so it lies inside.
    const auto inside = [](const std::vector<std::pair<size_t, size_t>>& ATags, size_t& ANext, size_t AAt) {
        while (ANext < ATags.size() && ATags[ANext].second <= AAt)
            ++ANext;
        return ANext < ATags.size() && ATags[ANext].first <= AAt;
    };
    for (const TRegExMatch& match : CachedRegExMatches(AHtml, SourceAttributePattern)) {
        const bool poster = Lower(GroupValue(match, 1)) == "poster";
        // Drops the src of a video, audio, source or track tag but keeps a poster. The srcset of a
        // picture's source is not touched, since source sets have a pass without this test.
        if (inside(mediaTags, media, match.Index) && !poster)
            continue;
        hints.Add(ABaseUrl, FirstNonBlankGroup(match, 2, 4), inside(scriptTags, script, match.Index) ? hbpkScript : hbpkImage);
    }
    for (const TRegExMatch& match : CachedRegExMatches(AHtml, SrcsetAttributePattern))
        hints.AddSrcset(ABaseUrl, FirstNonBlankGroup(match, 2, 4));
    for (const TRegExMatch& block : CachedRegExMatches(AHtml, "(?is)<style\\b[^>]*>(.*?)</style>"))
        ScanCss(hints, GroupValue(block, 1), ABaseUrl);
    // Reaches CSS outside closed style blocks, such as style attributes and a style element that
    // never ends. Markup and script text are read as CSS here too.
    ScanCss(hints, AHtml, ABaseUrl);
    return hints.Take();
}

}

// One line for each hint with all four fields, so a failed comparison shows where two lists
// differ.
std::string Describe(const THints& AHints)
{
    std::ostringstream out;
    for (const THtmlBrowserPreloadHint& hint : AHints)
        out << static_cast<int>(hint.Kind) << ' ' << hint.Url << " [" << hint.Media << "|" << hint.MimeType << "]\n";
    return out.str();
}

TEST(BrowserUrls, ResolutionAgainstABase)
{
    // The base has a port, a query and a fragment, to show what a reference replaces: ?v=2 keeps
    // the path and drops the fragment, #top keeps the query too.
    const std::string base = "https://mail.test:8443/x/y.html?q=1#f";
    const std::pair<const char*, const char*> cases[] = {
        {"img/a.png", "https://mail.test:8443/x/img/a.png"},
        {"./img/../b.png", "https://mail.test:8443/x/b.png"},
        {"/a.png", "https://mail.test:8443/a.png"},
        {"/a/../b.png", "https://mail.test:8443/a/../b.png"}, // absolute paths stay as written
        {"//cdn.test/c.png", "https://cdn.test/c.png"},
        {"?v=2", "https://mail.test:8443/x/y.html?v=2"},
        {"#top", "https://mail.test:8443/x/y.html?q=1#top"},
        {"sub/", "https://mail.test:8443/x/sub/"},
        {"d.png?s=1#k", "https://mail.test:8443/x/d.png?s=1#k"},
        {"HTTP://other.test/e", "HTTP://other.test/e"},
        {" data:image/png;base64,AA ", "data:image/png;base64,AA"},
        {"cid:part1", "cid:part1"},
    };
    for (const auto& [reference, expected] : cases)
        EXPECT_EQ(ResolveBrowserUrl(base, reference), expected) << reference;
    EXPECT_EQ(ResolveBrowserUrl("https://mail.test/", "x"), "https://mail.test/x");
    EXPECT_EQ(ResolveBrowserUrl("", "img/a.png"), "img/a.png");
    // From /x/ the first .. reaches the root and the second would go above it. That is an error
    // and is not cut off silently.
    EXPECT_THROW(ResolveBrowserUrl("https://mail.test/x/y.html", "../../a.png"), EBrowserUrlError);
    EXPECT_THROW(ResolveBrowserUrl("not a url", "a.png"), EBrowserUrlError);
}

TEST(BrowserUrls, TagAttributesAndKinds)
{
    EXPECT_EQ(ReadTagAttribute("<link REL='preload' href=\"a.css\" as=style>", "rel"), "preload");
    EXPECT_EQ(ReadTagAttribute("<link REL='preload' href=\"a.css\" as=style>", "as"), "style");
    EXPECT_EQ(ReadTagAttribute("<link data-rel=\"x\">", "rel"), "x"); // a word boundary is all it needs
    EXPECT_EQ(ReadTagAttribute("<link href=a.css>", "rel"), "");
    EXPECT_EQ(PreloadKindFromUrl("https://x.test/f.WOFF2"), hbpkFont);
    EXPECT_EQ(PreloadKindFromUrl("https://x.test/a.png?v=1"), hbpkUnknown);
    EXPECT_EQ(PreloadKindFromUrl("data:image/gif;base64,R0"), hbpkImage);
    EXPECT_EQ(PreloadKindFromAs(" ImageSrcSet "), hbpkImage);
}

TEST(PreloadHints, LinkElements)
{
    // Of six links two give hints. Prefetch, icon and dns-prefetch do not get their href taken,
    // even with as=image, and the media value comes out trimmed.
    EXPECT_EQ(DiscoverPreloadHints("<link rel=\"alternate stylesheet\" href=\"s.css\" media=\" print \" type=\"text/css\">"
                                   "<link rel=preload as=font href=f.woff2><link rel=prefetch as=fetch href=/data>"
                                   "<link rel=icon href=favicon.ico><link rel=dns-prefetch href=//cdn.example>"
                                   "<link rel=\"prefetch\" as=image href=p.png>",
                  ""),
        (THints {Hint("s.css", hbpkStylesheet, "print", "text/css"), Hint("f.woff2", hbpkFont)}));
    EXPECT_EQ(DiscoverPreloadHints("<link rel=preload as=image href=a.png imagesrcset=\"a1.png 1x, a2.png 2x\">", ""),
        (THints {Hint("a.png", hbpkImage), Hint("a1.png", hbpkImage), Hint("a2.png", hbpkImage)}));
    EXPECT_EQ(DiscoverPreloadHints("<link rel=icon as=image href=i.png imagesrcset=\"i1.png 1x, i2.png 2x\">", ""),
        (THints {Hint("i1.png", hbpkImage), Hint("i2.png", hbpkImage)}));
}

TEST(PreloadHints, SourcesStylesAndDeduplication)
{
    const std::string html = "<style>@import url('theme.css'); .a{background:url(PIC.PNG)}"
                             "@font-face{font-family:x;src:url(\"f.woff\") format('woff')}</style>"
                             "<img src=\"pic.png\" srcset='s1.png 1x, s2.png 2x'><img data-src=a&amp;b.png>"
                             "<div style=\"background-image:url(bg.gif)\"></div><link rel=stylesheet href=pic.png>";
    // pic.png stands first as a stylesheet although its link comes last, because links are read
    // first. It stands again as an image, since another kind is no repeat. PIC.PNG from the CSS is
    // one, as repeats are found ignoring case.
    EXPECT_EQ(DiscoverPreloadHints(html, ""),
        (THints {Hint("pic.png", hbpkStylesheet), Hint("pic.png", hbpkImage), Hint("a&b.png", hbpkImage),
            Hint("s1.png", hbpkImage), Hint("s2.png", hbpkImage), Hint("theme.css", hbpkStylesheet), Hint("f.woff", hbpkFont),
            Hint("bg.gif", hbpkImage)}));
    EXPECT_TRUE(DiscoverPreloadHints(" \n\t ", "https://b.test/").empty());
}

// Sources of media elements are no images (the viewer plays no media and fetches none);
// a poster is an image, a script's source a script, a picture's source set images.
TEST(PreloadHints, MediaSourcesAreNoImages)
{
    const std::string html = "<video src=v.mp4 poster=p.png><source src=v.webm><track src=t.vtt></video>"
                             "<AUDIO SRC='a.mp3'></AUDIO><script src=s.js></script><img src=i.png>"
                             "<picture><source srcset=\"w.webp\"><img src=f.jpg></picture>";
    // w.webp comes last because source sets are read after the single sources.
    EXPECT_EQ(DiscoverPreloadHints(html, ""),
        (THints {Hint("p.png", hbpkImage), Hint("s.js", hbpkScript), Hint("i.png", hbpkImage), Hint("f.jpg", hbpkImage),
            Hint("w.webp", hbpkImage)}));
}

TEST(PreloadHints, OneBadReferenceSkipsOnlyItself)
{
    const std::string html = "<img src=\"../../x.png\"><img src=\"ok.png\"><img src=\"https://cdn.test/c.png\">"
                             "<style>.a{background:url(../../../y.png)} .b{background:url(z.png)}</style>";
    // ../../x.png and ../../../y.png would go above the root of the server and cannot be resolved;
    // what follows them is still collected.
    EXPECT_EQ(DiscoverPreloadHints(html, "https://mail.test/m.html"),
        (THints {Hint("https://mail.test/ok.png", hbpkImage), Hint("https://cdn.test/c.png", hbpkImage),
            Hint("https://mail.test/z.png", hbpkImage)}));
    THtmlBrowserPreloadHintList list;
    list.Add("https://mail.test/m.html", "../up.png", hbpkImage);
    list.Add("https://mail.test/m.html", "fine.png", hbpkImage);
    EXPECT_EQ(list.SkippedCount(), 1);
    EXPECT_EQ(list.Hints().size(), 1u);
}

TEST(PreloadHints, RepeatsAmongManyReferencesCollapse)
{
    std::string html;
    // Each URL comes twice, 2500 images apart, so a repeat has to be found across a long list.
    for (int i = 0; i < 5000; ++i)
        html += "<img src=\"https://img.test/" + std::to_string(i % 2500) + ".png\">";
    EXPECT_EQ(DiscoverPreloadHints(html, "").size(), 2500u);
}

// Texts where a cheaper search for the places a match can start could go wrong: names in
// any case, the non-ASCII characters a caseless expression takes for ASCII letters
// ("ſ" U+017F for s, "K" U+212A for k), names inside other names, space before "=",
// quotes, tags without an end, lists of sources, url() in every spelling, comments and
// bytes that are no UTF-8.
TEST(PreloadHints, ScanGivesTheHintsOfTheWholeTextScan)
{
    // Some literals are split in two because a hex escape takes in every hex digit that follows:
    // in \xBFcrs the c would become part of the number. Near misses such as ć for c or ł for l
    // stand beside the letters that do match.
    const char* const cases[] = {
        "<img src=a.png><IMG SRC='b.png'><img Src = \"c.png\"><img\tsrc\n=\n d.png>",
        "<img \xC5\xBFrc=ls.png><img sr\xC4\x87=no.png><img data-\xC5\xBFrc=dls.png><img po\xC5\xBFter=p.png>",
        "<img a\xC5\xBFrc=ls.png><img x\xC5\xBF\xC5\xBF" "crs\xC5\xBFrc=a.png><img data-\xC5\xBF" "rc-retina=r.png>",
        "<lin\xE2\x84\xAAx rel=stylesheet href=k.css><lin\xE2\x84\xAA\xE2\x84\xAA rel=stylesheet href=kk.css>",
        "<td bac\xE2\x84\xAAground=kelvin.png><td BACKGROUND=bg.png><td xbackground=no.png><td data-background=db.png>",
        "<lin\xE2\x84\xAA rel=stylesheet href=k.css><LINK REL=STYLESHEET HREF=u.css><linkx rel=stylesheet href=no.css>",
        "<\xC5\xBFtyle>.a{background:url(st.png)}</style><\xC5\xBF\xC5\xBFtyle>x</style>",
        "<\xC5\xBF" "cript src=s.js></script><tra\xE2\x84\xAA src=t.vtt><VIDEO POSTER=v.png SRC=v.mp4></VIDEO>",
        "<img srcset=\"a 1x, b 2x\"><img SRCSET=c><img data-srcset='d 1x,e'><link imagesrcset=f>",
        "<img \xC5\xBFrc\xC5\xBF" "et=g><img x\xC5\xBFrc\xC5\xBF" "et=h><img ima\xC4\x9F" "esrcset=i>",
        "<img data-src=a data-original=b data-lazy-src=c data-actualsrc=d data-orig-src=e data-src-retina=f>",
        "<img src=\"unterminated><img src='x.png'>", "<img src='unterminated", "<img src=", "src=a", "=src=b", "src",
        "<img src=  ><img src=\"\"><img src='  '>", "<img src=\"a&amp;b.png\"><img src=\"&#x41;.png\">",
        "<style>@import \"a.css\"; @IMPORT url( 'b.css' ); @import c.css; @imp\xC4\xB1rt d.css</style>",
        "<style>@font-face{src:url(f.woff)} @FONT-FACE { src: URL( \"g.ttf\" ) } .x{background:url(h.png)}</style>",
        "url(a.png) URL(b.png) uRl( \"c.png\" ) url('d.png\") url() url( ) ur\xC5\x82(no.png) xurl(e.png) url (no.png)",
        "<!-- <img src=c.png> --><!--<link rel=stylesheet href=c.css>--><script>var s = \"<img src=x.png>\";</script>",
        "<video><source src=v.webm><img src=in.png></video><audio src=a.mp3 poster=ap.png>",
        "<style>unterminated @import u.css; url(u.png)", "<style></style><style >a</style ><style\n>url(n.png)</style>",
        "srcsrc=a.png s rc=b.png src==c.png src\x0B=\x0C" "d.png src\xC2\xA0=e.png",
        "<img src\t=t.png><img src\r\n=rn.png><img src\f=f.png><img srcset \t=\tss.png><i style=\"x:url\t(no.png)\">",
        "\xE2\x84\xAA\xC5\xBF src=a.png \xFF\xFEsrc=b.png \xC5src=c.png src\xBF=d.png \xF0\x9F\x98\x80src=e.png",
        "<img src=\xC5\xBF.png><img src='\xFF.png'><img src=\"\xE2\x84\xAA\">",
        "<p>dpsb bad= sad= pad= dad= posters= poster =p.png background =bg.png srcset =s.png</p>",
    };
    for (const char* text : cases)
        for (const char* base : {"", "https://mail.test/x/m.html"})
            EXPECT_EQ(Describe(DiscoverPreloadHints(text, base)), Describe(WholeTextScan::Discover(text, base)))
                << text << " against " << base;
    // The variants do match, so the table tests more than ASCII. They are no word
    // characters to \b: "ſrc" after a space has no boundary, after a letter it has one.
    EXPECT_EQ(
        DiscoverPreloadHints("<img \xC5\xBFrc=no.png><img a\xC5\xBFrc=ls.png><td bac\xE2\x84\xAAground=kelvin.png>", ""),
        (THints {Hint("ls.png", hbpkImage), Hint("kelvin.png", hbpkImage)}));
    // The expression <link needs a word boundary behind it. Between the Kelvin sign and a space
    // there is none, as neither is a word character; between the sign and an x there is one.
    EXPECT_EQ(
        DiscoverPreloadHints("<lin\xE2\x84\xAA rel=stylesheet href=no.css><lin\xE2\x84\xAAx rel=stylesheet href=k.css>", ""),
        (THints {Hint("k.css", hbpkStylesheet)}));
}

// The scan relies on what the expressions make of \s and of caseless letters: \s is the
// six ASCII space characters alone, and the only non-ASCII characters an ASCII letter
// matches ignoring case are U+017F (s) and U+212A (k), which the table above uses.
TEST(PreloadHints, TheExpressionsSpacesAndLetterVariants)
{
    std::string text;
    std::vector<char32_t> codePoints;
    // Starts at 1 because the zero character is the separator, and leaves out the surrogates,
    // which UTF-8 does not encode.
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        text += Velmora::Core::CodePointToUtf8(c);
        text += '\0';
    }
    std::vector<std::string> spaces;
    for (const TRegExMatch& match : CachedRegExMatches(text, "\\s"))
        spaces.push_back(match.Value);
    // The no-break space is absent, so src followed by U+00A0 and = is no attribute.
    EXPECT_EQ(spaces, (std::vector<std::string> {"\t", "\n", "\v", "\f", "\r", " "}));
    std::vector<std::string> variants;
    // The ASCII letters match here too; a first byte of 0x80 or more picks out the others. The
    // cast matters where char is signed.
    for (const TRegExMatch& match : CachedRegExMatches(text, "(?i)[a-z]"))
        if (static_cast<unsigned char>(match.Value[0]) >= 0x80)
            variants.push_back(match.Value);
    EXPECT_EQ(variants, (std::vector<std::string> {"\xC5\xBF", "\xE2\x84\xAA"}));
}

// A search from an offset sees the text before it; behind \G the pattern matches only there.
TEST(PreloadHints, RegExMatchFromAnOffset)
{
    const auto expression = GetCachedRegEx("\\G(?:(?i)\\bsrc=(\\w+))", DefaultCachedRegExOptions);
    TRegExMatch match;
    const std::string text = "xsrc=a src=b SRC=c";
    EXPECT_EQ(expression->MatchFrom(text, 1, match), raNoMatch); // no word boundary after "x"
    EXPECT_EQ(expression->MatchFrom(text, 2, match), raNoMatch); // not at the offset
    // Offsets count from 0 and Index from 1: the src after the first space is at offset 7 and has
    // Index 8.
    ASSERT_EQ(expression->MatchFrom(text, 7, match), raMatch);
    EXPECT_EQ(match.Index, 8u);
    EXPECT_EQ(match.Groups[1].Value, "b");
    ASSERT_EQ(expression->MatchFrom(text, 13, match), raMatch);
    EXPECT_EQ(match.Groups[1].Value, "c");
    EXPECT_EQ(expression->MatchFrom(text, text.size() + 1, match), raNoMatch);
    const auto unanchored = GetCachedRegEx("(?i)\\bsrc=(\\w+)", DefaultCachedRegExOptions);
    // Without \G the search runs on from offset 1 and finds the same src=b.
    ASSERT_EQ(unanchored->MatchFrom(text, 1, match), raMatch);
    EXPECT_EQ(match.Index, 8u);
    const auto bounded = GetCachedRegEx("\\G(?:(a+)+$)", DefaultCachedRegExOptions);
    // 40 letters can be cut into runs in 2^39 ways, and the b makes them all fail, so the engine
    // stops at a limit. raGaveUp keeps that apart from a real miss.
    EXPECT_EQ(bounded->MatchFrom(std::string(40, 'a') + "b", 0, match), raGaveUp);
}

// Small random texts made of the pieces the expressions look for, in random order and
// case, with the non-ASCII variants and broken UTF-8 among them.
TEST(PreloadHints, RandomTextsGiveTheHintsOfTheWholeTextScan)
{
    // The pieces can join: data- and src make a name, and the lone bytes \xC5 and \xBF side by
    // side make U+017F.
    const char* const pieces[] = {"<", ">", "<img ", "<link ", "<style>", "</style>", "<video ", "</video>", "<source ",
        "<script ", "</script>", "<track ", "<audio ", "<!--", "-->", "src", "srcset", "data-", "background", "poster",
        "original", "lazy-", "actual", "orig-", "-retina", "image", "rel=stylesheet ", "rel=preload ", "as=image ",
        "href=", "media=", "type=", "=", " = ", " ", "\t", "\n", "\"", "'", "a.png", "b.css", "c.woff", "d.js", "x",
        ", ", " 2x", "url(", ")", "@import ", "@font-face", "{", "}", ";", "&amp;", "\xC5\xBF", "\xE2\x84\xAA", "\xC5",
        "\xBF", "\xFF", "\xE2\x84", "\xC3\xA9", "\x0B", "S", "R", "C", "K", "U", "L", "k", "l", "t", "y", "e", "#"};
    // The seed is a constant and the numbers are used with %, not through a standard distribution,
    // whose results may differ between libraries. A failing text therefore comes again on the next
    // run.
    std::mt19937 random(20261220u);
    const auto pick = [&](size_t ACount) { return static_cast<size_t>(random() % ACount); };
    int withHints = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        const size_t length = 1 + pick(30);
        for (size_t i = 0; i < length; ++i) {
            std::string piece = pieces[pick(std::size(pieces))];
            // About one piece in four is put in capitals, ASCII letters only; the bytes of the
            // variants stay as they are.
            if (pick(4) == 0)
                for (char& c : piece)
                    if (c >= 'a' && c <= 'z')
                        c = static_cast<char>(c - 'a' + 'A');
            text += piece;
        }
        const char* const base = pick(3) == 0 ? "https://mail.test/x/m.html" : "";
        const THints expected = WholeTextScan::Discover(text, base);
        withHints += expected.empty() ? 0 : 1;
        ASSERT_EQ(Describe(DiscoverPreloadHints(text, base)), Describe(expected)) << text;
    }
    // More than a tenth of the 4000 texts have to give a hint, because two empty lists agree
    // without testing much.
    EXPECT_GT(withHints, 400); // the texts reach the expressions, not only their misses
}

// Every HTML fixture of the tests, mails of all kinds, gives the hints of the whole text scan.
TEST(PreloadHints, FixturesGiveTheHintsOfTheWholeTextScan)
{
    int files = 0;
    const std::string folder = std::string(VELMORA_SOURCE_DIR) + "/tests";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".html")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra brackets around the first iterator keep this from being read as the
        // declaration of a function.
        const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(Describe(DiscoverPreloadHints(html, "https://mail.test/m.html")),
            Describe(WholeTextScan::Discover(html, "https://mail.test/m.html")))
            << entry.path();
        ++files;
    }
    // A folder without fixtures would otherwise pass with nothing compared.
    EXPECT_GT(files, 10);
}

}
