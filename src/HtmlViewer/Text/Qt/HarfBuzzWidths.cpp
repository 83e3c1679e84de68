#include "HtmlViewer/Text/Qt/HarfBuzzWidths.h"

#include "HtmlViewer/Text/Qt/QtTextBackendPch.h"

#include <hb-ot.h>
#include <hb.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace HtmlViewer {

namespace {

// The tables shaping and advances read (OpenType and AAT layout, metrics, variations).
// Glyph outlines and colour bitmaps are never read for a width.
constexpr const char* ShapingTables[] = { "head", "hhea", "hmtx", "maxp", "cmap", "OS/2", "post", "GDEF", "GSUB",
    "GPOS", "kern", "morx", "mort", "kerx", "ankr", "trak", "feat", "fvar", "avar", "HVAR", "MVAR", "vhea", "vmtx" };

hb_tag_t Tag(const char* AName)
{
    return HB_TAG(AName[0], AName[1], AName[2], AName[3]);
}

uint16_t ReadU16(const QByteArray& ATable, int AOffset)
{
    if (AOffset < 0 || AOffset + 2 > ATable.size())
        return 0;
    return static_cast<uint16_t>((static_cast<uint8_t>(ATable[AOffset]) << 8) | static_cast<uint8_t>(ATable[AOffset + 1]));
}

// One face as Qt resolved it, its tables copied once: immutable once built, so any
// thread shapes with it.
struct TFace {
    hb_face_t* Face = nullptr;
    // False where Qt's engine would not draw the face's own advances: synthesised bold
    // or italic, variable fonts, bitmap-only faces.
    bool Usable = false;
    std::mutex FontsLock;
    std::map<int, hb_font_t*> Fonts; // by pixel size

    ~TFace()
    {
        for (auto& [size, font] : Fonts)
            hb_font_destroy(font);
        if (Face != nullptr)
            hb_face_destroy(Face);
    }

    hb_font_t* FontAt(int APixelSize)
    {
        std::lock_guard lock(FontsLock);
        hb_font_t*& font = Fonts[APixelSize];
        if (font == nullptr) {
            font = hb_font_create(Face);
            // Qt's shaping scale: the pixel size in 26.6 fixed point.
            hb_font_set_scale(font, APixelSize * 64, APixelSize * 64);
            hb_font_set_ppem(font, static_cast<unsigned>(APixelSize), static_cast<unsigned>(APixelSize));
            hb_font_make_immutable(font);
        }
        return font;
    }
};

struct TTables {
    std::unordered_map<hb_tag_t, hb_blob_t*> Blobs;
    ~TTables()
    {
        for (auto& [tag, blob] : Blobs)
            hb_blob_destroy(blob);
    }
};

hb_blob_t* ReferenceTable(hb_face_t*, hb_tag_t ATag, void* AUserData)
{
    const auto* tables = static_cast<const TTables*>(AUserData);
    const auto found = tables->Blobs.find(ATag);
    return found == tables->Blobs.end() ? nullptr : hb_blob_reference(found->second);
}

std::shared_ptr<TFace> BuildFace(const QFont& AFont, THtmlFontStyles AStyles)
{
    auto face = std::make_shared<TFace>();
    const QRawFont raw = QRawFont::fromFont(AFont);
    if (!raw.isValid())
        return face;
    auto tables = new TTables;
    for (const char* name : ShapingTables) {
        auto* data = new QByteArray(raw.fontTable(name));
        if (data->isEmpty()) {
            delete data;
            continue;
        }
        tables->Blobs[Tag(name)] = hb_blob_create(data->constData(), static_cast<unsigned>(data->size()),
            HB_MEMORY_MODE_READONLY, data, [](void* AData) { delete static_cast<QByteArray*>(AData); });
    }
    const QByteArray head = raw.fontTable("head");
    const QByteArray os2 = raw.fontTable("OS/2");
    const QByteArray post = raw.fontTable("post");
    const bool hasOutlines = !raw.fontTable("loca").isEmpty() || !raw.fontTable("CFF ").isEmpty();
    const bool variable = tables->Blobs.count(Tag("fvar")) != 0;
    const int weight = ReadU16(os2, 4); // usWeightClass
    const bool italicFace = (ReadU16(head, 44) & 2) != 0 || (ReadU16(os2, 62) & 1) != 0 || ReadU16(post, 4) != 0;
    const bool boldOk = (AStyles & hfsBold) == 0 || weight >= 600 || (ReadU16(head, 44) & 1) != 0;
    const bool italicOk = (AStyles & hfsItalic) == 0 || italicFace;
    face->Usable = head.size() >= 54 && tables->Blobs.count(Tag("hmtx")) != 0 && hasOutlines && !variable && boldOk
        && italicOk;
    face->Face = hb_face_create_for_tables(ReferenceTable, tables, [](void* AData) { delete static_cast<TTables*>(AData); });
    hb_face_set_upem(face->Face, ReadU16(head, 18));
    hb_face_make_immutable(face->Face);
    return face;
}

struct TFaces {
    std::mutex Lock;
    std::unordered_map<std::string, std::shared_ptr<TFace>> ByKey;
    std::atomic<unsigned> Generation { 1 };
};

TFaces& Faces()
{
    static TFaces* faces = new TFaces;
    return *faces;
}

struct TThreadState {
    hb_buffer_t* Buffer = nullptr;
    unsigned Generation = 0;
    QString LastFamily;
    int LastStyles = -1;
    std::shared_ptr<TFace> LastFace;
    // The font of LastFace last shaped with, at LastPixelSize.
    hb_font_t* LastFont = nullptr;
    int LastPixelSize = 0;
    THarfBuzzWidthCounts Counts;
    ~TThreadState()
    {
        if (Buffer != nullptr)
            hb_buffer_destroy(Buffer);
    }
};

TThreadState& ThreadState()
{
    thread_local TThreadState state;
    return state;
}

// Characters Qt's layout treats apart from shaping (tabs, line and paragraph breaks,
// controls, bidi and other format characters, soft hyphens, variation selectors).
bool IsSpecialForLayout(hb_codepoint_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F)
        || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFE00 && c <= 0xFE0F)
        || (c >= 0xFFF9 && c <= 0xFFFB) || c >= 0xE0000;
}

// Decodes AText into AUnits (code points) and finds its one script; false for texts Qt's
// layout would split into several items or treat apart.
bool ReadRun(std::string_view AText, std::vector<hb_codepoint_t>& ACodePoints, hb_script_t& AScript)
{
    ACodePoints.clear();
    AScript = HB_SCRIPT_COMMON;
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    // ASCII: the same tests, answered from a table made from them.
    struct TAscii {
        bool Special[128] {};
        hb_script_t Script[128] {};
    };
    static const TAscii Ascii = [unicode] {
        TAscii table;
        for (hb_codepoint_t c = 0; c < 128; ++c) {
            table.Special[c] = IsSpecialForLayout(c);
            table.Script[c] = hb_unicode_script(unicode, c);
        }
        return table;
    }();
    // Scripts shaped left to right without a complex shaper of their own, one per text.
    const auto takeScript = [&AScript](hb_script_t script) {
        if (script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED)
            return true;
        if (script != HB_SCRIPT_LATIN && script != HB_SCRIPT_GREEK && script != HB_SCRIPT_CYRILLIC)
            return false;
        if (AScript != HB_SCRIPT_COMMON && AScript != script)
            return false;
        AScript = script;
        return true;
    };
    bool ascii = true;
    for (char c : AText)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        for (char c : AText) {
            const auto cp = static_cast<unsigned char>(c);
            if (Ascii.Special[cp])
                return false;
            if (!takeScript(Ascii.Script[cp]))
                return false;
            ACodePoints.push_back(cp);
        }
        return !ACodePoints.empty();
    }
    for (size_t i = 0; i < AText.size();) {
        const auto c = static_cast<unsigned char>(AText[i]);
        hb_codepoint_t cp = 0;
        size_t length = 1;
        if (c < 0x80) {
            cp = c;
        } else if (c >= 0xC2 && c < 0xE0) {
            length = 2;
        } else if (c >= 0xE0 && c < 0xF0) {
            length = 3;
        } else if (c >= 0xF0 && c < 0xF5) {
            length = 4;
        } else {
            return false;
        }
        if (length > 1) {
            if (i + length > AText.size())
                return false;
            cp = c & (0x7F >> length);
            for (size_t k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(AText[i + k]);
                if ((next & 0xC0) != 0x80)
                    return false;
                cp = (cp << 6) | (next & 0x3F);
            }
            if ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
                return false;
        }
        if (IsSpecialForLayout(cp))
            return false;
        if (!takeScript(hb_unicode_script(unicode, cp)))
            return false;
        ACodePoints.push_back(cp);
        i += length;
    }
    return !ACodePoints.empty();
}

// The face, held as the thread's last face (valid until the next call on the thread).
const std::shared_ptr<TFace>& FaceFor(const QFont& AFont, THtmlFontStyles AStyles, TThreadState& AState)
{
    TFaces& faces = Faces();
    const unsigned generation = faces.Generation.load(std::memory_order_acquire);
    const int styles = AStyles & (hfsBold | hfsItalic);
    // The face of the last call on the thread, when asked for again (a word after a
    // word), found without building its key.
    const QString family = AFont.family();
    if (AState.Generation == generation && AState.LastFace != nullptr && AState.LastStyles == styles
        && AState.LastFamily == family)
        return AState.LastFace;
    thread_local std::string key;
    key = family.toStdString();
    key += '\x1F';
    key += static_cast<char>('0' + styles);
    std::shared_ptr<TFace> face;
    {
        std::lock_guard lock(faces.Lock);
        std::shared_ptr<TFace>& entry = faces.ByKey[key];
        if (entry == nullptr) {
            QFont font = AFont;
            // The face does not depend on the size; a moderate one builds it quickly.
            font.setPixelSize(64);
            entry = BuildFace(font, AStyles);
        }
        face = entry;
    }
    AState.Generation = generation;
    AState.LastFamily = family;
    AState.LastStyles = styles;
    AState.LastFace = std::move(face);
    AState.LastFont = nullptr;
    return AState.LastFace;
}

}

bool TryMeasureRunWidthWithHarfBuzz(std::string_view AText, const TQtScaledFont& AFont, THtmlFontStyles AStyles,
    THtmlTextDirectionKind ADirection, float& AWidth)
{
    TThreadState& state = ThreadState();
    thread_local std::vector<hb_codepoint_t> codePoints;
    hb_script_t script = HB_SCRIPT_COMMON;
    if (ADirection == mtdRtl || !ReadRun(AText, codePoints, script)) {
        ++state.Counts.LeftToQt;
        return false;
    }
    const std::shared_ptr<TFace>& face = FaceFor(AFont.Font, AStyles, state);
    if (face == nullptr || !face->Usable) {
        ++state.Counts.LeftToQt;
        return false;
    }
    // The face's font at this size, as last asked for on the thread (a word after a
    // word), without taking the face's lock.
    const int pixelSize = AFont.Font.pixelSize();
    if (state.LastFont == nullptr || state.LastPixelSize != pixelSize) {
        state.LastFont = face->FontAt(pixelSize);
        state.LastPixelSize = pixelSize;
    }
    hb_font_t* font = state.LastFont;
    if (state.Buffer == nullptr)
        state.Buffer = hb_buffer_create();
    hb_buffer_t* buffer = state.Buffer;
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_codepoints(buffer, codePoints.data(), static_cast<int>(codePoints.size()), 0,
        static_cast<int>(codePoints.size()));
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, script);
    hb_buffer_set_language(buffer, hb_language_get_default());
    hb_buffer_set_flags(buffer, static_cast<hb_buffer_flags_t>(HB_BUFFER_FLAG_BOT | HB_BUFFER_FLAG_EOT));
    // Kerning on, as MakeQtFont asks of Qt; the other features are HarfBuzz's defaults,
    // which Qt keeps when letter spacing is off.
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    int64_t advance = 0;
    for (unsigned i = 0; i < count; ++i) {
        // A character the face lacks: Qt takes it from a fallback font.
        if (infos[i].codepoint == 0) {
            ++state.Counts.LeftToQt;
            return false;
        }
        advance += positions[i].x_advance;
    }
    AWidth = static_cast<float>(static_cast<double>(advance) / 64.0 / AFont.Scale);
    ++state.Counts.Measured;
    return true;
}

bool HarfBuzzMeasuresFont(const TQtScaledFont& AFont, THtmlFontStyles AStyles)
{
    const std::shared_ptr<TFace> face = FaceFor(AFont.Font, AStyles, ThreadState());
    return face != nullptr && face->Usable;
}

void ForgetHarfBuzzFaces()
{
    TFaces& faces = Faces();
    std::lock_guard lock(faces.Lock);
    faces.ByKey.clear();
    faces.Generation.fetch_add(1, std::memory_order_acq_rel);
}

THarfBuzzWidthCounts HarfBuzzWidthCounts()
{
    return ThreadState().Counts;
}

}
