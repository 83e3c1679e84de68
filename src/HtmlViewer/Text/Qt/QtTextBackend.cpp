#include "HtmlViewer/Text/QtTextBackend.h"

#include "HtmlViewer/Text/Qt/HarfBuzzWidths.h"
#include "HtmlViewer/Text/Qt/QtFonts.h"
#include "HtmlViewer/Text/Qt/QtTextBackendPch.h"

#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Text/TextTable.h"

#include "Core/LanguageLibrary.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace HtmlViewer {

namespace {

// A thread's width table is emptied when it reaches this many texts.
constexpr size_t MaxCachedWidths = 200000;

// Known metric-compatible substitutes: a name counts as available when the font
// engine's match for it is this family.
struct TFamilySubstitute {
    const char* Name;
    const char* Substitute;
};
constexpr TFamilySubstitute FamilySubstitutes[] = {
    { "arial", "liberation sans" },
    { "helvetica", "liberation sans" },
    { "times new roman", "liberation serif" },
    { "times", "liberation serif" },
    { "courier new", "liberation mono" },
    { "calibri", "carlito" },
    { "cambria", "caladea" },
    { "consolas", "dejavu sans mono" },
    { "segoe ui emoji", "noto color emoji" },
};

// Qt's layout breaks lines only at U+2028.
QString LayoutText(std::string_view text)
{
    QString value = ToQString(text);
    value.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    value.replace(QLatin1Char('\n'), QChar::LineSeparator);
    value.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return value;
}

class TQtTextBackend final : public IHtmlTextBackend {
public:
    float MeasureRunWidth(std::string_view AText, float AFontSize, THtmlFontStyles AStyles, std::string_view AFamily,
        THtmlTextDirectionKind ADirection) override
    {
        if (AText.empty())
            return 0;
        std::string& key = CacheKey(AText, AFontSize, AStyles, AFamily, ADirection);
        TWidthCache& cache = ThreadCache();
        if (cache.Generation != FGeneration.load(std::memory_order_relaxed)) {
            cache.Widths.Clear();
            cache.Generation = FGeneration.load(std::memory_order_relaxed);
        }
        const size_t hash = TTextTable<float>::Hash(key);
        if (const auto* found = cache.Widths.Find(key, hash))
            return found->Value;
        const float width = MeasureUncached(AText, AFontSize, AStyles, AFamily, ADirection);
        // Not in the table (just looked up): filed under the hash already computed.
        cache.File(key, hash, width);
        return width;
    }

    void PrefetchRunWidths(const std::vector<std::string_view>& ATexts, float AFontSize, THtmlFontStyles AStyles,
        std::string_view AFamily, THtmlTextDirectionKind ADirection) override
    {
        TWidthCache& cache = ThreadCache();
        if (cache.Generation != FGeneration.load(std::memory_order_relaxed)) {
            cache.Widths.Clear();
            cache.Generation = FGeneration.load(std::memory_order_relaxed);
        }
        // The texts not measured yet, once each, that take the font of a short text (the
        // size factor of MakeQtFont depends on the length).
        const TQtScaledFont font = MakeQtFont(AFamily, AFontSize, AStyles, 1);
        // A text of at most 256 bytes has at most 256 UTF-16 units: when that length
        // takes the pixel size of one unit, every text here takes the short text's font,
        // and none needs converting before it is known that Qt has to measure it.
        const bool oneFont = QtPixelSize(AFontSize, 256) == QtPixelSize(AFontSize, 1);
        std::vector<std::string> keys;
        // The texts left to the one Qt layout below (what HarfBuzz measured is in the
        // cache at once, so a repeat of it is found there).
        std::unordered_set<std::string> seen;
        std::vector<std::string_view> texts;
        QString joined;
        size_t units = 0;
        for (std::string_view text : ATexts)
            units += text.size() + 1;
        joined.reserve(static_cast<qsizetype>(std::min<size_t>(units, 1u << 20)));
        std::vector<int> starts;
        for (std::string_view text : ATexts) {
            if (text.empty() || text.size() > 256)
                continue;
            std::string& key = CacheKey(text, AFontSize, AStyles, AFamily, ADirection);
            const size_t hash = TTextTable<float>::Hash(key);
            if (cache.Widths.Find(key, hash) != nullptr || (!seen.empty() && seen.count(key) != 0))
                continue;
            QString value;
            if (!oneFont) {
                value = ToQString(text);
                const TQtScaledFont own = MakeQtFont(AFamily, AFontSize, AStyles, static_cast<size_t>(value.size()));
                if (own.Scale != font.Scale)
                    continue;
            }
            // What HarfBuzz measures alone is as cheap as it gets; a text that ends in a
            // space is measured alone too, since a line of the shared layout drops the
            // spaces before its separator. The rest share one layout.
            float width = 0;
            bool alone = TryMeasureRunWidthWithHarfBuzz(text, font, AStyles, ADirection, width);
            if (!alone && text.back() == ' ') {
                width = MeasureUncached(text, AFontSize, AStyles, AFamily, ADirection);
                alone = true;
            }
            if (alone) {
                // Not in the table (looked up above, and nothing was added since).
                cache.File(key, hash, width);
                continue;
            }
            seen.insert(key);
            if (oneFont)
                value = ToQString(text);
            keys.push_back(key);
            texts.push_back(text);
            if (!starts.empty())
                joined += QChar::LineSeparator;
            starts.push_back(static_cast<int>(joined.size()));
            joined += value;
        }
        if (texts.size() < 2)
            return;
        // One line per text: a line separator ends a line and a shaping item, so each
        // text is shaped on its own, as MeasureRunWidth shapes it.
        QTextLayout layout(joined, font.Font, QtReferenceDevice());
        layout.setTextOption(QtLineOption(ADirection, false));
        layout.setCacheEnabled(false);
        layout.beginLayout();
        std::vector<float> widths;
        widths.reserve(texts.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid() || line.textStart() != starts[i])
                break;
            line.setLineWidth(1.0e7);
            widths.push_back(static_cast<float>(line.horizontalAdvance() / font.Scale));
        }
        layout.endLayout();
        if (widths.size() != texts.size())
            return;
        if (cache.Widths.Size() + keys.size() >= MaxCachedWidths)
            cache.Widths.Clear();
        for (size_t i = 0; i < keys.size(); ++i)
            cache.Widths.TryAdd(keys[i], widths[i]);
    }

    // Printable ASCII is left to Qt only where the face is (a synthesised style, a
    // variable font): only then does a batch of such texts in one layout save anything.
    // Asked once per fragment: the answers for the last few fonts are kept with the
    // widths, so that a fragment of a font just seen builds no Qt font for it.
    bool PrefetchHelpsPlainRuns(float AFontSize, THtmlFontStyles AStyles, std::string_view AFamily) override
    {
        TWidthCache& cache = ThreadCache();
        if (cache.Generation != FGeneration.load(std::memory_order_relaxed)) {
            cache.Widths.Clear();
            cache.Generation = FGeneration.load(std::memory_order_relaxed);
        }
        if (cache.HelpsGeneration != cache.Generation) {
            cache.HelpsCount = 0;
            cache.HelpsGeneration = cache.Generation;
        }
        for (size_t i = 0; i < cache.HelpsCount; ++i) {
            const TWidthCache::THelpsAnswer& answer = cache.Helps[i];
            if (answer.Size == AFontSize && answer.Styles == AStyles && answer.Family == AFamily)
                return answer.Helps;
        }
        const bool helps = !HarfBuzzMeasuresFont(MakeQtFont(AFamily, AFontSize, AStyles, 1), AStyles);
        TWidthCache::THelpsAnswer& slot = cache.Helps[cache.HelpsNext];
        cache.HelpsNext = (cache.HelpsNext + 1) % cache.Helps.size();
        cache.HelpsCount = std::min(cache.HelpsCount + 1, cache.Helps.size());
        slot.Family.assign(AFamily);
        slot.Size = AFontSize;
        slot.Styles = AStyles;
        slot.Helps = helps;
        return helps;
    }

    // The width of one unwrapped line: HarfBuzz over the face Qt resolved where the run
    // allows it, else Qt's layout (the one DrawRun paints).
    static float MeasureUncached(std::string_view AText, float AFontSize, THtmlFontStyles AStyles,
        std::string_view AFamily, THtmlTextDirectionKind ADirection)
    {
        // A text of at most 256 bytes has at most 256 UTF-16 units: when that length takes
        // the pixel size of one unit, the font is known without converting the text,
        // which HarfBuzz does not need.
        if (AText.size() <= 256 && QtPixelSize(AFontSize, 256) == QtPixelSize(AFontSize, 1)) {
            const TQtScaledFont font = MakeQtFont(AFamily, AFontSize, AStyles, 1);
            float width = 0;
            if (TryMeasureRunWidthWithHarfBuzz(AText, font, AStyles, ADirection, width))
                return width;
            return QtLayoutWidth(ToQString(AText), font, ADirection);
        }
        const QString text = ToQString(AText);
        const TQtScaledFont font = MakeQtFont(AFamily, AFontSize, AStyles, static_cast<size_t>(text.size()));
        float width = 0;
        if (TryMeasureRunWidthWithHarfBuzz(AText, font, AStyles, ADirection, width))
            return width;
        return QtLayoutWidth(text, font, ADirection);
    }

    static float QtLayoutWidth(const QString& AText, const TQtScaledFont& AFont, THtmlTextDirectionKind ADirection)
    {
        QTextLayout layout(AText, AFont.Font, QtReferenceDevice());
        layout.setTextOption(QtLineOption(ADirection, false));
        layout.setCacheEnabled(false);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid())
            line.setLineWidth(1.0e7);
        layout.endLayout();
        // The advance, not the inked width: naturalTextWidth adds the overhang of a last
        // glyph that reaches past its advance (an italic "y", an oblique hyphen), which is
        // no part of where the next text starts and which no advance of the shaper holds.
        return line.isValid() ? static_cast<float>(line.horizontalAdvance() / AFont.Scale) : 0.0f;
    }

    std::vector<float> MeasureCaretOffsets(std::string_view AText, float AFontSize, THtmlFontStyles AStyles,
        std::string_view AFamily, THtmlTextDirectionKind ADirection, const std::vector<size_t>& AClusterEnds) override
    {
        std::vector<float> offsets;
        offsets.reserve(AClusterEnds.size());
        const QString text = ToQString(AText);
        const TQtScaledFont font = MakeQtFont(AFamily, AFontSize, AStyles, static_cast<size_t>(text.size()));
        QTextLayout layout(text, font.Font, QtReferenceDevice());
        layout.setTextOption(QtLineOption(ADirection, false));
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid())
            line.setLineWidth(1.0e7);
        layout.endLayout();
        if (!line.isValid())
            return std::vector<float>(AClusterEnds.size(), 0.0f);
        const double origin = line.cursorToX(0);
        // Byte offsets to UTF-16 positions, walking the text once.
        size_t byte = 0;
        int units = 0;
        for (size_t end : AClusterEnds) {
            while (byte < end && byte < AText.size()) {
                const unsigned char c = static_cast<unsigned char>(AText[byte]);
                const size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                units += length == 4 ? 2 : 1;
                byte += length;
            }
            offsets.push_back(static_cast<float>(std::abs(line.cursorToX(units) - origin) / font.Scale));
        }
        return offsets;
    }

    float MeasureWrappedHeight(std::string_view AText, float AMaxWidth, float AFontSize, THtmlFontStyles AStyles,
        std::string_view AFamily) override
    {
        if (AText.empty())
            return 0;
        const QString text = LayoutText(AText);
        const TQtScaledFont font = MakeQtFont(AFamily, AFontSize, AStyles, static_cast<size_t>(text.size()));
        QTextLayout layout(text, font.Font, QtReferenceDevice());
        layout.setTextOption(QtLineOption(mtdLtr, true));
        layout.setCacheEnabled(false);
        double height = 0;
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLeadingIncluded(true);
            line.setLineWidth(std::max(1.0, static_cast<double>(AMaxWidth) * font.Scale));
            height += line.height();
        }
        layout.endLayout();
        return static_cast<float>(height / font.Scale);
    }

    bool IsFamilyInstalled(std::string_view AFamily) override
    {
        std::string key(AFamily);
        std::transform(key.begin(), key.end(), key.begin(), [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        });
        if (key.empty())
            return false;
        {
            std::lock_guard lock(FMutex);
            if (FFamilies.empty())
                for (const QString& family : QFontDatabase::families())
                    FFamilies.insert(family.toLower().toStdString());
            if (FFamilies.count(key) != 0)
                return true;
        }
        for (const TFamilySubstitute& substitute : FamilySubstitutes) {
            if (key != substitute.Name)
                continue;
            const QFontInfo info(QFont(ToQString(AFamily)));
            return info.family().toLower().toStdString() == substitute.Substitute;
        }
        return false;
    }

    int AddFontData(const std::string& AInternalFamily, const std::string& ASfnt) override
    {
        const QByteArray data(ASfnt.data(), static_cast<qsizetype>(ASfnt.size()));
        const int id = QFontDatabase::addApplicationFontFromData(data);
        if (id < 0)
            return 0;
        std::lock_guard lock(FMutex);
        FRawFonts[id + 1] = std::make_unique<QRawFont>(data, 12);
        FInternalNames[id + 1] = AInternalFamily;
        return id + 1;
    }

    void RemoveFontData(int AHandle) override
    {
        if (AHandle <= 0)
            return;
        QFontDatabase::removeApplicationFont(AHandle - 1);
        std::lock_guard lock(FMutex);
        FRawFonts.erase(AHandle);
        FInternalNames.erase(AHandle);
        ForgetHarfBuzzFaces();
        // Widths measured with the font must not outlive it.
        FGeneration.fetch_add(1, std::memory_order_relaxed);
    }

    bool FontDataCovers(int AHandle, char32_t ACodePoint) override
    {
        std::lock_guard lock(FMutex);
        const auto it = FRawFonts.find(AHandle);
        return it != FRawFonts.end() && it->second->isValid() && it->second->supportsCharacter(static_cast<uint>(ACodePoint));
    }

    void DrawRun(THtmlTextCanvas& ACanvas, float AX, float ABaselineY, std::string_view AText, float AFontSize,
        THtmlFontStyles AStyles, std::string_view AFamily, TAlphaColor AColor, THtmlTextDirectionKind ADirection) override
    {
        auto* painter = static_cast<QPainter*>(ACanvas.NativePainter);
        if (painter == nullptr || AText.empty())
            return;
        const QString text = ToQString(AText);
        const TQtScaledFont font = MakeQtFont(AFamily, AFontSize, AStyles, static_cast<size_t>(text.size()));
        QTextLayout layout(text, font.Font, QtReferenceDevice());
        layout.setTextOption(QtLineOption(ADirection, false));
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid())
            line.setLineWidth(1.0e7);
        layout.endLayout();
        if (!line.isValid())
            return;
        painter->save();
        painter->translate(AX, ABaselineY);
        painter->scale(1.0 / font.Scale, 1.0 / font.Scale);
        painter->setPen(QColor::fromRgba(AColor));
        const double origin = ADirection == mtdRtl ? line.cursorToX(0) - line.naturalTextWidth() : 0.0;
        layout.draw(painter, QPointF(-origin, -line.ascent()));
        painter->restore();
    }

    void ClearMeasureCache() override
    {
        FGeneration.fetch_add(1, std::memory_order_relaxed);
        ForgetHarfBuzzLearntWidths();
    }

private:
    struct TWidthCache {
        TTextTable<float> Widths;
        unsigned Generation = 0;
        // Files the width of a key not in the table under its hash, emptying the table
        // first when it is full.
        void File(const std::string& AKey, size_t AHash, float AWidth)
        {
            if (Widths.Size() >= MaxCachedWidths)
                Widths.Clear();
            Widths.Add(AKey, AHash)->Value = AWidth;
        }
        // PrefetchHelpsPlainRuns's last answers, for the generation they were given in.
        struct THelpsAnswer {
            std::string Family;
            float Size = 0;
            THtmlFontStyles Styles = 0;
            bool Helps = false;
        };
        std::array<THelpsAnswer, 8> Helps;
        size_t HelpsCount = 0;
        size_t HelpsNext = 0;
        unsigned HelpsGeneration = 0;
    };

public:
    static TWidthCache& ThreadCache()
    {
        thread_local TWidthCache cache;
        return cache;
    }

private:

    static std::string& CacheKey(std::string_view text, float size, THtmlFontStyles styles, std::string_view family,
        THtmlTextDirectionKind direction)
    {
        thread_local std::string key;
        AssignQtTextKey(key, text, size, styles, family, direction);
        return key;
    }

    std::mutex FMutex;
    std::unordered_set<std::string> FFamilies;
    std::unordered_map<int, std::unique_ptr<QRawFont>> FRawFonts;
    std::unordered_map<int, std::string> FInternalNames;
    std::atomic<unsigned> FGeneration { 1 };
};

}

size_t QtCachedWidthCount()
{
    return TQtTextBackend::ThreadCache().Widths.Size();
}

uint64_t QtHarfBuzzMeasuredCount()
{
    return HarfBuzzWidthCounts().Measured;
}

uint64_t QtHarfBuzzShapeCount()
{
    return HarfBuzzWidthCounts().ShapeCalls;
}

void QtSetHarfBuzzShortcuts(bool AEnabled)
{
    SetHarfBuzzShortcuts(AEnabled);
}

float PaintedRunAdvance(std::string_view AText, float AFontSize, THtmlFontStyles AStyles, std::string_view AFamily,
    THtmlTextDirectionKind ADirection)
{
    if (AText.empty())
        return 0;
    const QString text = ToQString(AText);
    return TQtTextBackend::QtLayoutWidth(
        text, MakeQtFont(AFamily, AFontSize, AStyles, static_cast<size_t>(text.size())), ADirection);
}

std::shared_ptr<IHtmlTextBackend> CreateQtTextBackend()
{
    return std::make_shared<TQtTextBackend>();
}

void EnsureOffscreenGuiApplication()
{
    if (QGuiApplication::instance() != nullptr)
        return;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "velmora";
    static char* argv[] = { name, nullptr };
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    (void)application;
}

void InstallQtTextBackend()
{
    SetTextBackend(CreateQtTextBackend());
    ResetFontFamilyAnswers();
}

std::string PinnedFontConfigurationFile()
{
    const char* chosen = std::getenv("VELMORA_FONTCONFIG_FILE");
    if (chosen != nullptr && *chosen != '\0') {
        std::error_code error;
        const std::filesystem::path path = std::filesystem::absolute(chosen, error);
        return (error ? std::filesystem::path(chosen) : path).lexically_normal().string();
    }
    return (std::filesystem::path(Velmora::Core::ProgramDirectory()) / VELMORA_DATA_FROM_PROGRAMS
        / "velmora-fonts.conf")
        .lexically_normal()
        .string();
}

void UsePinnedFontConfiguration()
{
    if (std::getenv("FONTCONFIG_FILE") == nullptr)
        setenv("FONTCONFIG_FILE", PinnedFontConfigurationFile().c_str(), 1);
}

int QtPixelSize(float ASize, size_t AUnits)
{
    const double px = ASize > 0 ? ASize : 1;
    double factor = 64;
    const double extent = static_cast<double>(std::max<size_t>(AUnits, 1)) * px * 2;
    while (factor > 1 && extent * factor > 8.0e6)
        factor /= 2;
    return std::max(1, static_cast<int>(std::lround(px * factor)));
}

TQtScaledFont MakeQtFont(std::string_view AFamily, float ASize, THtmlFontStyles AStyles, size_t AUnits)
{
    const double px = ASize > 0 ? ASize : 1;
    const int pixelSize = QtPixelSize(ASize, AUnits);
    // The fonts of the last calls on the thread, when one is asked for again (a word
    // after a word, or after a word in bold): the same settings, without building the
    // font anew (nor a default one first, which copies the application font under its
    // lock).
    struct TLastFont {
        std::string Family;
        float Size = -1;
        THtmlFontStyles Styles = 0;
        int PixelSize = 0;
        TQtScaledFont Font;
    };
    struct TLastFonts {
        std::array<TLastFont, 4> Fonts;
        size_t Last = 0;
        size_t Next = 0;
    };
    thread_local TLastFonts recent;
    const auto same = [&](const TLastFont& font) {
        return font.PixelSize == pixelSize && font.Size == ASize && font.Styles == AStyles && font.Family == AFamily;
    };
    if (same(recent.Fonts[recent.Last]))
        return recent.Fonts[recent.Last].Font;
    for (size_t i = 0; i < recent.Fonts.size(); ++i)
        if (same(recent.Fonts[i])) {
            recent.Last = i;
            return recent.Fonts[i].Font;
        }
    TLastFont& last = recent.Fonts[recent.Next];
    recent.Last = recent.Next;
    recent.Next = (recent.Next + 1) % recent.Fonts.size();
    TQtScaledFont scaled;
    scaled.Scale = pixelSize / px;
    if (!AFamily.empty())
        scaled.Font.setFamily(QString::fromUtf8(AFamily.data(), static_cast<qsizetype>(AFamily.size())));
    scaled.Font.setPixelSize(pixelSize);
    scaled.Font.setBold((AStyles & hfsBold) != 0);
    scaled.Font.setItalic((AStyles & hfsItalic) != 0);
    scaled.Font.setUnderline((AStyles & hfsUnderline) != 0);
    scaled.Font.setStrikeOut((AStyles & hfsStrikeOut) != 0);
    scaled.Font.setHintingPreference(QFont::PreferNoHinting);
    scaled.Font.setKerning(true);
    last.Family.assign(AFamily);
    last.Size = ASize;
    last.Styles = AStyles;
    last.PixelSize = pixelSize;
    last.Font = scaled;
    return scaled;
}

QString ToQString(std::string_view AText)
{
    for (char c : AText)
        if (static_cast<unsigned char>(c) >= 0x80)
            return QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size()));
    return QString::fromLatin1(AText.data(), static_cast<qsizetype>(AText.size()));
}

QTextOption QtLineOption(THtmlTextDirectionKind ADirection, bool AWrap)
{
    QTextOption option;
    option.setWrapMode(AWrap ? QTextOption::WordWrap : QTextOption::NoWrap);
    option.setTextDirection(ADirection == mtdRtl ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setUseDesignMetrics(true);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    return option;
}

QPaintDevice* QtReferenceDevice()
{
    thread_local QImage image = [] {
        QImage reference(1, 1, QImage::Format_ARGB32_Premultiplied);
        reference.setDotsPerMeterX(3780);
        reference.setDotsPerMeterY(3780);
        return reference;
    }();
    return &image;
}

void AssignQtTextKey(std::string& AKey, std::string_view AText, float ASize, THtmlFontStyles AStyles, std::string_view AFamily,
    THtmlTextDirectionKind ADirection)
{
    AKey.clear();
    AKey.append(AFamily);
    AKey += '\x1F';
    char bits[sizeof(float)];
    std::memcpy(bits, &ASize, sizeof(float));
    AKey.append(bits, sizeof(float));
    AKey += static_cast<char>(AStyles);
    AKey += static_cast<char>(ADirection);
    AKey.append(AText);
}

}
