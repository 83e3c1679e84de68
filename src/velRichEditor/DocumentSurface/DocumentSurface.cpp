/*
 * Turns tool bar clicks into editor commands and keeps preview, designer and button states in step
 * with one shared editor. A click reaches Execute in the controller; an editing command changes
 * the editor through the actions object and ends in RefreshPreview, which redraws through the view
 * interface and recomputes the button states that the view then reads back. Selection changes in
 * the preview return through a callback. The controller owns the editor and also works with no
 * view attached, so the widget attaches itself once its children exist and detaches before they or
 * the editor go.
 */
#include "velRichEditor/DocumentSurface/DocumentSurface.h"

#include "velRichEditor/Component/HtmlImportExport.h"
#include "velRichEditor/Component/RichEditor.h"
#include "velRichEditor/Designer/DocumentDesigner.h"
#include "velRichEditor/DocumentSurface/FileDialogs.h"
#include "velRichEditor/Memo/RichEditorActions.h"
#include "velRichEditor/Preview/DocumentPreview.h"
#include "velRichEditor/Printing/DocumentPrinting.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace velRichEditor {

namespace {

// Entries are picked by command value, so the table must follow the order of TVelSurfaceCommand: a
// swapped pair would put one command's caption on the button that runs the other. X is the left
// edge within the tool bar.
struct TSurfaceButtonSpec {
  const char* Key;
  const char* Caption;
  int X;
};

// Captions and places on the tool bar, in command order.
constexpr std::array<TSurfaceButtonSpec, kVelSurfaceCommandCount> kSurfaceButtonSpecs{{
    {"richEditor.surface.bold", "Bold", 8},
    {"richEditor.surface.italic", "Italic", 76},
    {"richEditor.surface.underline", "Underline", 144},
    {"richEditor.surface.code", "Code", 242},
    {"richEditor.surface.link", "Link", 310},
    {"richEditor.surface.heading", "H2", 378},
    {"richEditor.surface.bullet", "Bullet", 428},
    {"richEditor.surface.number", "Number", 496},
    {"richEditor.surface.quote", "Quote", 574},
    {"richEditor.surface.table", "Table", 642},
    {"richEditor.surface.row", "Row +", 710},
    {"richEditor.surface.column", "Col +", 778},
    {"richEditor.surface.rule", "Rule", 846},
    {"richEditor.surface.image", "Image", 906},
    {"richEditor.surface.editor", "Editor", 974},
    {"richEditor.surface.previousCell", "Cell <", 1050},
    {"richEditor.surface.nextCell", "Cell >", 1126},
    {"richEditor.surface.redo", "Redo", 1202},
    {"richEditor.surface.design", "Design", 1270},
    {"richEditor.surface.print", "Print", 1340},
    {"richEditor.surface.pdf", "PDF", 1408},
}};

// Space runs a focused button already; Enter and Return do the same here.
class TSurfaceCommandButton : public QPushButton {
public:
  using QPushButton::QPushButton;

protected:
  void keyPressEvent(QKeyEvent* AEvent) override {
    const bool enter = AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter;
    // Enter on the numeric keypad carries KeypadModifier, so that bit is masked out before the
    // test. With Ctrl, Shift or Alt held the key goes on to QPushButton.
    if (enter && (AEvent->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      AEvent->accept();
      click();
      return;
    }
    QPushButton::keyPressEvent(AEvent);
  }
};

bool SurfaceBlockKindIs(const TVelRichEditorActions& AActions, const char* AKind) {
  return AActions.CurrentBlockKind().compare(QLatin1String(AKind), Qt::CaseInsensitive) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Controller

TVelDocumentSurfaceController::TVelDocumentSurfaceController()
    : FEditor(std::make_unique<TVelRichEditor>()),
      FActions(std::make_unique<TVelRichEditorActions>(FEditor.get())),
      FHtmlImport(std::make_unique<TVelHtmlImport>()),
      FPrinting(std::make_unique<TVelDocumentPrinting>()),
      FDocumentTitle(QStringLiteral("velRichEditor Surface")) {
  // Import, printing and the actions all get the same editor, so a change made through one is what
  // the others work on. FActions takes the editor's pointer during initialization, so FEditor must
  // stay declared before it.
  FHtmlImport->SetEditor(FEditor.get());
  FPrinting->SetEditor(FEditor.get());
  FPrinting->SetTitle(FDocumentTitle);
}

TVelDocumentSurfaceController::~TVelDocumentSurfaceController() = default;

// Brings a newly attached view up to date at once: title, visible view, then buttons. Passing null
// for both detaches; printing then gets a null preview too and the button states are still
// computed, but shown nowhere.
void TVelDocumentSurfaceController::Attach(IVelDocumentSurfaceView* AView, TVelDocumentPreview* APreview) {
  FView = AView;
  FPrinting->SetPreview(APreview);
  if (FView != nullptr) {
    FView->ShowTitle(FDocumentTitle);
    FView->ShowViews(!FDesignMode && FPreviewVisible, FDesignMode);
  }
  UpdateButtons();
}

void TVelDocumentSurfaceController::SetPrintDialog(std::shared_ptr<IVelPrintDialog> ADialog) {
  FPrinting->SetPrintDialog(std::move(ADialog));
}

QString TVelDocumentSurfaceController::Caption(TVelSurfaceCommand ACommand) {
  const TSurfaceButtonSpec& spec = kSurfaceButtonSpecs[ACommand];
  return PreviewUiText(spec.Key, spec.Caption);
}

void TVelDocumentSurfaceController::LoadHtml(const QString& AHtml) {
  FHtmlImport->LoadFromHtml(AHtml);
  RefreshPreview();
}

void TVelDocumentSurfaceController::LoadMarkup(const QString& AMarkup) {
  FEditor->AssignText(AMarkup);
  RefreshPreview();
}

// While the preview has an inline edit open, neither view is redrawn and the focus stays put; only
// the buttons follow. The counter therefore counts the redraws really asked of a view, not the
// calls. In design mode the designer is redrawn as well and the preview, being hidden, gets no
// focus.
void TVelDocumentSurfaceController::RefreshPreview() {
  if (FView != nullptr && !FView->PreviewIsInlineEditing()) {
    ++FPreviewRefreshCount;
    FView->RefreshPreviewView();
    if (FDesignMode)
      FView->RefreshDesignerView();
    else if (FPreviewVisible)
      FView->FocusPreview();
  }
  UpdateButtons();
}

void TVelDocumentSurfaceController::SetDesignMode(bool AValue) {
  // Setting the present mode again costs no redraw and does not move the focus.
  if (AValue == FDesignMode) return;
  FDesignMode = AValue;
  if (FView != nullptr) {
    FView->ShowViews(!AValue && FPreviewVisible, AValue);
    if (AValue) {
      FView->RefreshDesignerView();
    } else {
      // On the way back the preview is redrawn even when it stays hidden, so it shows what was
      // changed in the designer. This path does not ask about inline editing, unlike
      // RefreshPreview.
      ++FPreviewRefreshCount;
      FView->RefreshPreviewView();
      if (FPreviewVisible) FView->FocusPreview();
    }
  }
  UpdateButtons();
}

void TVelDocumentSurfaceController::SetDocumentTitle(const QString& AValue) {
  if (AValue == FDocumentTitle) return;
  FDocumentTitle = AValue;
  // Printing holds its own title, so it must be told separately from the view.
  FPrinting->SetTitle(AValue);
  if (FView != nullptr) FView->ShowTitle(AValue);
  RefreshPreview();
}

void TVelDocumentSurfaceController::SetPreviewVisible(bool) {
  FPreviewVisible = true;
  if (FView != nullptr) {
    FView->ShowViews(!FDesignMode, FDesignMode);
    if (!FDesignMode) FView->FocusPreview();
  }
  UpdateButtons();
}

// The preview is the sender here, so it is not redrawn; the designer follows the new selection
// only while it is the view on show.
void TVelDocumentSurfaceController::PreviewSelectionChanged() {
  UpdateButtons();
  if (FDesignMode && FView != nullptr) FView->RefreshDesignerView();
}

void TVelDocumentSurfaceController::Execute(TVelSurfaceCommand ACommand) {
  // The state is the one from the last UpdateButtons, so a direct call obeys the same conditions
  // as a click on a disabled button. Cases that break have worked on the editor and share the
  // RefreshPreview at the end; cases that return either update the views themselves or leave the
  // document as it is.
  if (!FButtons[ACommand].Enabled) return;
  TVelRichEditorActions& actions = *FActions;
  switch (ACommand) {
    case vscBold: actions.ApplyBold(); break;
    case vscItalic: actions.ApplyItalic(); break;
    case vscUnderline: actions.ApplyUnderline(); break;
    case vscCode: actions.ApplyCode(); break;
    case vscLink: actions.ApplyLink(QString::fromLatin1(kLinkPlaceholder)); break;
    case vscHeading: actions.ApplyHeading(2); break;
    case vscBullet: actions.ApplyBulletList(); break;
    case vscNumber: actions.ApplyNumberedList(); break;
    case vscQuote: actions.ApplyQuote(); break;
    case vscTable: actions.InsertTable(3, 3); break;
    case vscRow: actions.InsertTableRow(); break;
    case vscColumn: actions.InsertTableColumn(); break;
    case vscRule: actions.InsertHorizontalRule(); break;
    case vscImage:
      actions.InsertImage(QString::fromLatin1(kSampleImage), QStringLiteral("velRichEditor Bild"), 420, 220);
      break;
    case vscPrevCell: actions.MoveToPreviousTableCell(); break;
    case vscNextCell: actions.MoveToNextTableCell(); break;
    case vscRedo: actions.Redo(); break;
    case vscEditor:
      SetPreviewVisible(true);
      return;
    case vscDesign:
      SetDesignMode(!FDesignMode);
      return;
    case vscPrint:
      FPrinting->Print();
      return;
    case vscPdf:
      ExportPdfThroughDialog();
      return;
  }
  RefreshPreview();
}

void TVelDocumentSurfaceController::ExportPdfThroughDialog() {
  // The system dialog is made on the first export and kept for later ones; a dialog already in
  // place is used instead.
  if (!FFileDialog) FFileDialog = CreateSystemFileDialog();
  TVelFileDialogRequest request;
  request.Filter = QStringLiteral("PDF (*.pdf)|*.pdf");
  request.DefaultExtension = QStringLiteral("pdf");
  request.FileName = QStringLiteral("velRichEditor.pdf");
  QString fileName;
  // Without a confirmed file name nothing is exported.
  if (!FFileDialog->SaveFile(request, fileName)) return;
  FPrinting->ExportPdf(fileName);
}

// Recomputes the states from the editor's current selection; bold marks a command that is in
// effect there. With the caret in a table, Table turns bold and the row, column and cell buttons
// are enabled; in a heading, H2 turns bold and those four are disabled.
void TVelDocumentSurfaceController::UpdateButtons() {
  const TVelRichEditorActions& actions = *FActions;
  const bool format = actions.CanFormatSelection();
  const bool table = SurfaceBlockKindIs(actions, "table");
  const auto set = [&](TVelSurfaceCommand ACommand, bool AEnabled, bool ABold) {
    FButtons[ACommand].Enabled = AEnabled;
    FButtons[ACommand].Bold = ABold;
  };
  set(vscBold, format, actions.SelectionHasBold());
  set(vscItalic, format, actions.SelectionHasItalic());
  set(vscUnderline, format, actions.SelectionHasUnderline());
  set(vscCode, format, actions.SelectionHasCode());
  set(vscLink, format, actions.SelectionHasLink());
  set(vscHeading, format, SurfaceBlockKindIs(actions, "heading"));
  set(vscBullet, format, SurfaceBlockKindIs(actions, "bullet"));
  set(vscNumber, format, SurfaceBlockKindIs(actions, "number"));
  set(vscQuote, format, SurfaceBlockKindIs(actions, "quote"));
  set(vscTable, actions.CanInsertTable(), table);
  // Only Enabled is written for commands that have no on or off state to show in bold.
  FButtons[vscRow].Enabled = table;
  FButtons[vscColumn].Enabled = table;
  set(vscPrevCell, table, false);
  set(vscNextCell, table, false);
  FButtons[vscRule].Enabled = actions.CanInsertObjects();
  FButtons[vscImage].Enabled = actions.CanInsertObjects();
  set(vscRedo, actions.CanRedo(), false);
  set(vscEditor, true, FPreviewVisible);
  // Design mode needs a designer to show.
  set(vscDesign, FView != nullptr && FView->HasDesigner(), FDesignMode);
  FButtons[vscPrint].Enabled = true;
  FButtons[vscPdf].Enabled = true;
  // Comes last because the view reads back the states of all buttons in this call.
  if (FView != nullptr) FView->ShowButtons();
}

// ---------------------------------------------------------------------------------------
// Widget

class TVelDocumentSurface::TView : public IVelDocumentSurfaceView {
public:
  // Holds just the reference and looks up the widgets on each call, because it is created before
  // they are.
  explicit TView(TVelDocumentSurface& ASurface) : FSurface(ASurface) {}
  bool PreviewIsInlineEditing() override { return FSurface.FPreview->IsInlineEditing(); }
  void RefreshPreviewView() override { FSurface.FPreview->RefreshPreview(); }
  void FocusPreview() override {
    // isVisibleTo ignores whether the surface itself is on screen yet, so the focus can be placed
    // before the window is first shown; isVisible would be false then.
    if (FSurface.FPreview->isVisibleTo(&FSurface)) FSurface.FPreview->setFocus(Qt::OtherFocusReason);
  }
  bool HasDesigner() override { return FSurface.FDesigner != nullptr; }
  void RefreshDesignerView() override {
    if (FSurface.FRefreshDesigner) FSurface.FRefreshDesigner();
  }
  void ShowViews(bool APreview, bool ADesigner) override {
    FSurface.FPreview->setVisible(APreview);
    if (FSurface.FDesigner != nullptr) FSurface.FDesigner->setVisible(ADesigner);
  }
  void ShowTitle(const QString& ATitle) override {
    FSurface.FPreview->SetDocumentTitle(ATitle);
    // The title goes only to a designer of this type; a null pointer or another widget fails the
    // cast and is skipped.
    if (auto* designer = dynamic_cast<TVelDocumentDesigner*>(FSurface.FDesigner)) designer->SetDocumentTitle(ATitle);
  }
  void ShowButtons() override {
    for (int index = 0; index < kVelSurfaceCommandCount; ++index) {
      QPushButton* button = FSurface.FButtons[index];
      if (button == nullptr) continue;
      const TVelSurfaceButtonState& state = FSurface.FController->ButtonState(static_cast<TVelSurfaceCommand>(index));
      button->setEnabled(state.Enabled);
      // The font is set only when its weight changes, since each setFont makes Qt update the
      // button. Working on a copy keeps family and size.
      if (button->font().bold() != state.Bold) {
        QFont font = button->font();
        font.setBold(state.Bold);
        button->setFont(font);
      }
    }
  }

private:
  TVelDocumentSurface& FSurface;
};

TVelDocumentSurface::TVelDocumentSurface(QWidget* AParent)
    : QWidget(AParent), FController(std::make_unique<TVelDocumentSurfaceController>()) {
  FView = std::make_unique<TView>(*this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  FToolbar = new QWidget(this);
  FToolbar->setFixedHeight(44);
  // The last button starts at 1408 and is 60 wide, so 1408 + 68 = 1476 leaves 8 free on the right,
  // as on the left.
  FToolbar->setMinimumWidth(kSurfaceButtonSpecs.back().X + 68);
  for (int index = 0; index < kVelSurfaceCommandCount; ++index) {
    const auto command = static_cast<TVelSurfaceCommand>(index);
    auto* button = new TSurfaceCommandButton(TVelDocumentSurfaceController::Caption(command), FToolbar);
    // 60 wide, but never into the next button ("H2" and "Rule" would reach into their
    // neighbours).
    int width = 60;
    // The next button's start less a gap of 4 is the limit: "H2" gets 428 - 378 - 4 = 46 and
    // "Rule" 906 - 846 - 4 = 56, while "Bold" could have 64 and stays at 60. The last button has
    // no neighbour and must not read past the table.
    if (index + 1 < kVelSurfaceCommandCount)
      width = std::min(width, kSurfaceButtonSpecs[index + 1].X - kSurfaceButtonSpecs[index].X - 4);
    button->setGeometry(kSurfaceButtonSpecs[index].X, 6, width, 30);
    button->setFocusPolicy(Qt::StrongFocus);
    // In a dialog an auto-default button would also answer Enter pressed in other widgets.
    button->setAutoDefault(false);
    // The command is captured by value, as the loop variable is gone by the time of a click. With
    // the button as context, the connection ends when the button does.
    QObject::connect(button, &QPushButton::clicked, button, [this, command] { FController->Execute(command); });
    FButtons[index] = button;
  }
  layout->addWidget(FToolbar);

  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  FPreviewHost = new QWidget(this);
  auto* hostLayout = new QVBoxLayout(FPreviewHost);
  hostLayout->setContentsMargins(0, 0, 0, 0);
  FPreview = new TVelDocumentPreview(FPreviewHost);
  FPreview->UsePageLayout();
  FPreview->UseKeyEditing();
  hostLayout->addWidget(FPreview);
  row->addWidget(FPreviewHost, 1);
  FRootSplitter = new QSplitter(Qt::Horizontal, this);
  FRootSplitter->setFixedWidth(0);
  FRootSplitter->hide();
  row->addWidget(FRootSplitter);
  layout->addLayout(row, 1);

  FPreview->SetEditor(&FController->Editor());
  // The callback captures this, so the destructor clears it before the controller goes.
  FPreview->SetOnSelectionChanged([this](TVelDocumentPreview&) { FController->PreviewSelectionChanged(); });
  // The designer: the alternative view of the same editor in design mode.
  auto* designer = new TVelDocumentDesigner(FPreviewHost);
  designer->SetDocumentTitle(FController->DocumentTitle());
  designer->SetEditor(&FController->Editor());
  designer->hide();
  FDesigner = designer;
  FRefreshDesigner = [designer] { designer->RefreshDesigner(); };
  hostLayout->addWidget(designer);
  // Must come after all widgets are built: Attach calls ShowTitle, ShowViews and ShowButtons right
  // away, and these use the preview, the designer and the button array.
  FController->Attach(FView.get(), FPreview);
}

// The members, and with them the controller and its editor, are destroyed right after this body,
// but the child widgets only later in the QWidget destructor. The callback is cleared first so
// that taking the editor away cannot call back into the controller. Detaching last makes the
// controller and printing drop their pointers to the view and the preview.
TVelDocumentSurface::~TVelDocumentSurface() {
  // Preview and designer go with the widgets; they must let go of the editor first.
  FPreview->SetOnSelectionChanged({});
  FPreview->SetEditor(nullptr);
  if (auto* designer = dynamic_cast<TVelDocumentDesigner*>(FDesigner)) designer->Model().SetEditor(nullptr);
  FController->Attach(nullptr, nullptr);
}


}
