// The designer frame's file, store and base-report commands. Which name stays with the
// report decides where "Speichern" writes: the store name only while the report is the one
// read from or written to the store; a report that came from anywhere else (new, a file,
// a base report) drops it, so that saving it never replaces an unrelated stored report.

#include "velReport/Designer/MainFrame.h"

#include "velReport/Designer/DesignerFrameTexts.h"
#include "velReport/Designer/InspectorFrame.h"
#include "velReport/Designer/SurfaceFrame.h"
#include "velReport/Designer/SurfaceWidget.h"
#include "velReport/Document/Report.h"
#include "velReport/Rendering/Fonts.h"
#include "velReport/Storage/ReportStorage.h"

#include "Core/Exceptions.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QMessageBox>

#include <filesystem>

namespace velReport {

namespace {

// Works in two layers. The command methods ask for a file name and, where the open report would be
// lost, for consent, and then run a plain method inside a guard; the plain methods do the work and
// let errors through. Loading reads into a local pointer first and replaces the report afterwards,
// so a failed read leaves the open report in place. File name, store name, modified flag and undo
// history are shared by these steps, and snapshots depend on the file name, which makes the order
// of the assignments matter.
const char* const ReportFileFilter = "velReport-Berichte (*.vrp)|*.vrp|Alle Dateien (*.*)|*.*";
const char* const ReportSaveFilter = "velReport-Berichte (*.vrp)|*.vrp";
const char* const FontFileFilter = "Schriftdateien (*.ttf;*.otf;*.ttc)|*.ttf;*.otf;*.ttc";

// Shortens a path for log texts: "forms/letter.vrp" reads "letter.vrp". BaseFile itself is not
// changed.
std::string FilesBareName(const std::string& AFileName)
{
    return std::filesystem::path(AFileName).filename().string();
}

} // namespace

void TvrDesignerFrame::NewReport()
{
    AttachReport(TvrReport::CreateDefault());
    FFileName.clear();
    FStoreName.clear();
    Log(VrFrameFormat("msgNewReport", "Neuer Bericht angelegt (Id %s).", {FReport->Id()}));
    UpdateStatus();
}

void TvrDesignerFrame::LoadFromFile(const std::string& AFileName)
{
    TvrMessageList notes;
    // A throw here leaves the report and both names as they were, because nothing in the frame has
    // changed yet. Notes collected while reading are logged once the new report is in place.
    std::unique_ptr<TvrReport> report = TvrReportStorage::LoadFromFile(AFileName, &notes);
    // Set before attaching: the snapshots hold paths relative to the report's folder.
    FFileName = AFileName;
    AttachReport(std::move(report));
    FStoreName.clear();
    Log(VrFrameFormat("msgLoaded", "Geladen: %s", {AFileName}));
    LogNotes(notes);
    UpdateStatus();
}

void TvrDesignerFrame::SaveToFile(const std::string& AFileName)
{
    FReport->Touch();
    // File name and modified flag follow a successful write. If writing throws, the report keeps
    // its former name and its unsaved state.
    TvrReportStorage::SaveToFile(*FReport, AFileName);
    // Compared before FFileName is overwritten. Saving "a/x.vrp" as "b/x.vrp" changes the folder
    // that snapshot paths are relative to, so the last undo state is taken again under the new
    // name.
    const bool moved = AFileName != FFileName;
    FFileName = AFileName;
    if (moved)
        FHistory.SetLastState(Snapshot());
    SetModified(false);
    Log(VrFrameFormat("msgSaved", "Gespeichert: %s", {AFileName}));
}

void TvrDesignerFrame::LoadFromStore(const std::string& AName)
{
    TvrMessageList notes;
    std::unique_ptr<TvrReport> report = TvrReportStorage::LoadFromStore(AName, &notes);
    // Without a file the snapshots carry no folder.
    FFileName.clear();
    AttachReport(std::move(report));
    // From here on SaveCommand writes to this store entry, as long as a store is set.
    FStoreName = AName;
    Log(VrFrameFormat("msgLoaded", "Geladen: %s", {AName}));
    LogNotes(notes);
    UpdateStatus();
}

void TvrDesignerFrame::SaveToStore(const std::string& AName)
{
    FReport->Touch();
    TvrReportStorage::SaveToStore(*FReport, AName);
    FStoreName = AName;
    // With a file name, snapshots were relative to its folder, so the last state is taken again
    // once the name is gone. Without one there is nothing to redo.
    if (!FFileName.empty()) {
        FFileName.clear();
        FHistory.SetLastState(Snapshot());
    }
    SetModified(false);
    Log(VrFrameFormat("msgSaved", "Gespeichert: %s", {AName}));
}

void TvrDesignerFrame::NewFromBase(const std::string& ABaseFileName)
{
    TvrMessageList notes;
    std::unique_ptr<TvrReport> report = TvrReportStorage::NewFromBase(ABaseFileName, &notes);
    FFileName.clear();
    AttachReport(std::move(report));
    FStoreName.clear();
    // Uses the name without folder and extension: "forms/letter.vrp" gives "Neuer Bericht (aus
    // letter)". The title is set after attaching, which is why the views are refreshed below.
    FReport->SetTitle(VrFrameFormat("baseTitle", "Neuer Bericht (aus %s)", {std::filesystem::path(ABaseFileName).stem().string()}));
    LogNotes(notes);
    Log(VrFrameFormat("msgNewFromBase", "Neuer Bericht aus Basisbericht %s. Geerbte Elemente sind mit \u21E7 markiert.", {ABaseFileName}));
    RefreshViews();
    // Nothing has been saved yet, so the report starts as modified and ConfirmDiscardThen asks
    // before it is dropped.
    SetModified(true);
}

// Refreshes by writing the report to text and loading that text, so unsaved edits go through the
// reload instead of giving way to the state on disk. A failing reload throws before the report is
// exchanged.
void TvrDesignerFrame::RefreshFromBase()
{
    if (FReport->BaseFile.empty()) {
        Log(VrFrameText("msgNoBase", "Dieser Bericht hat keinen Basisbericht."));
        return;
    }
    // Taken before AttachReport: BaseFile lives in the report about to be replaced, and the file
    // name and flag are put back afterwards.
    const bool modified = FModified;
    const std::string fileName = FFileName;
    const std::string baseFile = FReport->BaseFile;
    TvrMessageList notes;
    const std::string text = TvrReportStorage::SaveToString(*FReport);
    std::unique_ptr<TvrReport> report = TvrReportStorage::LoadFromString(text, &notes);
    AttachReport(std::move(report));
    FFileName = fileName;
    ResetUndo();
    LogNotes(notes);
    // The earlier value returns: a refresh by itself does not mark a saved report as modified, and
    // unsaved edits stay marked.
    FModified = modified;
    UpdateStatus();
    Log(VrFrameFormat("msgRefreshedFromBase", "Vom Basisbericht aktualisiert: %s", {FilesBareName(baseFile)}));
}

void TvrDesignerFrame::DetachFromBase()
{
    if (FReport->BaseFile.empty()) {
        Log(VrFrameText("msgNoBase", "Dieser Bericht hat keinen Basisbericht."));
        return;
    }
    // Logged before DetachBase, while BaseFile still holds the name for the message.
    Log(VrFrameFormat("msgDetached", "Vom Basisbericht gelöst: %s. Alle Elemente gehören jetzt diesem Bericht.", {FilesBareName(FReport->BaseFile)}));
    FReport->DetachBase();
    RefreshViews();
    FInspectorFrame->ShowElement(FReport.get(), Surface().Selected());
    SetModified(true);
}

std::string TvrDesignerFrame::EmbedFontFile(const std::string& AFileName)
{
    QFile file(QString::fromStdString(AFileName));
    if (!file.open(QIODevice::ReadOnly))
        throw Velmora::Core::Exception(AFileName + ": " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    const TvrEmbeddedFont& font = FReport->EmbedFont(AFileName, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    // Copied, so that the message and the return value do not depend on a reference into the
    // report while the following calls run.
    const std::string family = font.Family;
    const std::string storedName = font.FileName;
    // Registering comes first, so that the list of families fetched next can include the new font
    // before the inspector is shown again.
    VrRegisterReportFonts(FReport.get());
    FInspectorFrame->Inspector().FontFamilies = VrAvailableFontFamilies();
    FInspectorFrame->ShowElement(FReport.get(), Surface().Selected());
    FSurfaceFrame->SurfaceWidget()->update();
    SetModified(true);
    Log(VrFrameFormat("msgFontEmbedded", "Schrift \"%s\" (%s, %d KB) in den Bericht eingebettet.",
        {family, storedName, static_cast<int>(bytes.size() / 1024)}));
    return family;
}

// Runs the action at once for an unmodified report. Otherwise it returns while the question is
// still open, and the action follows later or not at all. An action must therefore hold its data
// by value, as OpenCommand does with fileName.
void TvrDesignerFrame::ConfirmDiscardThen(std::function<void()> AAction)
{
    if (!FModified) {
        AAction();
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Question, QString::fromStdString(VrFrameText("errorTitle", "Berichtsdesigner")),
        QString::fromStdString(VrFrameText("discardQuestion", "Der Bericht hat ungespeicherte Änderungen. Verwerfen?")),
        QMessageBox::Yes | QMessageBox::No, this);
    // Enter and Escape both mean No, so a hasty key press keeps the report.
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    box->button(QMessageBox::Yes)->setText(QString::fromStdString(VrFrameText("yes", "Ja")));
    box->button(QMessageBox::No)->setText(QString::fromStdString(VrFrameText("no", "Nein")));
    box->setAttribute(Qt::WA_DeleteOnClose);
    FDiscardQuestion = box;
    // Passing this as context ends the connection when the frame is destroyed, so the action
    // cannot run on a dead frame.
    connect(box, &QMessageBox::finished, this, [this, box, AAction = std::move(AAction)](int) {
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            AAction();
    });
    box->open();
}

void TvrDesignerFrame::NewCommand()
{
    ConfirmDiscardThen([this] { NewReport(); });
}

void TvrDesignerFrame::OpenCommand()
{
    TvrDesignerFileRequest request;
    request.Kind = dfkOpen;
    request.Filter = ReportFileFilter;
    request.DefaultExtension = "vrp";
    // The file is chosen before the discard question, so cancelling the dialog ends the command
    // without asking.
    const std::string fileName = ChooseFile(request);
    if (fileName.empty())
        return;
    ConfirmDiscardThen([this, fileName] {
        RunGuarded([this, &fileName] { LoadFromFile(fileName); }, "msgOpenFailed", "Öffnen fehlgeschlagen: %s");
    });
}

void TvrDesignerFrame::SaveCommand()
{
    // Errors show in a message box: none may leave the event loop's handler.
    RunGuarded(
        [this] {
            // A store name counts only while a store is set. Otherwise the file name is tried, and
            // a report with neither goes to SaveAsCommand.
            if (TvrReportStorage::Store() && !FStoreName.empty())
                SaveToStore(FStoreName);
            else if (!FFileName.empty())
                SaveToFile(FFileName);
            else
                SaveAsCommand();
        },
        nullptr, nullptr);
}

void TvrDesignerFrame::SaveAsCommand()
{
    TvrDesignerFileRequest request;
    request.Kind = dfkSave;
    request.Save = true;
    request.Filter = ReportSaveFilter;
    request.DefaultExtension = "vrp";
    request.ProposedName = FFileName;
    const std::string fileName = ChooseFile(request);
    if (fileName.empty())
        return;
    RunGuarded([this, &fileName] { SaveToFile(fileName); }, nullptr, nullptr);
}

void TvrDesignerFrame::NewFromBaseCommand()
{
    TvrDesignerFileRequest request;
    request.Kind = dfkOpen;
    request.Filter = ReportFileFilter;
    request.DefaultExtension = "vrp";
    const std::string fileName = ChooseFile(request);
    if (fileName.empty())
        return;
    ConfirmDiscardThen([this, fileName] {
        RunGuarded([this, &fileName] { NewFromBase(fileName); }, "msgBaseUnreadable", "Basisbericht nicht lesbar: %s");
    });
}

void TvrDesignerFrame::RefreshBaseCommand()
{
    RunGuarded([this] { RefreshFromBase(); }, "msgRefreshFailed", "Aktualisieren fehlgeschlagen: %s");
}

void TvrDesignerFrame::DetachBaseCommand()
{
    RunGuarded([this] { DetachFromBase(); }, nullptr, nullptr);
}

void TvrDesignerFrame::EmbedFontCommand()
{
    TvrDesignerFileRequest request;
    request.Kind = dfkFont;
    request.Filter = FontFileFilter;
    const std::string fileName = ChooseFile(request);
    if (fileName.empty())
        return;
    // Handled here rather than by RunGuarded: the failure goes to the log and the status label.
    try {
        EmbedFontFile(fileName);
    } catch (const std::exception& AError) {
        Log(VrFrameFormat("msgFontNotEmbedded", "Schrift nicht eingebettet: %s", {AError.what()}));
        FStatusLabel->setText(QString::fromStdString(AError.what()));
    }
}

} // namespace velReport
