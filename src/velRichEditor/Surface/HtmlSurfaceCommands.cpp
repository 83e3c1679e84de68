// The surface's formatting, object, link and table commands and the viewer's gestures on
// images and text boxes. Each command reads the selection as a model range, lets the
// model do the work and then shows the result: character formats at a bare caret only go
// into the pending caret style.

#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include "HtmlViewer/Viewport/DocumentImages.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "HtmlViewer/Viewport/ViewportEditing.h"
#include "velRichEditor/Document/MarkupSupport.h"
#include "velRichEditor/Export/HtmlSupport.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace velRichEditor {

using HtmlViewer::THtmlEditorCharacterStyle;

namespace {

// Unlike the clipboard's test, node 0 is no caret here: a pending style needs a real place in the
// document to belong to.
bool IsCommandCaret(const THtmlTextSourceRange& ARange) {
  return ARange.StartNodeId != 0 && ARange.StartNodeId == ARange.EndNodeId &&
         ARange.StartTextOffset == ARange.EndTextOffset;
}

// Folds A-Z alone, by adding 32 to the code unit (A, 65, becomes a, 97). Arial and ARIAL are the
// same family, while names that differ in the case of an accented letter are not.
bool SurfaceSameFamily(const QString& A, const QString& B) {
  if (A.size() != B.size()) return false;
  for (qsizetype i = 0; i < A.size(); ++i) {
    QChar a = A[i], b = B[i];
    if (a >= u'A' && a <= u'Z') a = QChar(a.unicode() + 32);
    if (b >= u'A' && b <= u'Z') b = QChar(b.unicode() + 32);
    if (a != b) return false;
  }
  return true;
}

// The defined parts of AStyle written over APending.
void MergeSurfaceCharacterStyle(THtmlEditorCharacterStyle& APending, const THtmlEditorCharacterStyle& AStyle) {
  // A value is copied together with its Defined flag, and a part AStyle leaves undefined keeps
  // what was pending. The inline format sets are not merged here; SetSelectionInlineFormat writes
  // those itself.
  if (AStyle.FontFamilyDefined) {
    APending.FontFamilyDefined = true;
    APending.FontFamilyCss = AStyle.FontFamilyCss;
  }
  if (AStyle.FontSizeDefined) {
    APending.FontSizeDefined = true;
    APending.FontSizeCss = AStyle.FontSizeCss;
  }
  if (AStyle.FontColorDefined) {
    APending.FontColorDefined = true;
    APending.FontColorCss = AStyle.FontColorCss;
  }
  if (AStyle.BackgroundColorDefined) {
    APending.BackgroundColorDefined = true;
    APending.BackgroundColorCss = AStyle.BackgroundColorCss;
  }
}

// Turns plain text into one paragraph with br tags for its line breaks. Empty text still gives a
// paragraph with a break in it, so that the box has a line to type on.
QString SurfaceTextBoxContent(const QString& AText) {
  if (AText.isEmpty()) return QStringLiteral("<p><br></p>");
  QString text = AText;
  // CR LF goes first: were the lone CR replaced before it, each pair would end up as two line
  // breaks. A text of a, CR LF, b, CR, c becomes three lines.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  // Escaping has to come before the br tags are put in, or they would be escaped too and show as
  // text.
  text = EscapeRichHtml(text);
  text.replace(QStringLiteral("\n"), QStringLiteral("<br>"));
  return QStringLiteral("<p>") + text + QStringLiteral("</p>");
}

// The drawn size as a whole number of pixels: nearest, a half to the even neighbour.
int SurfaceDrawnImagePixels(float ASize) {
  // The lower bound keeps a tiny picture from getting size 0: 0.4 rounds to 0 and is raised to 1.
  // At the other end 40000 becomes 32767. A half shows as 2.5 to 2 and 3.5 to 4.
  return std::clamp(static_cast<int>(std::nearbyint(ASize)), 1, 32767);
}

}  // namespace

// The colour is read as alpha, red, green, blue from the top byte down. 0x80FF0000 has alpha 128
// and red 255, and is written as rgba with an alpha of 128/255, about 0.502.
QString AlphaColorToCss(TVelAlphaColor AColor) {
  const unsigned alpha = (AColor >> 24) & 0xFF;
  const unsigned red = (AColor >> 16) & 0xFF;
  const unsigned green = (AColor >> 8) & 0xFF;
  const unsigned blue = AColor & 0xFF;
  // With alpha 0 the other three bytes are dropped, so 0x00FF0000 and 0 give the same CSS.
  if (alpha == 0) return QStringLiteral("transparent");
  // Padded with zeros to six digits, as CSS needs them: 0xFF00800F gives #00800F, not #800F.
  if (alpha == 255) return QStringLiteral("#%1").arg(AColor & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(red)
      .arg(green)
      .arg(blue)
      .arg(FormatMarkupDecimal(static_cast<double>(alpha) / 255.0));
}

// The whole argument becomes one quoted family name, so a comma in it does not separate fallback
// families.
QString CssQuoteFontFamily(const QString& AFamily) {
  QString result = MarkupTrim(AFamily);
  // Backslashes are doubled before the quotes are escaped; the other way round, the backslash put
  // before a quote would itself be doubled and the quote would end the string early.
  result.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
  result.replace(QStringLiteral("\""), QStringLiteral("\\\""));
  return u'"' + result + u'"';
}

// ---------------------------------------------------------------------------------------
// Inline formats

bool TVelHtmlEditorSurface::QuerySelectionInlineFormat(HtmlViewer::THtmlEditorInlineFormat AFormat,
    bool& AAnyFormatted, bool& AAllFormatted) {
  // Three sources are asked in turn: the pending style at a caret, the viewer's state of the
  // selection, then the model. The first that knows the format answers.
  AAnyFormatted = false;
  AAllFormatted = false;
  if (!FDocumentModel->HasDocument()) return false;
  THtmlTextSourceRange selection;
  // A failed read does not end the query, since the viewer may still know the state. The result is
  // kept because the model at the end needs a range.
  const bool reads = ReadSelection(selection);
  if (reads && IsCommandCaret(selection)) {
    ClearStalePendingStyle(selection);
    // DefinedFormats tells that the format was chosen at this caret, EnabledFormats whether it was
    // switched on or off. A caret cannot be mixed, so both answers are the same.
    if (FPendingStyle.DefinedFormats.Contains(AFormat)) {
      AAnyFormatted = AAllFormatted = FPendingStyle.EnabledFormats.Contains(AFormat);
      return true;
    }
  }
  if (Viewport()->TryGetSelectionInlineFormatState(AFormat, AAnyFormatted, AAllFormatted)) return true;
  // The viewer may have written to them before it gave up, so they are put back before the model
  // is asked.
  AAnyFormatted = AAllFormatted = false;
  return reads && FDocumentModel->QueryInlineFormat(selection, AFormat, AAnyFormatted, AAllFormatted);
}

// False also when there is nothing to do: switching on what is on throughout, or off what is on
// nowhere. A mixed selection (any true, all false) passes both ways.
bool TVelHtmlEditorSurface::SetSelectionInlineFormat(HtmlViewer::THtmlEditorInlineFormat AFormat, bool AEnabled) {
  bool any = false, all = false;
  if (!QuerySelectionInlineFormat(AFormat, any, all)) return false;
  if ((AEnabled && all) || (!AEnabled && !any)) return false;
  THtmlTextSourceRange selection;
  if (!ReadSelection(selection)) return false;
  if (IsCommandCaret(selection)) {
    ClearStalePendingStyle(selection);
    // Defined when switched off as well. Without that, a format switched off at a caret inside
    // bold text would be read from the text around it and show as bold again.
    FPendingStyle.DefinedFormats.Include(AFormat);
    if (AEnabled)
      FPendingStyle.EnabledFormats.Include(AFormat);
    else
      FPendingStyle.EnabledFormats.Exclude(AFormat);
    // Remembers the caret the style was chosen at. The document has not changed yet, so there is
    // no reload and no DoChange.
    FPendingCaretRange = selection;
    return true;
  }
  ClearPendingStyle();
  THtmlTextSourceRange formatted;
  TVelHtmlLayoutFragment fragment;
  if (!FDocumentModel->SetInlineFormat(selection, AFormat, AEnabled, formatted, true, fragment)) return false;
  // This command has the model fill a layout fragment and shows the edited blocks from it, where
  // the style commands below reload the viewer. DoChange follows once the new content is shown.
  ShowEditedBlocks(fragment, formatted, false);
  DoChange();
  return true;
}

// A mixed selection is formatted throughout first; with the format on everywhere, the toggle takes
// it off. Nothing selected and half bold text thus needs two toggles to end without bold.
bool TVelHtmlEditorSurface::ToggleSelectionInlineFormat(HtmlViewer::THtmlEditorInlineFormat AFormat) {
  bool any = false, all = false;
  return QuerySelectionInlineFormat(AFormat, any, all) && SetSelectionInlineFormat(AFormat, !all);
}

// ---------------------------------------------------------------------------------------
// Fonts and colours

bool TVelHtmlEditorSurface::QuerySelectionFontFamily(QString& AFontFamily, bool& AMixed) {
  // The outputs are cleared first, so a caller that gets False finds an empty name and not mixed.
  // A family pending at the caret wins over the one the viewer reads from the text.
  AFontFamily.clear();
  AMixed = false;
  THtmlTextSourceRange selection;
  if (ReadSelection(selection) && IsCommandCaret(selection)) {
    ClearStalePendingStyle(selection);
    if (FPendingStyle.FontFamilyDefined) {
      // The plain name as it was asked for; the CSS in FPendingStyle has quotes and escapes that a
      // font list could not match.
      AFontFamily = FPendingFontFamily;
      return true;
    }
  }
  std::string family;
  if (!Viewport()->TryGetSelectionFontFamilyState(family, AMixed)) return false;
  AFontFamily = QString::fromStdString(family);
  return true;
}

// Sizes are CSS pixels, as SetSelectionFontSizePx stores them. The result has to be looked at: 0
// with False means the size is unknown.
bool TVelHtmlEditorSurface::QuerySelectionFontSize(float& AFontSize, bool& AMixed) {
  AFontSize = 0;
  AMixed = false;
  THtmlTextSourceRange selection;
  if (ReadSelection(selection) && IsCommandCaret(selection)) {
    ClearStalePendingStyle(selection);
    if (FPendingStyle.FontSizeDefined) {
      AFontSize = FPendingFontSize;
      return true;
    }
  }
  return Viewport()->TryGetSelectionFontSizeState(AFontSize, AMixed);
}

// A colour of 0 is also a real value (fully transparent), so the result and not the colour tells
// whether there is an answer.
bool TVelHtmlEditorSurface::QuerySelectionFontColor(TVelAlphaColor& AFontColor, bool& AMixed) {
  AFontColor = 0;
  AMixed = false;
  THtmlTextSourceRange selection;
  if (ReadSelection(selection) && IsCommandCaret(selection)) {
    ClearStalePendingStyle(selection);
    if (FPendingStyle.FontColorDefined) {
      AFontColor = FPendingFontColor;
      return true;
    }
  }
  return Viewport()->TryGetSelectionFontColorState(AFontColor, AMixed);
}

// The highlight is the background colour of the text; it follows the same order as the font
// colour, pending first, then the viewer.
bool TVelHtmlEditorSurface::QuerySelectionHighlightColor(TVelAlphaColor& AColor, bool& AMixed) {
  AColor = 0;
  AMixed = false;
  THtmlTextSourceRange selection;
  if (ReadSelection(selection) && IsCommandCaret(selection)) {
    ClearStalePendingStyle(selection);
    if (FPendingStyle.BackgroundColorDefined) {
      AColor = FPendingBackgroundColor;
      return true;
    }
  }
  return Viewport()->TryGetSelectionBackgroundColorState(AColor, AMixed);
}

// The shared end of the font and colour setters. At a caret the style waits in FPendingStyle and
// the document stays as it is; over a range the model is changed at once. AStorePlainValue runs at
// a caret alone, where it keeps the unformatted value that the matching query hands back.
bool TVelHtmlEditorSurface::SetPendingOrRangeStyle(const THtmlEditorCharacterStyle& AStyle,
    const std::function<void()>& AStorePlainValue) {
  THtmlTextSourceRange selection;
  if (!FDocumentModel->HasDocument() || !ReadSelection(selection)) return false;
  if (IsCommandCaret(selection)) {
    ClearStalePendingStyle(selection);
    // Merged rather than assigned, so choices at one caret add up: a size picked after a colour
    // leaves the colour pending.
    MergeSurfaceCharacterStyle(FPendingStyle, AStyle);
    AStorePlainValue();
    FPendingCaretRange = selection;
    return true;
  }
  // A style pending from an earlier caret has no meaning for a range, and it goes even when the
  // model then refuses the change.
  ClearPendingStyle();
  THtmlTextSourceRange formatted;
  if (!FDocumentModel->SetCharacterStyle(selection, AStyle, formatted)) return false;
  ReloadAndRestoreSelection(formatted);
  DoChange();
  return true;
}

// A name that is blank after trimming is refused. The check for an unchanged family is made at a
// caret only; over a range the family is handed to the model even if the text already has it.
bool TVelHtmlEditorSurface::SetSelectionFontFamily(const QString& AFontFamily) {
  const QString family = MarkupTrim(AFontFamily);
  if (family.isEmpty()) return false;
  THtmlTextSourceRange selection;
  if (!ReadSelection(selection)) return false;
  if (IsCommandCaret(selection)) {
    QString current;
    bool mixed = false;
    if (QuerySelectionFontFamily(current, mixed) && !mixed && SurfaceSameFamily(MarkupTrim(current), family))
      return false;
  }
  THtmlEditorCharacterStyle style;
  style.FontFamilyDefined = true;
  // CssQuoteFontFamily trims for itself, so the CSS and the pending name stand for the same
  // family.
  style.FontFamilyCss = CssQuoteFontFamily(AFontFamily).toStdString();
  return SetPendingOrRangeStyle(style, [&] { FPendingFontFamily = family; });
}

bool TVelHtmlEditorSurface::SetSelectionFontSizePx(float AFontSize) {
  // Written as a negated range so that NaN, for which both comparisons fail, is refused along with
  // sizes below 1 or above 512.
  if (!(AFontSize >= 1 && AFontSize <= 512)) return false;
  float current = 0;
  bool mixed = false;
  // Sizes that have been through CSS text and back may differ in the last digits, so a difference
  // up to 0.01 counts as the same: 16.005 over 16 changes nothing, 16.5 does.
  if (QuerySelectionFontSize(current, mixed) && !mixed && std::fabs(current - AFontSize) <= 0.01f) return false;
  THtmlEditorCharacterStyle style;
  style.FontSizeDefined = true;
  style.FontSizeCss = (FormatMarkupDecimal(AFontSize) + QStringLiteral("px")).toStdString();
  return SetPendingOrRangeStyle(style, [&] { FPendingFontSize = AFontSize; });
}

// The comparison takes in the alpha byte, so the same red at another opacity is a change. A mixed
// selection is always set, even if the colour reported for it is the one asked for.
bool TVelHtmlEditorSurface::SetSelectionFontColor(TVelAlphaColor AColor) {
  TVelAlphaColor current = 0;
  bool mixed = false;
  if (QuerySelectionFontColor(current, mixed) && !mixed && current == AColor) return false;
  THtmlEditorCharacterStyle style;
  style.FontColorDefined = true;
  style.FontColorCss = AlphaColorToCss(AColor).toStdString();
  return SetPendingOrRangeStyle(style, [&] { FPendingFontColor = AColor; });
}

// Alpha 0 goes out as transparent, which is how a highlight is taken away.
bool TVelHtmlEditorSurface::SetSelectionHighlightColor(TVelAlphaColor AColor) {
  TVelAlphaColor current = 0;
  bool mixed = false;
  if (QuerySelectionHighlightColor(current, mixed) && !mixed && current == AColor) return false;
  THtmlEditorCharacterStyle style;
  style.BackgroundColorDefined = true;
  style.BackgroundColorCss = AlphaColorToCss(AColor).toStdString();
  return SetPendingOrRangeStyle(style, [&] { FPendingBackgroundColor = AColor; });
}

// Needs a range: at a caret there is no text to clear, and the pending style is left alone.
bool TVelHtmlEditorSurface::ClearSelectionFormatting() {
  THtmlTextSourceRange selection;
  if (!Editable() || !ReadSelection(selection) || IsCommandCaret(selection)) return false;
  THtmlEditorCharacterStyle style;
  // Defined without being enabled means switched off, the same convention the pending style uses.
  for (auto format : {HtmlViewer::heifBold, HtmlViewer::heifItalic, HtmlViewer::heifUnderline,
           HtmlViewer::heifStrikeThrough})
    style.DefinedFormats.Include(format);
  style.FontFamilyDefined = style.FontSizeDefined = style.FontColorDefined = style.BackgroundColorDefined = true;
  // Inherit hands font, size and colour back to the surrounding element. A background is not
  // inherited in CSS, and inherit would copy the parent's own colour, hence transparent for it.
  style.FontFamilyCss = style.FontSizeCss = style.FontColorCss = "inherit";
  style.BackgroundColorCss = "transparent";
  ClearPendingStyle();
  THtmlTextSourceRange formatted;
  if (!FDocumentModel->SetCharacterStyle(selection, style, formatted)) return false;
  ReloadAndRestoreSelection(formatted);
  DoChange();
  return true;
}

// Only sub and sup are taken, in either case and with spaces around them. The name is written into
// the markup as it stands, so another element would need this check widened first.
bool TVelHtmlEditorSurface::WrapSelectionWithElement(const QString& AElementName) {
  const QString name = AElementName.trimmed().toLower();
  if (name != QStringLiteral("sub") && name != QStringLiteral("sup")) return false;
  THtmlTextSourceRange selection;
  if (!Editable() || !ReadSelection(selection) || IsCommandCaret(selection)) return false;
  QString fragment;
  // The selection is read out as HTML, wrapped and put back in its place, so formats inside it
  // stay as they were serialised. An empty fragment has nothing to wrap.
  if (!FDocumentModel->SerializeHtmlFragment(selection, fragment) || fragment.isEmpty()) return false;
  ClearPendingStyle();
  THtmlTextSourceRange wrapped;
  if (!FDocumentModel->ReplaceHtmlFragment(selection,
          u'<' + name + u'>' + fragment + QStringLiteral("</") + name + u'>', wrapped))
    return false;
  ReloadAndRestoreSelection(wrapped);
  DoChange();
  return true;
}

// ---------------------------------------------------------------------------------------
// Paragraphs and lists

bool TVelHtmlEditorSurface::RunParagraphCommand(
    const std::function<bool(const THtmlTextSourceRange&, THtmlTextSourceRange&)>& AOperation) {
  // The frame of the paragraph and list commands: the operation gets the selection and returns the
  // range to select afterwards. A caret is accepted, as a paragraph command needs no selected
  // text. When the operation fails nothing is reloaded and DoChange does not run, though the
  // pending style is gone by then; RunObjectCommand clears it after success instead.
  THtmlTextSourceRange selection;
  if (!ReadSelection(selection)) return false;
  ClearPendingStyle();
  THtmlTextSourceRange formatted;
  if (!AOperation(selection, formatted)) return false;
  ReloadAndRestoreSelection(formatted);
  DoChange();
  return true;
}

bool TVelHtmlEditorSurface::SetSelectionParagraphAlignment(HtmlViewer::THtmlEditorParagraphAlignment AAlignment) {
  return RunParagraphCommand([&](const THtmlTextSourceRange& ARange, THtmlTextSourceRange& AOut) {
    return FDocumentModel->SetParagraphAlignment(ARange, AAlignment, AOut);
  });
}

bool TVelHtmlEditorSurface::SetSelectionParagraphLineHeight(float ALineHeight) {
  return RunParagraphCommand([&](const THtmlTextSourceRange& ARange, THtmlTextSourceRange& AOut) {
    return FDocumentModel->SetParagraphLineHeight(ARange, ALineHeight, AOut);
  });
}

// Spaces are in CSS pixels; callers that have points use SetSelectionParagraphSpacingPoints.
bool TVelHtmlEditorSurface::SetSelectionParagraphSpacing(float ALineHeight, float ASpaceBeforePx,
    float ASpaceAfterPx) {
  return RunParagraphCommand([&](const THtmlTextSourceRange& ARange, THtmlTextSourceRange& AOut) {
    return FDocumentModel->SetParagraphSpacing(ARange, ALineHeight, ASpaceBeforePx, ASpaceAfterPx, AOut);
  });
}

bool TVelHtmlEditorSurface::SetSelectionParagraphSpacingPoints(float ALineHeight, float ASpaceBeforePt,
    float ASpaceAfterPt) {
  // Points to pixels at 96 per inch.
  return SetSelectionParagraphSpacing(ALineHeight, ASpaceBeforePt * 4.0f / 3.0f, ASpaceAfterPt * 4.0f / 3.0f);
}

bool TVelHtmlEditorSurface::SetSelectionParagraphLayout(const TVelEditorParagraphLayout& ALayout) {
  return RunParagraphCommand([&](const THtmlTextSourceRange& ARange, THtmlTextSourceRange& AOut) {
    return FDocumentModel->SetParagraphLayout(ARange, ALayout, AOut);
  });
}

bool TVelHtmlEditorSurface::AdjustSelectionParagraphLineHeight(float ADelta) {
  return RunParagraphCommand([&](const THtmlTextSourceRange& ARange, THtmlTextSourceRange& AOut) {
    return FDocumentModel->AdjustParagraphLineHeight(ARange, ADelta, AOut);
  });
}

bool TVelHtmlEditorSurface::AdjustSelectionParagraphIndent(int ADeltaPx) {
  return RunParagraphCommand([&](const THtmlTextSourceRange& ARange, THtmlTextSourceRange& AOut) {
    return FDocumentModel->AdjustParagraphIndent(ARange, ADeltaPx, AOut);
  });
}

bool TVelHtmlEditorSurface::SetSelectionParagraphStyle(HtmlViewer::THtmlEditorParagraphStyle AStyle) {
  return RunParagraphCommand([&](const THtmlTextSourceRange& ARange, THtmlTextSourceRange& AOut) {
    return FDocumentModel->SetParagraphStyle(ARange, AStyle, AOut);
  });
}

bool TVelHtmlEditorSurface::ToggleSelectionList(HtmlViewer::THtmlEditorListKind AListKind) {
  return RunParagraphCommand([&](const THtmlTextSourceRange& ARange, THtmlTextSourceRange& AOut) {
    return FDocumentModel->ToggleList(ARange, AListKind, AOut);
  });
}

bool TVelHtmlEditorSurface::SetSelectionListStyle(HtmlViewer::THtmlEditorListStyle AListStyle) {
  return RunParagraphCommand([&](const THtmlTextSourceRange& ARange, THtmlTextSourceRange& AOut) {
    return FDocumentModel->SetListStyle(ARange, AListStyle, AOut);
  });
}

bool TVelHtmlEditorSurface::SetSelectionOrderedListStart(int AStart) {
  return RunParagraphCommand([&](const THtmlTextSourceRange& ARange, THtmlTextSourceRange& AOut) {
    return FDocumentModel->SetOrderedListStart(ARange, AStart, AOut);
  });
}

// Like the list queries below, it sets a neutral answer before reading, so without a selection the
// caller gets False with a usable default.
bool TVelHtmlEditorSurface::QuerySelectionParagraphStyle(HtmlViewer::THtmlEditorParagraphStyle& AStyle) {
  AStyle = HtmlViewer::hepsNormal;
  THtmlTextSourceRange selection;
  return ReadSelection(selection) && FDocumentModel->QueryParagraphStyle(selection, AStyle);
}

bool TVelHtmlEditorSurface::QuerySelectionListKind(HtmlViewer::THtmlEditorListKind& AListKind) {
  AListKind = HtmlViewer::helkNone;
  THtmlTextSourceRange selection;
  return ReadSelection(selection) && FDocumentModel->QueryListKind(selection, AListKind);
}

bool TVelHtmlEditorSurface::QuerySelectionListStyle(HtmlViewer::THtmlEditorListStyle& AListStyle) {
  AListStyle = HtmlViewer::helsAutomatic;
  THtmlTextSourceRange selection;
  return ReadSelection(selection) && FDocumentModel->QueryListStyle(selection, AListStyle);
}

// The defaults describe a plain list: it starts at 1, without a start of its own, counting
// upwards.
bool TVelHtmlEditorSurface::QuerySelectionOrderedListStart(int& AStart, bool& AExplicit, bool& AReversed) {
  AStart = 1;
  AExplicit = false;
  AReversed = false;
  THtmlTextSourceRange selection;
  return ReadSelection(selection) && FDocumentModel->QueryOrderedListStart(selection, AStart, AExplicit, AReversed);
}

// ---------------------------------------------------------------------------------------
// Images, links and tables

bool TVelHtmlEditorSurface::RunObjectCommand(int ARefresh,
    const std::function<bool(const THtmlTextSourceRange&, THtmlTextSourceRange&)>& AOperation) {
  // The frame of the image, link and table commands. ARefresh chooses how the result is shown: 0
  // reloads and restores the selection in one call, 1 loads the viewer and then selects the result
  // or the nearest place to it, any other value (2 here) loads and selects exactly the result.
  THtmlTextSourceRange selection;
  if (!FDocumentModel->HasDocument() || !ReadSelection(selection)) return false;
  THtmlTextSourceRange result;
  if (!AOperation(selection, result)) return false;
  // Cleared after the operation, so a command that fails leaves the style pending at the caret.
  ClearPendingStyle();
  if (ARefresh == 0) {
    ReloadAndRestoreSelection(result);
  } else {
    // The selection has to be set after the load: the result range belongs to the changed
    // document, which the viewer does not show before.
    LoadViewerWithEditingHtml();
    if (ARefresh == 1)
      SelectSourceRangeOrNearest(result);
    else
      SetSelectionSourceRange(result);
  }
  DoChange();
  return true;
}

bool TVelHtmlEditorSurface::CanInsertImage() {
  THtmlTextSourceRange selection;
  return FDocumentModel->HasDocument() && ReadSelection(selection) && FDocumentModel->CanInsertImage(selection);
}

bool TVelHtmlEditorSurface::InsertImage(const QString& ASource, const QString& AAltText, int AWidthPx,
    int AHeightPx) {
  return RunObjectCommand(1, [&](const THtmlTextSourceRange& ARange, THtmlTextSourceRange& AOut) {
    return FDocumentModel->InsertImage(ARange, ASource, AAltText, AWidthPx, AHeightPx, AOut);
  });
}

// Without AUseExplicitSize the given width and height are ignored and go to the model as 0.
bool TVelHtmlEditorSurface::SetSelectedImageProperties(const QString& AAltText, int AWidthPx, int AHeightPx,
    bool AUseExplicitSize) {
  return RunObjectCommand(0, [&](const THtmlTextSourceRange& ARange, THtmlTextSourceRange& AOut) {
    TVelHtmlImageProperties image;
    // Used as a test alone: the command is refused when the selection is not an image.
    if (!FDocumentModel->QueryImage(ARange, image)) return false;
    return FDocumentModel->SetImageProperties(ARange, AAltText, AUseExplicitSize ? AWidthPx : 0,
        AUseExplicitSize ? AHeightPx : 0, AUseExplicitSize, AOut);
  });
}

bool TVelHtmlEditorSurface::SetSelectedImageObjectLayout(const TVelEditorObjectLayout& ALayout) {
  return RunObjectCommand(0, [&](const THtmlTextSourceRange& ARange, THtmlTextSourceRange& AOut) {
    return FDocumentModel->SetImageObjectLayout(ARange, ALayout, AOut);
  });
}

bool TVelHtmlEditorSurface::CanSetLink() {
  THtmlTextSourceRange selection;
  return FDocumentModel->HasDocument() && ReadSelection(selection) && FDocumentModel->CanSetLink(selection);
}

// Emptied first, so that a caller never sees the properties of an earlier link after False.
bool TVelHtmlEditorSurface::QuerySelectionLink(TVelHtmlLinkProperties& AProperties) {
  AProperties = {};
  THtmlTextSourceRange selection;
  return FDocumentModel->HasDocument() && ReadSelection(selection) &&
         FDocumentModel->QueryLink(selection, AProperties);
}

bool TVelHtmlEditorSurface::SetSelectionLink(const QString& AHref, const QString& ATitle, bool AUseTitle) {
  return RunObjectCommand(0, [&](const THtmlTextSourceRange& ARange, THtmlTextSourceRange& AOut) {
    return FDocumentModel->SetLink(ARange, AHref, ATitle, AUseTitle, AOut);
  });
}

bool TVelHtmlEditorSurface::RemoveSelectionLink() {
  return RunObjectCommand(0, [&](const THtmlTextSourceRange& ARange, THtmlTextSourceRange& AOut) {
    return FDocumentModel->RemoveLink(ARange, AOut);
  });
}

bool TVelHtmlEditorSurface::CanInsertTable(int AColumns, int ARows) {
  THtmlTextSourceRange selection;
  return FDocumentModel->HasDocument() && ReadSelection(selection) &&
         FDocumentModel->CanInsertTable(selection, AColumns, ARows);
}

// Refresh 1, as with an inserted image: the caret may settle at the nearest place that can be
// selected.
bool TVelHtmlEditorSurface::InsertTable(int AColumns, int ARows) {
  return RunObjectCommand(1, [&](const THtmlTextSourceRange& ARange, THtmlTextSourceRange& AOut) {
    return FDocumentModel->InsertTable(ARange, AColumns, ARows, AOut);
  });
}

bool TVelHtmlEditorSurface::CanExecuteTableCommand(TVelHtmlTableCommand ACommand) {
  THtmlTextSourceRange selection;
  return FDocumentModel->HasDocument() && ReadSelection(selection) &&
         FDocumentModel->CanExecuteTableCommand(selection, ACommand);
}

bool TVelHtmlEditorSurface::ExecuteTableCommand(TVelHtmlTableCommand ACommand) {
  return RunObjectCommand(1, [&](const THtmlTextSourceRange& ARange, THtmlTextSourceRange& AOut) {
    return FDocumentModel->ExecuteTableCommand(ARange, ACommand, AOut);
  });
}

bool TVelHtmlEditorSurface::CanSetSelectedTableColumnWidth() {
  THtmlTextSourceRange selection;
  return FDocumentModel->HasDocument() && ReadSelection(selection) &&
         FDocumentModel->CanSetTableColumnWidth(selection);
}

// Refresh 2 selects the returned range as it is, with no search for a nearby place.
bool TVelHtmlEditorSurface::SetSelectedTableColumnWidth(int AWidthPx) {
  return RunObjectCommand(2, [&](const THtmlTextSourceRange& ARange, THtmlTextSourceRange& AOut) {
    return FDocumentModel->SetTableColumnWidth(ARange, AWidthPx, AOut);
  });
}

// Inserted as a pasted fragment, so it takes the paste route rather than RunObjectCommand.
bool TVelHtmlEditorSurface::InsertHorizontalRule() { return PasteHtmlFragment(QStringLiteral("<hr>")); }

// Documents of the vedpDocument profile alone have page breaks; for another profile this is False
// and nothing is inserted.
bool TVelHtmlEditorSurface::InsertPageBreak() {
  if (FDocumentProfile != TVelEditorDocumentProfile::vedpDocument || !Editable()) return false;
  // The break itself has no height, so the empty paragraph behind it gives the caret a line to
  // stand on. The style names both break-after and the older page-break-after, for readers that
  // know just one of them.
  return PasteHtmlFragment(QStringLiteral(
      "<div data-vel-page-break=\"1\" style=\"display:block;height:0;break-after:page;page-break-after:always;\">"
      "</div><p><br></p>"));
}

bool TVelHtmlEditorSurface::InsertTextBox(const QString& AText, int AWidthPx, int AHeightPx) {
  if (FDocumentProfile != TVelEditorDocumentProfile::vedpDocument || !Editable() || !FDocumentModel->HasDocument())
    return false;
  // The layout supplies a fresh object's id and holds the clamped size; the markup below is
  // written by hand. Its anchor and wrap attributes repeat the values set here, so a change to one
  // has to be made in the other.
  TVelEditorObjectLayout layout = TVelEditorObjectLayout::CreateDefault(TVelEditorObjectKind::veokTextBox);
  layout.Anchor = TVelEditorObjectAnchor::veoaParagraph;
  layout.Wrap = TVelEditorTextWrap::vetwTopBottom;
  // Sizes out of range are pulled in rather than refused: a width of 10 becomes 80, a height of
  // 5000 becomes 4000.
  layout.Width = static_cast<float>(std::clamp(AWidthPx, 80, 4000));
  layout.Height = static_cast<float>(std::clamp(AHeightPx, 32, 4000));
  // The width is fixed while the height is a minimum, so the box grows with its text. With
  // border-box sizing the padding and border lie within the width: at 80 pixels, 16 of padding and
  // 2 of border leave 62 for text. The empty paragraph after the box is a place to go on typing
  // outside it.
  const QString fragment =
      QStringLiteral("<div data-vel-object-id=\"") + layout.ObjectId + u'"' +
      QStringLiteral(" data-vel-object-kind=\"textbox\" data-vel-object-anchor=\"paragraph\"") +
      QStringLiteral(" data-vel-object-wrap=\"top-bottom\" style=\"display:block;position:relative;") +
      QStringLiteral("box-sizing:border-box;width:") + QString::number(std::lround(layout.Width)) +
      QStringLiteral("px;min-height:") + QString::number(std::lround(layout.Height)) +
      QStringLiteral("px;margin:8px 0;padding:8px;border:1px solid #9aa3ad;") +
      QStringLiteral("background:#fff;overflow-wrap:anywhere;\">") + SurfaceTextBoxContent(AText) +
      QStringLiteral("</div><p><br></p>");
  return PasteHtmlFragment(fragment);
}

bool TVelHtmlEditorSurface::RegisterLocalImage(const QString& AUrl, const QString& AFileName) {
  return HtmlViewer::RegisterLocalImage(*Viewport(), AUrl.toStdString(), AFileName.toStdString());
}

// The viewer knows which image is selected and where it is drawn, the model knows its properties.
// Both outputs stay empty until both have answered.
bool TVelHtmlEditorSurface::TryGetSelectedImage(TVelHtmlImageProperties& AProperties, HtmlViewer::TRectF& ABounds) {
  AProperties = {};
  ABounds = {};
  if (!FDocumentModel->HasDocument()) return false;
  std::uint64_t nodeId = 0;
  HtmlViewer::TRectF bounds;
  if (!HtmlViewer::TryGetSelectedImage(*Viewport(), nodeId, bounds) || nodeId == 0) return false;
  TVelHtmlImageProperties image;
  // An image counts as one unit at its own node, so offsets 0 to 1 cover it. The resize and move
  // gestures build the same range.
  if (!FDocumentModel->QueryImage({nodeId, 0, nodeId, 1}, image)) return false;
  // A size the document does not state is taken from the drawn one, each side for itself: with a
  // stated width of 200 and no height, only the height comes from the bounds.
  if (image.WidthPx <= 0) image.WidthPx = SurfaceDrawnImagePixels(bounds.Width());
  if (image.HeightPx <= 0) image.HeightPx = SurfaceDrawnImagePixels(bounds.Height());
  AProperties = image;
  ABounds = bounds;
  return true;
}

// ---------------------------------------------------------------------------------------
// Gestures on images and text boxes

void TVelHtmlEditorSurface::DoResolveEditableObject(std::uint64_t ASourceNodeId, std::uint64_t& AObjectNodeId) {
  // 0 means that the node belongs to no editable object; the gestures below then treat it as a
  // plain image.
  AObjectNodeId = FDocumentModel->HasDocument() ? FDocumentModel->Document()->ResolveEditableObjectNodeId(ASourceNodeId)
                                                : 0;
}

// Tries the node's editable object first, such as a text box. Where there is none, or the model
// refuses the new geometry, the node is resized as an image.
void TVelHtmlEditorSurface::DoImageResize(std::uint64_t ANodeId, std::int32_t AWidthPx, std::int32_t AHeightPx) {
  if (!FDocumentModel->HasDocument()) return;
  std::uint64_t object = 0;
  DoResolveEditableObject(ANodeId, object);
  // The last argument tells a resize from a move: here the size counts and the offsets are 0,
  // while DoImageMove passes false with sizes of 0 and the two deltas.
  if (object != 0 && FDocumentModel->UpdateEditableObjectGeometry(object, AWidthPx, AHeightPx, 0, 0, true)) {
    ClearPendingStyle();
    // Read before the load, which puts a new document in the viewer, and set again after it, so
    // the object stays where the user was dragging it.
    const int top = ScrollTop();
    LoadViewerWithEditingHtml();
    SetScrollTop(top);
    DoChange();
    return;
  }
  const THtmlTextSourceRange range{ANodeId, 0, ANodeId, 1};
  TVelHtmlImageProperties image;
  THtmlTextSourceRange resized;
  // The alternative text is read and handed back, because SetImageProperties sets it along with
  // the size and a resize must not lose it.
  if (!FDocumentModel->QueryImage(range, image) ||
      !FDocumentModel->SetImageProperties(range, image.AltText, AWidthPx, AHeightPx, true, resized))
    return;
  ClearPendingStyle();
  LoadViewerWithEditingHtml();
  SetSelectionSourceRange(resized);
  DoChange();
}

// Moves an editable object by its geometry, a plain image by its object layout. Unlike a resize, a
// move the model refuses for an object ends here and is not tried as an image.
void TVelHtmlEditorSurface::DoImageMove(std::uint64_t ANodeId, const THtmlTextSourceRange&, float ADeltaX,
    float ADeltaY, bool) {
  if (!FDocumentModel->HasDocument()) return;
  std::uint64_t object = 0;
  DoResolveEditableObject(ANodeId, object);
  if (object != 0) {
    if (!FDocumentModel->UpdateEditableObjectGeometry(object, 0, 0, ADeltaX, ADeltaY, false)) return;
    ClearPendingStyle();
    const int top = ScrollTop();
    LoadViewerWithEditingHtml();
    SetScrollTop(top);
    FocusEditingCanvas();
    DoChange();
    return;
  }
  const THtmlTextSourceRange range{ANodeId, 0, ANodeId, 1};
  TVelHtmlImageProperties image;
  if (!FDocumentModel->QueryImage(range, image)) return;
  // Starts from the image's present layout, so that whatever a drag does not touch is kept.
  TVelEditorObjectLayout layout = image.Layout;
  // An image in a table layout stays in the line; elsewhere a drag takes it out of the text flow,
  // anchored to its paragraph and in front of the text.
  if (image.InTableLayout) {
    layout.Anchor = TVelEditorObjectAnchor::veoaInline;
    layout.Wrap = TVelEditorTextWrap::vetwInline;
  } else {
    layout.Anchor = TVelEditorObjectAnchor::veoaParagraph;
    layout.Wrap = TVelEditorTextWrap::vetwInFront;
  }
  // The deltas add to the offsets already there: an image at offset 10 dragged by 5 ends at 15,
  // and a second drag goes on from 15.
  layout.OffsetX += ADeltaX;
  layout.OffsetY += ADeltaY;
  THtmlTextSourceRange moved;
  if (!FDocumentModel->SetImageObjectLayout(range, layout, moved)) return;
  ClearPendingStyle();
  const int top = ScrollTop();
  LoadViewerWithEditingHtml();
  // The scroll position is restored after the selection, so that it has the last word should
  // selecting the image scroll the view. The focus then returns to the canvas for the keys that
  // follow.
  SetSelectionSourceRange(moved);
  SetScrollTop(top);
  FocusEditingCanvas();
  DoChange();
}

}  // namespace velRichEditor
