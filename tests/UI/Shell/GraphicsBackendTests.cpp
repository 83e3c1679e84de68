// The graphics back-end choice: the request table, the command line over the
// environment, the refusal note, and the diagnostic file the real program writes.

#include "ProgramRun.h"

#include "UI/Mail/MailFrame.h"
#include "UI/Shell/GraphicsBackend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace Velmora::UI::ShellTesting {

TEST(GraphicsBackend, RequestTable)
{
    struct {
        const char* Text;
        bool Known;
        TGraphicsBackendKind Kind;
    } cases[] = {
        { "", true, gbkAuto }, { " AUTO ", true, gbkAuto }, { "gpu", true, gbkGpu }, { "Hardware", true, gbkGpu },
        { "  vulkan\t", true, gbkGpu }, { "metal", true, gbkGpu }, { "OpenGL", true, gbkGpu }, { "CPU", true, gbkCpu },
        { "raster", true, gbkCpu }, { "skia-cpu", true, gbkCpu }, { "fmx", true, gbkFmx }, { "default", true, gbkFmx },
        { "fmx-default", true, gbkFmx }, { "directx", false, gbkAuto }, { "skia", false, gbkAuto },
    };
    for (const auto& row : cases) {
        TGraphicsBackendKind kind = gbkFmx;
        EXPECT_EQ(ParseGraphicsBackend(row.Text, kind), row.Known) << row.Text;
        EXPECT_EQ(kind, row.Kind) << row.Text;
    }
}

TEST(GraphicsBackend, CommandLineWinsEvenWhenEmpty)
{
    TGraphicsBackendChoice cpu = ChooseGraphicsBackend({ "--x", " --Graphics-Backend=CPU " }, "gpu");
    EXPECT_EQ(cpu.Requested, gbkCpu);
    EXPECT_EQ(cpu.Resolved, gbkCpu);
    EXPECT_EQ(cpu.RequestedName, "cpu");

    TGraphicsBackendChoice empty = ChooseGraphicsBackend({ "--graphics-backend=" }, "directx");
    EXPECT_EQ(empty.RequestedName, "auto");
    EXPECT_EQ(empty.Resolved, gbkGpu);
    EXPECT_EQ(empty.FallbackNote, "");

    TGraphicsBackendChoice vulkan = ChooseGraphicsBackend({}, "  Vulkan ");
    EXPECT_EQ(vulkan.Resolved, gbkGpu);
    EXPECT_EQ(vulkan.RequestedName, "gpu");

    TGraphicsBackendChoice refused = ChooseGraphicsBackend({}, "directx");
    EXPECT_EQ(refused.RequestedName, "auto");
    EXPECT_EQ(refused.Resolved, gbkGpu);
    EXPECT_EQ(refused.FallbackNote, "Unknown graphics backend \"directx\"; using auto");

    std::string value = "x";
    EXPECT_FALSE(GraphicsBackendFromCommandLine({ "--graphics-backend", "cpu" }, value));
    EXPECT_EQ(value, "");
}


// The trace and diagnostic files that only tests name are opened with the safe file
// steps: a link in a file's place is never followed, so the file it points to keeps its
// content; the diagnostic file is written anew in the link's place, the trace is not
// written there at all.
TEST(GraphicsBackend, TraceFilesNeverFollowALinkInTheirPlace)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("velmora-trace-links-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path victim = folder / "victim.txt";
    const auto writeVictim = [&] { std::ofstream(victim) << "keep"; };
    const auto read = [](const fs::path& APath) {
        std::ifstream in(APath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    writeVictim();
    fs::create_symlink(victim, folder / "diagnostic.txt");
    fs::create_symlink(victim, folder / "trace.txt");

    ::setenv("VELHTML_GRAPHICS_DIAGNOSTIC_FILE", (folder / "diagnostic.txt").c_str(), 1);
    WriteGraphicsDiagnosticFile();
    ::unsetenv("VELHTML_GRAPHICS_DIAGNOSTIC_FILE");
    EXPECT_EQ(read(victim), "keep");
    EXPECT_FALSE(fs::is_symlink(folder / "diagnostic.txt"));
    EXPECT_NE(read(folder / "diagnostic.txt").find(GraphicsBackendDiagnosticText()), std::string::npos);

    ::setenv("VELMORA_STARTUP_TRACE_FILE", (folder / "trace.txt").c_str(), 1);
    AppendMailFrameTrace("MAIL_FRAME_TRACE");
    ::unsetenv("VELMORA_STARTUP_TRACE_FILE");
    EXPECT_EQ(read(victim), "keep");
    fs::remove_all(folder);
}

}
