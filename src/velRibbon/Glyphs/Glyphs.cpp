/*
 * Finds a glyph's SVG in the catalogue, recolours it, draws it with QSvgRenderer and keeps the
 * bitmap. RenderGlyphBitmap resolves the name, tries the collections in order and asks the cache
 * before it calls RenderGlyphSvg, which rewrites the text and hands it to RenderSvgText in up to
 * three variants. The cache, the name list and the flags are global to the process. Once
 * NotifyGlyphBackendUnavailable has set Disabled, no new bitmap is drawn until
 * ResetGlyphRendererForTesting clears it.
 */
#include "velRibbon/Glyphs/Glyphs.h"

#include "velRibbon/Glyphs/GlyphData.h"
#include "velRibbon/Glyphs/GlyphRegex.h"
#include "velRibbon/Glyphs/GlyphText.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <locale>
#include <sstream>
#include <unordered_map>

namespace velRibbon {

const char* const GlyphSkiaNotice =
    "Skia konnte nicht geladen werden. velRibbon benoetigt Skia fuer SVG-Glyphen. Bitte die passende Skia-Runtime fuer diese "
    "Plattform nachinstallieren bzw. korrekt deployen und die Anwendung neu starten.";
const char* const GlyphDataNotice =
    "Die SVG-Glyph-Daten konnten nicht initialisiert werden. Bitte die Anwendung mit den vollstaendigen velRibbon-Glyph-Daten "
    "neu bauen und danach neu starten.";
const char* const GlyphRenderingNotice =
    "Die SVG-Glyphen konnten nicht initialisiert werden. Ursache ist meist eine fehlende Skia-Runtime oder ein Fehler im "
    "Glyph-Backend. Bitte Deployment und Build pruefen und die Anwendung neu starten.";
const char* const GlyphRuntimeFile = "libQt6Svg.so.6";

namespace {

// Renderer settings, fixed for the run; all four are part of every cache key.
constexpr double StrokeScale = 1.0;
constexpr double ThinningRadius = 0;
constexpr int ThinningRangeLow = 0;
constexpr int ThinningRangeHigh = 2147483647;

// Atomic because a notice may come from any thread; the name list and the cache below belong to
// the user-interface thread.
std::atomic<bool> Disabled{false};
std::atomic<bool> NoticeShown{false};
bool NameListBuilt = false;
std::vector<std::string> NameList;
std::unordered_map<std::string, std::size_t> NameIndexByLowerCase;
// Holding each QImage through its own pointer keeps the addresses handed to callers valid when the
// map grows and rehashes.
std::unique_ptr<std::unordered_map<std::string, std::unique_ptr<QImage>>> Cache;
std::function<void(const std::string&)> NoticeHandler;
std::function<void()> BeforeRender;

// Shortest decimal text with a full stop (1.0 gives "1", 0 gives "0").
std::string ShortNumber(double AValue)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(15);
    out << AValue;
    return out.str();
}

// A handler set by SetGlyphNoticeHandler takes the text on the calling thread and replaces the
// message box. The box needs a QApplication; without one the notice is dropped silently.
void ShowNotice(const std::string& AText)
{
    if (NoticeHandler) {
        NoticeHandler(AText);
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app))
        return;
    const QString text = QString::fromStdString(AText);
    auto show = [text] {
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("velRibbon"), text, QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    // Widgets may be created only on the application's thread, so other threads queue the box to
    // it.
    if (QThread::currentThread() == app->thread())
        show();
    else
        QMetaObject::invokeMethod(app, show, Qt::QueuedConnection);
}

// Parses a length: trimmed, a trailing unit or percent sign dropped, full stop as separator;
// anything else is 0.
double ParseLength(std::string_view AText)
{
    static const TGlyphRegex unit("[A-Za-z%]+$", TGlyphRegex::groIgnoreCase);
    const std::string text = unit.DeleteAll(TrimAsciiSpace(AText));
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0;
    // Text left over after the number makes the whole value invalid: "24px" gives 24 and "50%"
    // gives 50, but "24 30" gives 0.
    if (text.empty() || !(in >> value) || !(in >> std::ws).eof())
        return 0;
    return value;
}

void BuildNameList()
{
    // Set before the attempt, so a failing catalogue is not read again at every look-up.
    NameListBuilt = true;
    try {
        std::vector<std::string> names;
        ListGlyphNames(&names);
        // A sorted list that ignores case and duplicates, keeping the catalogue's spelling.
        for (const std::string& name : names)
            if (NameIndexByLowerCase.emplace(AsciiLower(name), NameList.size()).second)
                NameList.push_back(name);
    } catch (const std::exception& error) {
        // A failure may leave the list half filled; emptying both containers together keeps the
        // stored indexes in step with the list.
        NameList.clear();
        NameIndexByLowerCase.clear();
        NotifyGlyphBackendUnavailable(GlyphDataNotice, &error);
    }
}

// Centres a source of w by h in a target of W by H, keeping its proportions.
void ApplyFitRule(QPainter& APainter, double AW, double AH, double Aw, double Ah)
{
    if (AW <= 0 || AH <= 0 || Aw <= 0 || Ah <= 0)
        return;
    // The smaller ratio wins, and the translation comes before the scaling so that it counts in
    // target pixels. A 24 by 24 source in a 48 by 32 target gets f = 1.33, is drawn 32 wide and
    // starts at x = 8, y = 0.
    const double f = std::min(AW / Aw, AH / Ah);
    APainter.translate((AW - Aw * f) / 2, (AH - Ah * f) / 2);
    APainter.scale(f, f);
}

bool HasVisiblePixel(const QImage& AImage)
{
    if (AImage.isNull())
        return false;
    for (int y = 0; y < AImage.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(AImage.constScanLine(y));
        for (int x = 0; x < AImage.width(); ++x)
            if (qAlpha(line[x]) != 0)
                return true;
    }
    return false;
}

}

std::string GlyphCacheKey(std::string_view AId, int AWidth, int AHeight, TAlphaColor ACurrentColor, TAlphaColor ABaseColor)
{
    char colors[32];
    // Current colour first, then base: id "a" at 32 by 32 with FF112233 and FF445566 gives
    // a|32x32|FF112233|FF445566|stroke=1|thin=0|thinrange=0-2147483647.
    std::snprintf(colors, sizeof colors, "|%08X|%08X", ACurrentColor, ABaseColor);
    std::string key(AId);
    key += "|" + std::to_string(AWidth) + "x" + std::to_string(AHeight) + colors;
    key += "|stroke=" + ShortNumber(StrokeScale) + "|thin=" + ShortNumber(ThinningRadius);
    key += "|thinrange=" + std::to_string(ThinningRangeLow) + "-" + std::to_string(ThinningRangeHigh);
    return key;
}

TGlyphSourceSize GlyphSourceSize(std::string_view ASvg)
{
    static const TGlyphRegex viewBox(R"~(viewBox="([^"]+)")~", TGlyphRegex::groIgnoreCase);
    // The white space demanded before the attribute name keeps stroke-width from matching, and
    // [^>]* keeps the search inside the opening svg tag.
    static const TGlyphRegex width(R"~(<svg\b[^>]*\swidth="([^"]+)")~", TGlyphRegex::groIgnoreCase);
    static const TGlyphRegex height(R"~(<svg\b[^>]*\sheight="([^"]+)")~", TGlyphRegex::groIgnoreCase);
    TGlyphSourceSize size;
    if (auto match = viewBox.Find(ASvg)) {
        std::vector<std::string> parts;
        std::string part;
        // The added space closes the last part. "0 0 48 24" gives four parts, of which the last
        // two, 48 and 24, are the size; with fewer parts or a size not above 0 the width and
        // height attributes are tried.
        for (char c : match->Groups[1] + " ") {
            if (c == ' ' || c == ',') {
                if (!part.empty())
                    parts.push_back(part);
                part.clear();
            } else {
                part += c;
            }
        }
        if (parts.size() > 3) {
            const double w = ParseLength(parts[2]), h = ParseLength(parts[3]);
            if (w > 0 && h > 0)
                return {w, h};
        }
    }
    const auto w = width.Find(ASvg);
    const auto h = height.Find(ASvg);
    const double wv = w ? ParseLength(w->Groups[1]) : 0;
    const double hv = h ? ParseLength(h->Groups[1]) : 0;
    if (wv > 0 && hv > 0)
        size = {wv, hv};
    return size;
}

// Text the engine rejects and a bitmap with no visible pixel both give null without a notice, so
// RenderGlyphSvg can go on to its next variant; an exception switches the renderer off.
std::unique_ptr<QImage> RenderSvgText(std::string_view ASvg, int AWidth, int AHeight)
{
    if (Disabled || ASvg.empty() || AWidth <= 0 || AHeight <= 0)
        return nullptr;
    std::unique_ptr<QImage> bitmap;
    try {
        if (BeforeRender)
            BeforeRender();
        QSvgRenderer document(QByteArray(ASvg.data(), static_cast<qsizetype>(ASvg.size())));
        if (!document.isValid())
            return nullptr;
        const TGlyphSourceSize source = GlyphSourceSize(ASvg);
        bitmap = std::make_unique<QImage>(AWidth, AHeight, QImage::Format_ARGB32_Premultiplied);
        bitmap->fill(Qt::transparent);
        // Thinning (an erode filter on a 4x surface) is off with the fixed radius 0.
        {
            // The fit transform is set first, so the clip and the drawing rectangle below are in
            // the SVG's own units. The block ends the painter before the pixels are read.
            QPainter painter(bitmap.get());
            painter.setRenderHint(QPainter::Antialiasing);
            ApplyFitRule(painter, AWidth, AHeight, source.Width, source.Height);
            // The outermost svg element clips to its viewport (SVG 1.1 §14.3.3, overflow hidden).
            painter.setClipRect(QRectF(0, 0, source.Width, source.Height));
            document.render(&painter, QRectF(0, 0, source.Width, source.Height));
        }
        if (!HasVisiblePixel(*bitmap))
            return nullptr;
        return bitmap;
    } catch (const std::exception& error) {
        NotifyGlyphBackendUnavailable(GlyphSkiaNotice, &error);
        return nullptr;
    }
}

std::unique_ptr<QImage> RenderGlyphSvg(std::string_view ASvg, int AWidth, int AHeight, TAlphaColor ACurrentColor, TAlphaColor ABaseColor)
{
    if (ASvg.empty() || AWidth <= 0 || AHeight <= 0)
        return nullptr;
    // The base colour goes first: if the current colour were put in earlier and happened to be
    // #2F3B46, the base pass would replace it again.
    std::string text = ApplyBaseColor(ASvg, ABaseColor);
    text = ApplyCurrentColor(text, ACurrentColor);
    text = NormalizeSvg(text);
    text = ScaleStrokeWidths(text, StrokeScale);
    // The text with class fills inlined is tried first, then the text without that step, and last
    // the one with pattern fills flattened as well. A variant that draws nothing visible counts as
    // failed.
    if (auto bitmap = RenderSvgText(InlineClassFills(text), AWidth, AHeight))
        return bitmap;
    if (auto bitmap = RenderSvgText(text, AWidth, AHeight))
        return bitmap;
    return RenderSvgText(InlineClassFills(FlattenPatternFills(text)), AWidth, AHeight);
}

std::string ResolveGlyphName(std::string_view AName)
{
    std::string name = TrimAsciiSpace(AName);
    if (name.empty())
        return name;
    if (!Disabled && !NameListBuilt)
        BuildNameList();
    // One hash look-up in place of a walk over the list; the answer is the same entry.
    const auto it = NameIndexByLowerCase.find(AsciiLower(name));
    return it == NameIndexByLowerCase.end() ? name : NameList[it->second];
}

const QImage* RenderGlyphBitmap(std::string_view AName, const std::vector<std::string>& ACollections, int AWidth, int AHeight,
                                TAlphaColor ACurrentColor, TAlphaColor ABaseColor)
{
    if (Disabled)
        return nullptr;
    try {
        const std::string name = ResolveGlyphName(AName);
        if (name.empty() || AWidth <= 0 || AHeight <= 0)
            return nullptr;
        if (!Cache)
            Cache = std::make_unique<std::unordered_map<std::string, std::unique_ptr<QImage>>>();
        for (const std::string& collection : ACollections) {
            // Each collection is asked for the name in its own letter case (RibbonIconsWhite
            // spells "mail_add", the ribbon sets "arrow_hook_up_left"), and the cache key
            // carries the identifier actually found.
            std::string id;
            std::string svg;
            try {
                id = FindGlyphId(collection, name);
                if (id.empty())
                    id = ComposeGlyphId(collection, name);
                const std::string key = GlyphCacheKey(id, AWidth, AHeight, ACurrentColor, ABaseColor);
                if (const auto hit = Cache->find(key); hit != Cache->end())
                    return hit->second.get();
                svg = GlyphSvgText(id);
            } catch (const std::exception& error) {
                // The loop goes on after this notice, but with Disabled set only a cache hit in a
                // later collection can still give a bitmap.
                NotifyGlyphBackendUnavailable(GlyphDataNotice, &error);
                svg.clear();
            }
            if (svg.empty())
                continue;
            if (auto bitmap = RenderGlyphSvg(svg, AWidth, AHeight, ACurrentColor, ABaseColor)) {
                const std::string key = GlyphCacheKey(id, AWidth, AHeight, ACurrentColor, ABaseColor);
                // Only finished bitmaps enter the cache; a name that gives none is worked through
                // again at the next call.
                return Cache->emplace(key, std::move(bitmap)).first->second.get();
            }
        }
        return nullptr;
    } catch (const std::exception& error) {
        NotifyGlyphBackendUnavailable(GlyphRenderingNotice, &error);
        return nullptr;
    }
}

const QImage* RenderGlyphBitmapSquare(std::string_view AName, const std::vector<std::string>& ACollections, int ASize,
                                      TAlphaColor ACurrentColor, TAlphaColor ABaseColor)
{
    return RenderGlyphBitmap(AName, ACollections, ASize, ASize, ACurrentColor, ABaseColor);
}

void NotifyGlyphBackendUnavailable(const std::string& AMessage, const std::exception* AError)
{
    Disabled = true;
    // exchange returns the old value, so only the first of several failures, even on different
    // threads at once, gets its text shown.
    if (NoticeShown.exchange(true))
        return;
    std::string text = AMessage + "\r\n\r\nErwartete Runtime-Datei: " + GlyphRuntimeFile;
    if (AError) {
        const std::string message = AError->what();
        if (!TrimAsciiSpace(message).empty())
            text += "\r\n\r\nTechnische Meldung: " + message;
    }
    ShowNotice(text);
}

bool GlyphsDisabled()
{
    return Disabled;
}

std::size_t GlyphCacheSize()
{
    return Cache ? Cache->size() : 0;
}

void SetGlyphNoticeHandler(std::function<void(const std::string&)> AHandler)
{
    NoticeHandler = std::move(AHandler);
}

// Destroys the cached bitmaps, so pointers that RenderGlyphBitmap gave out earlier must not be
// used afterwards. The notice handler and the BeforeRender hook stay set.
void ResetGlyphRendererForTesting()
{
    Disabled = false;
    NoticeShown = false;
    NameListBuilt = false;
    NameList.clear();
    NameIndexByLowerCase.clear();
    Cache.reset();
}

// The hook runs before each parse, and normal drawing follows when it returns; a std::exception
// thrown from it leads to GlyphSkiaNotice and a disabled renderer. An empty function removes it.
void SetSvgRasterizerForTesting(std::function<void()> ABeforeRender)
{
    BeforeRender = std::move(ABeforeRender);
}

}
