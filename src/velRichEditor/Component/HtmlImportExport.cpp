/*
 * Turns HTML into memo markup and a memo back into an HTML file. An import builds a key from the
 * profile tag, the text's length and two hashes, looks it up in one process-wide cache and
 * converts only on a miss; loading then passes the HTML and its markup to the memo together. The
 * cache and the replaceable converter each have a mutex, and neither is held while a conversion
 * runs. The export picks the renderer by mode and writes through a temporary file.
 */
#include "velRichEditor/Component/HtmlImportExport.h"

#include "velRichEditor/Import/HtmlMarkupParser.h"
#include "velRichEditor/Memo/Memo.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <unicode/ucnv.h>

#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace velRichEditor {

namespace {

// AShift must lie between 1 and 31: a shift of a 32-bit value by 32, which 0 would cause on the
// right side, is undefined. The hash uses 4 to 25.
std::uint32_t ImportRot(std::uint32_t AValue, int AShift) { return (AValue << AShift) | (AValue >> (32 - AShift)); }

// The second hash's initial value (any fixed non-zero value).
constexpr std::uint32_t kImportSecondHashSeed = 0x9E3779B9u;
constexpr std::size_t kImportCacheLimit = 256;

// Order and Entries hold the same keys, and both change under Lock. Each entry keeps the iterator
// of its key in Order, so that a hit can move the key without searching the list; list iterators
// stay valid when other nodes come and go.
struct TImportCache {
  std::mutex Lock;
  std::list<QString> Order;  // least recently used first
  std::unordered_map<QString, std::pair<QString, std::list<QString>::iterator>> Entries;
};

std::mutex GImportConverterLock;
TVelHtmlImport::TConverter GImportConverter;

QString ImportConvert(const QString& AHtml, TVelHtmlImportProfile AProfile) {
  TVelHtmlImport::TConverter converter;
  {
    // The converter is copied under the lock and called after its release, so that a long
    // conversion does not block SetConverter and a converter may itself call it.
    std::lock_guard<std::mutex> guard(GImportConverterLock);
    converter = GImportConverter;
  }
  return converter ? converter(AHtml, AProfile) : ConvertHtmlToMarkup(AHtml, AProfile);
}

TImportCache& ImportCache() {
  static TImportCache cache;
  return cache;
}

// Looks up under the lock, converts without it and takes it again to store. Two threads that miss
// on the same text at once may both convert it; the later one replaces the earlier entry. Empty
// HTML gives empty markup and is not stored.
QString ImportCached(const QString& AHtml, TVelHtmlImportProfile AProfile, const char* ATag) {
  if (AHtml.isEmpty()) return {};
  const QString key = HtmlImportCacheKey(AHtml, ATag);
  TImportCache& cache = ImportCache();
  {
    std::lock_guard<std::mutex> guard(cache.Lock);
    if (auto found = cache.Entries.find(key); found != cache.Entries.end()) {
      // Marks the entry as most recently used. Splicing relinks the node without copying it, so
      // the iterator stored in the entry still points at it.
      cache.Order.splice(cache.Order.end(), cache.Order, found->second.second);
      return found->second.first;
    }
  }
  // Outside the lock; a failure passes to the caller and nothing is stored.
  const QString markup = ImportConvert(AHtml, AProfile);
  std::lock_guard<std::mutex> guard(cache.Lock);
  // Another thread may have stored this key during the conversion. Its node leaves Order as well,
  // or the key would stand there twice and the older node would later evict the new entry.
  if (auto found = cache.Entries.find(key); found != cache.Entries.end()) {
    cache.Order.erase(found->second.second);
    cache.Entries.erase(found);
  }
  // Makes room before the insertion: at 256 entries the oldest goes, 255 remain and the new one
  // makes 256 again.
  while (cache.Entries.size() >= kImportCacheLimit && !cache.Order.empty()) {
    // The map entry goes first, because the front node supplies the key for the erase.
    cache.Entries.erase(cache.Order.front());
    cache.Order.pop_front();
  }
  cache.Order.push_back(key);
  cache.Entries.emplace(key, std::make_pair(markup, std::prev(cache.Order.end())));
  return markup;
}

QString ImportDecodeFile(QByteArray ABytes) {
  if (ABytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(ABytes.mid(3));
  if (ABytes.startsWith("\xFF\xFE") || ABytes.startsWith("\xFE\xFF")) {
    QStringDecoder decoder(ABytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
    return decoder(ABytes.mid(2));
  }
  // UTF-8 is tested before Windows-1252 because a single-byte code page cannot be told apart by
  // its bytes, while text with non-ASCII Windows-1252 characters rarely forms valid UTF-8. Pure
  // ASCII passes here.
  if (Velmora::Core::IsValidUtf8(std::string_view(ABytes.constData(), static_cast<size_t>(ABytes.size()))))
    return QString::fromUtf8(ABytes);
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open("windows-1252", &status);
  // Latin-1 is the last resort when ICU has no such converter or the conversion fails; it maps
  // each byte to one character and so cannot fail.
  if (!converter || U_FAILURE(status)) return QString::fromLatin1(ABytes);
  // Room for two UTF-16 units per byte and the terminating zero. The returned length does not
  // count that zero.
  std::vector<UChar> out(static_cast<size_t>(ABytes.size()) * 2 + 1);
  const int32_t length = ucnv_toUChars(converter, out.data(), static_cast<int32_t>(out.size()), ABytes.constData(),
      static_cast<int32_t>(ABytes.size()), &status);
  ucnv_close(converter);
  if (U_FAILURE(status)) return QString::fromLatin1(ABytes);
  return QString(reinterpret_cast<const QChar*>(out.data()), length);
}

}  // namespace

// lookup3.c, Bob Jenkins, May 2006 (public domain): hashlittle, byte by byte, which
// gives the same values as its word-wise paths on a little-endian machine.
std::uint32_t HashLittle(const void* AKey, std::size_t ALength, std::uint32_t AInitValue) {
  const auto* k = static_cast<const std::uint8_t*>(AKey);
  std::uint32_t a = 0xDEADBEEFu + static_cast<std::uint32_t>(ALength) + AInitValue;
  std::uint32_t b = a;
  std::uint32_t c = a;
  std::size_t length = ALength;
  // Puts the word together from single bytes, lowest first, so that neither the alignment of the
  // input nor the machine's byte order matters.
  auto word = [](const std::uint8_t* AAt) {
    return static_cast<std::uint32_t>(AAt[0]) | static_cast<std::uint32_t>(AAt[1]) << 8 |
        static_cast<std::uint32_t>(AAt[2]) << 16 | static_cast<std::uint32_t>(AAt[3]) << 24;
  };
  // The test is > 12, not >= 12, so that a last full block is left for the switch: 24 bytes take
  // one round here and leave 12. After the loop the length is 0 only for an empty input.
  while (length > 12) {
    a += word(k);
    b += word(k + 4);
    c += word(k + 8);
    // mix(a, b, c)
    a -= c; a ^= ImportRot(c, 4); c += b;
    b -= a; b ^= ImportRot(a, 6); a += c;
    c -= b; c ^= ImportRot(b, 8); b += a;
    a -= c; a ^= ImportRot(c, 16); c += b;
    b -= a; b ^= ImportRot(a, 19); a += c;
    c -= b; c ^= ImportRot(b, 4); b += a;
    length -= 12;
    k += 12;
  }
  if (length == 0) return c;
  // Each case falls through to the lower ones, so that the leftover bytes land in c, b and a. With
  // 6 bytes, k[5] and k[4] go into b and k[3] to k[0] into a.
  switch (length) {
    case 12: c += static_cast<std::uint32_t>(k[11]) << 24; [[fallthrough]];
    case 11: c += static_cast<std::uint32_t>(k[10]) << 16; [[fallthrough]];
    case 10: c += static_cast<std::uint32_t>(k[9]) << 8; [[fallthrough]];
    case 9: c += k[8]; [[fallthrough]];
    case 8: b += static_cast<std::uint32_t>(k[7]) << 24; [[fallthrough]];
    case 7: b += static_cast<std::uint32_t>(k[6]) << 16; [[fallthrough]];
    case 6: b += static_cast<std::uint32_t>(k[5]) << 8; [[fallthrough]];
    case 5: b += k[4]; [[fallthrough]];
    case 4: a += static_cast<std::uint32_t>(k[3]) << 24; [[fallthrough]];
    case 3: a += static_cast<std::uint32_t>(k[2]) << 16; [[fallthrough]];
    case 2: a += static_cast<std::uint32_t>(k[1]) << 8; [[fallthrough]];
    case 1: a += k[0]; break;
    default: break;
  }
  // final(a, b, c)
  c ^= b; c -= ImportRot(b, 14);
  a ^= c; a -= ImportRot(c, 11);
  b ^= a; b -= ImportRot(a, 25);
  c ^= b; c -= ImportRot(b, 16);
  a ^= c; a -= ImportRot(c, 4);
  b ^= a; b -= ImportRot(a, 14);
  c ^= b; c -= ImportRot(b, 24);
  return c;
}

QString HtmlImportCacheKey(const QString& AHtml, const char* ATag) {
  // The UTF-16LE bytes of the text.
  QByteArray bytes;
  // Two bytes per UTF-16 unit, low byte first: "<p>" has length 3 in the key and is hashed as 6
  // bytes.
  bytes.resize(AHtml.size() * 2);
  for (qsizetype i = 0; i < AHtml.size(); ++i) {
    const char16_t unit = AHtml[i].unicode();
    bytes[2 * i] = static_cast<char>(unit & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(unit >> 8);
  }
  const std::uint32_t first = HashLittle(bytes.constData(), static_cast<std::size_t>(bytes.size()), 0);
  const std::uint32_t second = HashLittle(bytes.constData(), static_cast<std::size_t>(bytes.size()), kImportSecondHashSeed);
  // Pads to eight digits, so that 0x1A2B gives "00001A2B" and the parts of the key keep a fixed
  // width.
  const auto hex = [](std::uint32_t AValue) { return QStringLiteral("%1").arg(AValue, 8, 16, QChar(u'0')).toUpper(); };
  return QLatin1StringView(ATag) + u':' + QString::number(AHtml.size()) + u':' + hex(first) + u':' + hex(second);
}

QString TVelHtmlImport::ImportHtml(const QString& AHtml) {
  // The tag keeps the two profiles' results for the same HTML apart. IsCached spells out the same
  // tags, so a tag changed here must change there too.
  return ImportCached(AHtml, TVelHtmlImportProfile::vhipDocument, "document-v3");
}

QString TVelHtmlImport::ImportEmailHtml(const QString& AHtml) {
  return ImportCached(AHtml, TVelHtmlImportProfile::vhipEmail, "mail-v3");
}

// A conversion that is running during the call still stores its result afterwards.
void TVelHtmlImport::ClearCache() {
  TImportCache& cache = ImportCache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  cache.Entries.clear();
  cache.Order.clear();
}

int TVelHtmlImport::CacheCount() {
  TImportCache& cache = ImportCache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  return static_cast<int>(cache.Entries.size());
}

void TVelHtmlImport::SetConverter(TConverter AConverter) {
  // Entries already cached keep the markup of the earlier converter until they are evicted or
  // ClearCache runs.
  std::lock_guard<std::mutex> guard(GImportConverterLock);
  GImportConverter = std::move(AConverter);
}

bool TVelHtmlImport::IsCached(const QString& AHtml, bool AEmailProfile) {
  const QString key = HtmlImportCacheKey(AHtml, AEmailProfile ? "mail-v3" : "document-v3");
  TImportCache& cache = ImportCache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  // Looks without touching Order, so that asking does not make an entry more recently used.
  return cache.Entries.count(key) > 0;
}

void TVelHtmlImport::LoadFromHtml(const QString& AHtml) {
  if (!FEditor) return;
  // The conversion runs while the arguments are built; if it throws, LoadHtmlDocument is not
  // called.
  FEditor->LoadHtmlDocument(AHtml, ImportHtml(AHtml));
}

void TVelHtmlImport::LoadFromFile(const QString& AFileName) {
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly))
    throw Velmora::Core::EFileNotFoundException(
        QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2").arg(AFileName, file.errorString()).toStdString());
  LoadFromHtml(ImportDecodeFile(file.readAll()));
}

QString TVelHtmlExport::BuildHtml() const {
  if (!FEditor) return {};
  const QString title = FTitle.isEmpty() ? FSubject : FTitle;
  return FMode == vhemEmail ? FEditor->RenderEmailHtmlDocument(title) : FEditor->RenderHtmlDocument(title);
}

void TVelHtmlExport::SaveToFile(const QString& AFileName) const {
  const QByteArray bytes = BuildHtml().toUtf8();
  QSaveFile file(AFileName);
  // Throws on each call, so the steps below need no return after it. It reads the file's error
  // text at the moment of the call.
  const auto fail = [&] {
    throw Velmora::Core::Exception(
        QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2").arg(AFileName, file.errorString()).toStdString());
  };
  if (!file.open(QIODevice::WriteOnly)) fail();
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    fail();
  }
  // Only here does the finished temporary file take the target's name; on an earlier failure the
  // old file stays as it was.
  if (!file.commit()) fail();
}

}
