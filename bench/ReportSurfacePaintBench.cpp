// Design surface paint: one A4 page whose data band holds 500 objects (texts, EAN-13
// barcodes and PNG images in turn) at zoom 2 with a warm image cache, painted whole onto
// an image of the surface's size, against a bare loop that draws the same 500 cached
// images with one QPainter onto an image of the same size in the same run. Prints ms per
// paint of each and their ratio (goals: at most 2, and under 16 ms).
//
//   build-bench/bin/ReportSurfacePaintBench

#include "velReport/Designer/Surface.h"
#include "velReport/Objects/Registry.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace velReport;

// Times whole paints of one shared design surface and compares them with a plain loop of image
// draws. The first benchmark to run builds the report, the surface and the target image, and the
// later ones reuse them with the cache already filled. Each benchmark paints SurfaceBenchRounds
// times inside a single timed iteration and divides the elapsed time by that count. The full paint
// and the bare loop also leave their means in globals, from which main prints the ratio after the
// runs.
constexpr int SurfaceBenchObjects = 500;
constexpr int SurfaceBenchRounds = 50;

// Members are destroyed in reverse order, so Surface goes before the Report it holds a plain
// pointer to. Objects only refers to what was added to the band and deletes nothing.
struct TSurfaceBench {
    std::unique_ptr<TvrReport> Report = std::make_unique<TvrReport>();
    TvrDesignSurface Surface;
    std::vector<TvrObject*> Objects;
    std::unique_ptr<QImage> Target;
};

std::string SurfaceBenchPng()
{
    QImage picture(64, 48, QImage::Format_ARGB32);
    // The factors keep each channel below 256: x * 4 ends at 63 * 4 = 252 and y * 5 at 47 * 5 =
    // 235.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 4, y * 5, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The fixture is built on the first call and kept in a static. Callers fetch it before their timed
// loop, so building it doesn't count in any measurement.
TSurfaceBench& SurfaceBenchShared()
{
    static std::unique_ptr<TSurfaceBench> bench = [] {
        auto made = std::make_unique<TSurfaceBench>();
        TvrPage* page = made->Report->AddPage();
        TvrBand* band = page->AddBand(bkMasterData, 280000);
        const std::string png = SurfaceBenchPng();
        for (int i = 0; i < SurfaceBenchObjects; ++i) {
            // Ten columns and fifty rows without overlap: the step of 18000 leaves 1000 beside an
            // object 17000 wide. Object 499 sits at left 9 * 18000 = 162000 and top 49 * 5600 =
            // 274400, and ends at 279400, inside the band's 280000.
            const TvrLength left = (i % 10) * 18000;
            const TvrLength top = (i / 10) * 5600;
            TvrObject* object = nullptr;
            // 500 objects in turn give 167 texts, 167 barcodes and 166 images.
            switch (i % 3) {
            case 0: {
                auto* text = band->AddObject<TvrTextObject>();
                text->SetText("Position " + std::to_string(i) + " Grüße");
                text->FontFamily = "DejaVu Sans";
                text->FontSize = 7;
                object = text;
                break;
            }
            case 1:
                object = band->AddObject(TvrBarcodeObject::Class()->Create());
                break;
            default: {
                auto* image = band->AddObject<TvrImageObject>();
                image->LoadFromBytes(png, "bild.png");
                object = image;
                break;
            }
            }
            object->SetBounds(left, top, 17000, 5000);
            made->Objects.push_back(object);
        }
        made->Surface.SetReport(made->Report.get());
        made->Surface.SetZoom(2);
        // The size is read only after the report and the zoom are set. Rounding up keeps a
        // fractional last pixel: a width of 1190.4 gives 1191 columns.
        made->Target = std::make_unique<QImage>(static_cast<int>(std::ceil(made->Surface.Width())),
            static_cast<int>(std::ceil(made->Surface.Height())), QImage::Format_ARGB32_Premultiplied);
        // Warm the cache.
        QPainter painter(made->Target.get());
        // The whole area is painted, as in the timed rounds, so these find their images already
        // rendered. The painter ends when the lambda returns, before another one opens on Target.
        made->Surface.Paint(painter, {0, 0, made->Surface.Width(), made->Surface.Height()}, 1, 1);
        return made;
    }();
    return *bench;
}

// Mean milliseconds per paint. Zero means that the benchmark hasn't run, which main tests for the
// loop before it divides.
double SurfaceBenchOursMs = 0;
double SurfaceBenchLoopMs = 0;

void SurfaceFullPaintWarmCache(benchmark::State& AState)
{
    TSurfaceBench& bench = SurfaceBenchShared();
    // Taken before the timed rounds, to be compared with the count after them.
    const int renders = bench.Surface.RenderCount();
    for (auto _ : AState) {
        const auto start = std::chrono::steady_clock::now();
        for (int round = 0; round < SurfaceBenchRounds; ++round) {
            // A new painter each round puts its setup and end into the measured time, just as the
            // bare loop does.
            QPainter painter(bench.Target.get());
            bench.Surface.Paint(painter, {0, 0, bench.Surface.Width(), bench.Surface.Height()}, 1, 1);
        }
        // The mean of the rounds: 200 ms for 50 paints is recorded as 4 ms.
        SurfaceBenchOursMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / SurfaceBenchRounds;
    }
    // A higher count means that some object was rendered during the rounds, so the figure would
    // include rendering and the run is reported as an error.
    if (bench.Surface.RenderCount() != renders)
        AState.SkipWithError("the cache was not warm");
    AState.counters["ms_per_paint"] = SurfaceBenchOursMs;
    AState.counters["cached_images"] = bench.Surface.CacheCount();
}

// The same paint without grid dots and rulers, and a paint of the background only, to show
// where the time goes.
void SurfacePaintWithout(benchmark::State& AState, bool AGrid, bool ARulers)
{
    TSurfaceBench& bench = SurfaceBenchShared();
    // These switches act on the surface that the other benchmarks share, and are set before the
    // clock starts.
    bench.Surface.SetShowGrid(AGrid);
    bench.Surface.SetShowRulers(ARulers);
    double ms = 0;
    for (auto _ : AState) {
        const auto start = std::chrono::steady_clock::now();
        for (int round = 0; round < SurfaceBenchRounds; ++round) {
            QPainter painter(bench.Target.get());
            bench.Surface.Paint(painter, {0, 0, bench.Surface.Width(), bench.Surface.Height()}, 1, 1);
        }
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / SurfaceBenchRounds;
    }
    // Both go back on whatever was passed in, so that a benchmark running later paints the full
    // surface again.
    bench.Surface.SetShowGrid(true);
    bench.Surface.SetShowRulers(true);
    AState.counters["ms_per_paint"] = ms;
}

// The difference between this and the full paint is the cost of the grid; the next one takes away
// the rulers as well.
void SurfacePaintWithoutGrid(benchmark::State& AState) { SurfacePaintWithout(AState, false, true); }
void SurfacePaintWithoutGridAndRulers(benchmark::State& AState) { SurfacePaintWithout(AState, false, false); }

void BackgroundFillOnly(benchmark::State& AState)
{
    TSurfaceBench& bench = SurfaceBenchShared();
    double ms = 0;
    for (auto _ : AState) {
        const auto start = std::chrono::steady_clock::now();
        for (int round = 0; round < SurfaceBenchRounds; ++round) {
            QPainter painter(bench.Target.get());
            // Goes straight to the painter and not through Surface.Paint, so it shows the cost of
            // filling the area alone.
            painter.fillRect(QRectF(0, 0, bench.Surface.Width(), bench.Surface.Height()), QColor(0xD9, 0xDE, 0xE5));
        }
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / SurfaceBenchRounds;
    }
    AState.counters["ms_per_paint"] = ms;
}

void BareLoopOfTheSameImages(benchmark::State& AState)
{
    TSurfaceBench& bench = SurfaceBenchShared();
    // Each image at its object's corner on a whole pixel, the quickest way to draw it.
    std::vector<std::pair<QPoint, const QImage*>> draws;
    // Collected before the clock starts, so the loop times drawing and no look-ups. The image
    // pointers come from the surface's cache, and nothing here paints the surface while they are
    // in use. Objects without a cached image are left out.
    for (const TvrObject* object : bench.Objects) {
        const TvrSurfaceRect r = bench.Surface.ObjectRect(object);
        const QImage* image = bench.Surface.CachedImage(object);
        if (image != nullptr)
            draws.emplace_back(QPoint(static_cast<int>(std::lround(r.Left)), static_cast<int>(std::lround(r.Top))), image);
    }
    for (auto _ : AState) {
        const auto start = std::chrono::steady_clock::now();
        for (int round = 0; round < SurfaceBenchRounds; ++round) {
            QPainter painter(bench.Target.get());
            for (const auto& [corner, image] : draws)
                painter.drawImage(corner, *image);
        }
        SurfaceBenchLoopMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / SurfaceBenchRounds;
    }
    AState.counters["ms_per_paint"] = SurfaceBenchLoopMs;
    // Shows how many images were really drawn; below 500, the loop did less work than the paint it
    // is compared with.
    AState.counters["images"] = static_cast<double>(draws.size());
}

// One iteration is enough, as each benchmark repeats its paint itself. Without the fixed count the
// library would choose its own.
BENCHMARK(SurfaceFullPaintWarmCache)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BareLoopOfTheSameImages)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SurfacePaintWithoutGrid)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SurfacePaintWithoutGridAndRulers)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BackgroundFillOnly)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // The last argument 0 keeps a platform already set in the environment. It has to come before
    // QApplication, which loads the platform plugin in its constructor.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // If a filter on the command line leaves out the bare loop, its time stays 0 and the line with
    // the division is skipped.
    if (SurfaceBenchLoopMs > 0)
        std::printf("surface paint %.2f ms, bare loop of the same %d images %.2f ms, ratio %.2f\n", SurfaceBenchOursMs, SurfaceBenchObjects,
            SurfaceBenchLoopMs, SurfaceBenchOursMs / SurfaceBenchLoopMs);
    return 0;
}
