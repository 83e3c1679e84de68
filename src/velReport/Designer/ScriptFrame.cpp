/*
 * Shows a report's script in a code editor and writes each change back to the report. Text comes
 * in through Reload and SetScriptText and goes out through the editor's OnChange to StoreScript,
 * with FUpdating marking text set by the program so that loading does not count as an edit. The
 * editor is made late by EnsureEditor, when the window exists; until then FText holds the text, so
 * the methods read through CurrentText and cope with a null FEditor. The free functions at the top
 * work on plain text, above all to find the place for a new routine, and InsertBlock uses them for
 * examples and event handlers.
 */
#include "velReport/Designer/ScriptFrame.h"

#include "velCodingEditor/Control.h"
#include "velPascalScript/Values.h"
#include "velReport/Designer/DesignerTexts.h"
#include "velReport/Designer/DialogForm.h"
#include "velReport/Designer/ScriptHelpForm.h"
#include "velReport/Document/Report.h"
#include "velReport/Rendering/Script.h"
#include "velReport/Rendering/ScriptHelp.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace velReport {

namespace {

std::string ScriptPanelText(const char* AKey, const char* AGerman)
{
    return VrDesignerText(TvrDialogForm::Catalog(), std::string("reportDesigner.script.") + AKey, AGerman);
}

QString ScriptPanelQText(const char* AKey, const char* AGerman)
{
    return QString::fromStdString(ScriptPanelText(AKey, AGerman));
}

QString ScriptPanelFormat(const char* AKey, const char* AGerman, const Velmora::Core::TFormatArguments& AArguments)
{
    return QString::fromStdString(VrDesignerFormat(TvrDialogForm::Catalog(), std::string("reportDesigner.script.") + AKey, AGerman, AArguments));
}

QString ScriptPanelIntro()
{
    return ScriptPanelQText("intro", "Pascal-Skript: Routinen für Ereignisse, globale Variablen sind in [Ausdrücken] lesbar.");
}

bool IsScriptBlankLine(const QString& ALine)
{
    return VrScriptTrimRight(ALine).isEmpty();
}

QString ScriptEventHeader(const QString& AName)
{
    return QStringLiteral("procedure %1(Sender: TObject);").arg(AName);
}

} // namespace

// CR, LF and CR LF each end one line. A line end at the very end adds no empty line: "a", CR LF,
// "b", LF gives two lines, while an empty line in the middle is kept. An empty text gives no lines
// at all.
QStringList VrScriptLines(const QString& AText)
{
    QStringList lines;
    QString current;
    int i = 0;
    while (i < AText.size()) {
        const QChar c = AText.at(i);
        if (c == u'\r' || c == u'\n') {
            lines.append(current);
            current.clear();
            if (c == u'\r' && i + 1 < AText.size() && AText.at(i + 1) == u'\n')
                ++i;
        } else {
            current.append(c);
        }
        ++i;
    }
    if (!current.isEmpty())
        lines.append(current);
    return lines;
}

// Cuts every trailing character with a code up to 32, so line breaks and tabs go as well as
// spaces. Leading indentation stays, which VrFindScriptInsertLine relies on.
QString VrScriptTrimRight(const QString& AText)
{
    qsizetype end = AText.size();
    while (end > 0 && AText.at(end - 1).unicode() <= 32)
        --end;
    return AText.left(end);
}

// Gives the zero-based line where a new routine belongs: before the main block if the script has
// one, else the line count, meaning at the end. For "var x: Integer;", "begin", "  x := 1;",
// "end." the result is 1. A main block counts only if "end." is the last line that is not blank.
int VrFindScriptInsertLine(const QStringList& ALines)
{
    int last = int(ALines.size()) - 1;
    while (last >= 0 && IsScriptBlankLine(ALines.at(last)))
        --last;
    if (last < 0)
        return int(ALines.size());
    if (ALines.at(last).trimmed().compare(QStringLiteral("end."), Qt::CaseInsensitive) != 0)
        return int(ALines.size());
    // Searches upwards from "end." and strips only the right side, so an indented "begin" of a
    // nested block does not match; the nearest one in the first column does.
    for (int i = last - 1; i >= 0; --i) {
        if (VrScriptTrimRight(ALines.at(i)).compare(QStringLiteral("begin"), Qt::CaseInsensitive) == 0)
            return i;
    }
    return int(ALines.size());
}

// Inserts the block with a blank line after it and reports in AAt the zero-based line where it
// starts. At the end of a script whose last line has text, a blank line goes in first: one line of
// script gives position 1, the added line moves it to 2, and AAt is 2. The final trim removes the
// separating blank line again when nothing follows the block.
QString VrScriptWithBlock(const QString& AScript, const QStringList& ABlock, int& AAt)
{
    QStringList lines = VrScriptLines(AScript);
    int position = VrFindScriptInsertLine(lines);
    if (position == int(lines.size()) && position > 0 && !IsScriptBlankLine(lines.last())) {
        lines.append(QString());
        ++position;
    }
    QStringList block = ABlock;
    block.append(QString());
    for (int i = 0; i < block.size(); ++i)
        lines.insert(position + i, block.at(i));
    AAt = position;
    return VrScriptTrimRight(lines.join(QStringLiteral("\r\n")));
}

// Weighs the colour channels by perceived brightness. The weights add up to 1000, so the result
// stays between 0 and 255: a grey of 30 gives 30 and is dark, white gives 255 and is light, pure
// red gives 76 and is dark.
bool VrScriptPaletteIsDark(const velDockManager::TvelDockPalette& APalette)
{
    const QRgb c = APalette.Content;
    return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000 < 128;
}

TvrScriptFrame::TvrScriptFrame(QWidget* AParent) : QWidget(AParent)
{
    // The lookup is registered with the editor library and not with this frame, so the lambda
    // captures nothing that could end with the frame. The views are copied into strings because
    // the fallback is passed on as a zero-terminated text.
    velCodingEditor::SetCodeEditorTextLookup([](std::string_view AKey, std::string_view AGerman) {
        return VrDesignerText(TvrDialogForm::Catalog(), std::string(AKey), std::string(AGerman).c_str());
    });
    resize(640, 400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FScriptBar = new QWidget(this);
    FScriptBar->setFixedHeight(30);
    auto* bar = new QHBoxLayout(FScriptBar);
    bar->setContentsMargins(4, 3, 4, 3);
    bar->setSpacing(6);
    auto makeButton = [this, bar](const QString& AText) {
        auto* button = new QPushButton(AText, FScriptBar);
        button->setFixedSize(96, 24);
        bar->addWidget(button);
        return button;
    };
    FBtnCheck = makeButton(ScriptPanelQText("check", "Prüfen (F9)"));
    FBtnFormat = makeButton(ScriptPanelQText("format", "Formatieren"));
    FBtnHelp = makeButton(ScriptPanelQText("help", "Hilfe (F1)"));
    FBtnHelp->setToolTip(ScriptPanelQText("helpHint", "Was kann das Berichtsskript?"));
    FLblStatus = new QLabel(ScriptPanelIntro(), FScriptBar);
    FLblStatus->setTextFormat(Qt::PlainText);
    // A long message is cut at the panel's edge instead of widening the panel.
    FLblStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(FLblStatus, 1);
    connect(FBtnCheck, &QPushButton::clicked, this, [this] { CheckScript(); });
    connect(FBtnFormat, &QPushButton::clicked, this, [this] { FormatScript(); });
    connect(FBtnHelp, &QPushButton::clicked, this, [this] { ShowHelp(QString()); });
    layout->addWidget(FScriptBar);
    // Holds the place at layout index 1, between the two bars, until EnsureEditor removes it and
    // puts the editor there.
    layout->addStretch(1);

    FPositionBar = new QWidget(this);
    FPositionBar->setFixedHeight(22);
    auto* position = new QHBoxLayout(FPositionBar);
    position->setContentsMargins(6, 0, 6, 0);
    position->addStretch(1);
    FLblPosition = new QLabel(FPositionBar);
    FLblPosition->setFixedWidth(130);
    FLblPosition->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    position->addWidget(FLblPosition);
    layout->addWidget(FPositionBar);

    RefreshHostNames();
    UpdatePosition();
}

// The editor is a child widget and is destroyed only in the base class destructor, when this
// class's members are already gone. Its callbacks capture this, so they are cut off here first.
TvrScriptFrame::~TvrScriptFrame()
{
    if (FEditor != nullptr) {
        FEditor->OnChange = nullptr;
        FEditor->OnCaretMove = nullptr;
        FEditor->OnKeyDown = nullptr;
    }
}

// Returns false as long as the window has no native handle, and callers must then work without an
// editor. Once made, the editor stays and later calls return at once.
bool TvrScriptFrame::EnsureEditor()
{
    if (FEditor != nullptr)
        return true;
    // The panel can paint once its window has been made.
    if (window()->windowHandle() == nullptr)
        return false;
    FEditor = new velCodingEditor::TvelCodingEditor(this);
    FEditor->ApplyPalette(FDark ? velCodingEditor::DarkCodePalette() : velCodingEditor::LightCodePalette());
    FEditor->SetHostNames(FHostNames);
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // The editor takes the stretch between the two bars.
    delete layout->takeAt(1);
    layout->insertWidget(1, FEditor, 1);
    QWidget::setTabOrder(FBtnHelp, FEditor);
    FEditor->show();
    FUpdating = true;
    FEditor->SetText(FText);
    FUpdating = false;
    // Attached after the text is in, so that taking over the waiting FText does not arrive as a
    // user's edit.
    FEditor->OnChange = [this] { StoreScript(); };
    FEditor->OnCaretMove = [this] { UpdatePosition(); };
    FEditor->OnKeyDown = [this](velCodingEditor::KeyInput& AInput) { EditorKeyDown(AInput); };
    UpdatePosition();
    return true;
}

velCodingEditor::TvelCodingEditor* TvrScriptFrame::Editor()
{
    EnsureEditor();
    return FEditor;
}

void TvrScriptFrame::paintEvent(QPaintEvent* AEvent)
{
    // Another chance for a panel whose show event came before the window had its handle.
    EnsureEditor();
    QWidget::paintEvent(AEvent);
}

void TvrScriptFrame::showEvent(QShowEvent* AEvent)
{
    // Made before the first paint, so that it is laid out when that paint comes.
    QWidget::showEvent(AEvent);
    EnsureEditor();
}

void TvrScriptFrame::SetReport(TvrReport* AReport)
{
    FReport = AReport;
    Reload();
}

void TvrScriptFrame::Reload()
{
    // Collected first, so that an editor created by SetScriptText starts with the names of this
    // report.
    RefreshHostNames();
    SetScriptText(FReport != nullptr ? QString::fromStdString(FReport->Script) : QString());
    FLblStatus->setText(ScriptPanelIntro());
    UpdatePosition();
}

// FText counts only until the editor exists. After that it is no longer kept up to date, so
// reading it directly would give an old text.
QString TvrScriptFrame::CurrentText() const
{
    return FEditor != nullptr ? FEditor->Text() : FText;
}

QString TvrScriptFrame::EditorText() const
{
    return CurrentText();
}

QString TvrScriptFrame::StatusText() const
{
    return FLblStatus->text();
}

QString TvrScriptFrame::PositionText() const
{
    return FLblPosition->text();
}

// The flag stops StoreScript while the text is exchanged. Without it, merely loading a script
// could write it back trimmed and report a change to the owner.
void TvrScriptFrame::SetScriptText(const QString& AText)
{
    FUpdating = true;
    // Without a report there is nothing to edit: no editor is made for it (the panel lets
    // go of the report also while its window is being destroyed, when no child may be made).
    if ((FEditor != nullptr || FReport != nullptr) && EnsureEditor())
        FEditor->SetText(AText);
    else
        FText = AText;
    FUpdating = false;
}

// Gathers the script engine's names and those of all bands and their objects. The list is a
// snapshot and must be refreshed after elements are added or renamed. If there is no editor yet,
// EnsureEditor hands the list over later.
void TvrScriptFrame::RefreshHostNames()
{
    FHostNames.clear();
    for (const std::string& name : VrScriptHostNames())
        FHostNames.append(QString::fromStdString(name));
    if (FReport != nullptr) {
        for (int p = 0; p < FReport->PageCount(); ++p) {
            const TvrPage* page = FReport->GetPage(p);
            for (int b = 0; b < page->Count(); ++b) {
                const TvrBand* band = page->GetBand(b);
                FHostNames.append(QString::fromStdString(band->Name()));
                for (int o = 0; o < band->Count(); ++o)
                    FHostNames.append(QString::fromStdString(band->GetObject(o)->Name()));
            }
        }
    }
    if (FEditor != nullptr)
        FEditor->SetHostNames(FHostNames);
}

// The position display is updated even when there is nothing to store. Trailing blanks and line
// breaks are cut before the comparison, so typing empty lines at the end of the script does not
// mark the report as changed.
void TvrScriptFrame::StoreScript()
{
    UpdatePosition();
    if (FUpdating || FReport == nullptr)
        return;
    const std::string text = VrScriptTrimRight(CurrentText()).toStdString();
    if (text == FReport->Script)
        return;
    // The new text is in place before Changed and OnChanged run, so whoever reacts to them reads
    // the current script.
    FReport->Script = text;
    FReport->Changed();
    if (OnChanged)
        OnChanged();
}

void TvrScriptFrame::UpdatePosition()
{
    int line = 1;
    int column = 1;
    if (FEditor != nullptr) {
        line = FEditor->Document().Caret().Line + 1;
        column = FEditor->Document().Caret().Col + 1;
    }
    FLblPosition->setText(ScriptPanelFormat("position", "Zeile %d, Spalte %d", {line, column}));
}

void TvrScriptFrame::EditorKeyDown(velCodingEditor::KeyInput& AInput)
{
    if (AInput.key == Qt::Key_F1) {
        AInput.key = 0;
        AInput.handled = true;
        ShowHelp(QString());
    } else if (AInput.key == Qt::Key_F9) {
        AInput.key = 0;
        AInput.handled = true;
        CheckScript();
    }
}

// The check is given the report, not the editor's text, so it sees what StoreScript wrote last.
// Without a report the result is true, as there is no script to complain about.
bool TvrScriptFrame::CheckScript()
{
    if (FReport == nullptr)
        return true;
    velPascalScript::TvpsErrorInfo error;
    bool ok = false;
    try {
        ok = TvrReportScript::CheckScript(*FReport, error);
    } catch (const std::exception& e) {
        // The engine refuses the report itself (an element named like one of the script's
        // own names): no line to mark, the reason in the status line.
        FLblStatus->setText(QString::fromUtf8(e.what()));
        if (FEditor != nullptr)
            FEditor->ClearError();
        return false;
    }
    if (ok) {
        if (FEditor != nullptr)
            FEditor->ClearError();
        FLblStatus->setText(ScriptPanelQText("noErrors", "Keine Fehler gefunden."));
        return true;
    }
    const std::string message = velPascalScript::VpsToUtf8(error.Message);
    FLblStatus->setText(ScriptPanelFormat("error", "Zeile %d, Spalte %d: %s", {int(error.Line), int(error.Col), message}));
    // The status line is already set at this point, so the message is shown even when no editor
    // can be made to mark the line.
    if (EnsureEditor()) {
        FEditor->MarkError(error.Line, QString::fromStdString(message));
        SelectLine(error.Line);
    }
    return false;
}

void TvrScriptFrame::SelectLine(int ALine)
{
    if (!EnsureEditor() || ALine < 1 || ALine > FEditor->Document().Count())
        return;
    FEditor->GoToLine(ALine - 1, 0);
    FEditor->Document().SelectLineAt(ALine - 1);
    if (FEditor->isVisible())
        FEditor->setFocus(Qt::OtherFocusReason);
    UpdatePosition();
}

void TvrScriptFrame::FormatScript()
{
    if (!EnsureEditor())
        return;
    FEditor->FormatCode();
    // If the formatting has already come in through OnChange, the text equals the stored one and
    // this call changes nothing; otherwise it is stored here.
    StoreScript();
}

void TvrScriptFrame::ShowHelp(const QString& ASearch)
{
    QString search = ASearch;
    // Without a given term, the word at the caret is looked up, both for F1 and for the help
    // button.
    if (search.isEmpty() && EnsureEditor()) {
        const velCodingEditor::TvelCodePos caret = FEditor->Document().Caret();
        search = FEditor->Document().WordAt(caret.Line, caret.Col).Text;
    }
    // The example may be chosen after this panel has been destroyed. The QPointer is null by then,
    // and the callback does nothing.
    QPointer<TvrScriptFrame> self(this);
    TvrScriptHelpForm::Execute(search.toStdString(), [self](const std::string& AExample) {
        if (!self.isNull())
            self->InsertText(QString::fromStdString(AExample));
    });
}

void TvrScriptFrame::InsertBlock(const QStringList& ABlock, int& AAt)
{
    const QString text = VrScriptWithBlock(CurrentText(), ABlock, AAt);
    SetScriptText(text);
    // SetScriptText holds StoreScript back, so the inserted text must be stored by an explicit
    // call.
    StoreScript();
}

void TvrScriptFrame::InsertText(const QString& AText)
{
    int at = 0;
    InsertBlock(VrScriptLines(AText), at);
    if (FEditor != nullptr) {
        FEditor->GoToLine(at, 0);
        if (FEditor->isVisible())
            FEditor->setFocus(Qt::OtherFocusReason);
    }
    UpdatePosition();
}

// Leads to the handler named AName and creates an empty one if there is none. With an editor, the
// routine is searched by name and the caret moves into it.
void TvrScriptFrame::EnsureEventHandler(const QString& AName)
{
    if (EnsureEditor()) {
        const int header = FEditor->Document().FindRoutine(AName);
        if (header >= 0) {
            FEditor->GoToLine(std::min(header + 2, FEditor->Document().Count() - 1), 2);
            UpdatePosition();
            return;
        }
    }
    const QString wanted = ScriptEventHeader(AName);
    // This search also works without an editor. It accepts only the exact header line, apart from
    // case and surrounding blanks, and prevents a second handler of the same name.
    for (const QString& line : VrScriptLines(CurrentText())) {
        if (line.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return;
    }
    int at = 0;
    InsertBlock({wanted, QStringLiteral("begin"), QStringLiteral("  "), QStringLiteral("end;")}, at);
    if (FEditor != nullptr)
        FEditor->GoToLine(at + 2, 2);
    UpdatePosition();
}

void TvrScriptFrame::ApplyPalette(const velDockManager::TvelDockPalette& APalette)
{
    // Kept in FDark because the editor may not exist yet; EnsureEditor chooses its colours from it
    // later.
    FDark = VrScriptPaletteIsDark(APalette);
    if (FEditor != nullptr)
        FEditor->ApplyPalette(FDark ? velCodingEditor::DarkCodePalette() : velCodingEditor::LightCodePalette());
    TvrScriptHelpForm::SetPalette(APalette);
}

} // namespace velReport
