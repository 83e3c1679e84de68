#pragma once

// The help chat window "Velmora fragen": the transcript in the HTML viewer (remote
// images and scripts off) above an input line and an ask button; a thin view over
// TVelHelpChatPresenter and the shared help conversation. One window, created on first
// use and hidden on close.

#include "UI/Help/HelpChatPresenter.h"

#include <QWidget>

#include <memory>
#include <string>

class QLineEdit;
class QPushButton;
class QTimer;

namespace HtmlViewer {
class THtmlViewer;
}

namespace Velmora::UI {

class TVelmoraHelpChatDialog : public QWidget, public IVelHelpChatView {
public:
    explicit TVelmoraHelpChatDialog(QWidget* AParent = nullptr);
    ~TVelmoraHelpChatDialog() override;

    TVelHelpChatPresenter& Presenter() { return *FPresenter; }
    QLineEdit* InputEdit() const { return FInput; }
    QPushButton* AskButton() const { return FAsk; }
    // The caption, the button and the input's prompt in the current language.
    void ApplyOwnTexts();
    HtmlViewer::THtmlViewer* Viewer() const { return FViewer; }
    QTimer* ScrollTimer() const { return FTimer; }

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;

private:
    void LoadPage(const std::string& AHtml) override;
    std::string InputText() const override;
    void SetInputText(const std::string& AText) override;
    bool ScrollGeometry(double& AContentHeight, double& AViewHeight, double& APosition) const override;
    void SetScrollPosition(double APosition) override;
    void StartScrollTimer() override;
    void StopScrollTimer() override;

    HtmlViewer::THtmlViewer* FViewer = nullptr;
    QLineEdit* FInput = nullptr;
    QPushButton* FAsk = nullptr;
    QTimer* FTimer = nullptr;
    std::unique_ptr<TVelHelpChatPresenter> FPresenter;
};

// Opens (or brings to the front) the chat for the help topic; AParent centres a new window.
void ShowHelpChat(QWidget* AParent, const std::string& AContextTopic);
// The window if it was created.
TVelmoraHelpChatDialog* HelpChatDialog();
// Frees the window and the shared conversation with its learner.
void ReleaseHelpChat();

}
