#pragma once

// The help topic dialog "Velmora-Hilfe": a search box, the topic list and the topic's
// page in the HTML viewer (remote images and scripts off). A thin view over
// TVelHelpDialogPresenter; each opening makes a fresh modal dialog.

#include "UI/Help/HelpDialogPresenter.h"

#include <QDialog>

#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace HtmlViewer {
class THtmlViewer;
}

namespace Velmora::UI {

class TVelmoraHelpDialog : public QDialog, public IVelHelpDialogView {
public:
    explicit TVelmoraHelpDialog(QWidget* AParent = nullptr);
    ~TVelmoraHelpDialog() override;

    TVelHelpDialogPresenter& Presenter() { return *FPresenter; }
    void Prepare(const std::string& ATopicId) { FPresenter->Prepare(ATopicId); }
    QLineEdit* SearchEdit() const { return FSearch; }
    QPushButton* SearchButton() const { return FSearchButton; }
    QListWidget* TopicsList() const { return FTopics; }
    HtmlViewer::THtmlViewer* Viewer() const { return FViewer; }
    QPushButton* CloseButton() const { return FClose; }
    // The first showing's step (list filled, initial topic shown, focus on the search);
    // done once, by the first show or earlier by a caller that renders the dialog itself.
    void EnsureShown();

protected:
    void showEvent(QShowEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;

private:
    void SetTopicTitles(const std::vector<std::string>& ATitles) override;
    void SelectTopicRow(int ARow) override;
    int SelectedTopicRow() const override;
    void LoadPage(const std::string& AHtml) override;
    std::string SearchText() const override;
    void FocusSearch() override;
    void CloseCancelled() override;

    QLineEdit* FSearch = nullptr;
    QPushButton* FSearchButton = nullptr;
    QListWidget* FTopics = nullptr;
    HtmlViewer::THtmlViewer* FViewer = nullptr;
    QPushButton* FClose = nullptr;
    std::unique_ptr<TVelHelpDialogPresenter> FPresenter;
    bool FShownOnce = false;
};

// Opens the dialog modally on the topic and frees it when it closes. A dialog that is
// already open is not opened a second time (a help link inside the chat while it is up).
void ShowHelpDialog(QWidget* AParent, const std::string& ATopicId);
// The dialog while it is open, else null.
TVelmoraHelpDialog* OpenHelpDialog();

}
