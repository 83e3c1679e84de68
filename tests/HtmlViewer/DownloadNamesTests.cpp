/*
 * Checks the way from a download's address or header to a file on disk. A name is taken from
 * Content-Disposition, the URL or a suggestion, cleaned, and then given a number if the folder
 * already has a file so named. The loader tests run these steps together on data URLs, which need
 * no network, and check that a refused or failed download leaves nothing behind. The last test
 * covers how bytes of a given type become a document to show.
 */
#include "HtmlViewer/Resources/DownloadNames.h"
#include "HtmlViewer/Resources/ResourceLoader.h"

#include "TestPeers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

using namespace HtmlViewer;
using namespace Velmora::Infrastructure::Testing;

namespace {

std::vector<std::string> FilesIn(const std::string& AFolder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(AFolder))
        names.push_back(entry.path().filename().string());
    // The order in which a directory is listed is not defined, so the names are sorted before they
    // are compared.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DownloadNames, Sanitising)
{
    // Only the part after the last slash or backslash is kept, and a name of nothing but dots
    // becomes empty. Windows device names get a "_" in front even with an extension, while com10
    // is no device and stays. Characters that cannot stand in a file name become "_", and 300
    // letters are cut to 180.
    const std::pair<std::string, std::string> cases[] = {
        {"..\\..\\evil.exe", "evil.exe"},
        {"/etc/passwd", "passwd"},
        {"..", ""},
        {"...", ""},
        {"CON.txt", "_CON.txt"},
        {"com1", "_com1"},
        {"com10", "com10"},
        {".htaccess", "_htaccess"},
        {"name. . ", "name"},
        {"a\"b.txt", "a_b.txt"},
        {"in\xE2\x80\xAEvoice.exe", "in_voice.exe"}, // U+202E, the right-to-left override
        {"tab\there?.txt", "tab_here_.txt"},
        {std::string(300, 'n'), std::string(180, 'n')},
        // A byte that starts no UTF-8 sequence is replaced, never the end of the name.
        {"a\xD7" "b.pdf", "a_b.pdf"},
        {"\xFF\xFE.pdf", "__.pdf"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(SanitizeDownloadFileName(name), expected) << name;
    // The first candidate that is not empty after cleaning wins: ".." cleans to nothing, so the
    // second is taken. With none left the name is "download".
    EXPECT_EQ(ChooseDownloadFileName("..", "second.pdf"), "second.pdf");
    EXPECT_EQ(ChooseDownloadFileName("", "."), "download");
    // The query is dropped, percent escapes are decoded and "+" becomes a blank.
    EXPECT_EQ(FileNameFromUrl("https://h.test/docs/na%C3%AFve+cv.pdf?x=1"), "na\xC3\xAFve cv.pdf");
    // A path that ends in a slash has no last part, so there is no name.
    EXPECT_EQ(FileNameFromUrl("https://h.test/docs/"), "");
}

TEST(DownloadNames, ContentDisposition)
{
    // A readable UTF-8 extended form beats the plain parameter, even one that stands before it.
    // The charset name and the parameter names match in any case.
    const std::pair<const char*, const char*> cases[] = {
        {"attachment; filename*=UTF-8''na%C3%AFve%20r%C3%A9sum%C3%A9.pdf", "na\xC3\xAFve r\xC3\xA9sum\xC3\xA9.pdf"},
        {"attachment; filename=\"plain.pdf\"; filename*=utf-8'de'echt.pdf", "echt.pdf"},
        // Another charset: the extended form is refused and the plain parameter decides.
        {"attachment; filename*=ISO-8859-1''caf%E9.txt; filename=\"cafe.txt\"", "cafe.txt"},
        // Two extended forms: the plain one decides.
        {"attachment; filename*=UTF-8''a.txt; filename*=UTF-8''b.txt; filename=c.txt", "c.txt"},
        {"attachment; filename=\"a\\\"b.txt\"", "a\"b.txt"},
        {"inline; FILENAME = report.pdf ", "report.pdf"},
        // Bytes that are not UTF-8 are ISO-8859-1 characters: the name keeps its tail.
        {"attachment; filename=a\xD7" "b.pdf", "a\xC3\x97" "b.pdf"},
        {"attachment; filename=\"caf\xE9.txt\"", "caf\xC3\xA9.txt"},
    };
    for (const auto& [value, expected] : cases) {
        // A fresh string for each row, so a name left from the row before cannot pass for this
        // one.
        std::string name;
        EXPECT_TRUE(TryGetContentDispositionFileName(value, name)) << value;
        EXPECT_EQ(name, expected) << value;
    }
    // In turn: no name at all, the plain parameter twice, an empty name, an escape that is not
    // UTF-8 with no plain form to fall back on, and a quote left open.
    for (const char* value : {"attachment", "attachment; filename=a.txt; filename=b.txt", "attachment; filename=\"\"",
             "attachment; filename*=UTF-8''%FF.txt", "attachment; filename=\"open"}) {
        std::string name;
        EXPECT_FALSE(TryGetContentDispositionFileName(value, name)) << value;
    }
    std::string name;
    // An overlong value is refused as a whole, not cut to a shorter name.
    EXPECT_FALSE(TryGetContentDispositionFileName("attachment; filename=" + std::string(8200, 'x'), name));
}

TEST(DownloadNames, DataUrls)
{
    std::string bytes, mime;
    // A data URL without a type counts as text/plain.
    ASSERT_TRUE(TryDecodeDataUrl("data:,Hello", 100, bytes, mime));
    EXPECT_EQ(bytes, "Hello");
    EXPECT_EQ(mime, "text/plain");
    // "aGk=" decodes to two bytes, so a limit of 2 is just enough: the limit itself is still
    // allowed.
    ASSERT_TRUE(TryDecodeDataUrl("data:image/png;BASE64,aGk=", 2, bytes, mime));
    EXPECT_EQ(bytes, "hi");
    EXPECT_EQ(mime, "image/png");
    EXPECT_FALSE(TryDecodeDataUrl("data:image/png;base64,aGk=", 1, bytes, mime)); // one byte over
    EXPECT_FALSE(TryDecodeDataUrl("data:,100%zz", 100, bytes, mime));
    // The string held "hi" after the last success, so a failure empties it and hands out no
    // half-decoded bytes.
    EXPECT_TRUE(bytes.empty());
    ASSERT_TRUE(TryDecodeDataUrl("data:text/plain,a%20b+c", 100, bytes, mime));
    // In a data URL "+" is a plain character, unlike in FileNameFromUrl, where it becomes a blank.
    EXPECT_EQ(bytes, "a b+c");
    // The comma that separates the type from the data is required, even for empty data.
    EXPECT_FALSE(TryDecodeDataUrl("data:text/plain", 100, bytes, mime));
}

TEST(DownloadTargets, NumberedNamesNeverReplaceAFile)
{
    TTempFolder folder;
    WriteFile(folder.File("report.pdf"), "old");
    WriteFile(folder.File("report (1).pdf"), "old");
    WriteFile(folder.File("archive.tar.gz"), "old");
    WriteFile(folder.File("new1"), "n1");
    WriteFile(folder.File("new2"), "n2");
    // Both report.pdf and report (1).pdf are taken, so the first free number is 2.
    EXPECT_EQ(MoveToUniqueDownloadTarget(folder.File("new1"), folder.Path(), "report.pdf"), folder.File("report (2).pdf"));
    // The number goes before the last extension only, giving "archive.tar (1).gz".
    EXPECT_EQ(MoveToUniqueDownloadTarget(folder.File("new2"), folder.Path(), "archive.tar.gz"), folder.File("archive.tar (1).gz"));
    EXPECT_EQ(ReadFile(folder.File("report.pdf")), "old");
    EXPECT_THROW(MoveToUniqueDownloadTarget(folder.File("x"), folder.Path(), "../escape.txt"), EBrowserDownloadError);
}

// If a free name were looked up first and the file moved in a separate step, two threads could
// choose the same name and one file would replace the other. All sixteen ask for "same.bin" at
// once to provoke that.
TEST(DownloadTargets, ParallelMovesKeepEveryFile)
{
    TTempFolder folder;
    std::filesystem::create_directories(folder.File("in"));
    constexpr int count = 16;
    for (int i = 0; i < count; ++i)
        WriteFile(folder.File("in/" + std::to_string(i)), "content " + std::to_string(i));
    std::filesystem::create_directories(folder.File("out"));
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while the threads run. The folder
    // can be captured by reference, as it outlives the joins below.
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] { MoveToUniqueDownloadTarget(folder.File("in/" + std::to_string(i)), folder.File("out"), "same.bin"); });
    for (auto& thread : threads)
        thread.join();
    const auto names = FilesIn(folder.File("out"));
    ASSERT_EQ(names.size(), static_cast<size_t>(count));
    std::set<std::string> contents;
    for (const std::string& name : names)
        contents.insert(ReadFile(folder.File("out/" + name)));
    // Sixteen names alone would not prove it; sixteen different contents show that each file
    // arrived whole under its own name.
    EXPECT_EQ(contents.size(), static_cast<size_t>(count));
}

TEST(DownloadToDirectory, DataUrlsAndRefusals)
{
    TTempFolder folder;
    THtmlBrowserResourceLoader loader(16, 1 << 20);
    THtmlBrowserDownloadResult download;
    // The folder "dl" does not exist yet; the download creates it.
    ASSERT_TRUE(loader.DownloadToDirectory("data:,Hello", folder.File("dl"), download, 100));
    // A data URL carries no name, so the fallback is used.
    EXPECT_EQ(download.FileName, "download");
    EXPECT_EQ(download.Size, 5);
    // No HTTP request was made, yet a decoded data URL reports the status of a successful one.
    EXPECT_EQ(download.StatusCode, 200);
    EXPECT_EQ(ReadFile(folder.File("dl/download")), "Hello");
    // The suggested name is cleaned like any other, so "..\" cannot lead out of the folder.
    ASSERT_TRUE(loader.DownloadToDirectory("data:,Hi", folder.File("dl"), download, 100, "..\\note.txt"));
    EXPECT_EQ(download.FileName, "note.txt");
    WriteFile(folder.File("local.txt"), "x");
    EXPECT_FALSE(loader.DownloadToDirectory("file://" + folder.File("local.txt"), folder.File("none1"), download, 100));
    // A limit of 0 refuses the download; it does not mean "no limit".
    EXPECT_FALSE(loader.DownloadToDirectory("data:,Hello", folder.File("none2"), download, 0));
    EXPECT_FALSE(loader.DownloadToDirectory("data:,Hello", "  ", download, 100));
    // A refusal comes before the folder is made, so no empty folder is left.
    EXPECT_FALSE(std::filesystem::exists(folder.File("none1")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("none2")));
    // Just the two finished files: no working file stays beside them.
    EXPECT_EQ(FilesIn(folder.File("dl")), (std::vector<std::string> {"download", "note.txt"}));
}

TEST(DownloadToDirectory, ASavedFileOfAnotherSizeIsRemoved)
{
    TTempFolder folder;
    THtmlBrowserResourceLoader loader(16, 1 << 20);
    // Something writes to the file between the move and the size check.
    loader.SetDownloadCommitProbe([](const std::string& APath) { WriteFile(APath, "longer than before"); });
    THtmlBrowserDownloadResult download;
    EXPECT_FALSE(loader.DownloadToDirectory("data:,Hello", folder.Path(), download, 100));
    EXPECT_TRUE(FilesIn(folder.Path()).empty());
    // After a failure the result names no path, so a caller cannot open a file that was removed.
    EXPECT_TRUE(download.FullPath.empty());
}

TEST(NavigationDocuments, WrappingAndSniffing)
{
    // Parameters after the ";" and outer blanks are dropped and the rest is put in lower case, so
    // types can be compared as plain strings.
    EXPECT_EQ(NormalizeMimeType(" Text/HTML; charset=UTF-8"), "text/html");
    // A byte order mark and blanks before the first tag are skipped.
    EXPECT_TRUE(LooksLikeHtml("\xEF\xBB\xBF  <!DOCTYPE HTML><p>x"));
    // The markup has to come first: a tag further on in the text does not make it HTML.
    EXPECT_FALSE(LooksLikeHtml("plain <html>"));
    // Plain text is escaped before it goes into the pre element; without that, "<b" would be read
    // as the start of a tag.
    EXPECT_EQ(BytesToDocumentHtml("a<b & \"c\"", "text/plain"),
        "<!doctype html><html><head><meta charset=\"utf-8\"></head><body><pre style=\"white-space:pre-wrap;overflow-wrap:anywhere\">"
        "a&lt;b &amp; &quot;c&quot;</pre></body></html>");
    // Markup types are passed through unwrapped.
    EXPECT_EQ(BytesToDocumentHtml("<p>x</p>", "application/xhtml+xml"), "<p>x</p>");
    EXPECT_TRUE(IsTextLikeMimeType("application/ld+json"));
    EXPECT_FALSE(IsTextLikeMimeType("application/pdf"));
    EXPECT_TRUE(IsAttachmentDisposition(" Attachment ; filename=x"));
}

}
