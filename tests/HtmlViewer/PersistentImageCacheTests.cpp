/*
 * Runs the persistent image cache against a temporary folder and compares what it stores, returns
 * and deletes with exact file names, bytes, permission bits and counts. An entry is a pair, a
 * .data file with the image bytes and a .json file describing them, both named by the key of the
 * URL. The cache is state of the whole process, so the fixture configures it before a test and
 * switches it off afterwards. Time comes from a clock the tests move by hand, which lets them step
 * over an expiry limit by a single millisecond.
 */
#include "HtmlViewer/Resources/PersistentImageCache.h"

#include "TestPeers.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

using namespace HtmlViewer;
using namespace Velmora::Infrastructure::Testing;
using Velmora::Core::TDateTime;

namespace {

std::vector<std::string> FilesIn(const std::string& AFolder)
{
    std::vector<std::string> names;
    std::error_code error;
    // The error code form gives an empty list for a folder that does not exist, where the plain
    // constructor would throw.
    for (const auto& entry : std::filesystem::directory_iterator(AFolder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t ModeOf(const std::string& APath)
{
    // Starts as zeroes, so a path that cannot be read gives mode 0 and fails a comparison with
    // 0600 or 0700.
    struct stat info {};
    ::stat(APath.c_str(), &info);
    return info.st_mode & 0777;
}

void SetWriteTime(const std::string& APath, TDateTime AWhen)
{
    const int64_t ms = AWhen.UnixMilliseconds();
    // The first entry is the access time, the second the modification time. 1500 ms becomes 1
    // second and 500 * 1000000 = 500000000 nanoseconds.
    timespec times[2] = {{ms / 1000, (ms % 1000) * 1000000}, {ms / 1000, (ms % 1000) * 1000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, APath.c_str(), times, 0), 0);
}

class PersistentImageCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The first hook is the clock the cache asks. It captures this, so TearDown has to take it
        // out again before the fixture is gone.
        SetPersistentImageCacheHooks({[this] { return Clock.load(); }, {}, {}});
        Folder = Temp.File("remote-images");
        ConfigurePersistentImageCache(Folder, 21);
    }
    void TearDown() override
    {
        ConfigurePersistentImageCache("", 21);
        SetPersistentImageCacheHooks({});
    }
    std::string Data(const std::string& AUrl) const { return Folder + "/" + PersistentImageKey(AUrl) + ".data"; }
    std::string Meta(const std::string& AUrl) const { return Folder + "/" + PersistentImageKey(AUrl) + ".json"; }
    bool Load(const std::string& AUrl)
    {
        return TryLoadPersistentImage(AUrl, Bytes, FinalUrl, ContentType);
    }

    TTempFolder Temp;
    std::string Folder;
    // Atomic because the race test stores from two threads, and the clock hook may read it on
    // either.
    std::atomic<TDateTime> Clock {TDateTime::Encode(2024, 3, 5, 7, 8, 9, 10)};
    std::string Bytes, FinalUrl, ContentType;
};

TEST_F(PersistentImageCache, NamesAreTheSha256OfTheNormalisedUrl)
{
    const std::string url = "https://img.test/a.png?u=Anna";
    std::string digest;
    // sha256sum without a file name digests its input and prints 64 hex digits followed by more
    // text, hence the substr. A separate program gives a digest that does not depend on the
    // cache's own code.
    ASSERT_EQ(RunProgram({"sha256sum"}, &digest, url), 0);
    EXPECT_EQ(PersistentImageKey(" \t" + url + "\r\n "), digest.substr(0, 64));
    // Line breaks inside the URL are dropped as well, not only the white space around it.
    EXPECT_EQ(PersistentImageKey("https://img.test/a\r\n.png?u=Anna"), digest.substr(0, 64));
    EXPECT_EQ(PersistentImageKey(" \n\t"), "");
    ASSERT_TRUE(StorePersistentImage(" " + url + "\n", "https://cdn.test/a.png", "image/png", "png"));
    EXPECT_EQ(FilesIn(Folder), (std::vector<std::string> {digest.substr(0, 64) + ".data", digest.substr(0, 64) + ".json"}));
    ASSERT_TRUE(Load(url));
    EXPECT_FALSE(HasPersistentImage("https://img.test/A.png?u=Anna")); // letter case counts
}

TEST_F(PersistentImageCache, MetadataBytesAndModes)
{
    const std::string url = "https://img.test/\xC3\xBC.png";
    ASSERT_TRUE(StorePersistentImage(url, "  https://cdn.test/\"x\" ", " image/png ", "12345"));
    // Compared byte for byte: a UTF-8 byte order mark first, the ü of the URL written as an ASCII
    // escape, the final URL and content type trimmed, and the time with three digits of
    // milliseconds, 10 becoming .010.
    EXPECT_EQ(ReadFile(Meta(url)), "\xEF\xBB\xBF{\"version\":1,\"url\":\"https://img.test/\\u00FC.png\","
                                   "\"finalUrl\":\"https://cdn.test/\\\"x\\\"\",\"contentType\":\"image/png\","
                                   "\"storedAtUtc\":\"2024-03-05T07:08:09.010Z\",\"byteCount\":5}");
    EXPECT_EQ(ReadFile(Data(url)), "12345");
    EXPECT_EQ(ModeOf(Folder), 0700u);
    EXPECT_EQ(ModeOf(Data(url)), 0600u);
    EXPECT_EQ(ModeOf(Meta(url)), 0600u);
    ASSERT_TRUE(Load(url));
    EXPECT_EQ(Bytes, "12345");
    EXPECT_EQ(FinalUrl, "https://cdn.test/\"x\"");
    EXPECT_EQ(ContentType, "image/png");
    // A folder that exists wider than 0700 is narrowed when configured.
    const std::string wide = Temp.File("wide");
    std::filesystem::create_directories(wide);
    ::chmod(wide.c_str(), 0755);
    ConfigurePersistentImageCache(wide, 21);
    EXPECT_EQ(ModeOf(wide), 0700u);
}

TEST_F(PersistentImageCache, SizeLimits)
{
    EXPECT_TRUE(StorePersistentImage("https://img.test/max", "", "", std::string(MaxPersistentImageBytes, 'm')));
    EXPECT_FALSE(StorePersistentImage("https://img.test/over", "", "", std::string(MaxPersistentImageBytes + 1, 'o')));
    EXPECT_FALSE(StorePersistentImage("https://img.test/empty", "", "", ""));
    EXPECT_FALSE(StorePersistentImage("  ", "", "", "x"));
    // The accepted image left its .data and .json; the refused calls wrote no file.
    EXPECT_EQ(FilesIn(Folder).size(), 2u);
}

TEST_F(PersistentImageCache, ExpiryBoundaryDeletes)
{
    ConfigurePersistentImageCache(Folder, -5); // counts as one day
    const TDateTime stored = Clock.load();
    ASSERT_TRUE(StorePersistentImage("https://img.test/e", "", "", "e"));
    // One millisecond before the day is full the entry is still there. At exactly one day it has
    // expired, so the limit itself belongs to the expired side.
    Clock = stored.AddDays(1).AddMilliseconds(-1);
    EXPECT_TRUE(HasPersistentImage("https://img.test/e"));
    Clock = stored.AddDays(1);
    // Load deletes both files itself when it finds the entry expired; no cleanup runs in this
    // test.
    EXPECT_FALSE(Load("https://img.test/e"));
    EXPECT_FALSE(std::filesystem::exists(Data("https://img.test/e")));
    EXPECT_FALSE(std::filesystem::exists(Meta("https://img.test/e")));
}

TEST_F(PersistentImageCache, MismatchedEntriesAreDeletedOnLoad)
{
    const std::string url = "https://img.test/m";
    ASSERT_TRUE(StorePersistentImage(url, "", "", "abc"));
    const std::string good = ReadFile(Meta(url));
    // AFrom has to occur in the good metadata: for a text not found, find gives npos and replace
    // throws.
    const auto replaced = [&](const std::string& AFrom, const std::string& ATo) {
        std::string text = good;
        text.replace(text.find(AFrom), AFrom.size(), ATo);
        return text;
    };
    const std::pair<const char*, std::string> cases[] = {
        {"other url", replaced("img.test/m", "img.test/n")},
        {"version 0", replaced("\"version\":1", "\"version\":0")},
        {"byte count", replaced("\"byteCount\":3", "\"byteCount\":4")},
        {"no byte count", replaced(",\"byteCount\":3", "")},
        {"bad date", replaced("2024-03-05T", "2024-13-05T")},
        {"not json", "\xEF\xBB\xBF{"},
    };
    for (const auto& [name, metadata] : cases) {
        // Stored anew in each round, since a failed load deletes the pair.
        ASSERT_TRUE(StorePersistentImage(url, "", "", "abc"));
        WriteFile(Meta(url), metadata);
        EXPECT_FALSE(Load(url)) << name;
        EXPECT_TRUE(Bytes.empty()) << name;
        EXPECT_TRUE(FilesIn(Folder).empty()) << name;
    }
    // A missing half is absent, and nothing is deleted.
    ASSERT_TRUE(StorePersistentImage(url, "", "", "abc"));
    std::filesystem::remove(Data(url));
    EXPECT_FALSE(Load(url));
    EXPECT_TRUE(std::filesystem::exists(Meta(url)));
}

TEST_F(PersistentImageCache, CleanupRemovesOrphansAndOldTemporaryFiles)
{
    ASSERT_TRUE(StorePersistentImage("https://img.test/keep", "", "", "k"));
    WriteFile(Folder + "/" + std::string(64, 'a') + ".data", "orphan");
    const std::string old = Folder + "/" + std::string(64, 'b') + ".data.OLD.tmp";
    const std::string young = Folder + "/" + std::string(64, 'b') + ".json.YOUNG.tmp";
    WriteFile(old, "x");
    WriteFile(young, "x");
    // The write times are set relative to the test clock, which stands in 2024. 25 and 23 hours
    // lie on either side of the age limit, and these names carry no process number that could
    // decide instead.
    SetWriteTime(old, Clock.load().AddHours(-25));
    SetWriteTime(young, Clock.load().AddHours(-23));
    // Metadata without a URL, and an expired entry written by hand.
    WriteFile(Folder + "/" + std::string(64, 'c') + ".json", "{\"version\":1,\"storedAtUtc\":\"2024-03-05T07:08:09Z\"}");
    const std::string expired = "https://img.test/expired";
    ASSERT_TRUE(StorePersistentImage(expired, "", "", "x"));
    std::string meta = ReadFile(Meta(expired));
    // From 2024-02-01 to the clock's 2024-03-05 it is 33 days, more than the 21 configured.
    meta.replace(meta.find("2024-03-05"), 10, "2024-02-01");
    WriteFile(Meta(expired), meta);

    // Five files go but four are counted, because the expired entry counts once for its .data and
    // .json.
    EXPECT_EQ(CleanupPersistentImageCache(), 4); // orphan, old .tmp, URL-less metadata, expired entry
    const std::string keep = PersistentImageKey("https://img.test/keep");
    std::vector<std::string> expected {std::string(64, 'b') + ".json.YOUNG.tmp", keep + ".data", keep + ".json"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(Folder), expected);
}

// Links, FIFOs and folders planted in the cache go at the cleanup (a link's target stays),
// and the temporary files of a writer that is gone go at once, whatever their age.
TEST_F(PersistentImageCache, CleanupRemovesPlantedEntriesAndTheTemporariesOfDeadWriters)
{
    ASSERT_TRUE(StorePersistentImage("https://img.test/keep", "", "", "k"));
    const std::string keep = PersistentImageKey("https://img.test/keep");
    const std::string target = Temp.File("elsewhere.data");
    WriteFile(target, "theirs");
    std::filesystem::create_symlink(target, Folder + "/" + std::string(64, 'a') + ".data");
    std::filesystem::create_symlink(target, Folder + "/" + std::string(64, 'a') + ".json");
    ASSERT_EQ(::mkfifo((Folder + "/" + std::string(64, 'd') + ".json").c_str(), 0600), 0);
    std::filesystem::create_directory(Folder + "/" + std::string(64, 'e') + ".json");
    const pid_t child = ::fork();
    // _exit skips the exit handlers inherited from the test program. Once waitpid has collected
    // the child, its number no longer names a process; until then it would.
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string dead = Folder + "/" + std::string(64, 'b') + ".data." + std::to_string(child) + "-9F1E.tmp";
    // The parent of the test process stands for a writer that is still running and is not this
    // process.
    const std::string live = Folder + "/" + std::string(64, 'b') + ".json." + std::to_string(::getppid()) + "-9F1E.tmp";
    WriteFile(dead, "x");
    WriteFile(live, "x");

    // Two links, the FIFO, the folder and the temporary file of the dead writer. The links count
    // singly although they share a key.
    EXPECT_EQ(CleanupPersistentImageCache(), 5);
    std::vector<std::string> expected {std::string(64, 'b') + ".json." + std::to_string(::getppid()) + "-9F1E.tmp", keep + ".data",
        keep + ".json"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(Folder), expected);
    EXPECT_EQ(ReadFile(target), "theirs");
}

TEST_F(PersistentImageCache, ByteBoundDropsTheOldestEntries)
{
    // Three entries of 1000 bytes fill the bound of 3000 exactly, so 2, 3 and 4 stay. The bound
    // can thus count the image bytes alone; with the metadata added, three entries would not fit.
    ConfigurePersistentImageCache(Folder, 21, 3000);
    for (int i = 0; i < 5; ++i) {
        // A second apart, so that the entries have a definite order of age.
        Clock = Clock.load().AddSeconds(1);
        ASSERT_TRUE(StorePersistentImage("https://img.test/" + std::to_string(i), "", "", std::string(1000, 'x')));
    }
    CleanupPersistentImageCache();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(HasPersistentImage("https://img.test/" + std::to_string(i)), i >= 2) << i;
}

TEST_F(PersistentImageCache, ConcurrentStoresOfOneUrlLeaveOneConsistentPair)
{
    const std::string url = "https://img.test/race";
    std::vector<std::thread> threads;
    for (char letter : {'A', 'B'})
        threads.emplace_back([&, letter] {
            // The final URL names letter and length, so 17 bytes of 'A' belong to A17. Data of one
            // store beside metadata of another would show as a mismatch.
            for (int i = 1; i <= 40; ++i)
                StorePersistentImage(url, std::string(1, letter) + std::to_string(i), "image/png", std::string(i, letter));
        });
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(Load(url));
    // The metadata names the bytes it describes.
    EXPECT_EQ(FinalUrl, std::string(1, Bytes[0]) + std::to_string(Bytes.size()));
    EXPECT_EQ(FilesIn(Folder).size(), 2u); // no temporary file left
}

TEST_F(PersistentImageCache, FolderChangeAbortsAStore)
{
    const std::string other = Temp.File("other");
    // The second hook runs in the middle of the store and moves the cache to another folder. The
    // store has to give up then and leave a file in neither.
    SetPersistentImageCacheHooks({[this] { return Clock.load(); }, [&] { ConfigurePersistentImageCache(other, 21); }, {}});
    EXPECT_FALSE(StorePersistentImage("https://img.test/moved", "", "", "x"));
    EXPECT_TRUE(FilesIn(Folder).empty());
    EXPECT_TRUE(FilesIn(other).empty());
}

TEST_F(PersistentImageCache, ShutdownStopsACleanupBetweenFiles)
{
    // 63 letters and a digit give names as long as a key, and the metadata {} names no URL, so the
    // cleanup has a reason to remove them.
    for (int i = 0; i < 10; ++i)
        WriteFile(Folder + "/" + std::string(63, 'd') + std::to_string(i) + ".json", "{}");
    // The third hook gets the number of files done. Shutting down at 3 leaves 10 - 3 = 7 files.
    SetPersistentImageCacheHooks({[this] { return Clock.load(); }, {}, [](int32_t AFilesDone) {
                                      if (AFilesDone == 3)
                                          ShutdownPersistentImageCache();
                                  }});
    EXPECT_EQ(CleanupPersistentImageCache(), 3);
    EXPECT_EQ(FilesIn(Folder).size(), 7u);
    // Configuring again starts the cache again.
    SetPersistentImageCacheHooks({[this] { return Clock.load(); }, {}, {}});
    ConfigurePersistentImageCache("", 21);
    ConfigurePersistentImageCache(Folder, 21);
    CleanupPersistentImageCache();
    EXPECT_TRUE(FilesIn(Folder).empty());
}

TEST_F(PersistentImageCache, WithoutFolderEverythingIsOff)
{
    // A folder name of spaces counts as none. The calls then answer false or 0 instead of
    // throwing.
    ConfigurePersistentImageCache("   ", 21);
    EXPECT_FALSE(StorePersistentImage("https://img.test/x", "", "", "x"));
    EXPECT_FALSE(Load("https://img.test/x"));
    EXPECT_FALSE(HasPersistentImage("https://img.test/x"));
    EXPECT_FALSE(RemovePersistentImage("https://img.test/x"));
    EXPECT_EQ(CleanupPersistentImageCache(), 0);
}

TEST(PersistentImageDates, IsoForms)
{
    TDateTime value;
    ASSERT_TRUE(TryParseIsoUtc("2024-03-05T07:08:09.010Z", value));
    EXPECT_EQ(value, TDateTime::Encode(2024, 3, 5, 7, 8, 9, 10));
    // The offset is subtracted: 09:08:09 at +02:00 is 07:08:09 UTC, and a missing fraction means 0
    // ms.
    ASSERT_TRUE(TryParseIsoUtc("2024-03-05T09:08:09+02:00", value));
    EXPECT_EQ(value, TDateTime::Encode(2024, 3, 5, 7, 8, 9));
    for (const char* bad : {"2024-02-30T00:00:00Z", "2024-03-05 07:08:09Z", "2024-03-05T07:08:09", "2024-03-05T07:08:09.Z", ""})
        EXPECT_FALSE(TryParseIsoUtc(bad, value)) << bad;
}

}
