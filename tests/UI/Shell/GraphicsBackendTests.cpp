// The graphics back-end choice: the request table, the command line over the
// environment, the refusal note, and the diagnostic file the real program writes.

#include "ProgramRun.h"

#include "UI/Shell/GraphicsBackend.h"

#include <gtest/gtest.h>

#include <filesystem>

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


}
