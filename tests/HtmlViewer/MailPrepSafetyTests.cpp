/*
 * Feeds hostile mails through the preparation entry points and checks that the results neither run
 * script nor fetch anything. Two outside judges look at them: a Python script reads prepared
 * documents from a temporary folder, and headless Chromium loads pages whose payloads mark the
 * document when they run. A loopback server in a child process logs the requests it gets. Prepared
 * documents are cached between calls, so the tests clear that cache before they take a document
 * from PrepareHtmlDocumentForViewport. The other tests compare returned strings directly.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TextTestSupport.h"
#include "HtmlViewer/MailPrep/MailPrepareEntries.h"
#include "HtmlViewer/MailPrep/PreparationPipeline.h"
#include "HtmlViewer/MailPrep/PrepareCore.h"
#include "HtmlViewer/Resources/ResourceLoader.h"
#include "TestPeers.h"

using namespace HtmlViewer;
using namespace Velmora::Infrastructure::Testing;
using HtmlViewerTests::NextRandom;
using HtmlViewerTests::RunCommand;

namespace {

// Fragments are joined in random order, so an unclosed one, such as the bare script tag, also
// changes how the fragments after it parse.
const char* const Hostile[] = { "<script>alert(1)</script>", "<script>", "<img src=x onerror=alert(1)>",
    "<a href='javascript:alert(1)'>j</a>", "<a href=' java\tscript:x'>t</a>", "<iframe src=x></iframe>",
    "<object data=x></object>", "<embed src=x>", "<base href=x>", "<body onload=x>", "<svg onload=x></svg>",
    "<a href=\"&#106;avascript:x\">e</a>", "<div style=\"background:url(javascript:x)\">s</div>",
    "<form action=javascript:x><input onfocus=x autofocus></form>", "<a title=\">\" onclick=x>q</a>",
    "<img/src=x/onerror=alert(1)>", "<frameset onload=x>", "<applet code=x></applet>",
    "<a href=\"data:text/html,<script>x</script>\">d</a>", "<BODY ONLOAD=\"x\" class=m>",
    "<table background=\"javascript:x\"><tr><td onmouseover=x>c</td></tr></table>",
    "<details open ontoggle=x>", "<video poster=javascript:x>", "<math><mi xlink:href=\"javascript:x\">m</mi></math>" };
// Several are halves of elements. Drawn alone, they leave unmatched start and end tags around the
// hostile fragments, so the repair of broken nesting is exercised together with the filtering.
const char* const Benign[] = { "<p>", "</p>", "<div>", "</div>", "text ", "<b>bold</b>", "<table><tr><td>",
    "</td></tr></table>", "<h2>Title</h2>", "<a href='https://example.com/'>link</a>", "<img src='https://i/x.png'>",
    "<ul><li>item</ul>", "&amp; ", "a < b ", "<br>", "<center>", "</center>" };

}

// Whatever a mail holds, the document the pipeline hands to the viewer holds no script,
// embedding element, event handler or script URL, as html5lib parses it.
TEST(MailPrepSafety, EmailDocumentsAreInertForHtml5lib)
{
    TTempFolder folder;
    uint32_t state = 65;
    int written = 0;
    for (int i = 0; i < 120; ++i) {
        std::string body;
        // A mail gets 4 to 15 fragments: i = 0 gives 4, i = 11 gives 15 and i = 12 starts again at
        // 4. For each fragment one draw picks the list by its parity and a second picks the entry.
        for (int j = 0; j < 4 + i % 12; ++j)
            body += NextRandom(state) % 2 == 0 ? Hostile[NextRandom(state) % std::size(Hostile)]
                                                : Benign[NextRandom(state) % std::size(Benign)];
        // Every third mail is a whole document with handlers on its body element; the others are
        // bare fragments without html or body tags.
        const std::string html = i % 3 == 0 ? "<html><body onload='x()' onclick=y>" + body + "</body></html>" : body;
        ClearPreparedDocumentCache();
        const THtmlPreparedDocument document = PrepareHtmlDocumentForViewport(html, 800);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the checker reads the folder.
        std::ofstream(folder.File(std::to_string(i) + ".email"), std::ios::binary) << document.PreparedHtml;
        // The lenient road too.
        std::ofstream(folder.File(std::to_string(i) + "-lenient.email"), std::ios::binary)
            << PrepareMailHtmlDocumentLenient(html, {});
        written += 2;
    }
    const std::string script = std::string(VELMORA_TEST_DATA_DIR) + "/mailprep/html5lib_check.py";
    // The checker must report as many documents as were written, 2 for each of 120 mails, so "ok
    // 240"; a file it passed over would fail the test. Its error output is joined to the compared
    // text, so a Python failure shows up in the message.
    EXPECT_EQ(RunCommand("/usr/bin/python3 '" + script + "' '" + folder.Path() + "' 2>&1"),
        "ok " + std::to_string(written) + "\n");
}

// A style element whose end tag is followed by a stray byte runs on as raw text (as in
// a browser), so the mail's markup, "<script" words included, ends up inside it. Every
// road of the preparation keeps that text inert: html5lib finds no script element.
TEST(MailPrepSafety, ScriptWordsInsideStyleTextStayInert)
{
    std::ifstream in(std::string(VELMORA_TEST_DATA_DIR) + "/mailprep/style-end-tag-with-stray-byte.html", std::ios::binary);
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Guards the sample itself: without these bytes the four roads would be checked against a mail
    // that lacks the case, and the test would pass for nothing.
    ASSERT_NE(html.find("<ta<script>"), std::string::npos);
    TTempFolder folder;
    THtmlViewerJavaScriptResult script;
    const std::string core = PrepareMailHtmlDocument(html, {}, DefaultHtmlViewerPrepareOptions(800), script);
    ClearPreparedDocumentCache();
    // The filter gets the output of the core step, while the lenient and pipeline roads start from
    // the raw mail. Each result becomes a file named after its road, and the expected count comes
    // from this list, so a new road needs only a new entry.
    const std::vector<std::pair<std::string, std::string>> roads = { { "core", core },
        { "filtered", ApplyViewportVisibilityFilter(core, 800) }, { "lenient", PrepareMailHtmlDocumentLenient(html, {}) },
        { "pipeline", PrepareHtmlDocumentForViewport(html, 800).PreparedHtml } };
    for (const auto& [name, prepared] : roads)
        std::ofstream(folder.File(name + ".email"), std::ios::binary) << prepared;
    const std::string check = std::string(VELMORA_TEST_DATA_DIR) + "/mailprep/html5lib_check.py";
    EXPECT_EQ(RunCommand("/usr/bin/python3 '" + check + "' '" + folder.Path() + "' 2>&1"),
        "ok " + std::to_string(roads.size()) + "\n");
}

TEST(MailPrepSafety, BodyAttributesLoseHandlersAndKeepTheRest)
{
    THtmlViewerJavaScriptResult script;
    const std::string prepared = PrepareViewerHtml("<body class='mail' onload=\"steal()\" bgcolor='#fff'><p>x</p></body>",
        DefaultHtmlViewerPrepareOptions(800), script);
    EXPECT_EQ(prepared.find("onload"), std::string::npos) << prepared;
    EXPECT_NE(prepared.find("class"), std::string::npos);
    EXPECT_NE(prepared.find("bgcolor"), std::string::npos);
    // Style elements keep their rules but no script URL or expression.
    const std::string styled = PrepareViewerHtml(
        "<style>p{color:red;background:url(javascript:x);width:expression(alert(1))}</style><p>x</p>",
        DefaultHtmlViewerPrepareOptions(800), script);
    // Only the offending values may go: the harmless declaration in the same rule has to survive,
    // so dropping the whole style element would fail here.
    EXPECT_NE(styled.find("color:red"), std::string::npos);
    EXPECT_EQ(styled.find("javascript:"), std::string::npos) << styled;
    EXPECT_EQ(styled.find("expression("), std::string::npos);
    // Outside style elements the words are text and stay.
    const std::string text = PrepareViewerHtml("<style>p{}</style><p>Learn javascript: the basics</p>",
        DefaultHtmlViewerPrepareOptions(800), script);
    EXPECT_NE(text.find("Learn javascript: the basics"), std::string::npos) << text;
}

// Preparing a mail fetches nothing: a loopback server named by every kind of reference a
// mail can carry sees no request until the viewer's preloading runs with consent.
TEST(MailPrepSafety, LoopbackServerSeesNoRequestBeforeConsent)
{
    TTempFolder folder;
    const uint16_t port = FreeLoopbackPort();
    TPeerProcess peer({ "/usr/bin/python3", std::string(VELMORA_TEST_DATA_DIR) + "/resources/loader_peer.py",
                          std::to_string(port), folder.File("peer.log") },
        folder.File("peer.out"));
    // The server must be listening before any mail is prepared. Otherwise the empty log checked
    // below would only show that nobody was there to write it.
    ASSERT_TRUE(peer.WaitForPort(port)) << ReadFile(folder.File("peer.out"));
    // Every reference ends in its own id after "p1-", so a line in the log tells which element or
    // style rule caused the request.
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/r?id=p1-";
    const std::string mail = "<html><head><link rel=stylesheet href='" + base + "css'>"
        "<link rel=preload as=image href='" + base + "preload'>"
        "<style>@import url('" + base + "import'); .h{background:url(" + base + "bg)}</style></head>"
        "<body background='" + base + "body'><div class=h style=\"background-image:url('" + base + "inline')\">"
        "<img src='" + base + "img' srcset='" + base + "s1 1x, " + base + "s2 2x'>"
        "<picture><source srcset='" + base + "source'><img src='" + base + "pic'></picture>"
        "<table background='" + base + "table'><tr><td>x</td></tr></table>"
        "<video poster='" + base + "poster'></video><iframe src='" + base + "frame'></iframe>"
        "<script src='" + base + "script'></script></div></body></html>";
    ClearPreparedDocumentCache();
    const THtmlPreparedDocument document = PrepareHtmlDocumentForViewport(mail, 800);
    // With no hints, the refused preload below would return 0 whatever the consent says, and the
    // later allowed one would have nothing to fetch.
    ASSERT_FALSE(document.PreloadHints.empty());
    THtmlBrowserResourceLoader loader(64, 1 << 20, std::string());
    // Uses the same loader and hints as the allowed call at the end, so consent is the only
    // argument that differs.
    EXPECT_EQ(PreloadHintedResources(loader, document.PreloadHints, hbrcRefused), 0);
    // The lenient road and the generic profile fetch nothing either.
    PrepareMailHtmlDocumentLenient(mail, {});
    THtmlViewerPrepareOptions generic = DefaultHtmlViewerPrepareOptions(800);
    generic.ContentProfile = hvcpGeneric;
    PrepareHtmlDocumentWithOptions(mail, generic);
    // Read after all the preparations and the refused preload, so a single request from any of
    // them fails here.
    EXPECT_EQ(ReadFile(folder.File("peer.log")), "");
    // The server is there: with consent the preloading reaches it.
    PreloadHintedResources(loader, document.PreloadHints, hbrcAllowed);
    // The counterpart to the empty log: it shows that the server does record requests and that the
    // hints lead to it.
    EXPECT_NE(ReadFile(folder.File("peer.log")).find("/r?id=p1-img"), std::string::npos);
}

TEST(MailPrepSafety, AppendedDocumentIsCutOnlyAfterARunOfBreaksBeforeIt)
{
    std::string breaks;
    // Sixteen breaks in a row, in four spellings that repeat; the end tag form "</br>" counts as a
    // break too, as browsers treat it.
    for (int i = 0; i < 16; ++i)
        breaks += i % 4 == 0 ? "<br />\r\n" : i % 4 == 1 ? "<BR>" : i % 4 == 2 ? "<br/> " : "</br>";
    const std::string first = "<!DOCTYPE html><html><body><p>Hello</p>";
    const std::string second = "<!DOCTYPE html><html><body>second</body></html>";
    // The cut takes the run of breaks along with the second document. The first one has no end
    // tags of its own, so the body and html elements are closed in its place.
    EXPECT_EQ(TruncateAppendedDocument(first + breaks + second), first + "</body></html>");
    // Fifteen breaks: unchanged.
    const std::string fifteen = first + breaks.substr(breaks.find("</br>") + 5) + second;
    EXPECT_EQ(TruncateAppendedDocument(fifteen), fifteen);
    // Sixteen breaks spread over the first document, then an inline forward: the
    // forwarded document stays.
    std::string spread = "<!DOCTYPE html><html><body>";
    for (int i = 0; i < 20; ++i)
        spread += "line " + std::to_string(i) + "<br>";
    // Text stands before each break, and this separator line stands between the last break and the
    // second doctype, so no run of breaks leads up to the appended document.
    spread += "-------- Forwarded message --------" + second;
    EXPECT_EQ(TruncateAppendedDocument(spread), spread);
}

TEST(MailPrepSafety, CidReferencesMatchWholeIdsAndSafeTypes)
{
    TMailViewerMessageDto message;
    TMailViewerAttachmentDto image;
    // The angle brackets are not part of the id: both "cid:img1" and "CID:<img1>" in the mail
    // below find this attachment, and the scheme matches in any case.
    image.ContentId = "<img1>";
    image.MimeType = "image/png";
    image.ContentBase64 = "iVBORw0K";
    message.Attachments.push_back(image);
    TMailViewerAttachmentDto empty;
    // Nothing remains of this id without its brackets. It must not act as a match for references
    // that name no attachment, such as "cid:other".
    empty.ContentId = "<>";
    empty.ContentBase64 = "AAAA";
    message.Attachments.push_back(empty);
    TMailViewerAttachmentDto injected;
    injected.ContentId = "evil";
    // Copied into the src attribute, the quote in this type would end the value and add an onerror
    // handler. The result carries application/octet-stream instead, while the data is still used.
    injected.MimeType = "image/png\" onerror=\"alert(1)";
    injected.ContentBase64 = "AAAA";
    message.Attachments.push_back(injected);
    TMailViewerAttachmentDto file;
    file.ContentId = "doc";
    // No base64 content is set here, so the reference becomes a file URL. The space turns into %20
    // and the quote into %22, which keeps the path inside the attribute value.
    file.FilePath = "/tmp/a b\"c.png";
    message.Attachments.push_back(file);

    // "img10" begins with "img1" yet stays as it is, since a part of an id is no match. Each
    // replaced reference also keeps the kind of quotes it was written in.
    const std::string html = "<img src=\"cid:img1\"><img src='CID:<img1>'><img src=\"cid:img10\">"
                             "<img src=\"cid:other\"><img src=\"cid:evil\"><img src=\"cid:doc\">";
    EXPECT_EQ(ReplaceCidReferences(html, message),
        "<img src=\"data:image/png;base64,iVBORw0K\"><img src='data:image/png;base64,iVBORw0K'>"
        "<img src=\"cid:img10\"><img src=\"cid:other\"><img src=\"data:application/octet-stream;base64,AAAA\">"
        "<img src=\"file:///tmp/a%20b%22c.png\">");
}

namespace {

// Chromium as the judge of inertness: the page runs with scripts on and every payload,
// if it ran, marks the document element; --dump-dom shows the marks after the load.
std::string ChromiumDom(const TTempFolder& AFolder, const std::string& AName, const std::string& AHtml)
{
    const std::string page = AFolder.File(AName + ".html");
    WriteFile(page, AHtml);
    const std::string dump = AFolder.File(AName + ".dom");
    // The virtual time budget lets timers and animations go on after the load before the DOM is
    // dumped, and timeout ends a browser that hangs. Each page gets its own profile directory, so
    // no state passes from one run to the next.
    const std::string command = "timeout 120 /usr/bin/chromium-headless-shell --headless --no-sandbox --disable-gpu"
                                " --no-first-run --no-proxy-server --virtual-time-budget=3000 --user-data-dir='"
        + AFolder.File(AName + "-profile") + "' --dump-dom 'file://" + page + "' > '" + dump + "' 2>/dev/null";
    // An empty string stands for a failed run. Callers have to tell it from a clean page, because
    // a search for marks in it finds nothing either.
    if (std::system(command.c_str()) != 0)
        return {};
    return ReadFile(dump);
}

// The script text holds single quotes only, so it fits into double-quoted attributes. It begins
// with "document", so a frame can put "parent." before it and mark the outer page.
std::string Mark(const std::string& AName)
{
    return "document.documentElement.setAttribute('data-hit-" + AName + "','1')";
}

}

TEST(MailPrepSafety, ChromiumRunsNoHandlerOfAPreparedMail)
{
    if (!ProgramExists("/usr/bin/chromium-headless-shell"))
        GTEST_SKIP() << "chromium-headless-shell is not installed";
    TTempFolder folder;
    const std::string mail = "<html><head><meta http-equiv=\"refresh\" content=\"0;url=javascript:" + Mark("refresh")
        + "\"><style>@keyframes k{from{opacity:0}to{opacity:1}}</style></head>"
          "<body onload=\"" + Mark("body") + "\"><p>Hello</p><script>" + Mark("script") + "</script>"
        "<img src=\"missing.png\" onerror=\"" + Mark("img") + "\"><svg><rect width=10 height=10 /></svg>"
        "<svg onload=\"" + Mark("svg") + "\"></svg><input autofocus onfocus=\"" + Mark("focus") + "\">"
        "<details open ontoggle=\"" + Mark("toggle") + "\"><summary>s</summary>d</details>"
        "<iframe src=\"javascript:parent." + Mark("iframe") + "\"></iframe>"
        "<object data=\"javascript:parent." + Mark("object") + "\"></object>"
        "<div style=\"animation:k 1ms\" onanimationstart=\"" + Mark("animation") + "\">a</div>"
        "<video><source src=\"missing.mp4\" onerror=\"" + Mark("video") + "\"></video>"
        "<meta http-equiv=\"refresh\" content=\"0;url=javascript:" + Mark("bodyrefresh") + "\">"
        "<p>Bye</p></body></html>";
    const std::string raw = ChromiumDom(folder, "raw", mail);
    if (raw.empty())
        GTEST_SKIP() << "chromium-headless-shell did not run on this machine";
    // The oracle sees the payloads of the raw mail run.
    EXPECT_NE(raw.find("data-hit-img"), std::string::npos) << raw;
    // Only the image and script marks are required of the raw mail. The other payloads may or may
    // not fire in a given browser, and the test does not depend on them.
    EXPECT_NE(raw.find("data-hit-script"), std::string::npos);
    ClearPreparedDocumentCache();
    const std::string prepared = PrepareHtmlDocumentForViewport(mail, 800).PreparedHtml;
    const std::string dom = ChromiumDom(folder, "prepared", prepared);
    // Here an empty dump is a failure and no reason to skip, as the browser has just run the raw
    // page.
    ASSERT_FALSE(dom.empty());
    // The last paragraph follows all the payloads, so finding it shows that the mail was not made
    // inert by cutting its content off.
    EXPECT_NE(dom.find("Bye"), std::string::npos);
    // Searches for the prefix shared by all marks, so one payload of any kind is enough to fail,
    // as is payload text left behind in the document.
    EXPECT_EQ(dom.find("data-hit-"), std::string::npos) << prepared << "\n---\n" << dom;
    const std::string lenient = ChromiumDom(folder, "lenient", PrepareMailHtmlDocumentLenient(mail, {}));
    EXPECT_EQ(lenient.find("data-hit-"), std::string::npos) << lenient;
}
