// The designer frame's undo history and clipboard: whole-report snapshots, and copies of
// objects kept both on the system clipboard and in the frame, so that a paste still finds
// them after another program took the clipboard.

#include "velReport/Designer/MainFrame.h"

#include "velReport/Designer/DesignerFrameTexts.h"
#include "velReport/Designer/InspectorFrame.h"
#include "velReport/Designer/SurfaceFrame.h"
#include "velReport/Designer/TreeFrame.h"
#include "velReport/Document/Report.h"
#include "velReport/Objects/Model.h"
#include "velReport/Storage/ReportStorage.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>

#include <algorithm>

namespace velReport {

// Empty without a report. The base folder passed here is the one RestoreSnapshot loads with, so
// both directions must keep using the same folder.
std::string TvrDesignerFrame::Snapshot() const
{
    return FReport ? TvrReportStorage::SaveToString(*FReport, BaseFolder()) : std::string();
}

void TvrDesignerFrame::ResetUndo()
{
    FHistory.Reset(Snapshot());
}

// Records the report as it stands at the call. While RestoreSnapshot runs, FRestoring turns calls
// into no-ops; otherwise attaching the restored report could add a step of its own to the history.
void TvrDesignerFrame::PushUndo()
{
    if (FRestoring || !FHistoryReady || !FReport)
        return;
    FHistory.Record(Snapshot());
}

void TvrDesignerFrame::Undo()
{
    // The open text edit ends before CanUndo is asked, so a step recorded by ending it counts, and
    // before RestoreSnapshot replaces the report being edited.
    if (FSurfaceFrame != nullptr && Surface().IsEditingText())
        Surface().EndTextEdit(true);
    if (!FHistory.CanUndo())
        return;
    RestoreSnapshot(FHistory.TakeUndo());
    Log(VrFrameText("msgUndone", "Rückgängig."));
}

void TvrDesignerFrame::Redo()
{
    if (FSurfaceFrame != nullptr && Surface().IsEditingText())
        Surface().EndTextEdit(true);
    if (!FHistory.CanRedo())
        return;
    RestoreSnapshot(FHistory.TakeRedo());
    Log(VrFrameText("msgRedone", "Wiederholt."));
}

void TvrDesignerFrame::RestoreSnapshot(const std::string& ASnapshot)
{
    // The selection is remembered by name, because AttachReport frees the old report and with it
    // every object the surface points to.
    std::vector<std::string> names;
    std::string primary;
    if (FSurfaceFrame != nullptr) {
        TvrDesignSurface& surface = Surface();
        for (int i = 0; i < surface.SelectionCount(); ++i)
            names.push_back(surface.GetSelectionItem(i)->Name());
        if (surface.Selected() != nullptr)
            primary = surface.Selected()->Name();
    }
    // Loading comes before anything is replaced: if it throws, the old report is still attached
    // and FRestoring was never set.
    std::unique_ptr<TvrReport> report = TvrReportStorage::LoadFromString(ASnapshot, nullptr, BaseFolder());
    // Clears the flag on every way out, exceptions included. It lives to the end of the method, so
    // reselecting and the status update below also run with recording off.
    struct TRestoringScope {
        bool& Flag;
        explicit TRestoringScope(bool& AFlag) : Flag(AFlag) { Flag = true; }
        ~TRestoringScope() { Flag = false; }
    } scope(FRestoring);
    AttachReport(std::move(report));
    // Takes the text the restored report gives when saved again, not ASnapshot, so later steps
    // start from what Snapshot really returns.
    FHistory.SetLastState(Snapshot());

    if (FSurfaceFrame != nullptr) {
        std::vector<TvrObject*> objects;
        for (const std::string& name : names)
            if (auto* object = dynamic_cast<TvrObject*>(FReport->FindElement(name)))
                objects.push_back(object);
        // Names missing from the restored report have dropped out. With three objects selected and
        // one gone, the other two are selected again; with one or none left, only the primary name
        // decides, which also covers a primary that is no TvrObject.
        if (objects.size() > 1) {
            auto* primaryObject = primary.empty() ? nullptr : dynamic_cast<TvrObject*>(FReport->FindElement(primary));
            Surface().SelectObjects(objects, primaryObject);
        } else if (!primary.empty()) {
            Surface().SetSelected(FReport->FindElement(primary));
        }
        FTreeFrame->SelectElement(Surface().Selected());
        FInspectorFrame->ShowElement(FReport.get(), Surface().Selected());
    }
    // A restored state counts as modified even when it equals the one last saved.
    FModified = true;
    UpdateStatus();
}

// The frame's own copy may be empty or hold other text, so callers still test the result with
// IsClipboardObjects.
std::string TvrDesignerFrame::ClipboardText() const
{
    std::string text;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        text = clipboard->text().toStdString();
    return TvrReportStorage::IsClipboardObjects(text) ? text : FClipboard;
}

void TvrDesignerFrame::SetClipboardText(const std::string& AText)
{
    FClipboard = AText;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(QString::fromStdString(AText));
}

void TvrDesignerFrame::CopySelection()
{
    if (FSurfaceFrame == nullptr)
        return;
    const std::vector<TvrObject*> selected = Surface().SelectedObjects();
    if (selected.empty())
        return;
    // A vector of TvrObject* does not convert to one of const pointers, hence the copy.
    const std::vector<const TvrObject*> objects(selected.begin(), selected.end());
    SetClipboardText(TvrReportStorage::ObjectsToClipboard(objects));
    Log(VrFrameFormat("msgCopied", "%d Objekt(e) kopiert.", {static_cast<int>(objects.size())}));
}

void TvrDesignerFrame::CutSelection()
{
    if (FSurfaceFrame == nullptr || Surface().SelectedObjects().empty())
        return;
    // Copying must come first, as it reads the objects that DeleteSelection may free. Inherited
    // objects are copied but stay in place.
    CopySelection();
    DeleteSelection();
}

bool TvrDesignerFrame::CanPaste() const
{
    if (FSurfaceFrame == nullptr || FSurfaceFrame->Surface().TargetBand() == nullptr)
        return false;
    return TvrReportStorage::IsClipboardObjects(ClipboardText());
}

std::vector<TvrObject*> TvrDesignerFrame::PasteObjects()
{
    if (FSurfaceFrame == nullptr)
        return {};
    TvrDesignSurface& surface = Surface();
    if (surface.IsEditingText())
        surface.EndTextEdit(true);
    TvrBand* band = surface.TargetBand();
    const std::string text = ClipboardText();
    if (band == nullptr || !TvrReportStorage::IsClipboardObjects(text))
        return {};
    TvrMessageList notes;
    std::vector<TvrObject*> pasted = TvrReportStorage::ObjectsFromClipboard(band, text, &notes);
    // Notes are logged even when no object could be pasted; the report then stays unmodified.
    for (const std::string& note : notes)
        Log(note);
    if (pasted.empty())
        return pasted;
    // The step is the grid size but at least 1 mm: a 5 mm grid gives 5 mm, a grid of 0 gives 1 mm.
    VrPlacePastedObjects(*band, pasted, std::max<TvrLength>(VrMmToLength(1), surface.GridSize()));
    RefreshViews();
    surface.SelectObjects(pasted, nullptr);
    // No primary was named above, so tree and inspector take whichever object the surface chose.
    FTreeFrame->SelectElement(surface.Selected());
    FInspectorFrame->ShowElement(FReport.get(), surface.Selected());
    SetModified(true);
    Log(VrFrameFormat("msgPasted", "%d Objekt(e) in %s eingefügt.", {static_cast<int>(pasted.size()), band->DisplayText()}));
    return pasted;
}

void TvrDesignerFrame::EditMenuDropDown()
{
    const bool started = FSurfaceFrame != nullptr;
    const bool objects = started && !Surface().SelectedObjects().empty();
    const bool text = started && dynamic_cast<TvrTextObject*>(Surface().Selected()) != nullptr;
    Action("miUndo")->setEnabled(CanUndo());
    Action("miRedo")->setEnabled(CanRedo());
    Action("miCut")->setEnabled(objects);
    Action("miCopy")->setEnabled(objects);
    Action("miPaste")->setEnabled(CanPaste());
    Action("miDuplicate")->setEnabled(CanExecuteTreeCommand(tcDuplicate));
    // Needs just a selected element, whereas cut and copy need selected objects.
    Action("miDelete")->setEnabled(started && Surface().Selected() != nullptr);
    // Relies on the modes from amLeft to amSpaceV being consecutive and on an action named
    // "miAlign" plus the number for each.
    for (int mode = amLeft; mode <= amSpaceV; ++mode)
        Action("miAlign" + std::to_string(mode))->setEnabled(started && Surface().CanAlign(static_cast<TvrAlignMode>(mode)));
    Action("miAlign")->setEnabled(started && Surface().CanAlign(amLeft));
    Action("miEditText")->setEnabled(text);
    Action("miEditTextDialog")->setEnabled(text);
}

} // namespace velReport
