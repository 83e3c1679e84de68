// A "file:" value of an image names a local file. Report files, pastes, base reports and
// scripts all set properties through SetProperty, so there the form is refused without
// touching the file; only the designer's own entry (SetPropertyInteractive) reads it, and
// then only a regular file of bounded size.

#include "velReport/Objects/Model.h"

#include "ReportTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velReport;
using namespace velReportTest;

namespace {

const std::string EntryPngStart("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);

// Watches paths for being opened or read: inotify reports every open of the inode, whoever
// opens it.
class OpenWatch {
public:
    OpenWatch() : FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~OpenWatch()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    bool Watch(const std::string& APath) { return FFd >= 0 && inotify_add_watch(FFd, APath.c_str(), IN_OPEN | IN_ACCESS) >= 0; }
    // The number of open and read events so far.
    int Events()
    {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            ssize_t got = ::read(FFd, buffer, sizeof buffer);
            if (got <= 0)
                return count;
            for (ssize_t at = 0; at < got;) {
                auto* event = reinterpret_cast<inotify_event*>(buffer + at);
                ++count;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int FFd;
};

std::string EntryRefusal(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const EvrError& e) {
        return e.what();
    }
    return "(nothing raised)";
}

}

TEST(ReportImageFileEntry, ThePropertySetterRefusesFileReferencesAndReadsNothing)
{
    TempFolder folder;
    std::string fifo = folder.File("bild.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A writer that never blocks keeps the FIFO open, so a wrongful read would find data
    // instead of hanging the test.
    int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, EntryPngStart.data(), EntryPngStart.size()), static_cast<ssize_t>(EntryPngStart.size()));

    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    std::string privatePath = std::string(home) + "/.velreport-private-XXXXXX";
    int privateFd = ::mkstemp(privatePath.data());
    ASSERT_GE(privateFd, 0);
    struct RemoveAtEnd {
        std::string Path;
        ~RemoveAtEnd() { ::unlink(Path.c_str()); }
    } removeAtEnd{privatePath};
    ASSERT_EQ(::write(privateFd, EntryPngStart.data(), EntryPngStart.size()), static_cast<ssize_t>(EntryPngStart.size()));
    ::close(privateFd);

    OpenWatch watch;
    ASSERT_TRUE(watch.Watch(fifo));
    ASSERT_TRUE(watch.Watch(privatePath));
    watch.Events();

    TvrImageObject image;
    image.LoadFromBytes(EntryPngStart + "vorher", "vorher.png");
    for (const std::string& path : {fifo, privatePath}) {
        EXPECT_EQ(EntryRefusal([&] { image.SetProperty("image", "file:" + path); }),
                  "Bild: Dateiverweise (file:) werden nur bei der Eingabe im Designer gelesen.")
            << path;
    }
    EXPECT_EQ(watch.Events(), 0);
    EXPECT_EQ(image.Data(), EntryPngStart + "vorher");
    EXPECT_EQ(image.FileName(), "vorher.png");

    ::close(writer);
}

TEST(ReportImageFileEntry, TheDesignerEntryReadsRegularFilesOfBoundedSize)
{
    TempFolder folder;
    std::string path = folder.File("logo.png");
    WriteWholeFile(path, EntryPngStart + "daten");

    TvrImageObject image;
    EXPECT_TRUE(image.SetPropertyInteractive("image", "file:" + path));
    EXPECT_EQ(image.Data(), EntryPngStart + "daten");
    EXPECT_EQ(image.FileName(), "logo.png");
    // Everything else takes the same road as SetProperty.
    EXPECT_TRUE(image.SetPropertyInteractive("imageMode", "center"));
    EXPECT_EQ(image.Mode, imCenter);
    EXPECT_FALSE(image.SetPropertyInteractive("unknown", "x"));
    TvrTextObject text;
    EXPECT_TRUE(text.SetPropertyInteractive("text", "file:/etc/passwd"));
    EXPECT_EQ(text.Text(), "file:/etc/passwd");

    std::string fifo = folder.File("fifo.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string large = folder.File("gross.png");
    WriteWholeFile(large, EntryPngStart);
    ASSERT_EQ(::truncate(large.c_str(), static_cast<off_t>(VrMaxImageFileSize) + 1), 0);  // sparse
    std::string atCap = folder.File("grenze.png");
    WriteWholeFile(atCap, EntryPngStart);
    ASSERT_EQ(::truncate(atCap.c_str(), static_cast<off_t>(VrMaxImageFileSize)), 0);

    // A FIFO with no writer: a blocking open would wait for ever.
    for (const std::string& refused : {fifo, large, folder.Path(), folder.File("fehlt.png")})
        EXPECT_EQ(EntryRefusal([&] { image.SetPropertyInteractive("image", "file:" + refused); }),
                  "Bilddatei nicht gefunden: " + refused);
    EXPECT_EQ(image.FileName(), "logo.png");
    EXPECT_TRUE(image.SetPropertyInteractive("image", "file:" + atCap));
    EXPECT_EQ(image.Data().size(), VrMaxImageFileSize);
    EXPECT_EQ(image.FileName(), "grenze.png");
}
