// The designer frame's text and inspector edits: the text tool bar, inline and window text
// editing, event routines, values applied for the inspector's dialogs and the formula
// editor, and the report's parameters, labels and SQL sources. Every dialog answers later;
// an answer for an element that left the report meanwhile changes nothing.

#include "velReport/Designer/MainFrame.h"

#include "velReport/Designer/DataFrame.h"
#include "velReport/Designer/DesignerFrameTexts.h"
#include "velReport/Designer/FormulaForm.h"
#include "velReport/Designer/HighlightsForm.h"
#include "velReport/Designer/InspectorFrame.h"
#include "velReport/Designer/LabelWizardForm.h"
#include "velReport/Designer/ParametersForm.h"
#include "velReport/Designer/ScriptFrame.h"
#include "velReport/Designer/SqlWizardForm.h"
#include "velReport/Designer/SurfaceFrame.h"
#include "velReport/Designer/TableCellsForm.h"
#include "velReport/Designer/TextEditorForm.h"
#include "velReport/Document/Report.h"
#include "velReport/Objects/Model.h"

#include "velToolBar/ToolButton.h"

#include <algorithm>

namespace velReport {

// AElement is only compared with the addresses found in the report and never dereferenced, so a
// pointer whose element has been deleted may be passed in. The walk covers pages, their bands and
// the objects of each band. AGeneration must be the value of FElementGeneration taken when the
// edit began; without it, a new element at a reused address could pass for the old one. Null gives
// false, so callers that edit the report itself must not ask here.
bool TvrDesignerFrame::ElementStillAttached(const TvrElement* AElement, uint64_t AGeneration) const
{
    if (!FReport || AElement == nullptr || AGeneration != FElementGeneration)
        return false;
    for (int p = 0; p < FReport->PageCount(); ++p) {
        const TvrPage* page = FReport->GetPage(p);
        if (page == AElement)
            return true;
        for (int b = 0; b < page->Count(); ++b) {
            const TvrBand* band = page->GetBand(b);
            if (band == AElement)
                return true;
            for (int o = 0; o < band->Count(); ++o)
                if (band->GetObject(o) == AElement)
                    return true;
        }
    }
    return false;
}

void TvrDesignerFrame::UpdateTextButtons()
{
    // The bold button stands for the whole group: if it does not exist yet, nothing is updated.
    // The other buttons are used below without a test of their own, so all four must be created
    // together.
    velToolBar::TvelToolButton* bold = Button("btnTextBold");
    if (bold == nullptr)
        return;
    // A missing surface, an empty selection and an object that is not a text all end as null here,
    // and that disables the buttons.
    auto* text = FSurfaceFrame != nullptr ? dynamic_cast<TvrTextObject*>(Surface().Selected()) : nullptr;
    for (const char* name : {"btnTextBold", "btnAlignLeft", "btnAlignCenter", "btnAlignRight"})
        Button(name)->setEnabled(text != nullptr);
    if (text == nullptr) {
        bold->SetDown(false);
        return;
    }
    bold->SetDown(text->Bold);
    // An alignment other than haCenter or haRight shows as left.
    const char* down = text->Align == haCenter ? "btnAlignCenter" : text->Align == haRight ? "btnAlignRight" : "btnAlignLeft";
    Button(down)->SetDown(true);
}

// Down() of the bold button is taken as the new state, so it must already have flipped when this
// runs. The alignment buttons set a fixed value whatever their state. A button that is none of the
// four leaves the report unmodified.
void TvrDesignerFrame::TextFormatClick(velToolBar::TvelToolButton* AButton)
{
    auto* text = FSurfaceFrame != nullptr ? dynamic_cast<TvrTextObject*>(Surface().Selected()) : nullptr;
    if (text == nullptr || AButton == nullptr)
        return;
    // AButton is not null here, so a name for which Button finds nothing cannot match it.
    if (AButton == Button("btnTextBold"))
        text->Bold = AButton->Down();
    else if (AButton == Button("btnAlignLeft"))
        text->Align = haLeft;
    else if (AButton == Button("btnAlignCenter"))
        text->Align = haCenter;
    else if (AButton == Button("btnAlignRight"))
        text->Align = haRight;
    else
        return;
    // Written into the fields: the model hears nothing, so the views are told here.
    Surface().Rebuild();
    FInspectorFrame->ShowElement(FReport.get(), text);
    SetModified(true);
}

void TvrDesignerFrame::EditSelectedText()
{
    if (FSurfaceFrame == nullptr)
        return;
    if (auto* text = dynamic_cast<TvrTextObject*>(Surface().Selected()))
        Surface().BeginTextEdit(text);
}

void TvrDesignerFrame::EditSelectedTextInWindow()
{
    if (FSurfaceFrame == nullptr)
        return;
    auto* text = dynamic_cast<TvrTextObject*>(Surface().Selected());
    if (text == nullptr)
        return;
    // Both values are captured before the window opens, because the answer may come after the
    // report has changed. The QPointer turns null when the frame is destroyed, which a captured
    // this would not show.
    const uint64_t generation = FElementGeneration;
    QPointer<TvrDesignerFrame> self(this);
    TvrTextEditorForm::Edit(VrFrameFormat("editTextCaption", "Text bearbeiten – %s", {text->Name()}), text->Text(), DataFieldItems(),
        [self, text, generation](bool AAccepted, const std::string& AText) {
            // The order of the tests matters: self is checked before its first use, and the
            // element is looked up before text is dereferenced below.
            if (!AAccepted || self.isNull() || !self->ElementStillAttached(text, generation))
                return;
            text->SetText(AText);
            self->FocusElement(text);
            self->SetModified(true);
        });
}

// Uses the routine name already stored under AKey, or builds one from the element's name: for an
// element "Memo1", "onAfterPrint" gives "Memo1AfterPrint" and every other key gives
// "Memo1BeforePrint". ACreateNew takes the built name even if another is stored.
void TvrDesignerFrame::EditEventHandler(TvrElement* AElement, const std::string& AKey, bool ACreateNew)
{
    if (AElement == nullptr || FScriptPanel == nullptr)
        return;
    std::string name = AElement->GetPropertyValue(AKey);
    if (ACreateNew || name.empty())
        name = AElement->Name() + (AKey == "onAfterPrint" ? "AfterPrint" : "BeforePrint");
    ShowScriptPanel();
    FScriptPanel->EnsureEventHandler(QString::fromStdString(name));
    // ApplyValue is given no element, so this relies on the inspector already showing AElement.
    FInspectorFrame->Inspector().ApplyValue(AKey, name);
}

// Sets one property and returns whether it was taken; a null AElement means the report itself. If
// the inspector shows the target, the value goes through the inspector; otherwise it is written
// directly and ModelChanged follows.
bool TvrDesignerFrame::ApplyElementValue(TvrElement* AElement, const std::string& AKey, const std::string& AValue)
{
    if (!FReport)
        return false;
    TvrInspector& inspector = FInspectorFrame->Inspector();
    // A null element also equals an inspector target that has no element, so for the report the
    // surface must have nothing selected before the inspector is used.
    if (inspector.HasTarget() && inspector.Element() == AElement && (AElement != nullptr || Surface().Selected() == nullptr))
        return inspector.ApplyValue(AKey, AValue);
    bool set = false;
    // SetProperty may throw on a value it refuses. The message then goes to the log and
    // ModelChanged is not called. The inspector's route above lies outside this try.
    try {
        set = AElement != nullptr ? AElement->SetProperty(AKey, AValue) : FReport->SetProperty(AKey, AValue);
    } catch (const std::exception& AError) {
        Log(AError.what());
        return false;
    }
    if (set)
        ModelChanged();
    return set;
}

// Picks the dialog by key. The current value and name are read now, and the answer comes back
// through apply. "parameters" goes to EditParameters whatever element was passed.
void TvrDesignerFrame::InspectorDialogEdit(TvrElement* AElement, const std::string& AKey)
{
    if (!FReport)
        return;
    if (AKey == "parameters") {
        EditParameters();
        return;
    }
    const std::string value = AElement != nullptr ? AElement->GetPropertyValue(AKey) : FReport->GetPropertyValue(AKey);
    const std::string name = AElement != nullptr ? AElement->Name() : std::string();
    const uint64_t generation = FElementGeneration;
    QPointer<TvrDesignerFrame> self(this);
    auto apply = [self, AElement, AKey, generation](bool AAccepted, const std::string& AText) {
        if (!AAccepted || self.isNull())
            return;
        // The null test comes first because the report is not among the elements that
        // ElementStillAttached walks; without it, answers for the report's own properties would be
        // dropped.
        if (AElement != nullptr && !self->ElementStillAttached(AElement, generation))
            return;
        self->ApplyElementValue(AElement, AKey, AText);
    };
    if (AKey == "highlights")
        TvrHighlightsForm::Edit(FReport.get(), name, value, apply);
    else if (AKey == "cells")
        TvrTableCellsForm::Edit(FReport.get(), name, value, apply);
    else
        Log(VrFrameFormat("msgNoDialog", "Für \"%s\" gibt es keinen Dialog.", {AKey}));
}

// Works like InspectorDialogEdit, but every key opens the formula editor. The caption is "Memo1,
// key" for an element of that name and the key alone for the report.
void TvrDesignerFrame::InspectorExpressionEdit(TvrElement* AElement, const std::string& AKey)
{
    if (!FReport)
        return;
    const std::string value = AElement != nullptr ? AElement->GetPropertyValue(AKey) : FReport->GetPropertyValue(AKey);
    const std::string caption = AElement != nullptr ? AElement->Name() + ", " + AKey : AKey;
    const uint64_t generation = FElementGeneration;
    QPointer<TvrDesignerFrame> self(this);
    TvrFormulaForm::Edit(FReport.get(), caption, value, [self, AElement, AKey, generation](bool AAccepted, const std::string& AExpression) {
        if (!AAccepted || self.isNull())
            return;
        if (AElement != nullptr && !self->ElementStillAttached(AElement, generation))
            return;
        self->ApplyElementValue(AElement, AKey, AExpression);
    });
}

void TvrDesignerFrame::EditParameters()
{
    if (!FReport)
        return;
    const uint64_t generation = FElementGeneration;
    QPointer<TvrDesignerFrame> self(this);
    TvrParametersForm::Edit(FReport->GetPropertyValue("parameters"), [self, generation](bool AAccepted, const std::string& AText) {
        // Parameters belong to the report, so there is no element to look up and the generation is
        // compared directly.
        if (!AAccepted || self.isNull() || !self->FReport || generation != self->FElementGeneration)
            return;
        // The value is applied first, so that the data lists and the logged count are read from
        // the report as it now stands, even if the value was refused.
        self->ApplyElementValue(nullptr, "parameters", AText);
        self->RefreshDataLists();
        self->Log(VrFrameFormat("msgParameters", "Berichtsparameter: %d.", {static_cast<int>(self->FReport->Parameters.size())}));
    });
}

// The wizard is handed the report and the current page and answers with a flag only, so no value
// is applied here; the frame just announces the change.
void TvrDesignerFrame::SetupLabels()
{
    if (!FReport)
        return;
    QPointer<TvrDesignerFrame> self(this);
    TvrLabelWizardForm::Execute(FReport.get(), CurrentPage(), [self](bool AAccepted) {
        if (!AAccepted || self.isNull())
            return;
        self->ModelChanged();
        self->Log(VrFrameText("msgLabels", "Etiketten eingerichtet."));
    });
}

void TvrDesignerFrame::EditSqlSource(const std::string& AName)
{
    if (!FReport)
        return;
    QPointer<TvrDesignerFrame> self(this);
    TvrSqlWizardForm::Execute(FReport.get(), AName, [self](bool AAccepted) {
        // The report is tested again because it may have been closed while the wizard was open.
        if (!AAccepted || self.isNull() || !self->FReport)
            return;
        self->RefreshDataLists();
        self->ModelChanged();
        std::string names;
        // Joins the names with commas: "A" and "B" give "A, B".
        for (const std::string& name : self->FReport->SqlSourceNames())
            names += (names.empty() ? "" : ", ") + name;
        self->Log(VrFrameFormat("msgSqlSources", "SQL-Datenquellen: %s.", {names}));
    });
}

void TvrDesignerFrame::DataSqlButtonClick()
{
    if (!FReport || FDataFrame == nullptr)
        return;
    const std::string selected = FDataFrame->SelectedSource();
    const std::vector<std::string> sql = FReport->SqlSourceNames();
    // The selected source may be of another kind, or none may be selected. Only a name listed
    // among the SQL sources is passed on; otherwise the wizard gets an empty name.
    EditSqlSource(std::find(sql.begin(), sql.end(), selected) != sql.end() ? selected : std::string());
}

} // namespace velReport
