// A page's watermark image named by "file:". Report files, pastes, base reports and scripts
// set it through SetProperty, which refuses the form without opening the file; only the
// designer's entry (SetPropertyInteractive) reads it, and then only a regular file of at
// most 32 MiB.

#include "velReport/Document/Report.h"

#include "../Objects/ReportTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velReport;
using namespace velReportTest;

namespace {

const std::string WatermarkGif("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14);

// Counts the opens and reads of watched paths, whoever makes them.
int WatermarkOpenEvents(int AFd)
{
    int count = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        ssize_t got = ::read(AFd, buffer, sizeof buffer);
        if (got <= 0)
            return count;
        for (ssize_t at = 0; at < got;) {
            auto* event = reinterpret_cast<inotify_event*>(buffer + at);
            ++count;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

std::string WatermarkRefusal(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const EvrError& error) {
        return error.what();
    }
    return "(nothing raised)";
}

}

TEST(ReportWatermarkFile, ThePropertySetterRefusesFileReferencesUnread)
{
    TempFolder folder;
    std::string path = folder.File("zeichen.gif");
    std::ofstream(path, std::ios::binary) << WatermarkGif;
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, path.c_str(), IN_OPEN | IN_ACCESS), 0);

    TvrReport report;
    TvrPage* page = report.AddPage();
    EXPECT_EQ(WatermarkRefusal([&] { page->SetProperty("watermarkImage", "file:" + path); }),
              "Wasserzeichen: Dateiverweise (file:) werden nur bei der Eingabe im Designer gelesen.");
    EXPECT_TRUE(page->WatermarkImage.empty());
    EXPECT_EQ(WatermarkOpenEvents(watch), 0);

    // The designer's entry reads the same file.
    EXPECT_TRUE(page->SetPropertyInteractive("watermarkImage", "file:" + path));
    EXPECT_EQ(page->WatermarkImage, WatermarkGif);
    EXPECT_GT(WatermarkOpenEvents(watch), 0);
    ::close(watch);
}

TEST(ReportWatermarkFile, TheDesignersEntryReadsOnlyBoundedRegularFiles)
{
    TempFolder folder;
    std::string fifo = folder.File("fifo.gif");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A writer that never blocks keeps data in the FIFO, so a wrongful read would find it
    // instead of hanging.
    int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, WatermarkGif.data(), WatermarkGif.size()), static_cast<ssize_t>(WatermarkGif.size()));

    std::string big = folder.File("gross.gif");
    std::ofstream(big, std::ios::binary) << WatermarkGif;
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(VrMaxImageFileSize) + 1), 0);
    std::string link = folder.File("link.gif");
    ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);

    TvrReport report;
    TvrPage* page = report.AddPage();
    for (const std::string& path : {fifo, big, link, folder.Path(), folder.File("fehlt.gif")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(WatermarkRefusal([&] { page->SetPropertyInteractive("watermarkImage", "file:" + path); }),
                  "Bilddatei nicht gefunden: " + path);
        EXPECT_TRUE(page->WatermarkImage.empty());
    }
    char left[64];
    EXPECT_EQ(::read(writer, left, sizeof left), static_cast<ssize_t>(WatermarkGif.size()));
    ::close(writer);

    // At the cap exactly the file is read (and refused only for its content).
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(VrMaxImageFileSize)), 0);
    EXPECT_TRUE(page->SetPropertyInteractive("watermarkImage", "file:" + big));
    EXPECT_EQ(page->WatermarkImage.size(), VrMaxImageFileSize);
}
