/*
 * Checks which links and files may be opened and what reaches the browser when they are. The
 * fixture points BROWSER at a script that writes its argument to a file, and the tests compare
 * that file with the expected link or path. They read it right after the call, so the script must
 * have finished by then.
 */
#include "Infrastructure/Net/BrowserLauncher.h"

#include "Core/Exceptions.h"
#include "TestPeers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmora::Infrastructure {
namespace {

TEST(BrowserLauncher, OpenableLinks)
{
    struct TCase {
        const char* Text;
        bool Expected;
    };
    // Outer spaces and letter case of the scheme do not matter, but a scheme with nothing after
    // it, a control character inside the link, or another scheme leads to refusal.
    const std::vector<TCase> cases {
        {"  https://example.test/a  ", true},
        {"HTTP://example.test", true},
        {"mailto:a", true},
        {"https://", false},
        {"http://", false},
        {"mailto:", false},
        {"ftp://example.test", false},
        {"javascript:alert(1)", false},
        {"https://exa\tmple.test", false},
        {"file:///etc/passwd", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IsOpenableLink(c.Text), c.Expected) << c.Text;
    try {
        OpenExternalLink("ftp://example.test");
        FAIL();
    } catch (const Core::EArgumentException& e) {
        EXPECT_STREQ(e.what(), "Es werden nur HTTP-, HTTPS- und E-Mail-Links unterstützt.");
    }
}

// xdg-open on a machine without a desktop hands links and files to $BROWSER: a script
// that records its argument stands in for the browser.
class BrowserLauncherOpen : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Testing::ProgramExists("xdg-open"))
            GTEST_SKIP() << "xdg-open is not installed (package xdg-utils)";
        FRecord = FFolder.File("opened.txt");
        std::string script = FFolder.File("browser.sh");
        // printf adds no line break, so the record can be compared exactly.
        Testing::WriteFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + FRecord + "'\n");
        chmod(script.c_str(), 0700);
        // Variables that hint at a desktop are cleared, otherwise xdg-open could choose a
        // desktop's own opener over BROWSER.
        for (const char* name : {"BROWSER", "XDG_CURRENT_DESKTOP", "DISPLAY", "WAYLAND_DISPLAY", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "DESKTOP_SESSION"}) {
            const char* value = std::getenv(name);
            // The value is copied before unsetenv can invalidate the pointer, and nullopt keeps
            // "not set" apart from "empty".
            FSaved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        setenv("BROWSER", script.c_str(), 1);
    }
    // Also runs after a skip, when FSaved is empty and nothing changes.
    void TearDown() override
    {
        for (const auto& [name, value] : FSaved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    // Turns the outcome into text: empty when the file was opened, otherwise the error message.
    std::string OpenError(const std::string& APath, TFileExecutionPolicy APolicy = fepRefuse)
    {
        try {
            OpenFileWithShell(APath, APolicy);
            return {};
        } catch (const Core::Exception& e) {
            return e.what();
        }
    }

    Testing::TTempFolder FFolder;
    std::string FRecord;
    std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

TEST_F(BrowserLauncherOpen, LinkGoesToTheBrowserTrimmed)
{
    OpenExternalLink("  https://example.test/path?q=1&r=2  ");
    EXPECT_EQ(Testing::ReadFile(FRecord), "https://example.test/path?q=1&r=2");
}

TEST_F(BrowserLauncherOpen, RelativeFileIsOpenedWithItsFullPath)
{
    Testing::WriteFile(FFolder.File("bericht.pdf"), "%PDF-1.4");
    std::string previous = std::filesystem::current_path();
    std::filesystem::current_path(FFolder.Path());
    std::string error = OpenError("bericht.pdf");
    // The working directory belongs to the whole process, so it is restored before the checks.
    std::filesystem::current_path(previous);
    EXPECT_EQ(error, "");
    EXPECT_EQ(Testing::ReadFile(FRecord), FFolder.File("bericht.pdf"));
}

TEST_F(BrowserLauncherOpen, FilesThatMayRunCodeAreRefused)
{
    std::string executable = FFolder.File("tool");
    Testing::WriteFile(executable, "binary");
    chmod(executable.c_str(), 0700);
    Testing::WriteFile(FFolder.File("start.desktop"), "[Desktop Entry]\nExec=sh\n");
    Testing::WriteFile(FFolder.File("readme.txt"), "#!/bin/sh\nrm -rf ~\n");
    Testing::WriteFile(FFolder.File("setup.EXE"), "MZ");
    // Each name stands for another sign of code: execute permission, a desktop entry, a script's
    // first line behind a .txt name, and an upper-case .EXE ending.
    for (std::string name : {"tool", "start.desktop", "readme.txt", "setup.EXE"}) {
        std::string path = FFolder.File(name);
        EXPECT_EQ(OpenError(path), "Die Datei kann Programmcode enthalten und wird nicht geöffnet: " + path);
    }
    // Must precede the confirmed opening below, which may write the record.
    EXPECT_FALSE(std::filesystem::exists(FRecord));
    // After the user confirmed, the caller may open it.
    EXPECT_EQ(OpenError(FFolder.File("start.desktop"), fepAllowAfterConfirmation), "");
}

TEST_F(BrowserLauncherOpen, MissingFileAndLineBreaks)
{
    EXPECT_EQ(OpenError(FFolder.File("weg.pdf")), "Die Datei wurde nicht gefunden: " + FFolder.File("weg.pdf"));
    std::string odd = FFolder.File("a\nb.pdf");
    // The file exists, so the refusal is due to the line break in its name.
    Testing::WriteFile(odd, "x");
    EXPECT_EQ(OpenError(odd), "Der Dateiname ist ungültig.");
}

}
}
