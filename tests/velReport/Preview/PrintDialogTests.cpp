// The print dialog window over a scripted back-end: its German texts, the state it shows,
// the answer given once by the close button, Escape and Enter, the tab order, and Execute
// without a back-end.

#include "../Painting/ReportGuiSupport.h"

#include "velReport/Preview/PrintDialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>

using namespace velReport;

namespace {

// Opens real TvrPrintDialog windows over a scripted back-end and works their child widgets by
// object name. DialogOpened connects a dialog to a TDialogAnswer that the done callback fills
// through a reference, so the answer has to outlive the dialog. A closed dialog deletes itself
// later, through an event that DialogFlushDeletes delivers at once; some cases then check a
// QPointer for null. The cases on Execute and on the palette change process-wide state and put it
// back themselves.
class TDialogScriptBackend : public IvrPrintBackend {
public:
    std::string Name() const override { return "Skript"; }
    std::vector<TvrPrinterInfo> Printers() override { return List; }
    // The first printer is the default, and an empty list gives an empty name.
    std::string DefaultPrinter() override { return List.empty() ? std::string() : List.front().Name; }
    TvrPrinterInfo PrinterInfo(const std::string& AName) override
    {
        for (const TvrPrinterInfo& info : List)
            if (info.Name == AName)
                return info;
        throw EvrPrintError("unbekannt");
    }
    void Print(const TvrRenderedReport&, const TvrPrintSettings&) override {}
    std::vector<TvrPrinterInfo> List;
};

// One printer with a single tray is what the expected texts "Buero (Standard)" and "Skript · 1
// Papierfächer" come from.
std::shared_ptr<TDialogScriptBackend> DialogBackend()
{
    auto backend = std::make_shared<TDialogScriptBackend>();
    TvrPrinterInfo office;
    office.Name = "Buero";
    office.IsDefault = true;
    office.Sources = {{"tray-1", "Oberes Fach"}};
    office.SupportsDuplex = true;
    office.SupportsColor = true;
    backend->List = {office};
    return backend;
}

// Type and object name have to match together. A base class widens the search: QAbstractButton
// finds push buttons, check boxes and radio buttons alike. A child that is not found is reported
// under its name and returned as null.
template <typename T>
T* DialogChild(QWidget* ADialog, const char* AName)
{
    T* child = ADialog->findChild<T*>(QString::fromLatin1(AName));
    EXPECT_NE(child, nullptr) << AName;
    return child;
}

struct TDialogAnswer {
    // Counted rather than flagged, so that a second answer from the same dialog would be noticed.
    int Calls = 0;
    bool Accepted = false;
    TvrPrintSettings Settings;
};

// The dialog has no parent and no owner here; closing it is what leads to its deletion. By default
// it is set up for 12 pages and empty settings, which is where the upper end of the page fields
// comes from.
TvrPrintDialog* DialogOpened(TDialogAnswer& AAnswer, const TvrPrintSettings& ASettings = {}, int APages = 12)
{
    PaintTesting::EnsureReportGui();
    auto* dialog = new TvrPrintDialog;
    dialog->Setup(DialogBackend(), ASettings, APages);
    dialog->SetDone([&AAnswer](bool AAccepted, const TvrPrintSettings& ASettingsDone, bool) {
        ++AAnswer.Calls;
        AAnswer.Accepted = AAccepted;
        AAnswer.Settings = ASettingsDone;
    });
    dialog->show();
    return dialog;
}

void DialogFlushDeletes()
{
    // No event loop runs in these cases, so deferred deletes would stay queued. The null receiver
    // stands for all objects, hence one call clears every dialog closed so far.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(PrintDialog, GermanTextsAndGeometry)
{
    TDialogAnswer answer;
    TvrPrintDialog* dialog = DialogOpened(answer);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Drucken");
    EXPECT_EQ(dialog->width(), 480);
    EXPECT_EQ(dialog->height(), 530);
    const std::vector<std::pair<const char*, std::string>> labels = {{"lblPrinter", "Drucker:"}, {"lblSourceFirst", "Fach erstes Blatt:"},
        {"lblSourceOther", "Fach Folgeblätter:"}, {"lblDuplex", "Duplex:"}, {"lblCopies", "Kopien:"}, {"lblRange", "Seiten:"}, {"lblTo", "bis"},
        {"Title", "Drucken"}};
    for (const auto& [name, text] : labels)
        EXPECT_EQ(DialogChild<QLabel>(dialog, name)->text().toStdString(), text);
    const std::vector<std::pair<const char*, std::string>> buttons = {{"chkCollate", "Sortiert"}, {"rbAll", "Alle"}, {"rbPages", "von"},
        {"chkMonochrome", "Graustufen"}, {"chkStoreDefaults", "Als Vorgabe im Bericht speichern"}, {"btnOk", "Drucken"},
        {"btnCancel", "Abbrechen"}};
    for (const auto& [name, text] : buttons)
        EXPECT_EQ(DialogChild<QAbstractButton>(dialog, name)->text().toStdString(), text);
    // The section headings are looked up by their text among all labels, not by an object name.
    std::vector<std::string> all;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        all.push_back(label->text().toStdString());
    for (const char* section : {"Drucker", "Papier", "Umfang", "Optionen"})
        EXPECT_NE(std::find(all.begin(), all.end(), section), all.end()) << section;
    auto* duplex = DialogChild<QComboBox>(dialog, "cbDuplex");
    ASSERT_EQ(duplex->count(), 3);
    // Index 0 is one-sided, 1 the long edge and 2 the short edge; the next case picks index 2 for
    // the short edge.
    EXPECT_EQ(duplex->itemText(1).toStdString(), "Beidseitig, lange Kante");
    EXPECT_EQ(DialogChild<QComboBox>(dialog, "cbPrinter")->itemText(0).toStdString(), "Buero (Standard)");
    EXPECT_EQ(DialogChild<QLabel>(dialog, "lblInfo")->text().toStdString(), "Skript · 1 Papierfächer");
    EXPECT_EQ(DialogChild<QComboBox>(dialog, "cbSourceFirst")->geometry(), QRect(170, 114, 294, 26));
    dialog->close();
    DialogFlushDeletes();
}

TEST(PrintDialog, RangeShownAsTheSettingsSay)
{
    TDialogAnswer answer;
    TvrPrintDialog* dialog = DialogOpened(answer);
    EXPECT_TRUE(DialogChild<QRadioButton>(dialog, "rbAll")->isChecked());
    auto* from = DialogChild<QSpinBox>(dialog, "sbFrom");
    auto* to = DialogChild<QSpinBox>(dialog, "sbTo");
    // With "Alle" checked the page fields are off but already show the whole range, 1 to 12.
    EXPECT_FALSE(from->isEnabled());
    EXPECT_EQ(from->value(), 1);
    EXPECT_EQ(to->value(), 12);
    // Not flushed here: the pointer is reused for the next dialog, and the flush at the end of the
    // case deletes both.
    dialog->close();

    TvrPrintSettings settings;
    // Only the end is stored, and it lies past the report. That alone selects the range option,
    // and 20 is cut to the 12 pages there are.
    settings.ToPage = 20;
    dialog = DialogOpened(answer, settings);
    EXPECT_TRUE(DialogChild<QRadioButton>(dialog, "rbPages")->isChecked());
    EXPECT_EQ(DialogChild<QSpinBox>(dialog, "sbTo")->value(), 12);
    EXPECT_TRUE(DialogChild<QSpinBox>(dialog, "sbTo")->isEnabled());
    // The user's edits reach the answer.
    DialogChild<QSpinBox>(dialog, "sbFrom")->setValue(4);
    DialogChild<QComboBox>(dialog, "cbDuplex")->setCurrentIndex(2);
    // Read while the dialog is still open: Settings follows the widgets without waiting for an
    // answer.
    EXPECT_EQ(dialog->Settings().FromPage, 4);
    EXPECT_EQ(dialog->Settings().Duplex, dxShortEdge);
    dialog->close();
    DialogFlushDeletes();
}

TEST(PrintDialog, AnswersOnceAndIsGone)
{
    struct Case {
        const char* Way;
        bool Accepted;
    };
    // Four ways to end the dialog, of which only Enter accepts. Each gets a fresh answer and
    // dialog, so the counts do not mix.
    for (const Case& c : std::vector<Case> {{"close", false}, {"escape", false}, {"cancel", false}, {"enter", true}}) {
        TDialogAnswer answer;
        QPointer<TvrPrintDialog> dialog = DialogOpened(answer);
        const std::string way = c.Way;
        if (way == "close") {
            dialog->close();
        } else if (way == "cancel") {
            DialogChild<QAbstractButton>(dialog, "btnCancel")->click();
        } else {
            // Two ways reach this branch, "escape" and "enter", so whatever is not Escape is sent
            // as Return.
            QKeyEvent press(QEvent::KeyPress, way == "escape" ? Qt::Key_Escape : Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(dialog, &press);
        }
        DialogFlushDeletes();
        EXPECT_TRUE(dialog.isNull()) << c.Way;
        // Exactly one call: after a button or key has answered, the closing that follows must not
        // answer again.
        EXPECT_EQ(answer.Calls, 1) << c.Way;
        EXPECT_EQ(answer.Accepted, c.Accepted) << c.Way;
        // The settings are handed over on refusal too, so the printer name is filled in all four
        // cases.
        EXPECT_EQ(answer.Settings.PrinterName, "Buero") << c.Way;
    }
}

TEST(PrintDialog, ReversedRangeStaysOpen)
{
    TDialogAnswer answer;
    TvrPrintSettings settings;
    // Starts as a valid range, 5 to 6. Raising the start to 9 reverses it, and the field takes the
    // value because the report has 12 pages; the conflict comes up only when OK is clicked.
    settings.FromPage = 5;
    settings.ToPage = 6;
    QPointer<TvrPrintDialog> dialog = DialogOpened(answer, settings);
    DialogChild<QSpinBox>(dialog, "sbFrom")->setValue(9);
    DialogChild<QAbstractButton>(dialog, "btnOk")->click();
    // A dialog that had wrongly closed would be deleted by this flush, so the check after it tells
    // open from closed.
    DialogFlushDeletes();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(answer.Calls, 0);
    EXPECT_EQ(DialogChild<QLabel>(dialog, "lblInfo")->text().toStdString(), "Seitenbereich: \"von\" ist größer als \"bis\".");
    dialog->close();
    DialogFlushDeletes();
}

TEST(PrintDialog, TabGoesTopToBottom)
{
    TDialogAnswer answer;
    TvrPrintDialog* dialog = DialogOpened(answer);
    QWidget* start = DialogChild<QWidget>(dialog, "cbPrinter");
    std::vector<std::string> names;
    QWidget* at = start;
    // Qt's focus chain is a ring, so the walk ends when it is back at the start. Testing at the
    // end of the loop lets the start itself be recorded, and the limit of 40 names bounds the
    // walk.
    do {
        // The policy counts, not whether a widget is enabled: sbFrom and sbTo are listed although
        // "Alle" has them switched off.
        if (at->focusPolicy() & Qt::TabFocus && !at->objectName().isEmpty())
            names.push_back(at->objectName().toStdString());
        at = at->nextInFocusChain();
    } while (at != start && names.size() < 40);
    const std::vector<std::string> expected = {"cbPrinter", "cbSourceFirst", "cbSourceOther", "cbDuplex", "sbCopies", "chkCollate", "rbAll",
        "rbPages", "sbFrom", "sbTo", "chkMonochrome", "chkStoreDefaults", "btnOk", "btnCancel"};
    std::vector<std::string> own;
    // Drops focusable widgets the expected list does not name, so that only the order of the
    // dialog's own fields is compared.
    for (const std::string& name : names)
        if (std::find(expected.begin(), expected.end(), name) != expected.end())
            own.push_back(name);
    EXPECT_EQ(own, expected);
    dialog->close();
    DialogFlushDeletes();
}

TEST(PrintDialog, ExecuteNeedsABackEnd)
{
    PaintTesting::EnsureReportGui();
    const auto previous = VrPrintBackend();
    // Execute takes no back-end of its own but uses the process-wide one. With none set it has to
    // throw instead of opening a window.
    VrSetPrintBackend(nullptr);
    int calls = 0;
    try {
        TvrPrintDialog::Execute({}, 1, [&](bool, const TvrPrintSettings&, bool) { ++calls; });
        // Reached only when Execute returns without throwing.
        ADD_FAILURE() << "a dialog without a back-end";
    } catch (const EvrPrintError& error) {
        EXPECT_STREQ(error.what(), "Drucken wird auf dieser Plattform nicht unterstützt.");
    }
    VrSetPrintBackend(DialogBackend());
    QPointer<TvrPrintDialog> dialog = TvrPrintDialog::Execute({}, 3, [&](bool, const TvrPrintSettings&, bool) { ++calls; });
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    // Execute returns while the dialog is open, and the answer comes later through the callback.
    EXPECT_FALSE(dialog->isModal());
    dialog->close();
    DialogFlushDeletes();
    // Counts both attempts: the one that threw must not have called back, and the closed dialog
    // did so once.
    EXPECT_EQ(calls, 1);
    VrSetPrintBackend(previous);
}

TEST(PrintDialog, HandedPaletteColoursTextsAndFields)
{
    velDockManager::TvelDockPalette palette = velDockManager::LightDockPalette();
    // Dark values that differ from the light palette, so a dialog that ignored the handed colours
    // would fail the checks.
    palette.Content = qRgb(0x20, 0x22, 0x26);
    palette.Text = qRgb(0xee, 0xee, 0xee);
    palette.TextMuted = qRgb(0x99, 0x99, 0x99);
    // Static and so shared by the dialogs; it has to be set before the dialog is made.
    TvrPrintDialog::SetPalette(palette);
    TDialogAnswer answer;
    TvrPrintDialog* dialog = DialogOpened(answer);
    // Put back at once so that later dialogs are light again. The checks below therefore also show
    // that an open dialog keeps the colours it was made with.
    TvrPrintDialog::SetPalette(velDockManager::LightDockPalette());
    EXPECT_EQ(DialogChild<QLabel>(dialog, "lblPrinter")->palette().color(QPalette::WindowText).rgb(), palette.Text);
    EXPECT_EQ(DialogChild<QLabel>(dialog, "lblInfo")->palette().color(QPalette::WindowText).rgb(), palette.TextMuted);
    for (const char* name : {"sbCopies", "sbFrom", "sbTo"}) {
        auto* field = DialogChild<QSpinBox>(dialog, name);
        EXPECT_EQ(field->palette().color(QPalette::Base).rgb(), palette.Content) << name;
        EXPECT_EQ(field->palette().color(QPalette::Text).rgb(), palette.Text) << name;
    }
    dialog->close();
    DialogFlushDeletes();
}
