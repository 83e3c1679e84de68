/*
 * Shows a document's page layout, runs, pictures and table cells as Qt controls and writes edits
 * back into the memo's markup. The memo's text is the one store: an edit reads a fresh document
 * from it, changes that and assigns the new markup. Controls know their target only by block, run
 * and cell numbers, kept in a tag such as 2|0|1 or captured in a handler. Edits that change which
 * controls are needed rebuild all of them; the others leave them in place, so focus and caret
 * stay. FUpdating and FBuilding keep a write or a rebuild from setting off another.
 */
#include "velRichEditor/Designer/DocumentDesigner.h"

#include "Core/Exceptions.h"
#include "velRichEditor/Document/RichDocument.h"
#include "velRichEditor/Memo/Memo.h"
#include "velRichEditor/Memo/RichEditorActionsSupport.h"
#include "velRichEditor/Preview/DocumentPreview.h"
#include "velRichEditor/Preview/PreviewSourceMap.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

namespace velRichEditor {

namespace {

// Dynamic properties on the controls: the first carries an address or a word such as header, the
// second a page field number. FindTagged and the focus handlers go by the first.
const char* const kDesignerTagProperty = "velTag";
const char* const kDesignerPageProperty = "velPageField";

QString DesignerText(const char* AKey, const char* AGerman) { return PreviewUiText(AKey, AGerman); }

// Gives the enumerator's own name, which the block heading shows as it is, for example "Block 1 -
// vrbkParagraph". The switch has no default, so a compiler that warns about unhandled enumerators
// points here when a kind is added; until then such a kind has an empty name.
QString DesignerBlockKindName(TVelRichBlockKind AKind) {
  switch (AKind) {
    case TVelRichBlockKind::vrbkParagraph: return QStringLiteral("vrbkParagraph");
    case TVelRichBlockKind::vrbkHeading: return QStringLiteral("vrbkHeading");
    case TVelRichBlockKind::vrbkBulletItem: return QStringLiteral("vrbkBulletItem");
    case TVelRichBlockKind::vrbkNumberItem: return QStringLiteral("vrbkNumberItem");
    case TVelRichBlockKind::vrbkQuote: return QStringLiteral("vrbkQuote");
    case TVelRichBlockKind::vrbkHorizontalRule: return QStringLiteral("vrbkHorizontalRule");
    case TVelRichBlockKind::vrbkImage: return QStringLiteral("vrbkImage");
    case TVelRichBlockKind::vrbkTable: return QStringLiteral("vrbkTable");
  }
  return QString();
}

// Either sign is enough: a run with an address but no link style still gets the URL field and the
// taller card.
bool DesignerRunHasLink(const TVelRichRun& ARun) {
  return ARun.Styles().Contains(TVelRichInlineStyle::vrisLink) || !ARun.LinkUrl().trimmed().isEmpty();
}

// Maps a style box's field number to its style. Each number outside the four named cases becomes
// Link, so a further style field needs its own case here or its box would toggle the link.
TVelRichInlineStyle DesignerStyleOfField(int AField) {
  switch (AField) {
    case TVelDocumentDesignerModel::drfBold: return TVelRichInlineStyle::vrisBold;
    case TVelDocumentDesignerModel::drfItalic: return TVelRichInlineStyle::vrisItalic;
    case TVelDocumentDesignerModel::drfUnderline: return TVelRichInlineStyle::vrisUnderline;
    case TVelDocumentDesignerModel::drfCode: return TVelRichInlineStyle::vrisCode;
    default: return TVelRichInlineStyle::vrisLink;
  }
}

// The kinds that are edited as runs. BuildContent gives them run cards and Entered selects a run
// for them; rules, pictures and tables have branches of their own.
bool DesignerTextBlock(TVelRichBlockKind AKind) {
  return AKind == TVelRichBlockKind::vrbkParagraph || AKind == TVelRichBlockKind::vrbkHeading ||
         AKind == TVelRichBlockKind::vrbkBulletItem || AKind == TVelRichBlockKind::vrbkNumberItem ||
         AKind == TVelRichBlockKind::vrbkQuote;
}

// The block at AIndex, or none.
TVelRichBlock* DesignerBlock(TVelRichDocument& ADocument, int AIndex) {
  // Indices come from tags and captured numbers, so they can be -1, or past the end once the
  // memo's text has changed.
  if (AIndex < 0 || AIndex >= static_cast<int>(ADocument.Blocks().size())) return nullptr;
  return ADocument.Blocks()[static_cast<std::size_t>(AIndex)].get();
}

// The pointer leads into the block's run vector, so it is valid only while the document lives and
// until a run is inserted. The editing methods call SyncTextFromRuns on the block after changing a
// run.
TVelRichRun* DesignerRun(TVelRichDocument& ADocument, int ABlock, int ARun) {
  TVelRichBlock* block = DesignerBlock(ADocument, ABlock);
  if (block == nullptr || ARun < 0 || ARun >= static_cast<int>(block->Runs().size())) return nullptr;
  return &block->MutableRuns()[static_cast<std::size_t>(ARun)];
}

void SetDesignerTag(QWidget* AControl, const QString& ATag) { AControl->setProperty(kDesignerTagProperty, ATag); }
QString DesignerTag(const QObject* AControl) { return AControl->property(kDesignerTagProperty).toString(); }

// Joins the numbers with a bar: {2, 0, 1} becomes 2|0|1. Two parts name a run card, its Split
// button or a picture field; three parts name a run field or a table cell.
QString DesignerAddress(std::initializer_list<int> AParts) {
  QStringList parts;
  for (int part : AParts) parts << QString::number(part);
  return parts.join(u'|');
}

}  // namespace

// The reverse of DesignerAddress: 2|0|1 gives 2, 0, 1. A part that is no number becomes -1, which
// the range checks in the model refuse, so "header" gives a single -1. An empty tag gives no
// parts, so callers test the count before they index.
std::vector<int> ParseDesignerAddress(const QString& ATag) {
  std::vector<int> parts;
  if (ATag.isEmpty()) return parts;
  for (const QString& part : ATag.split(u'|')) {
    bool ok = false;
    const int value = part.toInt(&ok);
    parts.push_back(ok ? value : -1);
  }
  return parts;
}

// ---------------------------------------------------------------------------------------
// Model

TVelMemo& TVelDocumentDesignerModel::RequireEditor() const {
  if (FEditor == nullptr) throw Velmora::Core::EInvalidOperation("Editor ist nicht zugewiesen.");
  return *FEditor;
}

// Builds a new document on each call. It belongs to the caller, and changes to it do not reach the
// memo until Commit. Without an editor the result is null.
std::unique_ptr<TVelRichDocument> TVelDocumentDesignerModel::ReadDocument() const {
  return FEditor != nullptr ? FEditor->BuildDocument() : nullptr;
}

// Replaces the memo's whole text with the document's markup. CommitDocumentChange is called on
// both paths, so an exception from AssignText leaves no change open before it travels on.
void TVelDocumentDesignerModel::Commit(const TVelRichDocument& ADocument, bool ARebuild) {
  TVelMemo& editor = RequireEditor();
  {
    // While the flag is set, Change and RefreshDesigner return at once, so a notification raised
    // by AssignText can neither write again nor replace the controls. The scope object clears the
    // flag on an exception too.
    struct TUpdatingScope {
      bool& Flag;
      explicit TUpdatingScope(bool& AFlag) : Flag(AFlag) { Flag = true; }
      ~TUpdatingScope() { Flag = false; }
    } updating(FUpdating);
    editor.BeginDocumentChange();
    try {
      editor.AssignText(ADocument.ToMarkupText());
    } catch (...) {
      editor.CommitDocumentChange();
      throw;
    }
    editor.CommitDocumentChange();
  }
  // Has to stand after the scope: with the flag still set, RefreshDesigner would return without
  // rebuilding.
  if (ARebuild && FOnRebuild) FOnRebuild();
}

// The common path of the edits: read the document, let the callback alter it, write it back. A
// callback returns false when its target does not exist, and then the markup is not touched.
// ARebuild is true for edits that change which controls are needed.
template <typename TChange>
void TVelDocumentDesignerModel::Change(bool ARebuild, TChange&& AChange) {
  if (FUpdating) return;
  // Throws without an editor; ReadDocument would then return null and the dereference below would
  // fail.
  RequireEditor();
  const std::unique_ptr<TVelRichDocument> document = ReadDocument();
  if (AChange(*document)) Commit(*document, ARebuild);
}

// Asks for no rebuild, since the spin box that sent the value already shows it. An unknown field
// number leaves the layout as it is.
void TVelDocumentDesignerModel::SetPageField(int AField, int AValue) {
  Change(false, [&](TVelRichDocument& ADocument) {
    TVelRichPageLayout& layout = ADocument.PageLayout();
    switch (AField) {
      case dpfPageWidth: layout.PageWidth = AValue; break;
      case dpfPageHeight: layout.PageHeight = AValue; break;
      case dpfMarginLeft: layout.MarginLeft = AValue; break;
      case dpfMarginTop: layout.MarginTop = AValue; break;
      case dpfMarginRight: layout.MarginRight = AValue; break;
      case dpfMarginBottom: layout.MarginBottom = AValue; break;
      default: break;
    }
    return true;
  });
}

void TVelDocumentDesignerModel::SetHeaderText(const QString& AText) {
  Change(false, [&](TVelRichDocument& ADocument) {
    ADocument.PageLayout().HeaderText = AText;
    return true;
  });
}

void TVelDocumentDesignerModel::SetFooterText(const QString& AText) {
  Change(false, [&](TVelRichDocument& ADocument) {
    ADocument.PageLayout().FooterText = AText;
    return true;
  });
}

void TVelDocumentDesignerModel::SetShowPageNumbers(bool AValue) {
  Change(false, [&](TVelRichDocument& ADocument) {
    ADocument.PageLayout().ShowPageNumbers = AValue;
    return true;
  });
}

// The new run goes to the end of the block, without styles and with some text to edit. The rebuild
// gives it its card.
void TVelDocumentDesignerModel::AddRun(int ABlock) {
  Change(true, [&](TVelRichDocument& ADocument) {
    TVelRichBlock* block = DesignerBlock(ADocument, ABlock);
    if (block == nullptr) return false;
    block->MutableRuns().emplace_back(QStringLiteral("neuer Text"), TVelRichInlineStyles{});
    block->SyncTextFromRuns();
    return true;
  });
}

void TVelDocumentDesignerModel::SetRunText(int ABlock, int ARun, const QString& AText) {
  // Change tests the flag as well, but SelectRun does not and would move the selection in the
  // middle of a write.
  if (FUpdating) return;
  // Done before the write, so the selected range is looked up in the text that the numbers belong
  // to.
  SelectRun(ABlock, ARun);
  // No rebuild: this runs on each typed character, and a rebuild would replace the very field
  // being typed in.
  Change(false, [&](TVelRichDocument& ADocument) {
    TVelRichRun* run = DesignerRun(ADocument, ABlock, ARun);
    if (run == nullptr) return false;
    run->SetText(AText);
    DesignerBlock(ADocument, ABlock)->SyncTextFromRuns();
    return true;
  });
}

void TVelDocumentDesignerModel::SetRunStyle(int ABlock, int ARun, int AField, bool AOn) {
  if (FUpdating) return;
  SelectRun(ABlock, ARun);
  // Only the link box changes the card's layout, by bringing in the URL field, so only it asks for
  // a rebuild. For the other styles the caller redraws the preview.
  const bool link = AField == drfLink;
  Change(link, [&](TVelRichDocument& ADocument) {
    TVelRichRun* run = DesignerRun(ADocument, ABlock, ARun);
    if (run == nullptr) return false;
    TVelRichInlineStyles styles = run->Styles();
    const TVelRichInlineStyle style = DesignerStyleOfField(AField);
    if (AOn)
      styles.Include(style);
    else
      styles.Exclude(style);
    run->SetStyles(styles);
    // A run made a link without an address gets the placeholder; an address it already has is
    // kept.
    if (link && AOn && run->LinkUrl().isEmpty()) run->SetLinkUrl(QString::fromLatin1(kLinkPlaceholder));
    DesignerBlock(ADocument, ABlock)->SyncTextFromRuns();
    return true;
  });
}

// Stores the address as typed and adds the link style each time, because the URL field is also
// shown for a run that has an address but not the style.
void TVelDocumentDesignerModel::SetRunLinkUrl(int ABlock, int ARun, const QString& AUrl) {
  Change(false, [&](TVelRichDocument& ADocument) {
    TVelRichRun* run = DesignerRun(ADocument, ABlock, ARun);
    if (run == nullptr) return false;
    run->SetLinkUrl(AUrl);
    TVelRichInlineStyles styles = run->Styles();
    styles.Include(TVelRichInlineStyle::vrisLink);
    run->SetStyles(styles);
    DesignerBlock(ADocument, ABlock)->SyncTextFromRuns();
    return true;
  });
}

void TVelDocumentDesignerModel::SplitRun(int ABlock, int ARun, int ACaret) {
  Change(true, [&](TVelRichDocument& ADocument) {
    TVelRichRun* run = DesignerRun(ADocument, ABlock, ARun);
    if (run == nullptr) return false;
    const QString text = run->Text();
    const int length = static_cast<int>(text.size());
    // The new run takes text, styles and link, none of the font attributes.
    TVelRichRun added(QStringLiteral("neuer Text"), run->Styles(), run->LinkUrl());
    // A run of no or one character cannot be divided: at length 1 the clamp would get the bounds 1
    // and 0, which std::clamp does not allow. Its text then stays whole and the new run keeps the
    // text given above.
    if (length > 1) {
      // A negative caret means the middle, and the bounds keep both halves from being empty. With
      // 10 characters, -1 splits at 5, 0 at 1 and 10 at 9.
      const int at = std::clamp(ACaret < 0 ? length / 2 : ACaret, 1, length - 1);
      run->SetText(text.left(at));
      added.SetText(text.mid(at));
    }
    TVelRichRuns& runs = DesignerBlock(ADocument, ABlock)->MutableRuns();
    // The insert may move the runs in memory, so the run pointer must not be used after it.
    runs.insert(runs.begin() + ARun + 1, added);
    DesignerBlock(ADocument, ABlock)->SyncTextFromRuns();
    return true;
  });
}

// AAddress holds the block and the picture field. Fields 0 and 1 take AText, 2 and 3 take AValue,
// so a caller fills in the one that counts and passes an empty string or 0 for the other.
void TVelDocumentDesignerModel::SetImageField(const std::vector<int>& AAddress, const QString& AText, int AValue) {
  Change(false, [&](TVelRichDocument& ADocument) {
    TVelRichBlock* block = AAddress.size() >= 2 ? DesignerBlock(ADocument, AAddress[0]) : nullptr;
    if (block != nullptr) {
      switch (AAddress[1]) {
        // A ")" or a blank would end the picture's address in the markup line.
        case 0: block->SetReference(CleanMemoUrl(AText)); break;
        case 1: block->SetText(AText); break;
        case 2: block->SetImageWidth(AValue); break;
        case 3: block->SetImageHeight(AValue); break;
        default: break;
      }
    }
    return true;
  });
}

void TVelDocumentDesignerModel::AddTableRow(int ABlock) {
  Change(true, [&](TVelRichDocument& ADocument) {
    TVelRichBlock* block = DesignerBlock(ADocument, ABlock);
    if (block == nullptr) return false;
    auto& rows = block->MutableRows();
    // The first row sets the width, with one cell as the minimum: a first row of three cells gives
    // three empty ones, a table without rows gets a row of one.
    const int cells = rows.empty() ? 1 : std::max(1, static_cast<int>(rows.front().size()));
    QStringList row;
    for (int i = 0; i < cells; ++i) row << QString();
    rows.push_back(row);
    return true;
  });
}

void TVelDocumentDesignerModel::AddTableColumn(int ABlock) {
  Change(true, [&](TVelRichDocument& ADocument) {
    TVelRichBlock* block = DesignerBlock(ADocument, ABlock);
    if (block == nullptr) return false;
    // Each row grows by one cell, so rows of unequal length stay unequal and a table without rows
    // stays empty.
    for (QStringList& row : block->MutableRows()) row << QString();
    return true;
  });
}

// AAddress holds block, row and column. Each is checked against the document just read, so an
// outdated or malformed tag changes no cell.
void TVelDocumentDesignerModel::SetCell(const std::vector<int>& AAddress, const QString& AText) {
  Change(false, [&](TVelRichDocument& ADocument) {
    TVelRichBlock* block = AAddress.size() >= 3 ? DesignerBlock(ADocument, AAddress[0]) : nullptr;
    if (block != nullptr && AAddress[1] >= 0 && AAddress[1] < static_cast<int>(block->Rows().size())) {
      QStringList& row = block->MutableRows()[static_cast<std::size_t>(AAddress[1])];
      if (AAddress[2] >= 0 && AAddress[2] < row.size()) row[AAddress[2]] = AText;
    }
    return true;
  });
}

// Selects the run's characters in the memo. The block is built from the same text in which the
// range is looked up, so the numbers and the positions fit together. Tables are refused here and
// go through SelectCell. On false the selection has not been moved.
bool TVelDocumentDesignerModel::SelectRun(int ABlock, int ARun) {
  if (FEditor == nullptr) return false;
  const std::unique_ptr<TVelRichDocument> document = ReadDocument();
  const TVelRichBlock* block = DesignerBlock(*document, ABlock);
  if (block == nullptr || block->Kind() == TVelRichBlockKind::vrbkTable) return false;
  TPreviewSourceRange range;
  if (!PreviewSourceMap::TryGetRunSourceRange(FEditor->Text(), ABlock, *block, ARun, range)) return false;
  FEditor->SetSelection(range.Start, range.Length);
  return true;
}

// Needs no document: the source map finds the cell from the markup and the three numbers. On false
// the selection stays as it was.
bool TVelDocumentDesignerModel::SelectCell(int ABlock, int ARow, int AColumn) {
  if (FEditor == nullptr || ABlock < 0 || ARow < 0 || AColumn < 0) return false;
  TPreviewSourceRange range;
  if (!PreviewSourceMap::TryGetCellSourceRange(FEditor->Text(), ABlock, ARow, AColumn, range)) return false;
  FEditor->SetSelection(range.Start, range.Length);
  return true;
}

// Hands out a copy, because the document that holds the run is freed on return. ARunOut is left
// alone when the result is false.
bool TVelDocumentDesignerModel::ReadRun(int ABlock, int ARun, TVelRichRun& ARunOut) const {
  const std::unique_ptr<TVelRichDocument> document = ReadDocument();
  if (!document) return false;
  const TVelRichRun* run = DesignerRun(*document, ABlock, ARun);
  if (run == nullptr) return false;
  ARunOut = *run;
  return true;
}

// ---------------------------------------------------------------------------------------
// Form

TVelDocumentDesigner::TVelDocumentDesigner(QWidget* AParent)
    : QScrollArea(AParent), FDocumentTitle(DesignerText("richEditor.designer.title", "Visueller Designer")) {
  // BuildContent sets the size of the content itself; a resizable widget would be fitted to the
  // viewport instead.
  setWidgetResizable(false);
  setFrameShape(QFrame::NoFrame);
  setWidget(new QWidget());
  // Commit reaches the view through this callback, after a write that needs other controls.
  FModel.SetOnRebuild([this] { RefreshDesigner(); });
}

TVelDocumentDesigner::~TVelDocumentDesigner() = default;

void TVelDocumentDesigner::SetEditor(TVelMemo* AValue) {
  // Setting the same editor again does nothing, so it cannot serve as a refresh; RefreshDesigner
  // does that.
  if (AValue == FModel.Editor()) return;
  FModel.SetEditor(AValue);
  RefreshDesigner();
}

void TVelDocumentDesigner::SetDocumentTitle(const QString& AValue) {
  if (AValue == FDocumentTitle) return;
  FDocumentTitle = AValue;
  RefreshDesigner();
}

QWidget* TVelDocumentDesigner::FindTagged(const QString& ATag) const {
  if (widget() == nullptr) return nullptr;
  // The first match wins. A run card and its Split button share a tag, and the card is met first
  // because the search lists a parent before its children. The validity test keeps out untagged
  // controls, whose tag would read as an empty string.
  for (QWidget* child : widget()->findChildren<QWidget*>())
    if (child->property(kDesignerTagProperty).isValid() && DesignerTag(child) == ATag) return child;
  return nullptr;
}

void TVelDocumentDesigner::RefreshDesigner() {
  // Each commit replaces the memo's text, so a call made during one is dropped; Commit asks for
  // its own rebuild when it needs one. A call from within a build is dropped as well.
  if (FModel.Updating() || FBuilding || FModel.Editor() == nullptr) return;
  const std::unique_ptr<TVelRichDocument> document = FModel.ReadDocument();
  // Set before the old controls are taken away: that can cost one of them the focus, and Left must
  // not write its text back then. The handlers of spin and check boxes test the same flag.
  struct TBuildScope {
    bool& Flag;
    explicit TBuildScope(bool& AFlag) : Flag(AFlag) { Flag = true; }
    ~TBuildScope() { Flag = false; }
  } building(FBuilding);
  ++FRebuildCount;
  // The old controls go after this event: one of them may be the sender.
  if (QWidget* old = takeWidget()) old->deleteLater();
  // Built before it is placed, so that every control shows with it.
  auto* content = new QWidget();
  BuildContent(content, *document);
  setWidget(content);
  // New content is shown from its top left corner, wherever the old one had been scrolled to.
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
}

// Places the controls by hand from top to bottom. y is the top of the next free line, and the
// helpers that place fields read it by reference, so the order of the calls is the layout.
void TVelDocumentDesigner::BuildContent(QWidget* AScroller, const TVelRichDocument& ADocument) {
  QWidget* scroller = AScroller;
  auto* content = new QWidget(scroller);
  content->move(12, 12);
  // At least 760, so a narrow view scrolls sideways: a viewport of 700 gives 760, one of 1000
  // gives 968. With the 24 added at the end the latter takes 992 and still fits.
  const int width = std::max(viewport()->width() - 32, 760);
  int y = 0;
  const auto sectionLabel = [&](const QString& AText, int AY) {
    auto* label = new QLabel(AText, content);
    QFont font = label->font();
    font.setPixelSize(12);
    font.setBold(true);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->move(0, AY);
    label->setMaximumWidth(700);
    label->adjustSize();
    return label;
  };
  // Sends the control's focus events through eventFilter, which passes them to Entered and Left.
  const auto watch = [&](QWidget* AControl) {
    AControl->installEventFilter(this);
    return AControl;
  };

  auto* title = new QLabel(FDocumentTitle, content);
  QFont titleFont = title->font();
  titleFont.setPixelSize(20);
  titleFont.setBold(true);
  title->setFont(titleFont);
  title->move(0, 0);
  title->adjustSize();
  // QRect::bottom() is the last row inside the rectangle, so 1 leads to the first free one: a
  // title at 0 with height 24 has bottom 23, and the next label starts at 24 + 18 = 42.
  y = title->geometry().bottom() + 1 + 18;
  y = sectionLabel(DesignerText("richEditor.designer.pageLayout", "Seitenlayout"), y)->geometry().bottom() + 1 + 8;

  const TVelRichPageLayout& layout = ADocument.PageLayout();
  const auto pageSpin = [&](int AField, int AValue, int AMin, int AMax, int AX, int AWidth) {
    auto* spin = new QSpinBox(content);
    // The range comes before the value, because a QSpinBox starts with 0 to 99 and would cut a
    // larger one. The value comes before the connect, so filling the box writes nothing. A stored
    // value outside the range shows as the nearest limit, while the document keeps its own until
    // the box is changed.
    spin->setRange(AMin, AMax);
    spin->setValue(AValue);
    spin->setGeometry(AX, y, AWidth, 32);
    spin->setProperty(kDesignerPageProperty, AField);
    QObject::connect(spin, qOverload<int>(&QSpinBox::valueChanged), this, [this, AField](int AValue) {
      if (!FBuilding) FModel.SetPageField(AField, AValue);
    });
  };
  pageSpin(TVelDocumentDesignerModel::dpfPageWidth, layout.PageWidth, 320, 2400, 0, 140);
  pageSpin(TVelDocumentDesignerModel::dpfPageHeight, layout.PageHeight, 320, 3200, 156, 140);
  y += 38;
  pageSpin(TVelDocumentDesignerModel::dpfMarginLeft, layout.MarginLeft, 0, 800, 0, 104);
  pageSpin(TVelDocumentDesignerModel::dpfMarginTop, layout.MarginTop, 0, 800, 116, 104);
  pageSpin(TVelDocumentDesignerModel::dpfMarginRight, layout.MarginRight, 0, 800, 232, 104);
  pageSpin(TVelDocumentDesignerModel::dpfMarginBottom, layout.MarginBottom, 0, 800, 348, 104);
  y += 38;

  const auto pageEdit = [&](const QString& APrompt, const QString& AText, const QString& ATag) {
    auto* edit = new QLineEdit(AText, content);
    edit->setPlaceholderText(APrompt);
    edit->setGeometry(0, y, width - 10, 32);
    SetDesignerTag(edit, ATag);
    watch(edit);
    // textEdited comes from the user's typing, not from setText. Left tells header and footer
    // apart by the tag, so the text is stored on each keystroke and again when the focus goes.
    QObject::connect(edit, &QLineEdit::textEdited, this, [this, edit] { Left(edit); });
    y += 38;
  };
  pageEdit(DesignerText("richEditor.designer.header", "Kopfbereich"), layout.HeaderText, QStringLiteral("header"));
  pageEdit(DesignerText("richEditor.designer.footer", "Fussbereich"), layout.FooterText, QStringLiteral("footer"));
  auto* numbers = new QCheckBox(DesignerText("richEditor.designer.pageNumbers", "Seitennummern"), content);
  numbers->setGeometry(0, y, 180, 22);
  numbers->setChecked(layout.ShowPageNumbers);
  QObject::connect(numbers, &QCheckBox::toggled, this, [this](bool AOn) {
    if (!FBuilding) FModel.SetShowPageNumbers(AOn);
  });
  y += 22 + 14;

  const QString blockText = DesignerText("richEditor.designer.block", "Block");
  for (int b = 0; b < static_cast<int>(ADocument.Blocks().size()); ++b) {
    const TVelRichBlock& block = *ADocument.Blocks()[static_cast<std::size_t>(b)];
    y = sectionLabel(QStringLiteral("%1 %2 - %3").arg(blockText).arg(b + 1).arg(DesignerBlockKindName(block.Kind())), y)
            ->geometry()
            .bottom() + 1 + 6;
    if (DesignerTextBlock(block.Kind())) {
      BuildRunEditor(content, b, ADocument, width, y);
    } else if (block.Kind() == TVelRichBlockKind::vrbkHorizontalRule) {
      auto* rule = new QFrame(content);
      rule->setGeometry(0, y + 4, width - 20, 2);
      rule->setStyleSheet(QStringLiteral("background: palette(mid); border: none"));
      y += 18;
    } else if (block.Kind() == TVelRichBlockKind::vrbkImage) {
      // Source and alternative text are stored when the field loses the focus, by way of Left and
      // the two-part address. The field numbers 0 and 1 are the cases of SetImageField.
      const auto imageEdit = [&](const QString& APrompt, const QString& AText, int AField) {
        auto* edit = new QLineEdit(AText, content);
        edit->setPlaceholderText(APrompt);
        edit->setGeometry(0, y, width - 10, 32);
        SetDesignerTag(edit, DesignerAddress({b, AField}));
        watch(edit);
        y += 38;
      };
      imageEdit(DesignerText("richEditor.designer.imageSource", "Bildquelle"), block.Reference(), 0);
      imageEdit(DesignerText("richEditor.designer.imageAlt", "Alternativtext"), block.Text(), 1);
      const auto imageSpin = [&](int AField, int AValue, int AX) {
        auto* spin = new QSpinBox(content);
        spin->setRange(0, 2000);
        spin->setValue(AValue);
        spin->setGeometry(AX, y, 140, 32);
        SetDesignerTag(spin, DesignerAddress({b, AField}));
        // Sizes are stored on each change of value. Left handles line edits only, so this is the
        // spin boxes' way into the document.
        QObject::connect(spin, qOverload<int>(&QSpinBox::valueChanged), this, [this, b, AField](int AValue) {
          if (!FBuilding) FModel.SetImageField({b, AField}, QString(), AValue);
        });
      };
      imageSpin(2, block.ImageWidth(), 0);
      imageSpin(3, block.ImageHeight(), 156);
      y += 46;
    } else if (block.Kind() == TVelRichBlockKind::vrbkTable) {
      const auto tableButton = [&](const QString& ACaption, int AX, bool ARow) {
        auto* button = new QPushButton(ACaption, content);
        button->setGeometry(AX, y, 90, 30);
        // Inside a dialog a push button is auto-default, and Enter in a line edit could then press
        // it.
        button->setAutoDefault(false);
        SetDesignerTag(button, QString::number(b));
        QObject::connect(button, &QPushButton::clicked, this, [this, b, ARow] {
          if (ARow)
            FModel.AddTableRow(b);
          else
            FModel.AddTableColumn(b);
        });
      };
      tableButton(DesignerText("richEditor.designer.addRow", "Row +"), 0, true);
      tableButton(DesignerText("richEditor.designer.addColumn", "Col +"), 102, false);
      y += 38;
      const auto& rows = block.Rows();
      // Columns are 160 apart and rows 38, so the cell in row 2, column 1 sits at x 160 and y +
      // 76. Rows may differ in length, so each is walked by its own size. Cell texts are stored on
      // leaving the cell.
      for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < rows[static_cast<std::size_t>(r)].size(); ++c) {
          auto* cell = new QLineEdit(rows[static_cast<std::size_t>(r)][c], content);
          cell->setGeometry(c * 160, y + r * 38, 150, 32);
          SetDesignerTag(cell, DesignerAddress({b, r, c}));
          watch(cell);
        }
      y += static_cast<int>(rows.size()) * 38 + 4 + 14;
    }
  }
  // The scroll area takes the size from here. The 24 extra on the outer widget leave a margin of
  // 12 on each side of the content, which was moved to 12, 12.
  content->resize(width, y + 20);
  scroller->resize(width + 24, y + 20 + 24);
}

// Adds a card for each run below the button and moves AY past them for the caller. The handlers
// hold block and run numbers by value, so an edit that changes the number of runs must rebuild;
// otherwise the cards behind it would write to the wrong run.
void TVelDocumentDesigner::BuildRunEditor(QWidget* AContent, int ABlock, const TVelRichDocument& ADocument, int AWidth, int& AY) {
  const TVelRichBlock& block = *ADocument.Blocks()[static_cast<std::size_t>(ABlock)];
  auto* add = new QPushButton(DesignerText("richEditor.designer.addRun", "Run +"), AContent);
  add->setGeometry(0, AY, 90, 30);
  add->setAutoDefault(false);
  SetDesignerTag(add, QString::number(ABlock));
  QObject::connect(add, &QPushButton::clicked, this, [this, ABlock] { FModel.AddRun(ABlock); });
  AY += 38;
  const QString runText = DesignerText("richEditor.designer.run", "Run");
  for (int r = 0; r < static_cast<int>(block.Runs().size()); ++r) {
    const TVelRichRun& run = block.Runs()[static_cast<std::size_t>(r)];
    const bool link = DesignerRunHasLink(run);
    const int cardWidth = AWidth - 10;
    auto* card = new QFrame(AContent);
    card->setObjectName(QStringLiteral("designerCard"));
    // A link card is 36 higher to hold the URL field, which starts at 118 and ends at 146.
    card->setGeometry(0, AY, cardWidth, link ? 154 : 118);
    card->setStyleSheet(QStringLiteral("QFrame#designerCard { background: palette(alternate-base); border: 1px solid palette(mid); border-radius: 8px; }"));
    SetDesignerTag(card, DesignerAddress({ABlock, r}));

    auto* caption = new QLabel(QStringLiteral("%1 %2").arg(runText).arg(r + 1), card);
    QFont captionFont = caption->font();
    captionFont.setPixelSize(11);
    captionFont.setBold(true);
    caption->setFont(captionFont);
    caption->setForegroundRole(QPalette::PlaceholderText);
    caption->move(12, 8);
    caption->adjustSize();

    auto* split = new QPushButton(DesignerText("richEditor.designer.split", "Split"), card);
    split->setGeometry(cardWidth - 72, 6, 60, 22);
    split->setAutoDefault(false);
    SetDesignerTag(split, DesignerAddress({ABlock, r}));

    auto* preview = new QLabel(card);
    preview->setGeometry(12, 28, cardWidth - 24, 22);
    preview->setWordWrap(false);
    // RefreshRunPreview finds the label inside its card by this object name, not by the tag.
    preview->setObjectName(QStringLiteral("preview"));
    SetDesignerTag(preview, QStringLiteral("preview"));
    FormatRunPreview(preview, run);

    auto* text = new QLineEdit(run.Text(), card);
    text->setPlaceholderText(DesignerText("richEditor.designer.runText", "Run-Text"));
    text->setGeometry(12, 56, cardWidth - 24, 32);
    SetDesignerTag(text, DesignerAddress({ABlock, r, 0}));
    text->installEventFilter(this);
    // Stores each keystroke and redraws the preview, while the card and the caret in it stay.
    QObject::connect(text, &QLineEdit::textEdited, this, [this, ABlock, r](const QString& AText) {
      FModel.SetRunText(ABlock, r, AText);
      RefreshRunPreview(ABlock, r);
    });
    // Connected only here because it needs the text field. The caret is read at the click, and the
    // field keeps its position after the focus has gone to the button.
    QObject::connect(split, &QPushButton::clicked, this, [this, ABlock, r, text] { FModel.SplitRun(ABlock, r, text->cursorPosition()); });

    struct TStyleBox {
      const char* Caption;
      int X, Width, Field;
      TVelRichInlineStyle Style;
    };
    // The field numbers go into the tag and on to DesignerStyleOfField, so they must agree with
    // the drf constants. Left compares the same third part with the constants for text and
    // address, which the line edits carry as 0 and 6.
    for (const TStyleBox& box : {TStyleBox{"B", 12, 50, 1, TVelRichInlineStyle::vrisBold},
             TStyleBox{"I", 68, 50, 2, TVelRichInlineStyle::vrisItalic},
             TStyleBox{"U", 124, 58, 3, TVelRichInlineStyle::vrisUnderline},
             TStyleBox{"Code", 188, 76, 4, TVelRichInlineStyle::vrisCode},
             TStyleBox{"Link", 270, 72, 5, TVelRichInlineStyle::vrisLink}}) {
      auto* check = new QCheckBox(box.Field == 5   ? DesignerText("richEditor.designer.link", "Link")
                                  : box.Field == 4 ? DesignerText("richEditor.designer.code", "Code")
                                                   : QString::fromLatin1(box.Caption),
          card);
      check->setGeometry(box.X, 92, box.Width, 20);
      // Set before the connect, so that building the card sends no style change. It goes by the
      // style alone, while the URL field also appears for an address without it.
      check->setChecked(run.Styles().Contains(box.Style));
      SetDesignerTag(check, DesignerAddress({ABlock, r, box.Field}));
      check->installEventFilter(this);
      const int field = box.Field;
      QObject::connect(check, &QCheckBox::toggled, this, [this, ABlock, r, field](bool AOn) {
        if (FBuilding) return;
        FModel.SetRunStyle(ABlock, r, field, AOn);
        // The link box has already rebuilt all cards by now, so there is nothing left to redraw.
        if (field != TVelDocumentDesignerModel::drfLink) RefreshRunPreview(ABlock, r);
      });
    }
    if (link) {
      auto* url = new QLineEdit(run.LinkUrl(), card);
      url->setPlaceholderText(DesignerText("richEditor.designer.linkUrl", "Link-URL"));
      url->setGeometry(12, 118, cardWidth - 24, 28);
      SetDesignerTag(url, DesignerAddress({ABlock, r, 6}));
      url->installEventFilter(this);
      QObject::connect(url, &QLineEdit::textEdited, this, [this, ABlock, r](const QString& AText) {
        FModel.SetRunLinkUrl(ABlock, r, AText);
        RefreshRunPreview(ABlock, r);
      });
    }
    // The next card starts 130 lower, or 166 after a link card.
    AY += card->height() + 12;
  }
}

// Gives the label the look of the run. A link is underlined even without the underline style. Used
// when the card is built and after each edit that keeps the card.
void TVelDocumentDesigner::FormatRunPreview(QLabel* ALabel, const TVelRichRun& ARun) const {
  const TVelRichInlineStyles styles = ARun.Styles();
  QFont font(styles.Contains(TVelRichInlineStyle::vrisCode) ? QStringLiteral("Consolas") : QStringLiteral("Tervane Sans"));
  font.setPixelSize(14);
  font.setBold(styles.Contains(TVelRichInlineStyle::vrisBold));
  font.setItalic(styles.Contains(TVelRichInlineStyle::vrisItalic));
  font.setUnderline(styles.Contains(TVelRichInlineStyle::vrisUnderline) || styles.Contains(TVelRichInlineStyle::vrisLink));
  ALabel->setFont(font);
  // A run of blanks alone would look like an empty line, so a marker is shown. Trimming serves the
  // test only; other text keeps its blanks.
  if (ARun.Text().trimmed().isEmpty()) {
    ALabel->setText(DesignerText("richEditor.designer.empty", "[leer]"));
    ALabel->setStyleSheet(QString());
    ALabel->setForegroundRole(QPalette::PlaceholderText);
  } else {
    ALabel->setText(ARun.Text());
    // The same label is formatted again and again, so the style sheet is emptied for a run that is
    // no link; otherwise an earlier link colour would stay.
    ALabel->setStyleSheet(styles.Contains(TVelRichInlineStyle::vrisLink) ? QStringLiteral("color: palette(link)") : QString());
    ALabel->setForegroundRole(QPalette::WindowText);
  }
}

void TVelDocumentDesigner::RefreshRunPreview(int ABlock, int ARun) {
  QWidget* card = FindTagged(DesignerAddress({ABlock, ARun}));
  if (card == nullptr) return;
  TVelRichRun run(QString(), {});
  // Read back from the memo rather than taken from the field, so the preview shows what the
  // written markup yields. If the run can no longer be found there, the old preview stays.
  if (!FModel.ReadRun(ABlock, ARun, run)) return;
  if (auto* preview = card->findChild<QLabel*>(QStringLiteral("preview"))) FormatRunPreview(preview, run);
}

void TVelDocumentDesigner::Entered(QWidget* AControl) {
  if (FModel.Editor() == nullptr || FBuilding) return;
  const std::vector<int> address = ParseDesignerAddress(DesignerTag(AControl));
  // Run fields, style boxes and cells have three parts. Header, footer and picture fields have
  // fewer and select nothing in the memo.
  if (address.size() < 3) return;
  const std::unique_ptr<TVelRichDocument> document = FModel.ReadDocument();
  const TVelRichBlock* block = DesignerBlock(*document, address[0]);
  if (block == nullptr) return;
  if (block->Kind() == TVelRichBlockKind::vrbkTable)
    FModel.SelectCell(address[0], address[1], address[2]);
  else if (DesignerTextBlock(block->Kind()))
    FModel.SelectRun(address[0], address[1]);
}

// Stores the text of a line edit according to its tag: on losing the focus, and for header and
// footer on typing too. Style boxes are watched as well but end at the cast, since their toggled
// handlers store the change.
void TVelDocumentDesigner::Left(QWidget* AControl) {
  if (FBuilding) return;
  auto* edit = qobject_cast<QLineEdit*>(AControl);
  if (edit == nullptr) return;
  const QString tag = DesignerTag(AControl);
  if (tag == QStringLiteral("header")) {
    FModel.SetHeaderText(edit->text());
    return;
  }
  if (tag == QStringLiteral("footer")) {
    FModel.SetFooterText(edit->text());
    return;
  }
  const std::vector<int> address = ParseDesignerAddress(tag);
  // Two parts on a line edit mean a picture's source or alternative text, so the number argument
  // is unused and passed as 0.
  if (address.size() == 2) {
    FModel.SetImageField(address, edit->text(), 0);
  } else if (address.size() == 3) {
    const std::unique_ptr<TVelRichDocument> document = FModel.ReadDocument();
    const TVelRichBlock* block = document ? DesignerBlock(*document, address[0]) : nullptr;
    // Three parts alone do not tell a cell from a run field: 2|1|0 is row 1, column 0 in a table,
    // but the text of run 1 in a paragraph. The kind of the block in the current document decides.
    if (block == nullptr || block->Kind() == TVelRichBlockKind::vrbkTable) {
      FModel.SetCell(address, edit->text());
    } else if (address[2] == TVelDocumentDesignerModel::drfText) {
      FModel.SetRunText(address[0], address[1], edit->text());
      RefreshRunPreview(address[0], address[1]);
    } else if (address[2] == TVelDocumentDesignerModel::drfLinkUrl) {
      FModel.SetRunLinkUrl(address[0], address[1], edit->text());
      RefreshRunPreview(address[0], address[1]);
    }
  }
}

// Only listens: the base class decides about the event, so the control still handles its own focus
// change. When the focus moves between two controls, Qt sends the focus-out first, so the old text
// is stored before Entered selects the place of the new control.
bool TVelDocumentDesigner::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (auto* control = qobject_cast<QWidget*>(AWatched)) {
    if (AEvent->type() == QEvent::FocusIn) Entered(control);
    if (AEvent->type() == QEvent::FocusOut) Left(control);
  }
  return QScrollArea::eventFilter(AWatched, AEvent);
}

}
