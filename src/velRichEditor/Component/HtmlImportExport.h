#pragma once

// The memo and HTML: TVelHtmlImport converts HTML into markup text through a process-wide
// cache of the 256 most recently used conversions (safe from any thread; the conversion
// itself runs outside the cache's lock) and loads HTML into a memo; TVelHtmlExport
// renders a memo as a whole HTML document and saves it.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace velRichEditor {

class TVelMemo;
enum class TVelHtmlImportProfile;

// Bob Jenkins' lookup3 hashlittle over ALength bytes.
std::uint32_t HashLittle(const void* AKey, std::size_t ALength, std::uint32_t AInitValue);
// The cache key of an HTML text for a profile tag: "<tag>:<length>:<8 hex>:<8 hex>".
QString HtmlImportCacheKey(const QString& AHtml, const char* ATag);

class TVelHtmlImport {
public:
  TVelMemo* Editor() const { return FEditor; }
  void SetEditor(TVelMemo* AEditor) { FEditor = AEditor; }

  // Markup of the HTML in the document (e-mail) profile, through the cache; a failed
  // conversion raises and is not cached.
  static QString ImportHtml(const QString& AHtml);
  static QString ImportEmailHtml(const QString& AHtml);
  static void ClearCache();
  static int CacheCount();
  // The conversion the cache runs (tests replace it; none restores the converter).
  using TConverter = std::function<QString(const QString&, TVelHtmlImportProfile)>;
  static void SetConverter(TConverter AConverter);
  // Whether the cache holds the conversion of AHtml in the document (e-mail) profile.
  static bool IsCached(const QString& AHtml, bool AEmailProfile);

  // Without an editor nothing happens (and nothing is converted).
  void LoadFromHtml(const QString& AHtml);
  // A byte-order mark decides the encoding; else UTF-8 when the bytes are UTF-8, else
  // Windows-1252.
  void LoadFromFile(const QString& AFileName);

private:
  TVelMemo* FEditor = nullptr;
};

enum TVelHtmlExportMode : std::uint8_t { vhemPreview, vhemEmail };

class TVelHtmlExport {
public:
  TVelMemo* Editor() const { return FEditor; }
  void SetEditor(TVelMemo* AEditor) { FEditor = AEditor; }
  TVelHtmlExportMode Mode() const { return FMode; }
  void SetMode(TVelHtmlExportMode AValue) { FMode = AValue; }
  const QString& Subject() const { return FSubject; }
  void SetSubject(const QString& AValue) { FSubject = AValue; }
  const QString& Title() const { return FTitle; }
  void SetTitle(const QString& AValue) { FTitle = AValue; }

  // Empty without an editor; the title is Title, or Subject when Title is empty.
  QString BuildHtml() const;
  // UTF-8 without a byte-order mark, through a temporary file that replaces the old one
  // only when complete.
  void SaveToFile(const QString& AFileName) const;

private:
  TVelMemo* FEditor = nullptr;
  TVelHtmlExportMode FMode = vhemPreview;
  QString FSubject;
  QString FTitle;
};

}
