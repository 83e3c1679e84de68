/*
 * Shows the label wizard's window and carries its input to the page. Choosing a preset fills the
 * edits, and Validate reads the edits rather than the preset, so typed changes count. Validate has
 * the fields checked, makes sure the page is still in the report and then applies the layout; each
 * refusal appears as message text and returns false. The outcome reaches the caller through the
 * callback that Done invokes.
 */
#include "velReport/Designer/LabelWizardForm.h"

#include "velReport/Designer/DesignerTexts.h"
#include "velReport/Document/Report.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace velReport {

namespace {

std::string LabelFormText(const char* AKey, const char* AGerman)
{
    return VrDesignerText(TvrDialogForm::Catalog(), std::string("reportDialog.labels.") + AKey, AGerman);
}

} // namespace

// Returns as soon as the window is shown, before the user has decided anything; the result comes
// only through AOnDone.
TvrLabelWizardForm* TvrLabelWizardForm::Execute(TvrReport* AReport, TvrPage* APage, TvrLabelWizardDone AOnDone)
{
    auto* form = new TvrLabelWizardForm(AReport, APage, std::move(AOnDone));
    form->show();
    return form;
}

TvrLabelWizardForm::TvrLabelWizardForm(TvrReport* AReport, TvrPage* APage, TvrLabelWizardDone AOnDone)
    : TvrDialogForm(AReport, LabelFormText("title", "Etiketten einrichten"), 560, 430)
    , FPage(APage)
    , FPresets(VrLabelPresets(Catalog()))
    , FOnDone(std::move(AOnDone))
{
    // The controls sit at fixed places inside the content area's margins.
    auto* contentLayout = new QVBoxLayout(Content());
    contentLayout->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(Content());
    contentLayout->addWidget(content);
    AddLabel(content, LabelFormText("preset", "Vorlage:"), 0, 0, 100);
    FPreset = new QComboBox(content);
    for (const TvrLabelPreset& preset : FPresets)
        FPreset->addItem(QString::fromStdString(preset.Name));
    FPreset->setGeometry(100, 0, 400, 26);
    // Makes a 150 wide label with an 80 wide edit to its right. A field at x 0 thus ends at 230,
    // clear of the second column at 260.
    auto field = [&](const char* AKey, const char* AGerman, int AX, int AY) {
        AddLabel(content, LabelFormText(AKey, AGerman), AX, AY, 150);
        auto* edit = new QLineEdit(content);
        edit->setGeometry(AX + 150, AY, 80, 26);
        AcceptOnEnter(edit);
        return edit;
    };
    FWidth = field("width", "Breite (mm):", 0, 44);
    FHeight = field("height", "Höhe (mm):", 260, 44);
    FColumns = field("columns", "Spalten:", 0, 80);
    FRows = field("rows", "Zeilen je Blatt:", 260, 80);
    FLeft = field("left", "Rand links (mm):", 0, 116);
    FTop = field("top", "Rand oben (mm):", 260, 116);
    FGapX = field("gapX", "Abstand waagerecht:", 0, 152);
    FGapY = field("gapY", "Abstand senkrecht:", 260, 152);
    AddLabel(content, LabelFormText("source", "Datenquelle:"), 0, 196, 100);
    FSource = new QComboBox(content);
    FSource->setGeometry(100, 196, 400, 26);
    // Without a report the box stays empty, and Validate then passes on an empty source, which is
    // refused.
    if (AReport != nullptr)
        for (const std::string& name : AReport->DataSourceNames())
            FSource->addItem(QString::fromStdString(name));
    if (FSource->count() > 0)
        FSource->setCurrentIndex(0);
    QLabel* hint = AddLabel(content, LabelFormText("hint", "Maße laut Herstellerangabe – vor dem Druck mit einem Probeblatt prüfen."), 0, 236, 500);
    hint->setWordWrap(true);

    // Tab in the order the controls stand, then the buttons.
    QWidget* previous = nullptr;
    // setTabOrder links just two widgets, so the chain is built pair by pair; a new control must
    // be added to this list at its place.
    for (QWidget* next : std::initializer_list<QWidget*> {
             FPreset, FWidth, FHeight, FColumns, FRows, FLeft, FTop, FGapX, FGapY, FSource, OkButton(), CancelButton()}) {
        if (previous != nullptr)
            setTabOrder(previous, next);
        previous = next;
    }

    // Connected only now, when all the edits exist, because filling the preset box already changes
    // its index. The first item added became current by itself, so setCurrentIndex(0) emits no
    // signal and the edits need the explicit fill.
    connect(FPreset, &QComboBox::currentIndexChanged, this, [this] { FillFromPreset(); });
    FPreset->setCurrentIndex(0);
    FillFromPreset();
}

void TvrLabelWizardForm::FillFromPreset()
{
    // The box's index is used directly as an index into FPresets, so both must keep the same
    // order. It is -1 when nothing is selected.
    const int index = FPreset->currentIndex();
    if (FUpdating || index < 0 || index >= static_cast<int>(FPresets.size()))
        return;
    const TvrLabelFields fields = VrLabelFieldsOf(FPresets[static_cast<size_t>(index)]);
    FWidth->setText(QString::fromStdString(fields.Width));
    FHeight->setText(QString::fromStdString(fields.Height));
    FColumns->setText(QString::fromStdString(fields.Columns));
    FRows->setText(QString::fromStdString(fields.Rows));
    FLeft->setText(QString::fromStdString(fields.Left));
    FTop->setText(QString::fromStdString(fields.Top));
    FGapX->setText(QString::fromStdString(fields.GapX));
    FGapY->setText(QString::fromStdString(fields.GapY));
}

// Matches the start of the name, so "Zweckform 3474" finds its entry without the measures that
// follow. The first match wins, and an empty AName matches the first preset.
bool TvrLabelWizardForm::SelectPreset(const std::string& AName)
{
    for (size_t i = 0; i < FPresets.size(); ++i) {
        if (FPresets[i].Name.compare(0, AName.size(), AName) != 0)
            continue;
        // Setting the index it already has would emit no signal, so edits changed by hand are
        // refilled directly; otherwise the signal does it.
        if (FPreset->currentIndex() == static_cast<int>(i))
            FillFromPreset();
        else
            FPreset->setCurrentIndex(static_cast<int>(i));
        return true;
    }
    return false;
}

bool TvrLabelWizardForm::Validate()
{
    const TvrLabelFields fields {FWidth->text().toStdString(), FHeight->text().toStdString(), FColumns->text().toStdString(),
        FRows->text().toStdString(), FLeft->text().toStdString(), FTop->text().toStdString(), FGapX->text().toStdString(),
        FGapY->text().toStdString()};
    const std::string source = FSource->currentIndex() < 0 ? std::string() : FSource->currentText().toStdString();
    TvrLabelPreset layout;
    std::string error;
    if (!VrReadLabelFields(fields, source, layout, error, Catalog())) {
        SetMessageText(error);
        return false;
    }
    // The window is not modal: the page may have left the report meanwhile.
    bool pageInReport = false;
    // FPage is only compared by address here and not dereferenced until it is found, since the
    // page may have been deleted. Without a report the page counts as gone.
    for (int i = 0; Report() != nullptr && i < Report()->PageCount() && !pageInReport; ++i)
        pageInReport = Report()->GetPage(i) == FPage;
    if (!pageInReport) {
        SetMessageText(LabelFormText("pageGone", "Die Seite gehört nicht mehr zum Bericht."));
        return false;
    }
    // An error from the model keeps the window open with its text. The update batch has already
    // ended by then, but what was set before the error stays on the page.
    try {
        VrApplyLabelLayout(*FPage, layout, source);
    } catch (const std::exception& AError) {
        SetMessageText(AError.what());
        return false;
    }
    return true;
}

void TvrLabelWizardForm::Done(bool AAccepted)
{
    // Taken out of the member before the call, so the callback runs at most once even if Done is
    // entered again from inside it. The reset is explicit because a moved-from std::function is
    // not guaranteed to be empty.
    TvrLabelWizardDone done = std::move(FOnDone);
    FOnDone = nullptr;
    if (done)
        done(AAccepted);
}

} // namespace velReport
