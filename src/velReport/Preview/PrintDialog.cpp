/*
 * Builds a fixed-size, non-modal print dialog in code and keeps its controls in step with FModel,
 * which holds the choices. Execute() creates the dialog, loads the model, hands over the callback
 * and shows the window without waiting. Connected signals write the user's changes into the model;
 * ShowModel() carries the model back into the controls with their signals blocked, so the two
 * directions do not feed each other. OK, Cancel, Escape and the window's close button meet in
 * closeEvent(), which passes on the answer. Colours come from one stored palette, read when a
 * dialog is constructed.
 */
#include "velReport/Preview/PrintDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <optional>

namespace velReport {

namespace {

constexpr int kPrintDialogWidth = 480;
constexpr int kPrintDialogHeaderHeight = 44;
constexpr int kPrintDialogContentHeight = 434;
constexpr int kPrintDialogButtonBarHeight = 52;
// Controls start at 170 and the wide ones take 294, ending at 464: the same margin of 16 on the
// right as the labels have on the left.
constexpr int kPrintDialogControlX = 170;
constexpr int kPrintDialogComboWidth = 294;

// Empty until SetPalette() is called, which lets the constructor tell "not set" from a chosen
// palette. As a local static it is created at first use, whatever the order in which other globals
// start.
std::optional<velDockManager::TvelDockPalette>& PrintDialogStoredPalette()
{
    static std::optional<velDockManager::TvelDockPalette> palette;
    return palette;
}

QString PrintDialogText(std::string_view AKey, std::string_view AFallback)
{
    return QString::fromStdString(VrReportText(AKey, AFallback));
}

void PrintDialogFill(QWidget* AWidget, QRgb AColor)
{
    QPalette palette = AWidget->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(AColor));
    AWidget->setPalette(palette);
    // Without this a plain child widget lets its parent's background show and ignores the Window
    // colour just set.
    AWidget->setAutoFillBackground(true);
}

void PrintDialogTextColor(QWidget* AWidget, QRgb AColor)
{
    // Different widgets read different roles: labels take WindowText, input fields Text, buttons
    // ButtonText. Setting the three together lets one helper serve them all.
    QPalette palette = AWidget->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgb(AColor));
    palette.setColor(QPalette::Text, QColor::fromRgb(AColor));
    palette.setColor(QPalette::ButtonText, QColor::fromRgb(AColor));
    AWidget->setPalette(palette);
}

void PrintDialogFillCombo(QComboBox* ABox, const std::vector<std::string>& AEntries, int AIndex)
{
    // clear(), the first addItem() and setCurrentIndex() can each emit currentIndexChanged.
    // Unblocked, clear() would write -1 into the model, and for the printer box it would start
    // ChangePrinter() and another ShowModel() in the middle of this fill.
    const QSignalBlocker blocker(ABox);
    ABox->clear();
    for (const std::string& entry : AEntries)
        ABox->addItem(QString::fromStdString(entry));
    // An index of -1 leaves the box without a selection.
    ABox->setCurrentIndex(AIndex);
}

} // namespace

TvrPrintDialog* TvrPrintDialog::Execute(const TvrPrintSettings& ASettings, int APageCount, TvrPrintDialogDone ADone, QWidget* AParent)
{
    // Checked before the dialog is built, so without a backend nothing has to be cleaned up.
    const std::shared_ptr<IvrPrintBackend> backend = VrPrintBackend();
    if (!backend)
        throw EvrPrintError("Drucken wird auf dieser Plattform nicht unterstützt.");
    auto* dialog = new TvrPrintDialog(AParent);
    try {
        dialog->Setup(backend, ASettings, APageCount);
    } catch (...) {
        // WA_DeleteOnClose does not help here, as the window was never shown or closed. ADone is
        // not called on this path; the caller learns of the failure through the exception alone.
        delete dialog;
        throw;
    }
    // Handed over before show(), so the callback is in place by the time the user can close the
    // window.
    dialog->SetDone(std::move(ADone));
    dialog->show();
    // The dialog deletes itself after closing, so the returned pointer must not be used once the
    // answer has come.
    return dialog;
}

void TvrPrintDialog::SetPalette(const velDockManager::TvelDockPalette& APalette)
{
    // Affects dialogs built from now on; one already open keeps its colours.
    PrintDialogStoredPalette() = APalette;
}

TvrPrintDialog::TvrPrintDialog(QWidget* AParent)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("vrPrintDialogForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    // Has to run before ApplyPalette(), which dereferences the widgets and walks the section and
    // label lists filled here.
    BuildLayout();
    ApplyPalette(PrintDialogStoredPalette().value_or(velDockManager::LightDockPalette()));
}

void TvrPrintDialog::BuildLayout()
{
    setWindowTitle(PrintDialogText("report.print.caption", "Drucken"));
    // 44 + 434 + 52 = 530. The positions below are fixed numbers inside these three strips, so a
    // new row means moving the ones under it and raising the content height.
    const int height = kPrintDialogHeaderHeight + kPrintDialogContentHeight + kPrintDialogButtonBarHeight;
    setFixedSize(kPrintDialogWidth, height);

    FRoot = new QWidget(this);
    FRoot->setObjectName(QStringLiteral("Root"));
    FRoot->setGeometry(0, 0, kPrintDialogWidth, height);
    FHeader = new QWidget(FRoot);
    FHeader->setObjectName(QStringLiteral("Header"));
    FHeader->setGeometry(0, 0, kPrintDialogWidth, kPrintDialogHeaderHeight);
    FTitle = new QLabel(PrintDialogText("report.print.caption", "Drucken"), FHeader);
    FTitle->setObjectName(QStringLiteral("Title"));
    QFont titleFont = FTitle->font();
    titleFont.setPointSizeF(15);
    titleFont.setBold(true);
    FTitle->setFont(titleFont);
    FTitle->setGeometry(16, 0, kPrintDialogWidth - 16, kPrintDialogHeaderHeight - 2);
    FHeaderLine = new QWidget(FHeader);
    FHeaderLine->setGeometry(0, kPrintDialogHeaderHeight - 2, kPrintDialogWidth, 2);

    auto* content = new QWidget(FRoot);
    content->setObjectName(QStringLiteral("Content"));
    content->setGeometry(0, kPrintDialogHeaderHeight, kPrintDialogWidth, kPrintDialogContentHeight);
    // Draws a heading band across the full width. The band and its caption go into separate lists
    // because ApplyPalette() fills the one and colours the text of the other.
    auto section = [&](int AY, std::string_view AKey, std::string_view AText) {
        auto* band = new QWidget(content);
        band->setGeometry(0, AY, kPrintDialogWidth, 24);
        band->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* caption = new QLabel(PrintDialogText(AKey, AText), band);
        QFont font = caption->font();
        font.setBold(true);
        caption->setFont(font);
        caption->setGeometry(16, 0, kPrintDialogWidth - 16, 24);
        FSections.push_back(band);
        FLabels.push_back(caption);
    };
    auto rowLabel = [&](int AY, const char* AName, std::string_view AKey, std::string_view AText) {
        auto* label = new QLabel(PrintDialogText(AKey, AText), content);
        label->setObjectName(QString::fromLatin1(AName));
        // A label of height 20 set 3 lower is centred on a field of height 26: (26 - 20) / 2 = 3.
        label->move(16, AY + 3);
        label->resize(150, 20);
        FLabels.push_back(label);
        return label;
    };
    auto combo = [&](int AY, const char* AName) {
        auto* box = new QComboBox(content);
        box->setObjectName(QString::fromLatin1(AName));
        box->setGeometry(kPrintDialogControlX, AY, kPrintDialogComboWidth, 26);
        return box;
    };

    section(12, "report.print.sectionPrinter", "Drucker");
    // The inner assignment creates the box, keeps it in the field and makes it the label's buddy
    // in one go.
    rowLabel(44, "lblPrinter", "report.print.printer", "Drucker:")->setBuddy(FPrinter = combo(44, "cbPrinter"));
    section(82, "report.print.sectionPaper", "Papier");
    rowLabel(114, "lblSourceFirst", "report.print.sourceFirst", "Fach erstes Blatt:")->setBuddy(FSourceFirst = combo(114, "cbSourceFirst"));
    rowLabel(146, "lblSourceOther", "report.print.sourceOther", "Fach Folgeblätter:")->setBuddy(FSourceOther = combo(146, "cbSourceOther"));
    rowLabel(178, "lblDuplex", "report.print.duplex", "Duplex:")->setBuddy(FDuplex = combo(178, "cbDuplex"));
    section(216, "report.print.sectionRange", "Umfang");
    rowLabel(248, "lblCopies", "report.print.copies", "Kopien:");
    FCopies = new QSpinBox(content);
    FCopies->setObjectName(QStringLiteral("sbCopies"));
    FCopies->setGeometry(kPrintDialogControlX, 248, 90, 26);
    // Raises the value from 0 to 1 at once. The signals are connected further down, so the model
    // does not hear of it.
    FCopies->setRange(1, 999);
    FCollate = new QCheckBox(PrintDialogText("report.print.collate", "Sortiert"), content);
    FCollate->setObjectName(QStringLiteral("chkCollate"));
    FCollate->setGeometry(274, 250, 190, 22);
    rowLabel(280, "lblRange", "report.print.pages", "Seiten:");
    FAll = new QRadioButton(PrintDialogText("report.print.rangeAll", "Alle"), content);
    FAll->setObjectName(QStringLiteral("rbAll"));
    FAll->setGeometry(kPrintDialogControlX, 282, 60, 22);
    FPages = new QRadioButton(PrintDialogText("report.print.rangeFrom", "von"), content);
    FPages->setObjectName(QStringLiteral("rbPages"));
    FPages->setGeometry(232, 282, 56, 22);
    // The group is exclusive by default, so checking one button unchecks the other. The range
    // handler below depends on this.
    auto* group = new QButtonGroup(this);
    group->addButton(FAll);
    group->addButton(FPages);
    FFrom = new QSpinBox(content);
    FFrom->setObjectName(QStringLiteral("sbFrom"));
    FFrom->setGeometry(290, 280, 66, 26);
    auto* to = new QLabel(PrintDialogText("report.print.rangeTo", "bis"), content);
    to->setObjectName(QStringLiteral("lblTo"));
    to->setGeometry(364, 283, 28, 20);
    FLabels.push_back(to);
    FTo = new QSpinBox(content);
    FTo->setObjectName(QStringLiteral("sbTo"));
    FTo->setGeometry(396, 280, 66, 26);
    section(318, "report.print.sectionOptions", "Optionen");
    FMonochrome = new QCheckBox(PrintDialogText("report.print.monochrome", "Graustufen"), content);
    FMonochrome->setObjectName(QStringLiteral("chkMonochrome"));
    FMonochrome->setGeometry(kPrintDialogControlX, 350, 294, 22);
    FStoreDefaults = new QCheckBox(PrintDialogText("report.print.storeDefaults", "Als Vorgabe im Bericht speichern"), content);
    FStoreDefaults->setObjectName(QStringLiteral("chkStoreDefaults"));
    FStoreDefaults->setGeometry(kPrintDialogControlX, 376, 294, 22);
    FInfo = new QLabel(content);
    FInfo->setObjectName(QStringLiteral("lblInfo"));
    FInfo->setGeometry(16, 406, 448, 20);

    auto* bar = new QWidget(FRoot);
    bar->setObjectName(QStringLiteral("ButtonBar"));
    bar->setGeometry(0, kPrintDialogHeaderHeight + kPrintDialogContentHeight, kPrintDialogWidth, kPrintDialogButtonBarHeight);
    FButtonLine = new QWidget(bar);
    FButtonLine->setGeometry(0, 0, kPrintDialogWidth, 1);
    FCancel = new QPushButton(PrintDialogText("report.print.cancel", "Abbrechen"), bar);
    FCancel->setObjectName(QStringLiteral("btnCancel"));
    // Placed from the right edge: Cancel starts at 480 - 16 - 96 = 368, and OK sits 8 to its left
    // at 368 - 8 - 96 = 264.
    FCancel->setGeometry(kPrintDialogWidth - 16 - 96, 12, 96, kPrintDialogButtonBarHeight - 24);
    // Push buttons in a dialog are auto-default, and a focused one would take the Enter key from
    // OK.
    FCancel->setAutoDefault(false);
    FOk = new QPushButton(PrintDialogText("report.print.ok", "Drucken"), bar);
    FOk->setObjectName(QStringLiteral("btnOk"));
    FOk->setGeometry(kPrintDialogWidth - 16 - 96 - 8 - 96, 12, 96, kPrintDialogButtonBarHeight - 24);
    FOk->setDefault(true);

    // Top to bottom, then the buttons in reading order.
    const std::vector<QWidget*> order = {FPrinter, FSourceFirst, FSourceOther, FDuplex, FCopies, FCollate, FAll, FPages, FFrom, FTo,
        FMonochrome, FStoreDefaults, FOk, FCancel};
    // Links neighbours pairwise, so the 14 widgets give 13 links. A new control has to be put into
    // the list to get its place in the chain.
    for (size_t i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);

    // Another printer can change the trays, the duplex choices and what is enabled, so the whole
    // dialog is shown again. The other handlers just store their value.
    connect(FPrinter, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
        FModel.ChangePrinter(AIndex);
        ShowModel();
    });
    connect(FSourceFirst, &QComboBox::currentIndexChanged, this, [this](int AIndex) { FModel.FirstIndex = AIndex; });
    connect(FSourceOther, &QComboBox::currentIndexChanged, this, [this](int AIndex) { FModel.OtherIndex = AIndex; });
    connect(FDuplex, &QComboBox::currentIndexChanged, this, [this](int AIndex) { FModel.DuplexIndex = AIndex; });
    connect(FCopies, &QSpinBox::valueChanged, this, [this](int AValue) { FModel.Copies = AValue; });
    connect(FCollate, &QCheckBox::toggled, this, [this](bool AOn) { FModel.Collate = AOn; });
    connect(FMonochrome, &QCheckBox::toggled, this, [this](bool AOn) { FModel.Monochrome = AOn; });
    connect(FStoreDefaults, &QCheckBox::toggled, this, [this](bool AOn) { FModel.StoreDefaults = AOn; });
    // Listening to this button alone is enough: choosing "Alle" unchecks it and brings the same
    // signal with false.
    connect(FPages, &QRadioButton::toggled, this, [this](bool AOn) {
        FModel.SetRangePages(AOn);
        FFrom->setEnabled(AOn);
        FTo->setEnabled(AOn);
    });
    connect(FFrom, &QSpinBox::valueChanged, this, [this](int AValue) { FModel.FromPage = AValue; });
    connect(FTo, &QSpinBox::valueChanged, this, [this](int AValue) { FModel.ToPage = AValue; });
    connect(FOk, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(FCancel, &QPushButton::clicked, this, [this] { reject(); });
}

void TvrPrintDialog::ApplyPalette(const velDockManager::TvelDockPalette& APalette)
{
    PrintDialogFill(this, APalette.Content);
    PrintDialogFill(FRoot, APalette.Content);
    PrintDialogFill(FHeader, APalette.Header);
    PrintDialogFill(FHeaderLine, APalette.Accent);
    PrintDialogTextColor(FTitle, APalette.Text);
    PrintDialogFill(FButtonLine, APalette.Line);
    for (QWidget* band : FSections)
        PrintDialogFill(band, velDockManager::BlendColors(APalette.Content, APalette.Accent, 0.1f));
    for (QLabel* label : FLabels)
        PrintDialogTextColor(label, APalette.Text);
    for (QWidget* control : std::initializer_list<QWidget*> {FCollate, FAll, FPages, FMonochrome, FStoreDefaults, FCopies, FFrom, FTo})
        PrintDialogTextColor(control, APalette.Text);
    // The spin boxes' fields take the content colour too, so their text stays readable under
    // a style of the other brightness.
    for (QWidget* field : std::initializer_list<QWidget*> {FCopies, FFrom, FTo}) {
        QPalette palette = field->palette();
        palette.setColor(QPalette::Base, QColor::fromRgb(APalette.Content));
        field->setPalette(palette);
    }
    PrintDialogTextColor(FInfo, APalette.TextMuted);
}

void TvrPrintDialog::Setup(std::shared_ptr<IvrPrintBackend> ABackend, const TvrPrintSettings& ASettings, int APageCount)
{
    // Loading the model first matters, since ShowModel() reads nothing but the model.
    FModel.Setup(std::move(ABackend), ASettings, APageCount);
    ShowModel();
}

void TvrPrintDialog::ShowModel()
{
    PrintDialogFillCombo(FPrinter, FModel.PrinterEntries, FModel.PrinterIndex);
    PrintDialogFillCombo(FSourceFirst, FModel.FirstEntries, FModel.FirstIndex);
    PrintDialogFillCombo(FSourceOther, FModel.OtherEntries, FModel.OtherIndex);
    PrintDialogFillCombo(FDuplex, FModel.DuplexEntries, FModel.DuplexIndex);
    FDuplex->setEnabled(FModel.DuplexEnabled);
    // The blockers last to the end of the method. The combo boxes are missing here because
    // PrintDialogFillCombo() blocks each one itself.
    const QSignalBlocker copies(FCopies), collate(FCollate), mono(FMonochrome), from(FFrom), to(FTo), all(FAll), pages(FPages);
    FCopies->setValue(FModel.Copies);
    FCollate->setChecked(FModel.Collate);
    FMonochrome->setChecked(FModel.Monochrome);
    FMonochrome->setEnabled(FModel.MonochromeEnabled);
    // The range has to come before the value, because a spin box clamps to its current limits.
    // With the default maximum of 99, page 150 would show as 99, and with signals blocked the
    // model would still say 150.
    FFrom->setRange(1, FModel.PageMax);
    FTo->setRange(1, FModel.PageMax);
    FFrom->setValue(FModel.FromPage);
    FTo->setValue(FModel.ToPage);
    (FModel.RangePages ? FPages : FAll)->setChecked(true);
    // Set by hand because the toggled handler that normally does it is blocked here.
    FFrom->setEnabled(FModel.RangePages);
    FTo->setEnabled(FModel.RangePages);
    FInfo->setText(QString::fromStdString(FModel.Info));
    FOk->setEnabled(FModel.OkEnabled);
}

bool TvrPrintDialog::SelectSource(bool AFirst, const std::string& AText)
{
    // The model decides whether the text names a source. On false the box is left as it was; on
    // true it just follows the index the model now holds.
    if (!FModel.SelectSource(AFirst, AText))
        return false;
    QComboBox* box = AFirst ? FSourceFirst : FSourceOther;
    // The model already has this index, so the change need not be reported back to it.
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(AFirst ? FModel.FirstIndex : FModel.OtherIndex);
    return true;
}

void TvrPrintDialog::OkClicked()
{
    // A refused Accept() keeps the window open and shows the model's text in the info line, so the
    // user can correct the input; the callback is not called.
    if (!FModel.Accept()) {
        FInfo->setText(QString::fromStdString(FModel.Info));
        return;
    }
    // Must be set before close(), which runs closeEvent() before it returns.
    FAccepted = true;
    close();
}

void TvrPrintDialog::reject()
{
    // Escape and "Abbrechen" close the window like its close button, so the answer comes
    // from one place.
    FAccepted = false;
    close();
}

void TvrPrintDialog::closeEvent(QCloseEvent* AEvent)
{
    // Taken out of the member before it is called, so another close event finds nothing and the
    // answer is given once. A moved-from std::function has no defined content, hence the explicit
    // null.
    TvrPrintDialogDone done = std::move(FOnDone);
    FOnDone = nullptr;
    // QDialog's own handling would reject() (and so close) once more.
    AEvent->accept();
    // Runs before Qt hides the window and deletes the dialog, so the model can still be read. The
    // settings are passed on a cancel too; the receiver has to look at the first argument.
    if (done)
        done(FAccepted, FModel.Settings(), FModel.StoreDefaults);
}

} // namespace velReport
