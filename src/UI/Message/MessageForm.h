#pragma once

// The window "Nachricht lesen": one message read outside the mail module, with its
// commands (delete, reply, forward, meeting answers, read and follow-up state,
// attachments) and the remote-images menu. The main window makes one instance among the
// shared dialogs, binds it and reuses it for every message it opens; closing only hides
// it. A thin view: what it does lives in TVelMessageSession.

#include "UI/Message/MessageSession.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QDialog>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QToolButton;

namespace HtmlViewer {
class THtmlViewer;
}

namespace Velmora::UI {

class TVelmoraAttachmentStrip;
class TViewerReadingPaneBody;

class TVelMessageForm final : public QDialog, public IMessageWindowView, public IVelLocalizationRefresh {
public:
    explicit TVelMessageForm(QWidget* AParent = nullptr);
    ~TVelMessageForm() override;

    void Bind(Infrastructure::TVelmoraContext* AContext);
    void Unbind() { FSession.Unbind(); }
    void ConfigureLinkSecurity(bool AConfirmBeforeOpening) { FConfirmMailLinks = AConfirmBeforeOpening; }
    void ConfigureTypography(const std::string& AFontFamily, float AFontSize);
    void BeginView(const Domain::TMailMessage& AMessage) { FSession.BeginView(AMessage); }
    TVelMessageSession& Session() { return FSession; }

    // IMessageWindowView
    IReadingPaneBodyView& Body() override;
    void LoadRemoteImagesInViewer() override;
    bool WindowVisible() const override { return isVisible(); }
    void HideWindow() override { hide(); }
    void ShowCaption(const std::string& ACaption) override;
    void ShowHeader(const TReadingPaneHeaderTexts& ATexts, const std::string& ACategoryText) override;
    void ShowAttachments(const std::vector<Domain::TMailAttachment>& AAttachments) override;
    bool TryGetSelectedAttachment(Domain::TMailAttachment& AAttachment) const override;
    int32_t AttachmentChipCount() const override;
    void ShowRemoteImagesBar(bool AVisible, const std::string& AText, const std::string& ALinkText) override;
    void ShowStatus(const std::string& AText) override;
    void ApplyCommandStates(const TMessageWindowCommandStates& AStates) override;
    void ShowReadAndFlagState(const std::string& AMarkReadCaption, bool AFlagged) override;
    void SaveWindowPlacement() override;

    void RefreshLocalization() override;
    // Escape without modifiers hides the window; true when the key was used.
    bool FormKeyDown(int AKey, Qt::KeyboardModifiers AModifiers);
    // The menus as they open (their items enabled and worded for the message).
    void RemoteImagesMenuPopup();
    void AttachmentContextMenuPopup();
    // A click on the bar's link: the remote-images menu below it (not modal).
    void LoadRemoteImagesButtonClick();
    // The attachment panel follows the strip's height (never lower than 64 px).
    void UpdateAttachmentPanelHeight();

    QString Caption() const;
    QString StatusText() const;
    HtmlViewer::THtmlViewer* HtmlViewer() const;
    QWidget* HeaderPanel() const { return FHeaderPanel; }
    QLabel* SubjectLabel() const { return FSubjectLabel; }
    QLabel* SenderLabel() const { return FSenderLabel; }
    QLabel* RecipientLabel() const { return FRecipientLabel; }
    QLabel* CcLabel() const { return FCcLabel; }
    QLabel* DateLabel() const { return FDateLabel; }
    QLabel* CategoryLabel() const { return FCategoryLabel; }
    QWidget* AttachmentPanel() const { return FAttachmentPanel; }
    TVelmoraAttachmentStrip* AttachmentStrip() const { return FAttachmentStrip; }
    QWidget* RemoteImagesPanel() const { return FRemoteImagesPanel; }
    QLabel* RemoteImagesLabel() const { return FRemoteImagesLabel; }
    QToolButton* LoadRemoteImagesButton() const { return FLoadRemoteImagesButton; }
    QMenu* RemoteImagesMenu() const { return FRemoteImagesMenu; }
    QMenu* AttachmentContextMenu() const { return FAttachmentContextMenu; }
    QMenu* RespondMorePopupMenu() const { return FRespondMorePopupMenu; }
    QMenu* HeaderCopyMenu() const { return FHeaderCopyMenu; }
    // Ribbon buttons and menu items by object name ("ReplyButton", "ForwardAsAttachmentButton",
    // "DownloadRemoteImagesItem", ...).
    QToolButton* Button(const char* AName) const;
    QAction* Item(const char* AName) const;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;
    void reject() override;

private:
    QToolButton* AddRibbonButton(QWidget* AGroup, const char* AName, const char* AText, const std::function<void()>& AHandler);
    QAction* AddItem(QMenu* AMenu, const char* AName, const char* AText, const std::function<void()>& AHandler);

    TVelMessageSession FSession;
    std::unique_ptr<TViewerReadingPaneBody> FBody;
    bool FConfirmMailLinks = true;
    bool FStatusDefault = true;
    QLabel* FCaption = nullptr;
    QWidget* FHeaderPanel = nullptr;
    QLabel* FSubjectLabel = nullptr;
    QLabel* FSenderLabel = nullptr;
    QLabel* FRecipientLabel = nullptr;
    QLabel* FCcLabel = nullptr;
    // The header's height for the font without its Cc line.
    int FHeaderPanelHeight = 0;
    QLabel* FDateLabel = nullptr;
    QLabel* FCategoryLabel = nullptr;
    QWidget* FAttachmentPanel = nullptr;
    TVelmoraAttachmentStrip* FAttachmentStrip = nullptr;
    QWidget* FRemoteImagesPanel = nullptr;
    QLabel* FRemoteImagesLabel = nullptr;
    QToolButton* FLoadRemoteImagesButton = nullptr;
    QMenu* FRemoteImagesMenu = nullptr;
    QMenu* FAttachmentContextMenu = nullptr;
    QMenu* FRespondMorePopupMenu = nullptr;
    QMenu* FHeaderCopyMenu = nullptr;
    QLabel* FHeaderCopySource = nullptr;
    QStatusBar* FStatusBar = nullptr;
    QLabel* FStatusLabel = nullptr;
    std::vector<std::pair<QToolButton*, const char*>> FButtonTexts;
    std::vector<std::pair<QAction*, const char*>> FItemTexts;
    std::vector<std::pair<QLabel*, const char*>> FGroupTexts;
    std::string FMarkReadCaption;
};

}
