#pragma once

// TVelRibbonDialogTemplate: a ready-made options dialog that a ribbon group names as its
// OptionsDialog. The one kind it knows is the quick-steps dialog: a modal window that lists a
// quick-steps group's steps, shows the details of the selected one and lets the user change
// their order; OK writes the order back, nothing else can be edited there.
//
// TVelQuickStepsOrder holds the dialog's logic (the working order, the selection, what the move
// buttons may do, writing back) without a window; TVelRibbonQuickStepsDialogForm is its view.

#include "velRibbon/Group/Group.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QDialog>

#include <functional>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace velRibbon {

class TVelRibbonQuickStepItem;
class TVelRibbonQuickStepsGroup;

enum TVelRibbonDialogKind : uint8_t { rdkNone, rdkQuickSteps };

class TVelQuickStepsOrder {
public:
    explicit TVelQuickStepsOrder(TVelRibbonQuickStepsGroup* AGroup);

    // For each list position, the index of its quick step in the group.
    const std::vector<int>& Order() const { return FOrder; }
    int Count() const { return static_cast<int>(FOrder.size()); }
    QString CaptionAt(int APosition) const;
    // The selected position, -1 for none. Select clamps as the list does after a fill: a
    // missing selection becomes the first entry, one beyond the end the last.
    int Selected() const { return FSelected; }
    void Select(int APosition);
    void NormalizeSelection();
    // The selected step, or none.
    const TVelRibbonQuickStepItem* SelectedItem() const;
    bool CanMoveUp() const;
    bool CanMoveDown() const;
    // Swaps the selected entry with its neighbour (+1 down, -1 up) and follows it; false when
    // either position lies outside the order.
    bool Move(int AStep);
    // Writes the order back when the group still has as many steps; false otherwise.
    bool Apply() const;

private:
    QPointer<TVelRibbonQuickStepsGroup> FGroup;
    std::vector<int> FOrder;
    int FSelected = -1;
};

class TVelRibbonQuickStepsDialogForm : public QDialog {
public:
    TVelRibbonQuickStepsDialogForm(QWidget* AOwner, TVelRibbonQuickStepsGroup* AGroup, const QString& ATitle);

    TVelQuickStepsOrder& Model() { return FModel; }
    QListWidget* List() const { return FList; }
    // Description, action 1, action 2, shortcut, quick info.
    QLabel* ValueLabel(int AIndex) const { return FValues[AIndex]; }
    QPushButton* MoveUpButton() const { return FMoveUp; }
    QPushButton* MoveDownButton() const { return FMoveDown; }
    QPushButton* ResetButton() const { return FReset; }
    QPushButton* OkButton() const { return FOk; }
    QPushButton* CancelButton() const { return FCancel; }

private:
    void FillList();
    void ShowDetails();
    void MoveSelected(int AStep);
    void Confirm();

    TVelQuickStepsOrder FModel;
    QListWidget* FList = nullptr;
    QLabel* FValues[5] = {};
    QPushButton* FReset = nullptr;
    QPushButton* FMoveDown = nullptr;
    QPushButton* FMoveUp = nullptr;
    QPushButton* FCancel = nullptr;
    QPushButton* FOk = nullptr;
    bool FFilling = false;
};

class TVelRibbonDialogTemplate : public QObject, public IVelRibbonDialogTemplate {
public:
    explicit TVelRibbonDialogTemplate(QObject* AOwner = nullptr) : QObject(AOwner) {}

    TVelRibbonDialogKind DialogKind() const { return FDialogKind; }
    // A quick-steps kind gives an empty title its default.
    void SetDialogKind(TVelRibbonDialogKind AValue);
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& AValue) { FTitle = AValue; }

    // Shows the dialog of DialogKind for AContext modally; true when it was shown, whatever
    // closed it.
    bool Execute(QObject* AContext) override;

    // Runs a built dialog; by default QDialog::exec. Tests put their own steps here.
    static void SetModalRunnerForTesting(std::function<int(TVelRibbonQuickStepsDialogForm&)> ARunner);

private:
    TVelRibbonDialogKind FDialogKind = rdkNone;
    QString FTitle;
};

}
