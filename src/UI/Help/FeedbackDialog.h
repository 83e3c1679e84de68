#pragma once

// The feedback dialog: a title line and a description for an error report, idea, wish or
// question to the maker's support. A thin view over TVelFeedbackPresenter; the ticket goes
// out on a thread of its own while the dialog stays responsive with its buttons disabled.

#include "UI/Help/FeedbackPresenter.h"

#include <QDialog>

#include <memory>
#include <string>
#include <thread>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace Velmora::UI {

class TVelmoraFeedbackDialog : public QDialog, public IVelFeedbackView {
public:
    explicit TVelmoraFeedbackDialog(QWidget* AParent = nullptr);
    ~TVelmoraFeedbackDialog() override;

    TVelFeedbackPresenter& Presenter() { return *FPresenter; }
    QLabel* HeaderTitle() const { return FHeaderTitle; }
    QLabel* HeaderSubtitle() const { return FHeaderSubtitle; }
    QLineEdit* TitleEdit() const { return FTitle; }
    QPlainTextEdit* DescriptionMemo() const { return FDescription; }
    QLabel* StatusLabel() const { return FStatus; }
    QPushButton* SendButton() const { return FSend; }
    QPushButton* CancelButton() const { return FCancel; }

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    void SetCaption(const std::string& AText) override;
    void SetHeader(const std::string& ATitle, const std::string& ASubtitle) override;
    std::string TitleText() const override;
    void SetTitleText(const std::string& AText) override;
    std::string DescriptionText() const override;
    void SetDescriptionText(const std::string& AText) override;
    void SetStatus(const std::string& AText) override;
    void FocusTitle() override;
    void FocusDescription() override;
    void SetButtonsEnabled(bool AEnabled) override;
    void ShowInfo(const std::string& ATitle, const std::string& AMessage) override;
    void OfferCopy(const std::string& ATitle, const std::string& AQuestion, const std::string& AText) override;
    void Finish(bool AAccepted) override;
    void RunSubmission(std::function<Infrastructure::TSupportTicketResult()> AWork,
        std::function<void(const Infrastructure::TSupportTicketResult&)> ADone) override;

    QLabel* FHeaderTitle = nullptr;
    QLabel* FHeaderSubtitle = nullptr;
    QLineEdit* FTitle = nullptr;
    QPlainTextEdit* FDescription = nullptr;
    QLabel* FStatus = nullptr;
    QPushButton* FSend = nullptr;
    QPushButton* FCancel = nullptr;
    std::unique_ptr<TVelFeedbackPresenter> FPresenter;
    std::thread FSubmission;
};

// Opens the dialog modally, prepared for the kind and texts; true when the service took
// the ticket.
bool ShowFeedbackDialog(QWidget* AParent, Infrastructure::ISupportTicketClient* AClient, TFeedbackKind AKind,
    const std::string& ATitle, const std::string& ADescription, const std::string& AAdditionalContext);
// The dialog while it is open, else null.
TVelmoraFeedbackDialog* OpenFeedbackDialog();
// The program's support-ticket client, made on first use for the configured endpoint.
Infrastructure::ISupportTicketClient& ProgramSupportTicketClient();
// Puts another client in its place (the tests' service); null goes back to the configured one.
void SetProgramSupportTicketClient(std::unique_ptr<Infrastructure::ISupportTicketClient> AClient);

}
