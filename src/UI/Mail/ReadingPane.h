#pragma once

// The reading pane's widgets: the message header (subject, sender avatar and sender,
// recipients, date, categories) with its copy menu, the attachment strip, the bar for
// blocked remote images, the centred label and the body. A thin view: what it shows is
// decided by TReadingPaneController.

#include "UI/Views/UiLocalization.h"
#include "UI/Mail/ReadingPaneController.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace Velmora::UI {

class TMailSenderAvatar;
class TVelmoraAttachmentStrip;
class TViewerReadingPaneBody;

// A header line: its text stays whole (copying takes it), but it is drawn shortened with
// "…" where the pane is narrower than the text. Its tooltip stays the theme's hint.
class TVelElidingLabel final : public QLabel {
public:
    explicit TVelElidingLabel(QWidget* AParent = nullptr);
    // What is drawn at the current width.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
};

class TVelmoraReadingPane final : public QWidget, public IReadingPaneView, public IVelLocalizationRefresh {
public:
    explicit TVelmoraReadingPane(QWidget* AParent = nullptr);
    ~TVelmoraReadingPane() override;

    // IReadingPaneView
    IReadingPaneBodyView& Body() override;
    void SetHeaderVisible(bool AVisible) override;
    void ShowHeaderTexts(const TReadingPaneHeaderTexts& ATexts) override;
    void ShowSenderIdentity(const std::string& AName, const std::string& AAddress, const std::string& APhotoPath,
        const std::string& APhotoVersion) override;
    void ClearSenderIdentity() override;
    void ShowCategoryText(const std::string& AText) override;
    void ShowAttachments(const std::vector<Domain::TMailAttachment>& AAttachments) override;
    void SetRemoteImagesBarVisible(bool AVisible) override;
    void ShowRemoteImagesBarTexts(const std::string& AText, const std::string& ALinkText) override;
    void ShowCentreLabel(const std::string& AText) override;
    void HideCentreLabel() override;

    // The remote-image bar's texts in the current language.
    void RefreshLocalization() override;

    // Reading font size in points, clamped to 8..32; sets the header's fonts and heights.
    void SetReadingFontSize(float ASize);
    // The family of the header's subject, sender, recipient, date and category labels.
    void SetReadingFontFamily(const std::string& AFamily);
    float ReadingFontSize() const { return FReadingFontSize; }
    // The reading pane at the bottom uses the shorter header.
    void SetPaneAtBottom(bool AAtBottom);
    void UpdateReadingPaneLayout();
    // Copies the text of the header label the copy menu was opened on; false for none.
    bool CopyHeaderValue(QLabel* ALabel);

    QWidget* MessageHeader() const { return FMessageHeader; }
    QLabel* SubjectLabel() const { return FSubjectLabel; }
    QLabel* SenderLabel() const { return FSenderLabel; }
    QLabel* RecipientLabel() const { return FRecipientLabel; }
    QLabel* CcLabel() const { return FCcLabel; }
    QLabel* DateLabel() const { return FDateLabel; }
    QLabel* CategoryLabel() const { return FCategoryLabel; }
    QLabel* EmptyMessageLabel() const { return FEmptyMessageLabel; }
    QWidget* RemoteImagesPanel() const { return FRemoteImagesPanel; }
    QLabel* RemoteImagesLabel() const { return FRemoteImagesLabel; }
    QToolButton* LoadRemoteImagesButton() const { return FLoadRemoteImagesButton; }
    QWidget* AttachmentPanel() const { return FAttachmentPanel; }
    TMailSenderAvatar* SenderAvatar() const { return FSenderAvatar; }
    QWidget* HtmlViewer() const;
    QMenu* HeaderCopyMenu() const { return FHeaderCopyMenu; }

    // "Bilder herunterladen" was chosen in the images menu.
    std::function<void()> OnLoadRemoteImages;
    // The bar or its link was clicked (the frame opens the images menu when it may).
    std::function<void()> OnRemoteImagesBarClick;
    // The images menu opens: its items' texts and states are set.
    std::function<void()> OnRemoteImagesMenuPopup;
    std::function<void()> OnTrustSender;
    std::function<void()> OnTrustDomain;
    QMenu* RemoteImagesMenu() const { return FRemoteImagesMenu; }
    QAction* DownloadRemoteImagesAction() const { return FDownloadRemoteImagesAction; }
    QAction* TrustSenderAction() const { return FTrustSenderAction; }
    QAction* TrustDomainAction() const { return FTrustDomainAction; }
    // The images menu at the bottom-left corner of the bar's link.
    void PopupRemoteImagesMenu();
    QString RemoteImagesText() const { return FRemoteImagesText; }

    // The attachment strip and its menu: a chip opened (double click, Enter or "Öffnen"),
    // "Speichern unter..." and "Alle Anlagen speichern...".
    std::function<void()> OnOpenAttachment;
    std::function<void()> OnSaveAttachmentAs;
    std::function<void()> OnSaveAllAttachments;
    std::function<void()> OnAttachmentContextMenuPopup;
    TVelmoraAttachmentStrip* AttachmentStrip() const { return FAttachmentStrip; }
    QMenu* AttachmentContextMenu() const { return FAttachmentContextMenu; }
    QAction* OpenAttachmentAction() const { return FOpenAttachmentAction; }
    QAction* SaveAttachmentAsAction() const { return FSaveAttachmentAsAction; }
    QAction* SaveAllAttachmentsAction() const { return FSaveAllAttachmentsAction; }
    // The panel follows the strip's required height, never lower than 64 px.
    void UpdateAttachmentPanelHeight();
    // "Einstellungen für den automatischen Download ändern..." was chosen in the images menu.
    std::function<void()> OnRemoteImageSettings;
    QToolButton* RemoteImageSettingsButton() const { return FRemoteImageSettingsButton; }
    QAction* RemoteImageSettingsAction() const { return FRemoteImageSettingsAction; }
    // "Ansicht im Browser" was chosen in the images menu.
    std::function<void()> OnViewInBrowser;
    QAction* ViewInBrowserAction() const { return FViewInBrowserAction; }

protected:
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    // The To and Cc lines of the header texts shown, the Cc line only when there is one.
    void ShowRecipientTexts();
    void PlaceCentreLabel();

    QWidget* FMessageHeader = nullptr;
    QWidget* FHeaderLine = nullptr;
    QLabel* FSubjectLabel = nullptr;
    TMailSenderAvatar* FSenderAvatar = nullptr;
    QLabel* FSenderLabel = nullptr;
    QLabel* FRecipientLabel = nullptr;
    QLabel* FCcLabel = nullptr;
    QLabel* FDateLabel = nullptr;
    QLabel* FCategoryLabel = nullptr;
    QWidget* FAttachmentPanel = nullptr;
    TVelmoraAttachmentStrip* FAttachmentStrip = nullptr;
    QWidget* FRemoteImagesPanel = nullptr;
    QLabel* FRemoteImagesLabel = nullptr;
    QString FRemoteImagesText;
    QToolButton* FLoadRemoteImagesButton = nullptr;
    QToolButton* FRemoteImageSettingsButton = nullptr;
    QAction* FRemoteImageSettingsAction = nullptr;
    QAction* FViewInBrowserAction = nullptr;
    QMenu* FRemoteImagesMenu = nullptr;
    QAction* FDownloadRemoteImagesAction = nullptr;
    QAction* FTrustSenderAction = nullptr;
    QAction* FTrustDomainAction = nullptr;
    QString FRemoteImagesLinkText;
    QMenu* FAttachmentContextMenu = nullptr;
    QAction* FOpenAttachmentAction = nullptr;
    QAction* FSaveAttachmentAsAction = nullptr;
    QAction* FSaveAllAttachmentsAction = nullptr;
    QWidget* FBodyHost = nullptr;
    QLabel* FEmptyMessageLabel = nullptr;
    std::unique_ptr<TViewerReadingPaneBody> FBody;
    QMenu* FHeaderCopyMenu = nullptr;
    QLabel* FHeaderCopySource = nullptr;
    float FReadingFontSize = 14;
    // The header texts last shown, put back after a language change.
    TReadingPaneHeaderTexts FHeaderTexts;
    bool FHeaderTextsShown = false;
    std::string FCategoryText;
    bool FPaneAtBottom = false;
};

}
