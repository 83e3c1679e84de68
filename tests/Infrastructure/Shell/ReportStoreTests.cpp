// The report store on a temporary folder: names and their refusal, slugs and unique
// names, the listing order, renaming and its errors, and the default reports.

#include "Core/Exceptions.h"
#include "Infrastructure/Shell/ReportStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace Velmora::Infrastructure {

namespace {

// FFolder is only a path until a store is constructed on it; the fixture creates just FRoot. A
// test therefore builds its store first and plants files afterwards, and TearDown removes whatever
// either left below FRoot.
class ReportStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string that
        // lives until the result is copied into FRoot.
        std::string pattern = (fs::temp_directory_path() / "velmora-reports-XXXXXX").string();
        FRoot = ::mkdtemp(pattern.data());
        FFolder = FRoot + "/Reports";
    }
    void TearDown() override { fs::remove_all(FRoot); }
    // Writes past the store, so a test can plant files the store did not make. The temporary
    // stream closes at the end of the statement, so the bytes are on disk for the next line. A
    // stream does not create folders: without FFolder nothing is written and nothing is raised.
    void Touch(const std::string& AFile, const std::string& AText = "{}") { std::ofstream(FFolder + "/" + AFile) << AText; }
    std::string FRoot;
    std::string FFolder;
};

// Binary mode returns the bytes unchanged. A file that cannot be opened gives "" just like an
// empty one.
std::string ReadAll(const std::string& AFile)
{
    std::ifstream in(AFile, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

}

TEST_F(ReportStore, CreatesItsFolderAndDropsTheTrailingSeparator)
{
    // Three levels are absent here: FFolder, "deep" and "er".
    TBrimvaleReportStore store(FFolder + "/deep/er/");
    EXPECT_EQ(store.Directory(), FFolder + "/deep/er");
    EXPECT_TRUE(fs::is_directory(FFolder + "/deep/er"));
}

TEST_F(ReportStore, InvalidNamesAreRefusedBeforeTheDiskIsTouched)
{
    TBrimvaleReportStore store(FFolder);
    for (const char* name : { "", "   ", "a\\b", "a/b", "c:x", "wer?", "a*", "a|b", "<a>", "\"a\"", "tab\there", "..", "." }) {
        try {
            std::string json;
            // A bad name has to raise; returning false, as for a report that does not exist, would
            // run into ADD_FAILURE.
            store.ReadReport(name, json);
            ADD_FAILURE() << "accepted '" << name << "'";
        } catch (const Core::EArgumentException& error) {
            EXPECT_EQ(error.Message(), std::string("Ungültiger Berichtsname \"") + name + "\".");
        }
        EXPECT_THROW(store.WriteReport(name, "{}"), Core::EArgumentException) << name;
        EXPECT_THROW(store.DeleteReport(name), Core::EArgumentException) << name;
    }
    // Blanks inside and at the ends are file-name characters.
    EXPECT_NO_THROW(store.WriteReport(" mail--mit blank ", "{}"));
}

TEST_F(ReportStore, ReadWriteAndTheListingOrder)
{
    TBrimvaleReportStore store(FFolder);
    // The marker text shows that a failed read empties the output instead of leaving the caller's
    // old value in it.
    std::string json = "not read";
    EXPECT_FALSE(store.ReadReport("mail--standard", json));
    EXPECT_EQ(json, "");
    store.WriteReport("mail--standard", "{\"Bericht\":\"Übersicht\"}");
    EXPECT_EQ(ReadAll(FFolder + "/mail--standard.vrp"), "{\"Bericht\":\"Übersicht\"}");
    store.WriteReport("mail--standard", "{}");
    ASSERT_TRUE(store.ReadReport("mail--standard", json));
    EXPECT_EQ(json, "{}");
    // The three leading bytes are the UTF-8 byte order mark. Reading drops them, so the caller
    // gets text that starts with the brace.
    Touch("bom.vrp", "\xEF\xBB\xBF{\"a\":1}");
    ASSERT_TRUE(store.ReadReport("bom", json));
    EXPECT_EQ(json, "{\"a\":1}");

    Touch("b.vrp");
    Touch("A.vrp");
    Touch("c.txt");
    fs::create_directories(FFolder + "/sub");
    std::ofstream(FFolder + "/sub/inner.vrp") << "{}";
    // c.txt has another extension and inner.vrp lies one level down, so neither is listed. The
    // names come without ".vrp", and "b" precedes the longer "bom".
    EXPECT_EQ(store.ReportNames(), (std::vector<std::string> { "A", "b", "bom", "mail--standard" }));
    store.DeleteReport("b");
    store.DeleteReport("b"); // already gone: nothing
    EXPECT_EQ(store.ReportNames(), (std::vector<std::string> { "A", "bom", "mail--standard" }));
}

TEST_F(ReportStore, SlugsAndUniqueNames)
{
    // A run of other characters becomes one hyphen, hyphens at the ends go, and letters are
    // lowered beyond ASCII too. In "Q3 / 2026 -- Plan" both " / " and " -- " shrink to "-", which
    // gives "q3-2026-plan". When nothing remains, the slug is "bericht".
    struct {
        const char* Caption;
        const char* Slug;
    } cases[] = {
        { "Eigener Bericht", "eigener-bericht" },
        { "  Eigener   Bericht!!  ", "eigener-bericht" },
        { "!!!", "bericht" },
        { "", "bericht" },
        { "Größe & Übersicht", "größe-übersicht" },
        { "Q3 / 2026 -- Plan", "q3-2026-plan" },
        { "ΣΟΦΙΑ", "σοφια" },
        { "-a-", "a" },
    };
    for (const auto& row : cases)
        EXPECT_EQ(ReportSlug(row.Caption), row.Slug) << row.Caption;

    TBrimvaleReportStore store(FFolder);
    // The name is free, so it comes back without a number. Asking does not reserve it: Touch has
    // to create the file before the next call moves on to "-2", and both files must exist before
    // it reaches "-3".
    EXPECT_EQ(store.UniqueName("mail", "Eigener Bericht"), "mail--eigener-bericht");
    Touch("mail--eigener-bericht.vrp");
    EXPECT_EQ(store.UniqueName("mail", "Eigener Bericht"), "mail--eigener-bericht-2");
    Touch("mail--eigener-bericht-2.vrp");
    EXPECT_EQ(store.UniqueName("mail", "Eigener Bericht"), "mail--eigener-bericht-3");
    EXPECT_EQ(store.UniqueName("task", "..."), "task--bericht");
}

TEST_F(ReportStore, RenameAndItsErrors)
{
    TBrimvaleReportStore store(FFolder);
    // Different contents tell the two files apart, so a refused rename that had still overwritten
    // or swapped them would show.
    Touch("mail--a.vrp", "A");
    Touch("mail--b.vrp", "B");
    try {
        store.RenameReport("mail--a", "mail--b");
        ADD_FAILURE() << "renamed onto an existing report";
    } catch (const Core::Exception& error) {
        EXPECT_EQ(error.Message(), "Bericht \"mail--b\" ist bereits vorhanden.");
    }
    EXPECT_EQ(ReadAll(FFolder + "/mail--a.vrp"), "A");
    EXPECT_EQ(ReadAll(FFolder + "/mail--b.vrp"), "B");
    try {
        store.RenameReport("mail--fehlt", "mail--c");
        ADD_FAILURE() << "renamed a missing report";
    } catch (const Core::EFileNotFoundException& error) {
        EXPECT_EQ(error.Message(), "Bericht \"mail--fehlt\" wurde nicht gefunden.");
    }
    store.RenameReport("mail--a", "MAIL--A"); // only the letter case differs: nothing
    EXPECT_EQ(store.ReportNames(), (std::vector<std::string> { "mail--a", "mail--b" }));
    store.RenameReport("mail--a", "mail--c");
    EXPECT_EQ(store.ReportNames(), (std::vector<std::string> { "mail--b", "mail--c" }));
    EXPECT_EQ(ReadAll(FFolder + "/mail--c.vrp"), "A");
    // mail--c exists at this point, so the refusal can only come from the new name.
    EXPECT_THROW(store.RenameReport("mail--c", "x/y"), Core::EArgumentException);
}

TEST_F(ReportStore, DefaultReportsAreWrittenOnlyWhereNoneCanBeRead)
{
    TBrimvaleReportStore store(FFolder);
    // Captured by reference, so the count can be reset between the passes and shows how often a
    // standard report was really built.
    int built = 0;
    auto standard = [&built](const std::string& AKind) {
        ++built;
        return "{\"kind\":\"" + AKind + "\"}";
    };
    store.EnsureDefaultReports(standard);
    EXPECT_EQ(built, 5);
    EXPECT_EQ(store.ReportNames(), (std::vector<std::string> { "calendar--standard", "contact--standard",
                                       "mail--standard", "note--standard", "task--standard" }));
    EXPECT_EQ(ReadAll(FFolder + "/task--standard.vrp"), "{\"kind\":\"task\"}");
    built = 0;
    store.EnsureDefaultReports(standard);
    EXPECT_EQ(built, 0);
    // A damaged or empty file stays.
    Touch("mail--standard.vrp", "");
    // Of the five files one is now empty and one is gone. A count of 1 means that just the absent
    // one was built again.
    fs::remove(FFolder + "/note--standard.vrp");
    store.EnsureDefaultReports(standard);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(ReadAll(FFolder + "/mail--standard.vrp"), "");
}

TEST_F(ReportStore, TheFolderIsMadePrivate)
{
    const mode_t old = ::umask(022);
    // Under umask 022 a folder made with the usual 0777 ends up as 0755, so 0700 below must come
    // from the store. The mask belongs to the whole process and is put back before an assertion
    // can leave the test.
    TBrimvaleReportStore store(FFolder);
    ::umask(old);
    struct stat info {};
    ASSERT_EQ(::stat(FFolder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A link, a FIFO or a folder in a report's place is never read (nor followed, nor waited
// on), and an oversized file is not read whole: each goes out of the way, the report is
// missing and the standard report takes its place.
TEST_F(ReportStore, ReportsAreReadOnlyFromRegularFilesOfBoundedSize)
{
    TBrimvaleReportStore store(FFolder);
    const std::string secret = FRoot + "/geheim.txt";
    std::ofstream(secret) << "{\"fremd\":1}";
    // The link points to a readable file with valid JSON, so following it would make the read
    // succeed.
    fs::create_symlink(secret, FFolder + "/mail--standard.vrp");
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here:
    // a plain open would hang the test.
    ASSERT_EQ(::mkfifo((FFolder + "/calendar--standard.vrp").c_str(), 0600), 0);
    fs::create_directories(FFolder + "/contact--standard.vrp");
    {
        std::ofstream big(FFolder + "/task--standard.vrp", std::ios::binary);
        // Seeking before writing gives a file of 17 MiB plus one byte, mostly a hole that takes
        // hardly any disk space. The block closes the stream before the store looks at the file.
        big.seekp(17 * 1024 * 1024);
        big << "x";
    }
    std::string json = "unverändert";
    for (const char* name : { "mail--standard", "calendar--standard", "contact--standard", "task--standard" }) {
        EXPECT_FALSE(store.ReadReport(name, json)) << name;
        EXPECT_EQ(json, "") << name;
    }
    // The link and the FIFO are gone, the folder and the large file set aside with the date.
    EXPECT_FALSE(fs::exists(fs::symlink_status(FFolder + "/mail--standard.vrp")));
    // symlink_status looks at the entry itself; a plain exists would follow a link and call a
    // dangling one absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(FFolder + "/calendar--standard.vrp")));
    EXPECT_EQ(ReadAll(secret), "{\"fremd\":1}");
    int setAside = 0;
    // Two entries are expected, from contact--standard and task--standard.
    for (const auto& entry : fs::directory_iterator(FFolder))
        if (entry.path().filename().string().find(".vrp.set-aside-") != std::string::npos)
            ++setAside;
    EXPECT_EQ(setAside, 2);
    EXPECT_TRUE(store.ReportNames().empty());
    store.EnsureDefaultReports([](const std::string& AKind) { return "{\"kind\":\"" + AKind + "\"}"; });
    EXPECT_TRUE(store.ReadReport("mail--standard", json));
    EXPECT_EQ(json, "{\"kind\":\"mail\"}");
    EXPECT_EQ(fs::symlink_status(FFolder + "/mail--standard.vrp").type(), fs::file_type::regular);

    // A link is not listed as a report.
    fs::create_symlink(secret, FFolder + "/mail--link.vrp");
    // The standard reports are in this list as well, so the test looks for the one name instead of
    // comparing the whole list.
    const std::vector<std::string> names = store.ReportNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "mail--link"), 0);
}

}
