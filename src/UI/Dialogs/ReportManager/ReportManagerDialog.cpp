/*
 * Builds the window of the report manager and keeps it in step with the manager object that holds
 * the state. A user action goes from a control's signal to the manager, which reports back through
 * OnChanged; ShowManagerState then copies the manager's state into the controls. FUpdating is set
 * while the code itself writes to the controls, so that the kind list and the template list do not
 * send these writes back as user changes. The functions at the end keep one shared window for the
 * program and derive the report folder from the path of the database.
 */
#include "UI/Dialogs/ReportManager/ReportManagerDialog.h"

#include "UI/Dialogs/PromptDialog.h"
#include "UI/Dialogs/ReportManager/ReportDesignerControl.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Shell/ShellText.h"
#include "velReport/Preview/Frame.h"
#include "velRibbon/Glyphs/Glyphs.h"

#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QVBoxLayout>

#include <filesystem>

namespace Velmora::UI {

using Application::TBrimvaleReportKind;

namespace {

// Captions and hints are read as UTF-8 because they hold umlauts and "ß", as in "Schließen"; the
// object names passed in are plain ASCII. The parent owns the button.
QPushButton* ReportManagerButton(const char* AName, const char* AText, const char* AHint, QWidget* AParent)
{
    auto* button = new QPushButton(QString::fromUtf8(AText), AParent);
    button->setObjectName(QString::fromLatin1(AName));
    button->setToolTip(QString::fromUtf8(AHint));
    return button;
}

QLabel* ReportManagerLabel(const char* AName, const char* AText, QWidget* AParent)
{
    auto* label = new QLabel(QString::fromUtf8(AText), AParent);
    label->setObjectName(QString::fromLatin1(AName));
    return label;
}

}

// The order of the steps matters: the controls come first, then the manager, which needs the
// designer, then the signals, which call the manager, and last the kinds and the first drawing,
// which need both. A null ADesigner is replaced here, so FDesigner is never null afterwards.
TVelReportManagerDialog::TVelReportManagerDialog(QWidget* AParent, std::unique_ptr<IVelReportDesignerHost> ADesigner)
    : QDialog(AParent)
    , FDesigner(ADesigner ? std::move(ADesigner) : std::make_unique<TVelReportDesignerControl>())
{
    setObjectName(QStringLiteral("VelReportManagerDialog"));
    SetDesignClassName(this, "TVelReportManagerDialog");
    setWindowTitle(QStringLiteral("Berichte und Drucken"));
    setMinimumSize(1050, 700);
    resize(1400, 860);
    ConfirmPrompt = PromptConfirm;
    ErrorPrompt = PromptError;
    // The chooser calls a method of this dialog, so a copy of it must not be used after the dialog
    // is gone.
    PdfFileChooser = [this](const std::string& AProposedName) { return ChoosePdfFileWithDialog(AProposedName); };

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The header: glyph, title and subtitle on a light band.
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("HeaderPanel"));
    header->setFixedHeight(82);
    // Without this the band would not be painted in the palette's Window colour set below, as a
    // child widget leaves its background to its parent by default.
    header->setAutoFillBackground(true);
    QPalette headerPalette = header->palette();
    headerPalette.setColor(QPalette::Window, QColor(0xF3, 0xF3, 0xF3));
    headerPalette.setColor(QPalette::WindowText, QColor(0x1F, 0x29, 0x33));
    header->setPalette(headerPalette);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(24, 12, 24, 12);
    headerLayout->setSpacing(16);
    auto* glyph = new QLabel(header);
    glyph->setObjectName(QStringLiteral("HeaderGlyph"));
    glyph->setFixedSize(40, 40);
    // A null image leaves the label empty; its fixed size of 40 by 40 still holds the place, so
    // the title does not move.
    if (const QImage* image
        = velRibbon::RenderGlyphBitmapSquare("document_data", { "RibbonIconsColor", "RibbonIconsWhite" }, 40, 0xFF1264A3, 0xFF1F2933))
        glyph->setPixmap(QPixmap::fromImage(*image));
    headerLayout->addWidget(glyph);
    auto* headerTexts = new QVBoxLayout;
    headerTexts->setSpacing(2);
    HeaderTitle = ReportManagerLabel("HeaderTitle", "Berichte und Drucken", header);
    HeaderTitle->setFont(BrandFont(20, true));
    // This general subtitle stays until the manager has a store; from then on ShowManagerState
    // puts in the one for the kind.
    HeaderSubtitle = ReportManagerLabel("HeaderSubtitle", "Vorlagen gestalten, ansehen, als PDF speichern oder drucken", header);
    headerTexts->addWidget(HeaderTitle);
    headerTexts->addWidget(HeaderSubtitle);
    headerLayout->addLayout(headerTexts, 1);
    root->addWidget(header);

    // The template pane and the designer beside it.
    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    // Keeps the user from dragging the template pane or the designer down to nothing; the pane
    // stops at its minimum width of 270.
    Splitter->setChildrenCollapsible(false);
    // The pane must enter the splitter before the designer: the stretch factors and sizes below
    // count on the pane at index 0 and the designer at index 1.
    auto* pane = new QWidget(Splitter);
    pane->setObjectName(QStringLiteral("TemplatePane"));
    pane->setMinimumWidth(270);
    auto* paneLayout = new QVBoxLayout(pane);
    paneLayout->setContentsMargins(16, 16, 12, 16);
    paneLayout->setSpacing(6);
    QLabel* kindLabel = ReportManagerLabel("KindLabel", "Bereich", pane);
    KindCombo = new QComboBox(pane);
    KindCombo->setObjectName(QStringLiteral("KindCombo"));
    KindCombo->setToolTip(QStringLiteral("Bereich für die Berichtsvorlagen auswählen"));
    kindLabel->setBuddy(KindCombo);
    QLabel* templatesLabel = ReportManagerLabel("TemplatesLabel", "Vorlagen", pane);
    TemplateList = new QListWidget(pane);
    TemplateList->setObjectName(QStringLiteral("TemplateList"));
    templatesLabel->setBuddy(TemplateList);
    QLabel* nameLabel = ReportManagerLabel("TemplateNameLabel", "Name der Vorlage", pane);
    TemplateNameEdit = new QLineEdit(pane);
    TemplateNameEdit->setObjectName(QStringLiteral("TemplateNameEdit"));
    TemplateNameEdit->setToolTip(QStringLiteral("Name der ausgewählten Berichtsvorlage"));
    nameLabel->setBuddy(TemplateNameEdit);
    paneLayout->addWidget(kindLabel);
    paneLayout->addWidget(KindCombo);
    paneLayout->addSpacing(8);
    paneLayout->addWidget(templatesLabel);
    paneLayout->addWidget(TemplateList, 1);
    paneLayout->addSpacing(8);
    paneLayout->addWidget(nameLabel);
    paneLayout->addWidget(TemplateNameEdit);
    auto* flow = new QGridLayout;
    flow->setSpacing(6);
    NewButton = ReportManagerButton("NewButton", "Neu", "Neue Berichtsvorlage anlegen", pane);
    DuplicateButton = ReportManagerButton("DuplicateButton", "Duplizieren", "Ausgewählte Berichtsvorlage duplizieren", pane);
    RenameButton = ReportManagerButton("RenameButton", "Umbenennen", "Ausgewählte Berichtsvorlage umbenennen", pane);
    DeleteButton = ReportManagerButton("DeleteButton", "Entfernen", "Ausgewählte Berichtsvorlage entfernen", pane);
    flow->addWidget(NewButton, 0, 0);
    flow->addWidget(DuplicateButton, 0, 1);
    flow->addWidget(RenameButton, 1, 0);
    flow->addWidget(DeleteButton, 1, 1);
    paneLayout->addLayout(flow);
    Splitter->addWidget(pane);
    FDesigner->SetLayoutProfile("brimvale-report-designer");
    QWidget* designer = FDesigner->DesignerWidget();
    // A host may have no widget to show. The window then holds the template pane alone, and the
    // tab order below goes round the gap.
    if (designer != nullptr) {
        // A name the designer already has is kept.
        if (designer->objectName().isEmpty())
            designer->setObjectName(QStringLiteral("ReportDesigner"));
        Splitter->addWidget(designer);
    }
    // Factor 0 for the pane and 1 for the designer: when the window grows, the extra width goes to
    // the designer.
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    // 270 + 1130 = 1400, the width the window was given above.
    Splitter->setSizes({ 270, 1130 });
    root->addWidget(Splitter, 1);

    // The bottom bar: saving on the left; preview, print, PDF and close on the right.
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("BottomPanel"));
    bottom->setFixedHeight(58);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(16, 10, 16, 10);
    SaveButton = ReportManagerButton("SaveButton", "Vorlage speichern", "Änderungen an der ausgewählten Vorlage speichern", bottom);
    PreviewButton = ReportManagerButton("PreviewButton", "Vorschau", "Bericht in der Druckvorschau öffnen", bottom);
    PrintButton = ReportManagerButton("PrintButton", "Drucken", "Bericht mit dem Systemdruckdialog drucken", bottom);
    ExportPdfButton = ReportManagerButton("ExportPdfButton", "PDF speichern", "Bericht als PDF-Datei speichern", bottom);
    CloseButton = ReportManagerButton("CloseButton", "Schließen", "Berichtsverwaltung schließen", bottom);
    bottomLayout->addWidget(SaveButton);
    bottomLayout->addStretch(1);
    bottomLayout->addWidget(PreviewButton);
    bottomLayout->addWidget(PrintButton);
    bottomLayout->addWidget(ExportPdfButton);
    bottomLayout->addWidget(CloseButton);
    root->addWidget(bottom);

    // Enter presses the focused button (keyPressEvent); no button is a default one.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    // The services look up the prompt members at the time of the call, not now, so a prompt
    // replaced after construction takes effect. An emptied member has a fixed meaning: no
    // confirmation is given, an error is not shown, and the PDF export gets the empty name that
    // stands for cancel.
    TVelReportManagerServices services;
    services.Confirm = [this](const std::string& ATitle, const std::string& AText) {
        return ConfirmPrompt && ConfirmPrompt(ATitle, AText);
    };
    services.ShowError = [this](const std::string& ATitle, const std::string& AText) {
        if (ErrorPrompt)
            ErrorPrompt(ATitle, AText);
    };
    services.ChoosePdfFile = [this](const std::string& AProposedName) {
        return PdfFileChooser ? PdfFileChooser(AProposedName) : std::string();
    };
    // The manager keeps a reference to the designer, so the designer must outlive it. The order of
    // the members in the class sees to that: FManager is declared after FDesigner and is destroyed
    // before it.
    FManager = std::make_unique<TVelReportManager>(*FDesigner, std::move(services));
    FManager->OnChanged = [this] { ShowManagerState(); };

    connect(KindCombo, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
        if (!FUpdating)
            FManager->KindChanged(AIndex);
    });
    // Clearing and refilling the list changes the current row as well; without the flag the
    // manager would be told of selections the user never made.
    connect(TemplateList, &QListWidget::currentRowChanged, this, [this](int ARow) {
        if (!FUpdating)
            FManager->TemplateSelected(ARow);
    });
    // textEdited comes only from typing, not from setText, so this handler needs no check of
    // FUpdating. SetNameText just stores the text and does not call OnChanged, so typing causes no
    // redraw.
    connect(TemplateNameEdit, &QLineEdit::textEdited, this,
        [this](const QString& AText) { FManager->SetNameText(AText.toStdString()); });
    connect(NewButton, &QPushButton::clicked, this, [this] { FManager->NewButtonClick(); });
    connect(DuplicateButton, &QPushButton::clicked, this, [this] { FManager->DuplicateButtonClick(); });
    connect(RenameButton, &QPushButton::clicked, this, [this] { FManager->RenameButtonClick(); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { FManager->DeleteButtonClick(); });
    connect(SaveButton, &QPushButton::clicked, this, [this] { FManager->SaveButtonClick(); });
    connect(PreviewButton, &QPushButton::clicked, this, [this] { FManager->PreviewButtonClick(); });
    connect(PrintButton, &QPushButton::clicked, this, [this] { FManager->PrintButtonClick(); });
    connect(ExportPdfButton, &QPushButton::clicked, this, [this] { FManager->ExportPdfButtonClick(); });
    // reject hides the window and does not delete it, so the shared instance can be shown again.
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);

    // Each call links one pair, so the pairs must be set from front to back to form a chain.
    QWidget* order[] = { KindCombo, TemplateList, TemplateNameEdit, NewButton, DuplicateButton, RenameButton, DeleteButton };
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // The chain goes on from the designer if there is one, otherwise straight from DeleteButton to
    // SaveButton.
    QWidget* last = DeleteButton;
    if (designer != nullptr) {
        setTabOrder(DeleteButton, designer);
        last = designer;
    }
    QWidget* bottomOrder[] = { last, SaveButton, PreviewButton, PrintButton, ExportPdfButton, CloseButton };
    for (size_t i = 1; i < std::size(bottomOrder); ++i)
        setTabOrder(bottomOrder[i - 1], bottomOrder[i]);

    // Adding the first kind moves the combo from row -1 to row 0 and raises currentIndexChanged;
    // the flag keeps that from the manager.
    FUpdating = true;
    for (TBrimvaleReportKind kind : Application::AllReportKinds)
        KindCombo->addItem(QString::fromStdString(ReportManagerKindCaption(kind)));
    KindCombo->setCurrentIndex(0);
    FUpdating = false;
    // Nothing has called OnChanged yet, so the first state is drawn by hand. Without a store
    // NewButton is disabled here.
    ShowManagerState();
}

// The members are destroyed before the QDialog base deletes the child widgets: first the manager,
// then the designer it refers to.
TVelReportManagerDialog::~TVelReportManagerDialog() = default;

// An error from the manager passes through to the caller and skips the redraw. Otherwise the
// window is redrawn whether or not the manager has reported a change.
void TVelReportManagerDialog::Configure(const std::string& AFolder, TBrimvaleReportKind AKind,
    std::shared_ptr<velReport::IvrDataSource> ADataSource)
{
    FManager->Configure(AFolder, AKind, std::move(ADataSource));
    ShowManagerState();
}

void TVelReportManagerDialog::ShowManagerState()
{
    // The old value is put back at the end instead of false, so a call made while the flag is
    // already set does not lift the caller's guard.
    const bool updating = FUpdating;
    FUpdating = true;
    const TVelReportManager& manager = *FManager;
    // The kind's number is used as the row, so the values of the kinds must follow the order of
    // AllReportKinds, from which the rows were filled.
    KindCombo->setCurrentIndex(static_cast<int>(manager.Kind()));
    if (manager.StoreObject() != nullptr)
        HeaderSubtitle->setText(QString::fromStdString(manager.Subtitle()));
    const std::vector<std::string> names = manager.TemplateDisplayNames();
    // The list is rebuilt only if a row differs, which spares it a reset on every redraw. With
    // "A", "B" shown and "A", "C" wanted, the counts match at 2, row 1 differs and the list is
    // filled anew. Row i must stay the manager's index i, since selections are exchanged as row
    // numbers.
    bool same = TemplateList->count() == static_cast<int>(names.size());
    for (int i = 0; same && i < TemplateList->count(); ++i)
        same = TemplateList->item(i)->text().toStdString() == names[static_cast<size_t>(i)];
    if (!same) {
        TemplateList->clear();
        for (const std::string& name : names)
            TemplateList->addItem(QString::fromStdString(name));
    }
    // Comes after the refill because clear drops the current row. An index of -1 leaves no row
    // current.
    TemplateList->setCurrentRow(manager.SelectedIndex());
    // setText moves the cursor to the end, so an equal text is left alone and a redraw does not
    // disturb the user's typing.
    if (TemplateNameEdit->text().toStdString() != manager.NameText())
        TemplateNameEdit->setText(QString::fromStdString(manager.NameText()));
    const TVelReportManagerButtons buttons = manager.Buttons();
    SaveButton->setEnabled(buttons.Save);
    PreviewButton->setEnabled(buttons.Preview);
    PrintButton->setEnabled(buttons.Print);
    ExportPdfButton->setEnabled(buttons.ExportPdf);
    DuplicateButton->setEnabled(buttons.Duplicate);
    RenameButton->setEnabled(buttons.Rename);
    DeleteButton->setEnabled(buttons.Delete);
    TemplateNameEdit->setEnabled(buttons.NameEdit);
    // Not part of Buttons(): a new template needs a store but no selected template.
    NewButton->setEnabled(manager.StoreObject() != nullptr);
    FUpdating = updating;
}

// Runs the file dialog modally and returns the chosen path as UTF-8, or an empty string on cancel.
std::string TVelReportManagerDialog::ChoosePdfFileWithDialog(const std::string& AProposedName)
{
    QFileDialog dialog(this, QString::fromStdString(LocalizedDesignText("Bericht als PDF speichern")));
    dialog.setObjectName(QStringLiteral("PdfSaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Added when the user types a name without an extension: "Bericht" becomes "Bericht.pdf".
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    // The filter is translated as one text, label and pattern separated by "|". setNameFilters
    // wants one entry per filter, hence the split at ";;", Qt's separator.
    dialog.setNameFilters(velReport::VrQtFileFilter(
        LocalizedDesignText("PDF-Dateien (*.pdf)|*.pdf|Alle Dateien (*.*)|*.*")).split(QStringLiteral(";;")));
    dialog.selectFile(QString::fromStdString(AProposedName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first().toStdString();
}

void TVelReportManagerDialog::RefreshLocalization()
{
    const bool updating = FUpdating;
    FUpdating = true;
    // The texts are replaced in place, so the rows and the selected kind stay as they are. The
    // loop stops at the shorter of combo and kind table.
    for (int i = 0; i < KindCombo->count() && i < static_cast<int>(std::size(Application::AllReportKinds)); ++i)
        KindCombo->setItemText(i, QString::fromStdString(ReportManagerKindCaption(Application::AllReportKinds[i])));
    FUpdating = updating;
    // Fetches the subtitle and the template display names again, as both come from the manager.
    ShowManagerState();
}

void TVelReportManagerDialog::keyPressEvent(QKeyEvent* AEvent)
{
    // Enter on the number pad arrives with KeypadModifier and counts as plain Enter. Other
    // combinations, and keys such as Escape, go on to QDialog.
    if (AEvent->modifiers() == Qt::NoModifier || AEvent->modifiers() == Qt::KeypadModifier) {
        if (AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) {
            if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button != nullptr && button->isEnabled())
                button->click();
            // Accepted even when no button has the focus, so Enter in the name field ends here and
            // does not reach QDialog.
            AEvent->accept();
            return;
        }
    }
    QDialog::keyPressEvent(AEvent);
}

// Runs at every showing of the kept window, so its size is fitted again to the display and the
// designer is told each time.
void TVelReportManagerDialog::showEvent(QShowEvent* AEvent)
{
    FitFormToDisplay(this);
    FDesigner->ShowDesigner();
    QDialog::showEvent(AEvent);
}

namespace {

// The QPointer becomes null by itself when the dialog is deleted, also when its owner deletes it,
// so no dangling pointer is left behind.
QPointer<TVelReportManagerDialog>& ReportManagerInstance()
{
    static QPointer<TVelReportManagerDialog> dialog;
    return dialog;
}

}

// AOwner counts only when the window is made; a later call with another owner returns the existing
// window under its first owner. After the window was deleted, the next call makes a new one.
TVelReportManagerDialog* ReportManagerDialog(QWidget* AOwner)
{
    QPointer<TVelReportManagerDialog>& dialog = ReportManagerInstance();
    if (!dialog) {
        dialog = new TVelReportManagerDialog(AOwner);
        RegisterForm(dialog);
        LocalizeForm(dialog);
    }
    return dialog.data();
}

void ReleaseReportManagerDialog()
{
    // Deleting null does nothing, so this may be called without a window or twice. The QPointer is
    // cleared by the deletion.
    delete ReportManagerInstance().data();
}

// Only computes the path and creates no folder: "/data/profile.db" gives "/data/Reports". A bare
// "profile.db" has no parent, and the result is the relative path "Reports".
std::string ReportManagerFolder(const std::string& ADatabaseFile)
{
    return (std::filesystem::path(ADatabaseFile).parent_path() / "Reports").string();
}

}
