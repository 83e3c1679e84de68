#pragma once

// The shared vocabulary of the WYSIWYG HTML editor: its profile, output formats and
// capabilities, the placement of embedded objects, the paragraph layout the editing model
// applies, and the page layout of the editor's document output. Plain values; the only
// logic is defaults and the normalisation of object identifiers.

#include <QString>

#include <cstdint>

namespace velRichEditor {

enum class TVelEditorDocumentProfile : std::uint8_t { vedpEmail, vedpDocument };
enum class TVelEditorOutputFormat : std::uint8_t { veofEmailHtml, veofDocumentHtml, veofPlainText };
enum class TVelEditorCapability : std::uint8_t {
  vecRichText, vecParagraphLayout, vecLists, vecTables, vecImages, vecTextBoxes, vecLinks,
  vecSearchReplace, vecClipboard, vecUndoRedo, vecHtmlImportExport, vecPlainTextImportExport,
  vecPageLayout, vecFilePersistence
};
enum class TVelEditorObjectKind : std::uint8_t { veokImage, veokTextBox, veokTable, veokShape };
enum class TVelEditorObjectAnchor : std::uint8_t { veoaInline, veoaCharacter, veoaParagraph, veoaPage };
enum class TVelEditorTextWrap : std::uint8_t {
  vetwInline, vetwSquareLeft, vetwSquareRight, vetwTopBottom, vetwInFront
};

// Set of TVelEditorCapability: bit n stands for ordinal n.
class TVelEditorCapabilities {
public:
  constexpr TVelEditorCapabilities() = default;
  constexpr TVelEditorCapabilities(std::initializer_list<TVelEditorCapability> AValues) {
    for (auto value : AValues) Include(value);
  }
  constexpr bool Contains(TVelEditorCapability AValue) const { return (FBits & Bit(AValue)) != 0; }
  constexpr void Include(TVelEditorCapability AValue) { FBits = static_cast<std::uint16_t>(FBits | Bit(AValue)); }
  constexpr void Exclude(TVelEditorCapability AValue) { FBits = static_cast<std::uint16_t>(FBits & ~Bit(AValue)); }
  constexpr bool IsEmpty() const { return FBits == 0; }
  friend constexpr bool operator==(TVelEditorCapabilities, TVelEditorCapabilities) = default;

private:
  static constexpr std::uint16_t Bit(TVelEditorCapability AValue) {
    return static_cast<std::uint16_t>(1u << static_cast<unsigned>(AValue));
  }
  std::uint16_t FBits = 0;
};

struct TVelEditorParagraphLayout {
  float LineHeight = 0;
  float SpaceBefore = 0;
  float SpaceAfter = 0;
  float LeftIndent = 0;
  float RightIndent = 0;
  float FirstLineIndent = 0;

  static TVelEditorParagraphLayout Compact();
  static TVelEditorParagraphLayout Normal();
  static TVelEditorParagraphLayout Comfortable();
  friend bool operator==(const TVelEditorParagraphLayout&, const TVelEditorParagraphLayout&) = default;
};

struct TVelEditorObjectLayout {
  QString ObjectId;
  TVelEditorObjectKind Kind = TVelEditorObjectKind::veokImage;
  TVelEditorObjectAnchor Anchor = TVelEditorObjectAnchor::veoaInline;
  TVelEditorTextWrap Wrap = TVelEditorTextWrap::vetwInline;
  float OffsetX = 0;
  float OffsetY = 0;
  float Width = 0;
  float Height = 0;
  float DistanceLeft = 0;
  float DistanceTop = 0;
  float DistanceRight = 0;
  float DistanceBottom = 0;
  std::int32_t ZOrder = 0;

  // Inline anchor and wrap, every number 0, a new random identifier.
  static TVelEditorObjectLayout CreateDefault(TVelEditorObjectKind AKind);
  // Reads the trimmed identifier as a GUID (braces optional); a text that is none gets a
  // new random one. Written back as 36 lower-case characters without braces.
  void EnsureObjectId();
  friend bool operator==(const TVelEditorObjectLayout&, const TVelEditorObjectLayout&) = default;
};

// Page size, margins (px), header, footer and page numbers of the editor's document output.
class TVelEditorPageLayout {
public:
  TVelEditorPageLayout() { ResetDefaults(); }
  void ResetDefaults();
  void Assign(const TVelEditorPageLayout& ASource) { *this = ASource; }

  float PageWidth() const { return FPageWidth; }
  void SetPageWidth(float AValue) { FPageWidth = AValue; }
  float PageHeight() const { return FPageHeight; }
  void SetPageHeight(float AValue) { FPageHeight = AValue; }
  float MarginLeft() const { return FMarginLeft; }
  void SetMarginLeft(float AValue) { FMarginLeft = AValue; }
  float MarginTop() const { return FMarginTop; }
  void SetMarginTop(float AValue) { FMarginTop = AValue; }
  float MarginRight() const { return FMarginRight; }
  void SetMarginRight(float AValue) { FMarginRight = AValue; }
  float MarginBottom() const { return FMarginBottom; }
  void SetMarginBottom(float AValue) { FMarginBottom = AValue; }
  const QString& HeaderText() const { return FHeaderText; }
  void SetHeaderText(const QString& AValue) { FHeaderText = AValue; }
  const QString& FooterText() const { return FFooterText; }
  void SetFooterText(const QString& AValue) { FFooterText = AValue; }
  bool ShowPageNumbers() const { return FShowPageNumbers; }
  void SetShowPageNumbers(bool AValue) { FShowPageNumbers = AValue; }

private:
  QString FFooterText;
  QString FHeaderText;
  float FMarginBottom = 72;
  float FMarginLeft = 72;
  float FMarginRight = 72;
  float FMarginTop = 72;
  float FPageHeight = 1123;
  float FPageWidth = 794;
  bool FShowPageNumbers = true;
};

}  // namespace velRichEditor
