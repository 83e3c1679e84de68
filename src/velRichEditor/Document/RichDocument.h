#pragma once

// The structured rich document of the rich editor: a flat list of blocks (paragraphs,
// headings, list items, quotes, rules, images, tables) with a page layout. Every text
// block holds its content twice: as one line of inline markup (Text) and as the formatted
// runs that the markup reads into. The markup text of a whole document (MarkupText.cpp)
// is the stored and edited form; positions are UTF-16 code units throughout.

#include <QPoint>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace velRichEditor {

enum class TVelRichInlineStyle : std::uint8_t {
  vrisBold, vrisItalic, vrisUnderline, vrisStrikeout, vrisSubscript, vrisSuperscript,
  vrisCode, vrisLink
};

// Set of TVelRichInlineStyle: bit n stands for ordinal n.
class TVelRichInlineStyles {
public:
  constexpr TVelRichInlineStyles() = default;
  constexpr TVelRichInlineStyles(std::initializer_list<TVelRichInlineStyle> AStyles) {
    for (auto style : AStyles) Include(style);
  }
  constexpr bool Contains(TVelRichInlineStyle AStyle) const { return (FBits & Bit(AStyle)) != 0; }
  constexpr void Include(TVelRichInlineStyle AStyle) { FBits |= Bit(AStyle); }
  constexpr void Exclude(TVelRichInlineStyle AStyle) { FBits &= ~Bit(AStyle); }
  constexpr void Toggle(TVelRichInlineStyle AStyle) { FBits ^= Bit(AStyle); }
  constexpr bool IsEmpty() const { return FBits == 0; }
  constexpr std::uint8_t Bits() const { return FBits; }
  friend constexpr bool operator==(TVelRichInlineStyles, TVelRichInlineStyles) = default;

private:
  static constexpr std::uint8_t Bit(TVelRichInlineStyle AStyle) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(AStyle));
  }
  std::uint8_t FBits = 0;
};

enum class TVelRichBlockKind : std::uint8_t {
  vrbkParagraph, vrbkHeading, vrbkBulletItem, vrbkNumberItem, vrbkQuote,
  vrbkHorizontalRule, vrbkImage, vrbkTable
};

enum class TVelRichBlockAlignment : std::uint8_t { vrbaLeft, vrbaCenter, vrbaRight, vrbaJustify };

// One formatted stretch of text. Sizes are CSS pixels; a size of 0 or less inherits.
class TVelRichRun {
public:
  TVelRichRun(QString AText, TVelRichInlineStyles AStyles, QString ALinkUrl = {},
      QString AFontFamily = {}, float AFontSize = 0, const QString& ATextColor = {});

  // Trimmed; 6 to 8 hexadecimal digits without "#" get one in front.
  static QString NormalizeColor(const QString& AColor);

  bool HasFontAttributes() const;

  const QString& FontFamily() const { return FFontFamily; }
  void SetFontFamily(const QString& AValue) { FFontFamily = AValue; }
  float FontSize() const { return FFontSize; }
  void SetFontSize(float AValue) { FFontSize = AValue; }
  const QString& LinkUrl() const { return FLinkUrl; }
  void SetLinkUrl(const QString& AValue) { FLinkUrl = AValue; }
  TVelRichInlineStyles Styles() const { return FStyles; }
  void SetStyles(TVelRichInlineStyles AValue) { FStyles = AValue; }
  const QString& Text() const { return FText; }
  void SetText(const QString& AValue) { FText = AValue; }
  const QString& TextColor() const { return FTextColor; }
  void SetTextColor(const QString& AValue) { FTextColor = AValue; }

private:
  QString FFontFamily;
  float FFontSize = 0;
  QString FLinkUrl;
  TVelRichInlineStyles FStyles;
  QString FText;
  QString FTextColor;
};

using TVelRichRuns = std::vector<TVelRichRun>;

// Empties ARuns and fills it with the runs of one block's inline markup.
void BuildRunsFromMarkup(const QString& AText, TVelRichRuns& ARuns);
// For each run BuildRunsFromMarkup gives, in order: (offset in AText of its first
// source character, number of source characters). An escaping backslash lies inside the
// range of its run.
std::vector<QPoint> BuildRunTextRanges(const QString& AText);
// The runs written as inline markup, escaping every character that would otherwise
// open or close a mark.
QString RunsToMarkup(const TVelRichRuns& ARuns);
// The cells of one pipe-table line (an escaped "\|" does not cut).
QStringList SplitTableLine(const QString& ALine);

class TVelRichBlock {
public:
  TVelRichBlock(TVelRichBlockKind AKind, const QString& AText, int ALevel);
  virtual ~TVelRichBlock() = default;

  static std::unique_ptr<TVelRichBlock> CreateImage(const QString& AAltText,
      const QString& ASource, int AWidth, int AHeight);
  static std::unique_ptr<TVelRichBlock> CreateTable();

  void AddTableRow(const QStringList& ACells);
  void AddTableRow(const QString& ALine);
  bool HasTableRows() const { return !FRows.empty(); }
  QString RunsToMarkupText() const;
  bool TryGetRunTextRange(int ARunIndex, QPoint& ARange) const;
  void SyncTextFromRuns();

  TVelRichBlockAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TVelRichBlockAlignment AValue) { FAlignment = AValue; }
  const std::vector<int>& ColumnWidths() const { return FColumnWidths; }
  std::vector<int>& MutableColumnWidths() { return FColumnWidths; }
  int ImageHeight() const { return FImageHeight; }
  void SetImageHeight(int AValue) { FImageHeight = AValue; }
  int ImageWidth() const { return FImageWidth; }
  void SetImageWidth(int AValue) { FImageWidth = AValue; }
  int Indent() const { return FIndent; }
  void SetIndent(int AValue) { FIndent = AValue; }
  TVelRichBlockKind Kind() const { return FKind; }
  void SetKind(TVelRichBlockKind AValue) { FKind = AValue; }
  int Level() const { return FLevel; }
  void SetLevel(int AValue) { FLevel = AValue; }
  float LineSpacing() const { return FLineSpacing; }
  void SetLineSpacing(float AValue) { FLineSpacing = AValue; }
  // The number a number item was written with; 0 when it follows the count.
  int Number() const { return FNumber; }
  void SetNumber(int AValue) { FNumber = AValue; }
  int OffsetX() const { return FOffsetX; }
  void SetOffsetX(int AValue) { FOffsetX = AValue; }
  const QString& Reference() const { return FReference; }
  void SetReference(const QString& AValue) { FReference = AValue; }
  const std::vector<QStringList>& Rows() const { return FRows; }
  std::vector<QStringList>& MutableRows() { return FRows; }
  const TVelRichRuns& Runs() const { return FRuns; }
  TVelRichRuns& MutableRuns() { return FRuns; }
  const QString& Text() const { return FText; }
  void SetText(const QString& AValue);

private:
  void RebuildRuns();

  TVelRichBlockAlignment FAlignment = TVelRichBlockAlignment::vrbaLeft;
  std::vector<int> FColumnWidths;
  int FImageHeight = 0;
  int FImageWidth = 0;
  int FIndent = 0;
  TVelRichBlockKind FKind;
  int FLevel;
  float FLineSpacing = 1.0f;
  int FNumber = 0;
  int FOffsetX = 0;
  QString FReference;
  std::vector<QStringList> FRows;
  TVelRichRuns FRuns;
  QString FText;
};

class TVelRichPageLayout {
public:
  TVelRichPageLayout() = default;
  void ResetDefaults();
  bool IsDefault() const;
  void Assign(const TVelRichPageLayout& ASource) { *this = ASource; }

  QString FooterText;
  QString HeaderText;
  int MarginBottom = 72;
  int MarginLeft = 72;
  int MarginRight = 72;
  int MarginTop = 72;
  int PageHeight = 1123;
  int PageWidth = 794;
  bool ShowPageNumbers = false;
};

class TVelRichDocument {
public:
  TVelRichDocument() = default;
  virtual ~TVelRichDocument() = default;
  TVelRichDocument(const TVelRichDocument&) = delete;
  TVelRichDocument& operator=(const TVelRichDocument&) = delete;

  const std::vector<std::unique_ptr<TVelRichBlock>>& Blocks() const { return FBlocks; }
  TVelRichPageLayout& PageLayout() { return FPageLayout; }
  const TVelRichPageLayout& PageLayout() const { return FPageLayout; }
  const QString& Subject() const { return FSubject; }
  void SetSubject(const QString& AValue) { FSubject = AValue; }
  const QString& Title() const { return FTitle; }
  void SetTitle(const QString& AValue) { FTitle = AValue; }

  void Clear();
  TVelRichBlock& AddBlock(TVelRichBlockKind AKind, const QString& AText, int ALevel);
  TVelRichBlock& AddImage(const QString& AAltText, const QString& ASource, int AWidth, int AHeight);
  TVelRichBlock& AddTable();

  // Reading never fails: a line of no other form is a paragraph.
  void LoadFromMarkupText(const QString& AText);
  QString ToMarkupText() const;

  // The blocks as HTML, one element a line, lists grouped.
  QString RenderBodyHtml() const;
  // The body inside a complete page with a fixed style sheet.
  QString RenderHtmlDocument() const;
  // The body inside one page box sized and padded by the page layout.
  QString RenderPagedHtmlDocument() const;
  // The e-mail forms (Export/EmailRenderer.h): every style inline.
  QString RenderEmailBodyHtml() const;
  QString RenderEmailHtml() const;

private:
  bool HasCustomPageLayout() const { return !FPageLayout.IsDefault(); }

  std::vector<std::unique_ptr<TVelRichBlock>> FBlocks;
  TVelRichPageLayout FPageLayout;
  QString FSubject;
  QString FTitle;
};

}
