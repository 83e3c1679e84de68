// Painting one viewport of about 1,000 text tokens (a laid-out newsletter page at
// 800 px, Liberation Sans and Liberation Serif at 13-18 px, some bold, italic,
// coloured and highlighted words) onto an offscreen 800 px image with the Qt back end
// and the pinned fonts: DrawTextLayoutTokens against a bare QPainter::drawText of the
// same strings at the same baselines with the same fonts, in the same run. Median of
// 30 paints each, after two warm-up paints.
//
//   cmake --preset release && cmake --build --preset release && build-release/bin/TextPaintBench

#include "HtmlViewer/Text/LineLayout.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Text/TokenDrawing.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace HtmlViewer;
using Clock = std::chrono::steady_clock;

namespace {

const char* const Words[] = { "Summer", "sale", "starts", "today", "with", "up", "to", "50%", "off", "selected",
    "items.", "Free", "shipping", "on", "orders", "over", "$49,", "while", "stock", "lasts;", "see", "terms", "and",
    "conditions", "below", "for", "details", "about", "returns", "exchanges" };

std::vector<THtmlLayoutRun> Newsletter()
{
    std::vector<THtmlLayoutRun> runs;
    for (int i = 0; i < 260; ++i) {
        THtmlLayoutRun run;
        for (int w = 0; w < 5; ++w) {
            run.Text += Words[(i * 7 + w * 3) % (sizeof(Words) / sizeof(Words[0]))];
            run.Text += ' ';
        }
        run.SourceNodeId = static_cast<uint64_t>(i + 1) * 8 + 4;
        run.SourceTextLength = static_cast<int32_t>(run.Text.size());
        run.FontSize = 13.0f + static_cast<float>(i % 6);
        run.FontFamily = i % 5 == 0 ? "Times New Roman" : "Arial";
        run.FontColor = i % 7 == 0 ? 0xFF1A56C8 : 0xFF202020;
        run.Bold = i % 4 == 0;
        run.Italic = i % 9 == 0;
        run.BackgroundColor = i % 11 == 0 ? 0xFFFFE680 : 0;
        run.IsStructuralBreak = i % 20 == 19;
        if (run.IsStructuralBreak)
            run.Text += "\n";
        run.PreserveLineBreaks = run.IsStructuralBreak;
        runs.push_back(run);
    }
    return runs;
}

QFont PeerFont(const THtmlTextLayoutToken& token)
{
    QFont font(QString::fromStdString(CanvasFontFamily(ResolveCanvasFontFamily(token.FontFamily, token.Text))));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(token.FontSize))));
    font.setBold((token.FontStyles & hfsBold) != 0);
    font.setItalic((token.FontStyles & hfsItalic) != 0);
    return font;
}

template <typename TPaint>
double MedianMs(TPaint paint)
{
    paint();
    paint();
    std::vector<double> times;
    for (int i = 0; i < 30; ++i) {
        const auto start = Clock::now();
        paint();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}

int main()
{
    UsePinnedFontConfiguration();
    EnsureOffscreenGuiApplication();
    SetTextBackend(CreateQtTextBackend());
    ResetFontFamilyAnswers();

    THtmlCachedTextLayoutMetrics metrics;
    metrics.ViewportWidth = 800;
    float height = 0;
    std::vector<THtmlTextLayoutToken> all = LayoutTextParagraphs(&metrics, BuildParagraphsFromRuns(Newsletter()),
        { 0, 0, 800, 100000 }, 16, "Arial", 0xFF202020, mtaLeft, 0, {}, height, 0);
    // The viewport: the first 1,000 tokens that carry text.
    std::vector<THtmlTextLayoutToken> tokens;
    float bottom = 0;
    for (const THtmlTextLayoutToken& token : all) {
        if (token.Kind == mlrText && !token.IsCollapsibleWhitespace && !token.Text.empty()) {
            if (tokens.size() == 1000)
                break;
            tokens.push_back(token);
            bottom = std::max(bottom, token.Rect.Bottom);
        }
    }
    const int imageHeight = static_cast<int>(std::ceil(bottom)) + 4;

    THtmlBitmap surface = THtmlBitmap::CreateSurface(800, imageHeight);
    auto canvas = CreateBitmapCanvas(surface);
    const double ours = MedianMs([&] {
        surface.Fill(0xFFFFFFFF);
        DrawTextLayoutTokens(nullptr, *canvas, tokens);
    });

    // The peer: the same strings, fonts and colours, each drawn at its token's baseline.
    struct TPeerText {
        QString Text;
        QFont Font;
        QColor Color;
        QPointF At;
    };
    std::vector<TPeerText> peer;
    for (const THtmlTextLayoutToken& token : tokens) {
        TPeerText text { QString::fromStdString(token.Text), PeerFont(token), QColor::fromRgba(token.FontColor), {} };
        text.At = QPointF(token.Rect.Left, token.Rect.Top + QFontMetricsF(text.Font).ascent());
        peer.push_back(text);
    }
    QImage image(800, imageHeight, QImage::Format_ARGB32_Premultiplied);
    const double bare = MedianMs([&] {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        for (const TPeerText& text : peer) {
            painter.setFont(text.Font);
            painter.setPen(text.Color);
            painter.drawText(text.At, text.Text);
        }
    });

    std::printf("TextPaintBench: %zu tokens, viewport 800 x %d px\n", tokens.size(), imageHeight);
    std::printf("  DrawTextLayoutTokens      %8.2f ms\n", ours);
    std::printf("  QPainter::drawText (bare) %8.2f ms\n", bare);
    std::printf("  ratio ours / bare         %8.2f x\n", ours / bare);
    return 0;
}
