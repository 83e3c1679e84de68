/*
 * Checks how a download is held while it arrives and how redirects and size limits are judged. The
 * capture keeps bytes in memory up to a threshold, then moves them to a temporary file, which it
 * deletes on destruction unless the caller has renamed it and detached it. The tracker answers,
 * for redirects and for received data, whether to go on or stop, and keeps the address reached so
 * far. The tests share no state and use temporary folders where files are needed.
 */
#include "HtmlViewer/Resources/RedirectTracker.h"
#include "HtmlViewer/Resources/ResponseCapture.h"

#include "TestPeers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace HtmlViewer;
using Velmora::Infrastructure::Testing::ReadFile;
using Velmora::Infrastructure::Testing::TTempFolder;

namespace {

std::vector<std::string> FilesIn(const std::string& AFolder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(AFolder))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(ResponseCapture, SpillsBeyondTheThresholdAndReadsBack)
{
    TTempFolder folder;
    const std::string chunk(600000, 'c');
    {
        // The threshold of 1048576 lies between one chunk (600000) and two (1200000), so the
        // second call is the one that spills.
        THtmlBrowserResponseCapture capture(folder.File("downloads"), 1048576);
        capture.ReceiveData(chunk.data(), chunk.size());
        EXPECT_TRUE(capture.TempPath().empty()); // still in memory
        capture.ReceiveData(chunk.data(), chunk.size());
        EXPECT_EQ(capture.Size(), 1200000);
        ASSERT_FALSE(capture.TempPath().empty());
        const auto names = FilesIn(folder.File("downloads"));
        ASSERT_EQ(names.size(), 1u);
        // The prefix has 12 characters and .part has 5, which leaves 12 for the middle.
        EXPECT_TRUE(names[0].rfind(".velbrowser-", 0) == 0 && names[0].size() == 12 + 8 + 1 + 3 + 5) << names[0];
        EXPECT_TRUE(names[0].ends_with(".part"));
        struct stat info {};
        ASSERT_EQ(::stat(capture.TempPath().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        std::string bytes;
        // The argument is a size limit: one byte less than the content is refused and leaves the
        // output empty.
        EXPECT_FALSE(capture.ReadBytes(1199999, bytes));
        EXPECT_TRUE(bytes.empty());
        ASSERT_TRUE(capture.ReadBytes(1200000, bytes));
        EXPECT_EQ(bytes, chunk + chunk);
        ASSERT_TRUE(capture.ReadBytes(1200000, bytes)); // readable again
    }
    // Destroyed before the hand-over: the temporary file is gone.
    EXPECT_TRUE(FilesIn(folder.File("downloads")).empty());
}

TEST(ResponseCapture, CommitHandsTheFileOver)
{
    TTempFolder folder;
    std::string path;
    {
        THtmlBrowserResponseCapture capture(folder.Path(), 1048576);
        capture.ReceiveData("0123456789", 10);
        path = capture.PrepareFileForCommit();
        EXPECT_EQ(ReadFile(path), "0123456789");
        EXPECT_EQ(capture.PrepareFileForCommit(), path); // no second file
        // The rename comes before the detach, so that the capture no longer owns a file when its
        // destructor runs.
        std::filesystem::rename(path, folder.File("final.bin"));
        capture.DetachCommittedFile();
    }
    EXPECT_EQ(ReadFile(folder.File("final.bin")), "0123456789");
    EXPECT_EQ(FilesIn(folder.Path()).size(), 1u);
}

TEST(ResponseCapture, NeedsAFolderOnlyWhenItSpills)
{
    THtmlBrowserResponseCapture capture("", 4);
    capture.ReceiveData("1234", 4);
    EXPECT_THROW(capture.ReceiveData("5", 1), EBrowserCaptureError);
    // A file where the folder should be.
    TTempFolder folder;
    Velmora::Infrastructure::Testing::WriteFile(folder.File("blocked"), "");
    // With a threshold of -1 even the first byte spills, and the folder cannot be created below a
    // regular file.
    THtmlBrowserResponseCapture blocked(folder.File("blocked/sub"), -1);
    EXPECT_THROW(blocked.ReceiveData("x", 1), EBrowserCaptureError);
}

TEST(RedirectTracker, CapsCancellationAndFinalUrl)
{
    THtmlBrowserRedirectTracker capped(" http://a.test/x ", {}, 1000);
    EXPECT_EQ(capped.FinalUrl(), "http://a.test/x");
    // ReceiveData returns true to stop, while Redirect returns true to go on.
    EXPECT_TRUE(capped.ReceiveData(5000, 10)); // declared length over the cap: at once
    EXPECT_TRUE(capped.ResponseTooLarge());
    EXPECT_FALSE(capped.ReceiveData(-1, 1000));
    EXPECT_TRUE(capped.ReceiveData(-1, 1001));
    THtmlBrowserRedirectTracker uncapped("http://a.test/x", {}, 0);
    EXPECT_FALSE(uncapped.ReceiveData(1LL << 40, 1LL << 40));
    EXPECT_TRUE(uncapped.Redirect("http://a.test/x/y", "  "));
    EXPECT_EQ(uncapped.FinalUrl(), "http://a.test/x");
    EXPECT_TRUE(uncapped.Redirect("http://a.test/x/y", "/next"));
    EXPECT_EQ(uncapped.FinalUrl(), "http://a.test/next");
    bool cancelled = false;
    // The query captures the flag by reference, so the change made after construction is seen.
    THtmlBrowserRedirectTracker cancellable("http://a.test/", [&] { return cancelled; }, 0);
    cancelled = true;
    EXPECT_FALSE(cancellable.Redirect("http://a.test/", "/elsewhere"));
    EXPECT_EQ(cancellable.FinalUrl(), "http://a.test/");
    EXPECT_TRUE(cancellable.ReceiveData(-1, 1));
    EXPECT_FALSE(cancellable.ResponseTooLarge());
}

}
