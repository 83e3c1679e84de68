#include "HtmlViewer/Resources/PreloadHints.h"

#include <gtest/gtest.h>

using namespace HtmlViewer;

namespace {

using THints = std::vector<THtmlBrowserPreloadHint>;

THtmlBrowserPreloadHint Hint(std::string AUrl, THtmlBrowserPreloadKind AKind, std::string AMedia = {}, std::string AType = {})
{
    return {std::move(AUrl), AKind, std::move(AMedia), std::move(AType)};
}

TEST(BrowserUrls, ResolutionAgainstABase)
{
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
    EXPECT_EQ(DiscoverPreloadHints("<link rel=\"alternate stylesheet\" href=\"s.css\" media=\" print \" type=\"text/css\">"
                                   "<link rel=preload as=font href=f.woff2><link rel=prefetch as=fetch href=/data>"
                                   "<link rel=icon href=favicon.ico>",
                  ""),
        (THints {Hint("s.css", hbpkStylesheet, "print", "text/css"), Hint("f.woff2", hbpkFont), Hint("/data", hbpkUnknown)}));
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
    EXPECT_EQ(DiscoverPreloadHints(html, ""),
        (THints {Hint("p.png", hbpkImage), Hint("s.js", hbpkScript), Hint("i.png", hbpkImage), Hint("f.jpg", hbpkImage),
            Hint("w.webp", hbpkImage)}));
}

TEST(PreloadHints, OneBadReferenceSkipsOnlyItself)
{
    const std::string html = "<img src=\"../../x.png\"><img src=\"ok.png\"><img src=\"https://cdn.test/c.png\">"
                             "<style>.a{background:url(../../../y.png)} .b{background:url(z.png)}</style>";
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
    for (int i = 0; i < 5000; ++i)
        html += "<img src=\"https://img.test/" + std::to_string(i % 2500) + ".png\">";
    EXPECT_EQ(DiscoverPreloadHints(html, "").size(), 2500u);
}

}
