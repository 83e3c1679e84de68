#pragma once

// The print dialog: a modeless window over TvrPrintDialogModel in which the user chooses
// printer, trays, duplex, copies, collation, page range and grey scale, and may keep them as
// the report's defaults. It deletes itself when closed and then calls its callback once with
// whether "Drucken" was pressed, the settings and the store flag.

#include "velReport/Preview/PrintDialogModel.h"

#include "velDockManager/Theme.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace velReport {

class TvrPrintDialog : public QDialog {
public:
    // Shows a dialog over the registered back-end without waiting; throws EvrPrintError
    // without one, and the back-end's errors while loading pass with no window left.
    static TvrPrintDialog* Execute(const TvrPrintSettings& ASettings, int APageCount, TvrPrintDialogDone ADone, QWidget* AParent = nullptr);
    // The colours of dialogs made later; open ones keep theirs.
    static void SetPalette(const velDockManager::TvelDockPalette& APalette);

    explicit TvrPrintDialog(QWidget* AParent = nullptr);
    void Setup(std::shared_ptr<IvrPrintBackend> ABackend, const TvrPrintSettings& ASettings, int APageCount);
    void SetDone(TvrPrintDialogDone ADone) { FOnDone = std::move(ADone); }

    TvrPrintSettings Settings() const { return FModel.Settings(); }
    bool SelectSource(bool AFirst, const std::string& AText);
    const TvrPrintDialogModel& Model() const { return FModel; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* AEvent) override;

private:
    void BuildLayout();
    void ApplyPalette(const velDockManager::TvelDockPalette& APalette);
    void ShowModel();
    void OkClicked();

    TvrPrintDialogModel FModel;
    TvrPrintDialogDone FOnDone;
    bool FAccepted = false;

    QWidget* FRoot = nullptr;
    QWidget* FHeader = nullptr;
    QWidget* FHeaderLine = nullptr;
    QWidget* FButtonLine = nullptr;
    QLabel* FTitle = nullptr;
    std::vector<QWidget*> FSections;
    std::vector<QLabel*> FLabels;
    QComboBox* FPrinter = nullptr;
    QComboBox* FSourceFirst = nullptr;
    QComboBox* FSourceOther = nullptr;
    QComboBox* FDuplex = nullptr;
    QSpinBox* FCopies = nullptr;
    QCheckBox* FCollate = nullptr;
    QRadioButton* FAll = nullptr;
    QRadioButton* FPages = nullptr;
    QSpinBox* FFrom = nullptr;
    QSpinBox* FTo = nullptr;
    QCheckBox* FMonochrome = nullptr;
    QCheckBox* FStoreDefaults = nullptr;
    QLabel* FInfo = nullptr;
    QPushButton* FOk = nullptr;
    QPushButton* FCancel = nullptr;
};

} // namespace velReport
