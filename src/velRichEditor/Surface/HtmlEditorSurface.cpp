// The editor surface as a component: construction, loading, files and the three exports.

#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include "Core/Exceptions.h"
#include "HtmlViewer/MailPrep/MarkupCleanups.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "velRichEditor/Document/MarkupSupport.h"
#include "velRichEditor/Export/HtmlSupport.h"

#include <QFile>
#include <QKeyEvent>
#include <QSaveFile>

#include <algorithm>

namespace velRichEditor {

namespace {

// ASCII letters lower-cased and nothing else, so that positions stay those of the text.
QString SurfaceAsciiLower(const QString& AText) {
  QString result = AText;
  for (QChar& ch : result)
    if (ch >= u'A' && ch <= u'Z') ch = QChar(ch.unicode() + 32);
  return result;
}

// Whether the text holds ANeedle (lower-case ASCII) with ASCII letters compared without
// case, as the lower-cased copy would find it, without making one.
char16_t SurfaceAsciiLower(QChar ACh) { return ACh >= u'A' && ACh <= u'Z' ? char16_t(ACh.unicode() + 32) : ACh.unicode(); }

// Whether AText holds ANeedle (lower-case ASCII) at AAt, ASCII letters compared without case.
bool SurfaceHoldsAsciiCaselessAt(QStringView AText, qsizetype AAt, QLatin1StringView ANeedle) {
  if (AAt < 0 || AAt + ANeedle.size() > AText.size()) return false;
  for (qsizetype i = 0; i < ANeedle.size(); ++i)
    if (SurfaceAsciiLower(AText[AAt + i]) != ANeedle[i].unicode()) return false;
  return true;
}

// Whether AText holds Office markup: "<o:", "<v:" or "schemas-microsoft-com:office", ASCII
// letters compared without case. Each holds a colon, so only the colons are looked at (a
// long mail's text is searched for them at memory speed, not compared at every character).
bool SurfaceHoldsOfficeMarkup(const QString& AText) {
  static constexpr QLatin1StringView kNamespace("schemas-microsoft-com:office");
  static constexpr qsizetype kNamespaceColon = 21;
  const QStringView text(AText);
  for (qsizetype at = text.indexOf(u':'); at >= 0; at = text.indexOf(u':', at + 1)) {
    if (at >= 2 && text[at - 2] == u'<' && (SurfaceAsciiLower(text[at - 1]) == u'o' || SurfaceAsciiLower(text[at - 1]) == u'v'))
      return true;
    if (SurfaceHoldsAsciiCaselessAt(text, at - kNamespaceColon, kNamespace)) return true;
  }
  return false;
}

QString SurfacePixels(float AValue, float AMinimum, float AMaximum) {
  return FormatMarkupDecimal(std::clamp(AValue, AMinimum, AMaximum)) + QStringLiteral("px");
}

// A header or footer inside a double-quoted CSS string: backslash and quote escaped, line
// breaks as spaces, and "<" as the CSS escape \3C so that no "</style>" can end the element.
QString SurfaceCssString(const QString& AText) {
  QString result;
  result.reserve(AText.size() + 8);
  for (QChar ch : AText) {
    if (ch == u'\\')
      result += QStringLiteral("\\\\");
    else if (ch == u'"')
      result += QStringLiteral("\\\"");
    else if (ch == u'\r' || ch == u'\n')
      result += u' ';
    else if (ch == u'<')
      result += QStringLiteral("\\3C ");
    else
      result += ch;
  }
  return result;
}

// Removes the first page-layout style element the text holds.
QString RemoveSurfaceLayoutStyle(const QString& AHtml) {
  const QString lower = SurfaceAsciiLower(AHtml);
  qsizetype attribute = lower.indexOf(QStringLiteral("data-vel-document-layout=\"1\""));
  if (attribute < 0) attribute = lower.indexOf(QStringLiteral("data-vel-document-layout='1'"));
  if (attribute < 0) return AHtml;
  const qsizetype start = lower.lastIndexOf(QStringLiteral("<style"), attribute);
  const qsizetype end = lower.indexOf(QStringLiteral("</style>"), attribute);
  if (start < 0 || end < 0) return AHtml;
  QString result = AHtml;
  result.remove(start, end + 8 - start);
  return result;
}

QString SurfacePlainTextParagraph(const QString& AText) {
  QString text = AText;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  text = EscapeRichHtml(text);
  text.replace(QStringLiteral("\n"), QStringLiteral("<br>"));
  return QStringLiteral("<p>") + text + QStringLiteral("</p>");
}

void CheckSurfaceFileName(const QString& AFileName) {
  if (MarkupTrim(AFileName).isEmpty()) throw Velmora::Core::EArgumentException("File name must not be empty.");
}

}  // namespace

TVelHtmlEditorSurface::TVelHtmlEditorSurface(QWidget* AOwner)
    : THtmlViewer(AOwner),
      FDocumentModel(std::make_unique<TVelHtmlDocumentModel>()),
      FPageLayout(std::make_unique<TVelEditorPageLayout>()) {
  SetEditable(false);
  // The editor's documents are standards documents unless their doctype says otherwise.
  Viewport()->FDoctypelessMode = HtmlViewer::hdmNoQuirks;
  WatchEditingCanvasKeys();
}

// The destructor (with the workers' join) is in HtmlSurfaceBackgroundLayout.cpp.

void TVelHtmlEditorSurface::SetPageLayout(const TVelEditorPageLayout* ALayout) {
  if (ALayout)
    FPageLayout->Assign(*ALayout);
  else
    FPageLayout->ResetDefaults();
}

TVelEditorCapabilities TVelHtmlEditorSurface::Capabilities() const {
  TVelEditorCapabilities result;
  for (int i = 0; i <= static_cast<int>(TVelEditorCapability::vecFilePersistence); ++i)
    result.Include(static_cast<TVelEditorCapability>(i));
  if (FDocumentProfile == TVelEditorDocumentProfile::vedpEmail) {
    result.Exclude(TVelEditorCapability::vecTextBoxes);
    result.Exclude(TVelEditorCapability::vecPageLayout);
  }
  return result;
}

void TVelHtmlEditorSurface::LoadViewerHtml(const QByteArray& AHtml) {
  // A document shown at once replaces one still laid out; keys held for the body follow
  // on the next turn, at the caret the caller sets now.
  if (FBackgroundLayout) {
    AbandonBackgroundLayout();
    FHasHeldCaret = false;
    FHeldCaretAtStart = false;
    ScheduleHeldInput();
  }
  ++FViewportHtmlSerial;
  FSelectionMapSerial = 0;
  Viewport()->LoadHtml(std::string(AHtml.constData(), static_cast<size_t>(AHtml.size())));
  WatchEditingCanvasKeys();
}

void TVelHtmlEditorSurface::LoadViewerWithEditingHtml() { LoadViewerHtml(FDocumentModel->EditingHtml()); }

void TVelHtmlEditorSurface::ClearDocument() {
  AbandonBackgroundLayout();
  DropHeldInput();
  FDocumentSelectAllActive = false;
  ClearPendingStyle();
  FDocumentModel->Clear();
  SetEditable(false);
  Clear();
}

void TVelHtmlEditorSurface::NewDocument() {
  LoadHtmlDocument(QStringLiteral("<p></p>"));
  if (FDocumentProfile == TVelEditorDocumentProfile::vedpDocument)
    LoadHtmlDocument(ExportContent(TVelEditorOutputFormat::veofDocumentHtml));
}

QString TVelHtmlEditorSurface::CleanedForLoading(const QString& AHtml, const QStringList& AKeptComments) {
  if (!SurfaceHoldsOfficeMarkup(AHtml)) return AHtml;
  // The pieces between kept comments are cleaned one by one, so the comments stay.
  QString cleaned;
  qsizetype from = 0;
  while (true) {
    qsizetype next = -1;
    qsizetype length = 0;
    for (const QString& comment : AKeptComments) {
      const qsizetype at = comment.isEmpty() ? -1 : AHtml.indexOf(comment, from);
      if (at >= 0 && (next < 0 || at < next)) {
        next = at;
        length = comment.size();
      }
    }
    const QString piece = AHtml.mid(from, next < 0 ? -1 : next - from);
    cleaned += QString::fromStdString(HtmlViewer::StripOfficeHtmlMarkup(piece.toStdString()));
    if (next < 0)
      break;
    cleaned += AHtml.mid(next, length);
    from = next + length;
  }
  return cleaned;
}

void TVelHtmlEditorSurface::LoadHtmlDocument(const QString& AHtml) {
  FDocumentSelectAllActive = false;
  ClearPendingStyle();
  // A long text is parsed on the worker that lays it out.
  const QString cleaned = CleanedForLoading(AHtml, FKeptComments);
  if (StartBackgroundLayout(&cleaned)) return;
  FDocumentModel->LoadHtml(cleaned);
  RefreshDocument();
  // Keys held while the document was awaited (AwaitDocument) follow the short text now,
  // behind the caret asked for meanwhile.
  if (FHoldingKeys && !FBackgroundLayout) {
    if (FHeldCaretAtStart) {
      FHeldCaretAtStart = false;
      FHasHeldCaret = TryGetDocumentStart(FHeldCaret);
    }
    ScheduleHeldInput();
  }
}

void TVelHtmlEditorSurface::RefreshDocument() {
  // A parse still running lays the document out at the width the viewer has when it ends.
  if (FDocumentModel->LoadPending()) {
    if (!FBackgroundLayout) {
      const QString pending = FDocumentModel->OriginalHtml();
      StartBackgroundLayout(&pending);
    }
    return;
  }
  if (StartBackgroundLayout()) return;
  SetEditable(FDocumentModel->HasDocument());
  if (FDocumentModel->HasDocument())
    LoadViewerWithEditingHtml();
  else {
    AbandonBackgroundLayout();
    Clear();
  }
}

void TVelHtmlEditorSurface::LoadFromFile(const QString& AFileName, TVelEditorOutputFormat AFormat) {
  CheckSurfaceFileName(AFileName);
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly))
    throw Velmora::Core::EFileNotFoundException(
        Velmora::Core::FormatMessage("Cannot open file \"%s\": %s",
            {AFileName.toStdString(), file.errorString().toStdString()}));
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw Velmora::Core::Exception(Velmora::Core::FormatMessage("Cannot read file \"%s\": %s",
        {AFileName.toStdString(), file.errorString().toStdString()}));
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  // Invalid UTF-8 sequences become U+FFFD: nothing of the file is dropped silently.
  const QString text = QString::fromUtf8(bytes);
  switch (AFormat) {
    case TVelEditorOutputFormat::veofEmailHtml:
      FDocumentProfile = TVelEditorDocumentProfile::vedpEmail;
      LoadHtmlDocument(text);
      break;
    case TVelEditorOutputFormat::veofDocumentHtml:
      FDocumentProfile = TVelEditorDocumentProfile::vedpDocument;
      LoadHtmlDocument(text);
      break;
    case TVelEditorOutputFormat::veofPlainText:
      LoadHtmlDocument(SurfacePlainTextParagraph(text));
      break;
  }
}

void TVelHtmlEditorSurface::SaveToFile(const QString& AFileName, TVelEditorOutputFormat AFormat) {
  CheckSurfaceFileName(AFileName);
  const QByteArray bytes = QByteArrayLiteral("\xEF\xBB\xBF") + ExportContent(AFormat).toUtf8();
  // The new text goes to a temporary file beside the old one and replaces it only when it
  // is complete: a failed or interrupted save leaves the earlier file whole. Unbuffered, so
  // that a short write (a full disk, a size limit) is seen here: the buffered flush inside
  // commit() lets one pass unreported.
  QSaveFile file(AFileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() || !file.commit()) {
    const std::string reason = file.errorString().toStdString();
    file.cancelWriting();
    throw Velmora::Core::Exception(
        Velmora::Core::FormatMessage("Cannot write file \"%s\": %s", {AFileName.toStdString(), reason}));
  }
}

QString TVelHtmlEditorSurface::ExportContent(TVelEditorOutputFormat AFormat) {
  switch (AFormat) {
    case TVelEditorOutputFormat::veofEmailHtml: return EditedHtml();
    case TVelEditorOutputFormat::veofPlainText: return QString::fromStdString(GetDocumentText());
    case TVelEditorOutputFormat::veofDocumentHtml: break;
  }
  return ApplyDocumentLayoutStyle(MarkupTrim(FDocumentModel->DocumentHtml()), *FPageLayout);
}

QString ApplyDocumentLayoutStyle(const QString& AHtml, const TVelEditorPageLayout& ALayout) {
  const QString text = RemoveSurfaceLayoutStyle(AHtml);
  const TVelEditorPageLayout& layout = ALayout;
  const QString width = SurfacePixels(layout.PageWidth(), 240, 10000);
  const QString height = SurfacePixels(layout.PageHeight(), 240, 10000);
  const QString margins = SurfacePixels(layout.MarginTop(), 0, 4000) + u' ' +
                          SurfacePixels(layout.MarginRight(), 0, 4000) + u' ' +
                          SurfacePixels(layout.MarginBottom(), 0, 4000) + u' ' +
                          SurfacePixels(layout.MarginLeft(), 0, 4000);
  const QString footer = SurfaceCssString(layout.FooterText());
  QString footerContent;
  if (layout.ShowPageNumbers() && !MarkupTrim(layout.FooterText()).isEmpty())
    footerContent = u'"' + footer + QStringLiteral(" \u00B7 \" counter(page)");
  else if (layout.ShowPageNumbers())
    footerContent = QStringLiteral("counter(page)");
  else
    footerContent = u'"' + footer + u'"';
  const QString element =
      QStringLiteral("<style data-vel-document-layout=\"1\">@page{size:") + width + u' ' + height +
      QStringLiteral(";margin:") + margins + u';' + QStringLiteral("@top-center{content:\"") +
      SurfaceCssString(layout.HeaderText()) + QStringLiteral("\";}") + QStringLiteral("@bottom-center{content:") +
      footerContent + QStringLiteral(";}") +
      QStringLiteral("}html{background:#e9edf2;}body{box-sizing:border-box;width:") + width +
      QStringLiteral(";min-height:") + height + QStringLiteral(";margin:24px auto;padding:") + margins +
      QStringLiteral(";background:#fff;color:#111;font-family:\"Tervane Sans\",sans-serif;") +
      QStringLiteral("font-size:16px;line-height:1.25;") + QStringLiteral("box-shadow:0 2px 12px rgba(0,0,0,.16);}") +
      QStringLiteral("</style>");
  const QString head = QStringLiteral("<head><meta charset=\"utf-8\">");
  const QString lower = SurfaceAsciiLower(text);
  const qsizetype headEnd = lower.indexOf(QStringLiteral("</head>"));
  if (headEnd >= 0) return text.left(headEnd) + element + text.mid(headEnd);
  const qsizetype htmlStart = lower.indexOf(QStringLiteral("<html"));
  const qsizetype htmlTagEnd = htmlStart < 0 ? -1 : lower.indexOf(u'>', htmlStart);
  if (htmlTagEnd < 0)
    return QStringLiteral("<!DOCTYPE html><html>") + head + element + QStringLiteral("</head><body>") + text +
           QStringLiteral("</body></html>");
  return text.left(htmlTagEnd + 1) + head + element + QStringLiteral("</head>") + text.mid(htmlTagEnd + 1);
}

}  // namespace velRichEditor
