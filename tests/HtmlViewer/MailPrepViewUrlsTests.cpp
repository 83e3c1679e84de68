/*
 * Checks how a mail's attachment references, image hints and links turn into URLs for display. The
 * `cid:` tests build attachments over real files in a temporary folder and compare the rewritten
 * HTML as an exact string. An in-memory reader stands in for the encrypted store and records the
 * paths it is asked for. The remaining tests need no files and pass literal paths, hints and links
 * straight to the helpers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "Core/Base64.h"
#include "HtmlViewer/MailPrep/MailViewUrls.h"
#include "TestPeers.h"

using namespace HtmlViewer;
using namespace Velmora::Infrastructure::Testing;

namespace {

// Attachments of a store whose files below "protected/" are encrypted: their content is
// only available in memory, and asking for a path would be a leak.
class TEnvelopeReader final : public IMailAttachmentContentReader {
public:
    bool AttachmentFileExists(const std::string& APath) override { return std::filesystem::exists(APath); }
    bool IsProtectedAttachment(const std::string& APath) override
    {
        // Both slashes are part of the match, so the file has to sit below a folder named exactly
        // "protected".
        return APath.find("/protected/") != std::string::npos;
    }
    std::string ReadAttachmentContent(const std::string& APath) override
    {
        // The recorded path lets a test prove that the content came through this reader.
        Read.insert(APath);
        return "plain image bytes";
    }
    std::set<std::string> Read;
};

TMailViewAttachment Inline(const std::string& AId, const std::string& APath, const std::string& AType = "image/png")
{
    TMailViewAttachment attachment;
    attachment.ContentId = AId;
    attachment.IsInline = true;
    attachment.LocalPath = APath;
    attachment.ContentType = AType;
    return attachment;
}

}

TEST(MailPrepViewUrls, CidReferencesBecomeFileUrlsOfStoredFiles)
{
    TTempFolder folder;
    const std::string path = folder.File("b\xC3\xA4 d.png");
    WriteFile(path, "png");
    const std::string url = "file://" + PercentEncodeUtf8Path(path);
    // The expected URL is built with the encoder itself, so this literal pins its output
    // separately: the two UTF-8 bytes C3 A4 become %C3%A4 and the space %20.
    EXPECT_NE(url.find("b%C3%A4%20d.png"), std::string::npos);
    const std::vector<TMailViewAttachment> attachments { Inline("<LOGO@X>", path) };
    // The stored id has angle brackets and capitals, yet matches the bare lower-case one. In the
    // unquoted form the space and the brackets belong to the reference, and only the last ">"
    // closes the tag.
    EXPECT_EQ(ReplaceCidUrls("<img src=\"cid:logo@x\"><img src=cid: <LOGO@X>>", attachments),
        "<img src=\"" + url + "\"><img src=" + url + ">");
    // Unknown ids, missing files and attachments that are not inline stay as written.
    EXPECT_EQ(ReplaceCidUrls("<img src=\"cid:other\">", attachments), "<img src=\"cid:other\">");
    // Id and file both fit the reference, so the inline flag alone decides.
    TMailViewAttachment notInline = Inline("a", path);
    notInline.IsInline = false;
    EXPECT_EQ(ReplaceCidUrls("cid:a", { notInline, Inline("b", folder.File("missing.png")) }), "cid:a");
    // Percent escapes in ids decode, "+" stays, a broken escape is compared as written.
    EXPECT_EQ(ReplaceCidUrls("cid:a%20b cid:c+d cid:e%zz", { Inline("a b", path), Inline("c+d", path), Inline("e%zz", path) }),
        url + " " + url + " " + url);
}

// The plaintext of an encrypted attachment never becomes a file: it is read in memory
// and shown as a data URL.
TEST(MailPrepViewUrls, ProtectedAttachmentsAreReadInMemory)
{
    TTempFolder folder;
    std::filesystem::create_directories(folder.File("protected"));
    const std::string path = folder.File("protected/logo.bin");
    // The bytes on disk differ from what the reader returns, so the expected Base64 text shows
    // which source was used.
    WriteFile(path, "ciphertext");
    TEnvelopeReader reader;
    const auto before = std::distance(std::filesystem::recursive_directory_iterator(folder.Path()), {});
    // The quote in this content type would end an attribute if copied into the HTML; the result
    // has to fall back to application/octet-stream.
    const std::string html = ReplaceCidUrls("<img src='cid:logo'>",
        { Inline("<logo>", path, "image/png\" onerror=\"x") }, reader);
    EXPECT_EQ(html, "<img src='data:application/octet-stream;base64," + Velmora::Core::Base64Encode("plain image bytes") + "'>");
    EXPECT_EQ(reader.Read.count(path), 1u);
    // An equal count of entries, subfolders included, shows that no decrypted copy was left in the
    // folder.
    EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(folder.Path()), {}), before);
    // A well-formed type is kept, but in lower case.
    EXPECT_EQ(ReplaceCidUrls("<img src='cid:logo'>", { Inline("logo", path, "IMAGE/PNG") }, reader),
        "<img src='data:image/png;base64," + Velmora::Core::Base64Encode("plain image bytes") + "'>");
}

TEST(MailPrepViewUrls, FileUrlsForEveryPathForm)
{
    EXPECT_EQ(BuildAttachmentFileUrl("  "), "");
    EXPECT_EQ(BuildAttachmentFileUrl("/var/a b.png"), "file:///var/a%20b.png");
    EXPECT_EQ(BuildAttachmentFileUrl("C:\\Mail\\x.png"), "file:///C:/Mail/x.png");
    // For a share the server takes the host position, hence two slashes after "file:" where a
    // local path has three.
    EXPECT_EQ(BuildAttachmentFileUrl("\\\\server\\share\\x.png"), "file://server/share/x.png");
}

TEST(MailPrepViewUrls, RemoteImageUrlsOfPreloadHints)
{
    std::vector<THtmlBrowserPreloadHint> hints = { { "//cdn.test/a.png", hbpkImage, {}, {} },
        { "https:\\\\cdn.test\\b.png", hbpkImage, {}, {} }, { "\"https://cdn.test/c.png\"", hbpkImage, {}, {} },
        { "https://cdn.test/s.css", hbpkStylesheet, {}, {} }, { "data:image/png;base64,AA", hbpkImage, {}, {} },
        { "img/rel.png", hbpkImage, {}, {} }, { "https://cdn.test/c.png", hbpkImage, {}, {} },
        { "https://cdn.test/C.png", hbpkImage, {}, {} } };
    // Eight hints leave four URLs in order of first appearance. The stylesheet, the data URL and
    // the relative path drop out, and the quoted c.png equals the later plain one once its quotes
    // are gone. C.png stays because case counts. Backslashes are turned only directly after the
    // scheme, not in the path.
    EXPECT_EQ(CollectRemoteImageUrls(hints), (std::vector<std::string> { "https://cdn.test/a.png",
        "https://cdn.test\\b.png", "https://cdn.test/c.png", "https://cdn.test/C.png" }));
}

TEST(MailPrepViewUrls, LinksAreCompletedAndOnlySafeOnesOpen)
{
    EXPECT_EQ(CompleteLinkUrlScheme(" www.example.com "), "https://www.example.com");
    EXPECT_EQ(CompleteLinkUrlScheme("//example.com/x"), "https://example.com/x");
    EXPECT_EQ(CompleteLinkUrlScheme("mailto:a@b"), "mailto:a@b");
    EXPECT_TRUE(IsFragmentLink("   #top"));
    for (const char* link : { "https://example.com/", "http://a", "mailto:a@b.test", "#part" })
        EXPECT_TRUE(IsOpenableMailLink(CompleteLinkUrlScheme(link))) << link;
    for (const char* link : { "javascript:alert(1)", "file:///etc/passwd", "../secret", "vbscript:x", "data:text/html,x",
             "https://a b", "smb://host/share" })
        EXPECT_FALSE(IsOpenableMailLink(CompleteLinkUrlScheme(link))) << link;
}
