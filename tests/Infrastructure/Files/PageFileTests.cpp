// HTML and text files of a message: the page keeps no active content and embeds its
// inline images, checked in headless Chromium against a local HTTP server that the
// remote image points to; the text file's lines as written.

#include "FilesTestSupport.h"

#include "Core/Base64.h"
#include "Infrastructure/Files/MessageFiles.h"

#include <filesystem>

namespace Velmora::Infrastructure {
namespace {

using FilesTesting::NewStoredMessage;
using FilesTesting::TFilesProfile;

// The browser test looks for this file first and skips itself when it is absent, so the other
// tests run without a browser.
const char* const PageChromium = "/usr/bin/chromium-headless-shell";
// A 1 x 1 PNG.
const std::string PagePngBase64 = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";

// Both exports go through here, so the UTF-8 byte order mark is checked for the page and for the
// text file. The check is an EXPECT because ASSERT needs a void function. The three bytes are cut
// off either way, and a file shorter than three bytes makes substr throw std::out_of_range.
std::string PageWithoutBom(const std::string& AFile)
{
    const std::string text = Testing::ReadFile(AFile);
    EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF"));
    return text.substr(3);
}

// The same subject and body must come out escaped in the page and unchanged in the text file, so
// both are full of markup characters.
TEST(TMessageTextFiles, PlainMessageAsPageAndAsText)
{
    TFilesProfile profile;
    Domain::TMailMessage m = NewStoredMessage(profile, "a < b & \"c\"");
    m.BodyKind = Domain::mbkPlainText;
    m.BodyText = "if a<b then\r\n  x := \"y\";";
    // Day, month, hour and minute are single digits, which makes the expected 05.01.2026 07:03 a
    // check of the zero padding too.
    m.ReceivedUtc = Core::TDateTime::Encode(2026, 1, 5, 7, 3, 0);

    // This message is exported without a mail store. Nothing in this test creates the folder
    // seite.
    ExportMessageToHtml(nullptr, m, profile.Temp / "seite/nachricht.html");
    const std::string page = PageWithoutBom(profile.Temp / "seite/nachricht.html");
    // The body sits in one pre element with pre-wrap, so the CRLF and the two leading spaces reach
    // the page as written.
    EXPECT_NE(page.find("<pre style=\"white-space:pre-wrap;font-family:Tervane Sans,Arial,sans-serif\">"
                        "if a&lt;b then\r\n  x := &quot;y&quot;;</pre>"),
        std::string::npos)
        << page;
    EXPECT_NE(page.find("<title>a &lt; b &amp; &quot;c&quot;</title>"), std::string::npos);
    // The angle brackets around the addresses are escaped, while the b and br elements between the
    // fields stay markup.
    EXPECT_NE(page.find("<b>Von:</b> Kim Berger &lt;kim@example.test&gt;<br><b>An:</b> Lou Ahrens &lt;lou@example.test&gt;"
                        "<br><b>Datum:</b> 05.01.2026 07:03</div></div>"),
        std::string::npos)
        << page;
    // 22 is the length of <meta charset="utf-8">, so the policy must follow directly after the
    // first meta element. A policy in a meta element governs just what comes after it, hence its
    // place ahead of the message's content. With both elements missing the comparison fails as
    // well, since npos + 22 wraps to 21.
    EXPECT_EQ(page.find("<meta http-equiv=\"Content-Security-Policy\""), page.find("<meta") + 22) << page;

    ExportMessageToText(m, profile.Temp / "nachricht.txt");
    // The whole file is compared: CRLF after the header lines, a rule of 72 hyphens, and no line
    // end added after the body.
    EXPECT_EQ(PageWithoutBom(profile.Temp / "nachricht.txt"),
        "Betreff: a < b & \"c\"\r\nVon: Kim Berger <kim@example.test>\r\nAn: Lou Ahrens <lou@example.test>\r\n"
        "Datum: 05.01.2026 07:03\r\n"
            + std::string(72, '-') + "\r\nif a<b then\r\n  x := \"y\";");
}

// Content ids that are prefixes of one another, angle brackets, letter case, and a
// content type that tries to leave the attribute.
TEST(TMessageTextFiles, InlineImageReferencesAndMediaTypes)
{
    TFilesProfile profile;
    Domain::TMailMessage m = NewStoredMessage(profile, "Bilder");
    // Four places for a reference: double quotes, single quotes with an upper-case scheme, a CSS
    // url(), and running text. Replacing cid:img1 as a bare prefix would turn img10 into the first
    // image followed by a 0. cid:img1x names no attachment and stays as it is.
    m.BodyHtml = "<img src=\"cid:img1\"><img src='CID:img10'><div style=\"background:url(cid:img1)\"></div>cid:img1x";
    profile.Mails().SaveMessage(m);
    profile.AddAttachment(m, "a.png", "image/png", "A", "<img1>");
    // The media type is replaced as a whole by application/octet-stream, not cut at the quote.
    // This content id has no angle brackets, the one above has them, and both are found.
    profile.AddAttachment(m, "b.png", "image/png\" onerror=\"x", "B", "img10");
    ExportMessageToHtml(&profile.Mails(), m, profile.Temp / "bilder.html");
    const std::string page = PageWithoutBom(profile.Temp / "bilder.html");
    const std::string a = "data:image/png;base64," + Core::Base64Encode("A");
    const std::string b = "data:application/octet-stream;base64," + Core::Base64Encode("B");
    EXPECT_NE(page.find("<img src=\"" + a + "\"><img src='" + b + "'><div style=\"background:url(" + a + ")\"></div>cid:img1x"),
        std::string::npos)
        << page;
}

// The page of an HTML message opened in Chromium after the attachment files and their
// view copies are gone: the inline image shows from its data: URL, no script runs, and
// the remote image is never requested.
TEST(TMessageTextFiles, HtmlPageIsSelfContainedAndInert)
{
    if (!std::filesystem::exists(PageChromium))
        GTEST_SKIP() << "chromium-headless-shell is not installed";
    TFilesProfile profile;
    const uint16_t port = Testing::FreeLoopbackPort();
    const std::string serverLog = profile.Temp / "http.log";
    // Python's http.server logs a line for a request even when the file does not exist. The log
    // therefore shows an attempt to fetch remote.png although there is no such file.
    Testing::TPeerProcess server({"/usr/bin/python3", "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1",
                                     "--directory", profile.Temp.Path().string()},
        serverLog);
    ASSERT_TRUE(server.WaitForPort(port));

    Domain::TMailMessage m = NewStoredMessage(profile, "Aktiver Inhalt");
    // Each active part would leave its own trace: data-ran becomes head or onload, the title
    // becomes script or error, and the refresh and the remote image would show up in the server's
    // log.
    m.BodyHtml = "<html><head><meta http-equiv=\"refresh\" content=\"0;url=http://127.0.0.1:" + std::to_string(port)
        + "/refresh\"><script>document.documentElement.setAttribute('data-ran','head')</script></head>"
          "<body onload=\"document.documentElement.setAttribute('data-ran','onload')\">"
          "<p>Hallo</p><img id=\"remote\" src=\"http://127.0.0.1:"
        + std::to_string(port)
        + "/remote.png\"><img id=\"inline\" src=\"CID:bild1@example.test\" onerror=\"document.title='error'\">"
          "<SCRIPT type=\"text/javascript\">document.title='script'</SCRIPT></body></html>";
    profile.Mails().SaveMessage(m);
    const Domain::TMailAttachment image
        = profile.AddAttachment(m, "bild.png", "image/png", Core::Base64Decode(PagePngBase64), "<bild1@example.test>");
    // An attachment without content id changes nothing.
    profile.AddAttachment(m, "liste.txt", "text/plain", "Liste");
    const std::string page = profile.Temp / "seite/aktiv.html";
    ExportMessageToHtml(&profile.Mails(), m, page);
    const std::string written = PageWithoutBom(page);
    EXPECT_NE(written.find("src=\"data:image/png;base64," + PagePngBase64 + "\""), std::string::npos) << written;
    // These searches match lower case; the upper-case SCRIPT element is judged further down by the
    // title the browser reports.
    EXPECT_EQ(written.find("<script"), std::string::npos);
    EXPECT_EQ(written.find("onload"), std::string::npos);

    // As after the program ended: no attachment file, no view copy.
    std::filesystem::remove_all(profile.Root + "/" + m.Id);
    DropAttachmentViewCopy(image.LocalPath);

    // The harness lies beside the page, loads it in a frame and writes what it finds as JSON into
    // its own pre element. The frame's load event comes after its images have loaded or failed, so
    // the widths are final by then. A missing remote element would throw in the script and leave
    // the pre element empty.
    const std::string harness = profile.Temp / "seite/harness.html";
    Testing::WriteFile(harness,
        "<!doctype html><html><body><pre id=\"out\"></pre><iframe id=\"f\" src=\"aktiv.html\"></iframe><script>"
        "document.getElementById('f').onload = function () {"
        "  var d = this.contentDocument, img = d.getElementById('inline');"
        "  document.getElementById('out').textContent = JSON.stringify({title: d.title,"
        "    ran: d.documentElement.getAttribute('data-ran') || '', inlineWidth: img ? img.naturalWidth : -1,"
        "    remoteWidth: d.getElementById('remote').naturalWidth, text: d.body.innerText});"
        "};</script></body></html>");
    std::string dom;
    // The harness may read the frame's document only because of --allow-file-access-from-files, as
    // file URLs otherwise count as separate origins. The timeout program ends a hanging browser
    // after 120 seconds.
    Testing::RunProgram({"timeout", "120", PageChromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                            "--disable-extensions", "--allow-file-access-from-files",
                            "--user-data-dir=" + (profile.Temp / "chromium"), "--dump-dom", "file://" + harness},
        &dom);
    const size_t start = dom.find("<pre id=\"out\">");
    ASSERT_NE(start, std::string::npos) << dom;
    // 14 is the length of <pre id="out">, so the cut starts at the first character of its content.
    std::string json = dom.substr(start + 14, dom.find("</pre>", start) - start - 14);
    for (size_t at; (at = json.find("&quot;")) != std::string::npos;)
        json.replace(at, 6, "\"");
    // With exceptions off, text that is not JSON gives a discarded value, and the next line then
    // fails with the dumped DOM as its message.
    const nlohmann::json seen = nlohmann::json::parse(json, nullptr, false);
    ASSERT_TRUE(seen.is_object()) << dom;
    EXPECT_EQ(seen["title"], "Aktiver Inhalt");
    EXPECT_EQ(seen["ran"], "");
    // The image's real width is 1; a failed image would give 0 and a missing element -1.
    EXPECT_EQ(seen["inlineWidth"], 1);
    // A 404 would give 0 as well, so this width alone proves no silence. The log decides that
    // below.
    EXPECT_EQ(seen["remoteWidth"], 0);

    // The server answers (a request of our own) but saw nothing from the page.
    std::string ping;
    // There is no file named ping, so the server answers 404, urlopen raises and Python ends with
    // 1. A refused connection would also give 1, which is why the log must show the request.
    EXPECT_EQ(Testing::RunProgram({"/usr/bin/python3", "-c",
                  "import urllib.request,sys; urllib.request.urlopen('http://127.0.0.1:" + std::to_string(port) + "/ping')"},
                  &ping),
        1)
        << ping;
    // The server is ended before its log is read. The two absences below count for something
    // because GET /ping is found in the same log.
    server.Stop();
    const std::string log = Testing::ReadFile(serverLog);
    EXPECT_NE(log.find("GET /ping"), std::string::npos) << log;
    EXPECT_EQ(log.find("/remote.png"), std::string::npos) << log;
    EXPECT_EQ(log.find("/refresh"), std::string::npos) << log;
}

}
}
