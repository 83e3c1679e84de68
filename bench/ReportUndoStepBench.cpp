// One undo step of the report designer: a report of 200 text objects, an embedded 300 KB
// font and a 500 KB image; each round moves one object and records the step (SetModified
// with true, which writes the whole report and compares it with the last state). Against the
// model's own string writer of the same report in the same run. Prints ms per step and per
// write, their ratio (goal: at most 1.5) and the bytes 100 snapshots hold.
//
//   build-release/bin/ReportUndoStepBench

#include "velReport/Designer/MainFrame.h"
#include "velReport/Document/Report.h"
#include "velReport/Objects/Model.h"
#include "velReport/Storage/ReportStorage.h"

#include "velDockManager/Manager.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

using namespace velReport;

// Measures what recording an undo step costs beside writing the same report to a string, and how
// much memory a hundred steps hold. The benchmarks share one designer frame with one report, built
// by whichever runs first. Each round moves the first object before it writes or records, so the
// report keeps changing between rounds. The results go into globals that main prints, after which
// it frees the frame while the application object still exists.
constexpr int UndoBenchRounds = 40;

// Profiles is declared before Frame, so the frame is destroyed first and its temporary directory
// removed after it.
struct TUndoBench {
    QTemporaryDir Profiles;
    std::unique_ptr<TvrDesignerFrame> Frame;
    std::string FirstName;
};

// Hands out the pointer itself, not the fixture, so that main can reset it. It is empty until
// UndoBenchShared has filled it.
std::unique_ptr<TUndoBench>& UndoBenchHolder()
{
    static std::unique_ptr<TUndoBench> bench;
    return bench;
}

std::string UndoBenchImage()
{
    // Noise compresses badly: about 500 KB of PNG.
    QImage image(410, 410, QImage::Format_RGB32);
    // A fixed seed gives the same picture on each run, so the sizes can be compared.
    QRandomGenerator random(7);
    // Random bits fill the three colour bytes and the top byte is forced to opaque. That is 410 *
    // 410 * 3 = 504300 bytes of noise, which PNG can hardly shrink.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xFF000000u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Copied with its length, because PNG data contains zero bytes.
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

TUndoBench& UndoBenchShared()
{
    std::unique_ptr<TUndoBench>& bench = UndoBenchHolder();
    if (bench)
        return *bench;
    bench = std::make_unique<TUndoBench>();
    bench->Frame = std::make_unique<TvrDesignerFrame>();
    // Set before InitializeDesigner, so that the initialisation already finds the temporary
    // directory.
    bench->Frame->DockManager()->SetProfileDirectory(bench->Profiles.filePath("p").toStdString());
    bench->Frame->InitializeDesigner();
    auto report = std::make_unique<TvrReport>();
    TvrBand* band = report->AddPage()->AddBand(bkMasterData, 250000);
    // 199 texts, and the image added below makes 200 objects. They stand in four columns; the
    // last, i = 198, is at left 1000 + 2 * 45000 = 91000 and top 1000 + 49 * 4800 = 236200, inside
    // the band's 250000.
    for (int i = 0; i < 199; ++i) {
        auto* text = band->AddObject<TvrTextObject>();
        text->SetBounds(1000 + (i % 4) * 45000, 1000 + (i / 4) * 4800, 44000, 4500);
        text->SetText("Zeile " + std::to_string(i) + ": [Kunden.Name], [Kunden.Ort]");
    }
    auto* image = band->AddObject<TvrImageObject>();
    image->LoadFromBytes(UndoBenchImage(), "rauschen.png");
    std::ifstream font("/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Regular.ttf", std::ios::binary);
    std::stringstream fontBytes;
    fontBytes << font.rdbuf();
    report->EmbedFont("RobotoCondensed-Regular.ttf", fontBytes.str());
    // Read while the report is still held here; the next line moves it into the frame. Later
    // access goes through the frame and this name.
    bench->FirstName = band->GetObject(0)->Name();
    bench->Frame->AttachReport(std::move(report));
    return *bench;
}

double UndoBenchStepMs = 0;
double UndoBenchWriteMs = 0;
size_t UndoBenchHeld = 0;
size_t UndoBenchSnapshot = 0;

void MoveFirst(TUndoBench& ABench, int ARound)
{
    // Looked up anew each round by name and not kept as a pointer. FirstName must name an object
    // of the attached report, since the result is used without a test.
    auto* object = dynamic_cast<TvrObject*>(ABench.Frame->Report()->FindElement(ABench.FirstName));
    // Even rounds give 1000 and odd ones 1500, so two rounds in a row never leave the object in
    // the same place.
    object->SetLeft(1000 + (ARound % 2) * 500);
}

void ReportStringWriter(benchmark::State& AState)
{
    TUndoBench& bench = UndoBenchShared();
    for (auto _ : AState) {
        const auto start = std::chrono::steady_clock::now();
        for (int round = 0; round < UndoBenchRounds; ++round) {
            // The move is timed here as in the undo step, so its cost is on both sides of the
            // ratio.
            MoveFirst(bench, round);
            benchmark::DoNotOptimize(TvrReportStorage::SaveToString(*bench.Frame->Report()));
        }
        UndoBenchWriteMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / UndoBenchRounds;
    }
}

void DesignerUndoStep(benchmark::State& AState)
{
    TUndoBench& bench = UndoBenchShared();
    for (auto _ : AState) {
        const auto start = std::chrono::steady_clock::now();
        for (int round = 0; round < UndoBenchRounds; ++round) {
            MoveFirst(bench, round);
            bench.Frame->SetModified(true);
        }
        UndoBenchStepMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / UndoBenchRounds;
    }
}

void DesignerHundredSnapshots(benchmark::State& AState)
{
    TUndoBench& bench = UndoBenchShared();
    for (auto _ : AState) {
        // Drops the steps other benchmarks recorded, so that the bytes held come from this loop's
        // steps.
        bench.Frame->ResetUndo();
        for (int round = 0; round < 100; ++round) {
            MoveFirst(bench, round + 1);
            bench.Frame->SetModified(true);
        }
        // The total for the history and the size of one state are kept side by side, to show how
        // far the steps share memory: 100 full copies of 1000 KB would take 97.7 MB.
        UndoBenchHeld = bench.Frame->History().HeldBytes();
        UndoBenchSnapshot = bench.Frame->History().LastState().size();
    }
}

BENCHMARK(ReportStringWriter)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(DesignerUndoStep)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(DesignerHundredSnapshots)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Replaces any platform set in the environment, and must come before QApplication, which reads
    // it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The ratio is shown as 0.00 if a filter left out the string writer.
    std::printf("one undo step: %.3f ms, the string writer: %.3f ms, ratio %.2f (goal at most 1.5)\n", UndoBenchStepMs,
        UndoBenchWriteMs, UndoBenchWriteMs > 0 ? UndoBenchStepMs / UndoBenchWriteMs : 0.0);
    std::printf("100 snapshots (%.1f KB each): %.1f MB held by the history\n", UndoBenchSnapshot / 1024.0,
        UndoBenchHeld / (1024.0 * 1024.0));
    // The holder is a static that would otherwise outlive app. The frame's Qt objects have to go
    // while the application still exists.
    UndoBenchHolder().reset();
    return 0;
}
