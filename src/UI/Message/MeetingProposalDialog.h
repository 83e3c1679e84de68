#pragma once

// "Neue Zeit vorschlagen": asks the invitee of a meeting request for a new start and end
// and an optional message to the organizer. It only collects the values; the caller
// sends them as a tentative answer with a proposed time. One instance is made among the
// shared dialogs and reused.

#include "Core/DateTime.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <string>

class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;

namespace Velmora::UI {

// The proposal offered when the dialog opens: the next calendar day of ANowLocal at
// 09:00 to 10:00, both in local time.
void DefaultMeetingProposal(Core::TDateTime ANowLocal, Core::TDateTime& AStartLocal, Core::TDateTime& AEndLocal);

class TVelMeetingProposalDialog final : public QDialog, public IVelLocalizationRefresh {
public:
    explicit TVelMeetingProposalDialog(QWidget* AParent = nullptr);

    // True when a valid time was proposed: the chosen local times in UTC and the trimmed
    // comment. False otherwise, with both times 0 and an empty comment.
    bool Execute(Core::TDateTime& AStartUtc, Core::TDateTime& AEndUtc, std::string& AComment);
    // The first steps of Execute without the modal loop (the gallery and tests use open()).
    void PrepareProposal();
    // The chosen values in local time.
    Core::TDateTime StartLocal() const;
    Core::TDateTime EndLocal() const;
    void SetStartLocal(Core::TDateTime ALocal);
    void SetEndLocal(Core::TDateTime ALocal);

    void ProposeButtonClick();
    void CancelButtonClick() { reject(); }
    void RefreshLocalization() override;

    // The clock in local time (tests give their own).
    std::function<Core::TDateTime()> FNowLocal;

    QLabel* HeaderLabel() const { return FHeaderLabel; }
    QLabel* ValidationLabel() const { return FValidationLabel; }
    QDateEdit* StartDateEdit() const { return FStartDateEdit; }
    QTimeEdit* StartTimeEdit() const { return FStartTimeEdit; }
    QDateEdit* EndDateEdit() const { return FEndDateEdit; }
    QTimeEdit* EndTimeEdit() const { return FEndTimeEdit; }
    QPlainTextEdit* CommentMemo() const { return FCommentMemo; }
    QPushButton* ProposeButton() const { return FProposeButton; }
    QPushButton* CancelButton() const { return FCancelButton; }

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    QLabel* FHeaderLabel = nullptr;
    QLabel* FExplanationLabel = nullptr;
    QLabel* FStartLabel = nullptr;
    QLabel* FEndLabel = nullptr;
    QLabel* FCommentLabel = nullptr;
    QLabel* FValidationLabel = nullptr;
    QDateEdit* FStartDateEdit = nullptr;
    QTimeEdit* FStartTimeEdit = nullptr;
    QDateEdit* FEndDateEdit = nullptr;
    QTimeEdit* FEndTimeEdit = nullptr;
    QPlainTextEdit* FCommentMemo = nullptr;
    QPushButton* FProposeButton = nullptr;
    QPushButton* FCancelButton = nullptr;
};

}
