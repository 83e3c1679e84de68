/*
 * Builds the modeless window for a single message and connects it to FSession, which carries out
 * the commands. Clicks and menu items call session methods; what the session needs from outside,
 * such as the compose window, file choosers or the clipboard, it gets through the callbacks set at
 * the end of the constructor. Methods such as ShowHeader, ShowStatus and ApplyCommandStates only
 * put given values on the screen. Buttons and menu items are found by object name, and their
 * German design texts are kept in lists for a language change. Closing hides the window for reuse,
 * so the session is told about each show and each close.
 */
#include "UI/Message/MessageForm.h"

#include "HtmlViewer/Control/HtmlViewer.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Dialogs/RemoteImageSettingsDialog.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Mail/MailLinkHandler.h"
#include "UI/Mail/ReadingPane.h"
#include "UI/Mail/ReadingPaneViewer.h"
#include "UI/Message/MeetingProposalDialog.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Views/AttachmentStrip.h"
#include "velRibbon/Glyphs/MenuGlyphs.h"

#include <QtCore/QStandardPaths>
#include <QtGui/QClipboard>
#include <QtGui/QCloseEvent>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Velmora::UI {

namespace {

QString MessageFormQ(const std::string& AText) { return QString::fromStdString(AText); }

// Looks a text up by its German wording, whereas LocalizedQText takes a separate key as well.
QString MessageFormDesign(const char* AGerman) { return QString::fromStdString(LocalizedDesignText(AGerman)); }

// Plain text format keeps markup in a subject or sender name from being rendered. The minimum
// width of 1 lets the label shrink, so a long recipient list cannot force the window wider.
QLabel* MessageHeaderLabel(QWidget* AParent, const char* AName)
{
    auto* label = new TVelElidingLabel(AParent);
    label->setObjectName(QString::fromLatin1(AName));
    label->setTextFormat(Qt::PlainText);
    label->setMinimumWidth(1);
    return label;
}

// All three calls are needed because the compose window is shared: when it is already open behind
// another window, show() alone changes nothing.
void ShowMessageComposeForm(TVelComposeForm& AForm)
{
    AForm.show();
    AForm.raise();
    AForm.activateWindow();
}

}

// FSession is initialised before any widget exists. The body then makes the rows from top to
// bottom, sets the services and applies texts and states last, because those steps look widgets up
// by name and ask the session.
TVelMessageForm::TVelMessageForm(QWidget* AParent)
    : QDialog(AParent)
    , FSession(this, *this, MakeQtReadingPaneTimer(this, "LoadTimer"))
{
    setObjectName(QStringLiteral("VelMessageForm"));
    SetDesignClassName(this, "TVelMessageForm");
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
        | Qt::WindowCloseButtonHint);
    setModal(false);
    setMinimumSize(760, 560);
    resize(1120, 800);
    // The window's panels take the style's colours (window, fields), its texts the palette's.
    setStyleSheet(QStringLiteral("#VelMessageForm { background:palette(window); }"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The ribbon page "Nachricht" with its four groups.
    auto* ribbon = new QWidget(this);
    ribbon->setObjectName(QStringLiteral("Ribbon"));
    ribbon->setStyleSheet(QStringLiteral("#Ribbon { background:palette(window); border-bottom:1px solid palette(mid); }"));
    auto* ribbonLayout = new QVBoxLayout(ribbon);
    ribbonLayout->setContentsMargins(10, 6, 10, 4);
    ribbonLayout->setSpacing(4);
    FCaption = new QLabel(ribbon);
    FCaption->setObjectName(QStringLiteral("RibbonCaption"));
    QFont captionFont = FCaption->font();
    captionFont.setBold(true);
    FCaption->setFont(captionFont);
    ribbonLayout->addWidget(FCaption);
    auto* groups = new QHBoxLayout;
    groups->setSpacing(14);
    ribbonLayout->addLayout(groups);
    // Makes one group, a row for buttons with a caption below, and returns the inner row instead
    // of the box, since AddRibbonButton adds to the layout of the widget it is given. The caption
    // stays empty until RefreshLocalization fills it from FGroupTexts.
    auto group = [&](const char* AName, const char* ACaption) {
        auto* box = new QWidget(ribbon);
        box->setObjectName(QString::fromLatin1(AName));
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        auto* buttons = new QWidget(box);
        buttons->setObjectName(QString::fromLatin1(AName) + QStringLiteral("Buttons"));
        auto* row = new QHBoxLayout(buttons);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        layout->addWidget(buttons);
        auto* title = new QLabel(box);
        title->setAlignment(Qt::AlignHCenter);
        title->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(title);
        FGroupTexts.emplace_back(title, ACaption);
        groups->addWidget(box);
        return buttons;
    };
    QWidget* deleteGroup = group("DeleteGroup", "Löschen");
    AddRibbonButton(deleteGroup, "DeleteButton", "Löschen", [this] { FSession.DeleteButtonClick(); });
    QWidget* respondGroup = group("RespondGroup", "Antworten");
    AddRibbonButton(respondGroup, "ReplyButton", "Antworten", [this] { FSession.ReplyButtonClick(); });
    AddRibbonButton(respondGroup, "ReplyAllButton", "Allen antworten", [this] { FSession.ReplyAllButtonClick(); });
    AddRibbonButton(respondGroup, "ForwardButton", "Weiterleiten", [this] { FSession.ForwardButtonClick(); });
    AddRibbonButton(respondGroup, "MeetingButton", "Besprechung", [this] { FSession.MeetingButtonClick(); });
    // Gets no click handler: with InstantPopup, pressing the button opens its menu at once.
    QToolButton* more = AddRibbonButton(respondGroup, "MoreRespondButton", "Weitere", {});
    FRespondMorePopupMenu = new QMenu(more);
    FRespondMorePopupMenu->setObjectName(QStringLiteral("RespondMorePopupMenu"));
    FRespondMorePopupMenu->setMinimumWidth(224);
    AddItem(FRespondMorePopupMenu, "ForwardAsAttachmentButton", "Als Anlage weiterleiten",
        [this] { FSession.ForwardAsAttachmentButtonClick(); });
    AddItem(FRespondMorePopupMenu, "AcceptMeetingButton", "Zusagen", [this] { FSession.AcceptMeetingButtonClick(); });
    AddItem(FRespondMorePopupMenu, "TentativeMeetingButton", "Mit Vorbehalt", [this] { FSession.TentativeMeetingButtonClick(); });
    AddItem(FRespondMorePopupMenu, "ProposeNewMeetingTimeButton", "Neue Zeit vorschlagen",
        [this] { FSession.ProposeNewMeetingTimeButtonClick(); });
    AddItem(FRespondMorePopupMenu, "DeclineMeetingButton", "Ablehnen", [this] { FSession.DeclineMeetingButtonClick(); });
    more->setMenu(FRespondMorePopupMenu);
    more->setPopupMode(QToolButton::InstantPopup);
    QWidget* categoryGroup = group("CategoryGroup", "Kategorien");
    AddRibbonButton(categoryGroup, "MarkUnreadButton", "Als ungelesen markieren", [this] { FSession.MarkUnreadButtonClick(); });
    QToolButton* flag = AddRibbonButton(categoryGroup, "FlagButton", "Zur Nachverfolgung", [this] { FSession.FlagButtonClick(); });
    // A click flips the checked state before the handler runs. ShowReadAndFlagState later sets it
    // from the message; setChecked emits no clicked signal, so this does not call the session
    // again.
    flag->setCheckable(true);
    QWidget* attachmentGroup = group("AttachmentGroup", "Anlagen");
    AddRibbonButton(attachmentGroup, "SaveAttachmentRibbonButton", "Anlage speichern", [this] { FSession.SaveSelectedAttachment(); });
    groups->addStretch(1);
    root->addWidget(ribbon);

    // The header.
    FHeaderPanel = new QWidget(this);
    FHeaderPanel->setObjectName(QStringLiteral("HeaderPanel"));
    FHeaderPanel->setAutoFillBackground(true);
    FHeaderPanel->setStyleSheet(QStringLiteral("#HeaderPanel { background:palette(base); }"));
    auto* header = new QVBoxLayout(FHeaderPanel);
    header->setContentsMargins(18, 10, 18, 6);
    header->setSpacing(2);
    FSubjectLabel = MessageHeaderLabel(FHeaderPanel, "SubjectLabel");
    FSenderLabel = MessageHeaderLabel(FHeaderPanel, "SenderLabel");
    FRecipientLabel = MessageHeaderLabel(FHeaderPanel, "RecipientLabel");
    FCcLabel = MessageHeaderLabel(FHeaderPanel, "CcLabel");
    FCcLabel->hide();
    FDateLabel = MessageHeaderLabel(FHeaderPanel, "DateLabel");
    FDateLabel->setForegroundRole(QPalette::PlaceholderText);
    FCategoryLabel = MessageHeaderLabel(FHeaderPanel, "CategoryLabel");
    FCategoryLabel->setForegroundRole(QPalette::Link);
    FCategoryLabel->hide();
    for (QLabel* label : { FSubjectLabel, FSenderLabel, FRecipientLabel, FCcLabel, FDateLabel, FCategoryLabel }) {
        header->addWidget(label);
        // The default policy sends a right-click to the label as a ContextMenu event, which the
        // filter sees first. One eventFilter can thus serve all six labels and note which one was
        // hit.
        label->setContextMenuPolicy(Qt::DefaultContextMenu);
        label->installEventFilter(this);
    }
    header->addStretch(1);
    root->addWidget(FHeaderPanel);
    FHeaderCopyMenu = new QMenu(this);
    FHeaderCopyMenu->setObjectName(QStringLiteral("HeaderCopyMenu"));
    // The label is read when the item is triggered, not when the menu opens. The source is the
    // label eventFilter stored last.
    AddItem(FHeaderCopyMenu, "CopyHeaderValueItem", "Kopieren", [this] {
        if (FHeaderCopySource != nullptr)
            FSession.CopyHeaderValue(FHeaderCopySource->text().toStdString());
    });

    // The attachments.
    FAttachmentPanel = new QWidget(this);
    FAttachmentPanel->setObjectName(QStringLiteral("AttachmentPanel"));
    FAttachmentPanel->setStyleSheet(
        QStringLiteral("#AttachmentPanel { background:palette(window); border-top:1px solid palette(mid); border-bottom:1px solid palette(mid); }"));
    auto* attachments = new QHBoxLayout(FAttachmentPanel);
    attachments->setContentsMargins(18, 6, 18, 6);
    FAttachmentStrip = new TVelmoraAttachmentStrip(FAttachmentPanel);
    FAttachmentStrip->setObjectName(QStringLiteral("AttachmentStrip"));
    FAttachmentStrip->setContextMenuPolicy(Qt::DefaultContextMenu);
    FAttachmentStrip->installEventFilter(this);
    FAttachmentStrip->OnOpenAttachment = [this] { FSession.OpenSelectedAttachment(); };
    FAttachmentStrip->OnLayoutChanged = [this] { UpdateAttachmentPanelHeight(); };
    attachments->addWidget(FAttachmentStrip);
    FAttachmentPanel->hide();
    root->addWidget(FAttachmentPanel);
    FAttachmentContextMenu = new QMenu(this);
    FAttachmentContextMenu->setObjectName(QStringLiteral("AttachmentContextMenu"));
    AddItem(FAttachmentContextMenu, "OpenAttachmentContextItem", "Öffnen", [this] { FSession.OpenSelectedAttachment(); });
    AddItem(FAttachmentContextMenu, "SaveAttachmentAsContextItem", "Speichern unter ...",
        [this] { FSession.SaveSelectedAttachment(); });
    AddItem(FAttachmentContextMenu, "SaveAllAttachmentsContextItem", "Alle Anlagen speichern...",
        [this] { FSession.SaveAllAttachments(); });
    // The enabled states are worked out just before the menu opens, so a change of selection needs
    // no update of its own.
    connect(FAttachmentContextMenu, &QMenu::aboutToShow, this, [this] { AttachmentContextMenuPopup(); });

    // The bar for blocked remote images.
    FRemoteImagesPanel = new QWidget(this);
    FRemoteImagesPanel->setObjectName(QStringLiteral("RemoteImagesPanel"));
    FRemoteImagesPanel->setAutoFillBackground(true);
    FRemoteImagesPanel->setCursor(Qt::PointingHandCursor);
    FRemoteImagesPanel->setStyleSheet(QStringLiteral("#RemoteImagesPanel { background:#FDF3D7; border:1px solid #E4C873; }"
                                                     " #RemoteImagesPanel QLabel { color:#5C4B00; }"
                                                     " #RemoteImagesPanel QToolButton { color:#2B579A; text-decoration:underline; }"));
    // The panel and its label are both watched, so a click on the text opens the same menu as the
    // link button.
    FRemoteImagesPanel->installEventFilter(this);
    auto* bar = new QHBoxLayout(FRemoteImagesPanel);
    bar->setContentsMargins(18, 0, 8, 0);
    bar->setSpacing(8);
    FRemoteImagesLabel = MessageHeaderLabel(FRemoteImagesPanel, "RemoteImagesLabel");
    FRemoteImagesLabel->installEventFilter(this);
    FLoadRemoteImagesButton = new QToolButton(FRemoteImagesPanel);
    FLoadRemoteImagesButton->setObjectName(QStringLiteral("LoadRemoteImagesButton"));
    FLoadRemoteImagesButton->setAutoRaise(true);
    FLoadRemoteImagesButton->setCursor(Qt::PointingHandCursor);
    connect(FLoadRemoteImagesButton, &QToolButton::clicked, this, [this] { LoadRemoteImagesButtonClick(); });
    bar->addWidget(FRemoteImagesLabel, 1);
    bar->addWidget(FLoadRemoteImagesButton);
    // Starts with no height and hidden; ShowRemoteImagesBar changes both together.
    FRemoteImagesPanel->setFixedHeight(0);
    FRemoteImagesPanel->hide();
    root->addWidget(FRemoteImagesPanel);
    FRemoteImagesMenu = new QMenu(this);
    FRemoteImagesMenu->setObjectName(QStringLiteral("RemoteImagesMenu"));
    AddItem(FRemoteImagesMenu, "DownloadRemoteImagesItem", "Bilder herunterladen", [this] { FSession.LoadRemoteImages(); });
    AddItem(FRemoteImagesMenu, "AutomaticDownloadSettingsItem", "Einstellungen für den automatischen Download ändern...",
        [this] { FSession.RemoteImageSettingsClick(); });
    FRemoteImagesMenu->addSeparator();
    AddItem(FRemoteImagesMenu, "TrustSenderItem", "Absender zur Liste sicherer Absender hinzufügen",
        [this] { FSession.TrustSenderClick(); });
    AddItem(FRemoteImagesMenu, "TrustDomainItem", "Die Domäne zur Liste sicherer Absender hinzufügen",
        [this] { FSession.TrustDomainClick(); });
    AddItem(FRemoteImagesMenu, "ViewInBrowserItem", "Ansicht im Browser", [this] { FSession.ViewInBrowserClick(); });
    // The five texts given above are only a start: RemoteImagesMenuPopup sets keyed texts and the
    // enabled states each time the menu opens.
    connect(FRemoteImagesMenu, &QMenu::aboutToShow, this, [this] { RemoteImagesMenuPopup(); });

    // The body.
    auto* bodyHost = new QWidget(this);
    bodyHost->setObjectName(QStringLiteral("BodyHost"));
    auto* bodyLayout = new QVBoxLayout(bodyHost);
    bodyLayout->setContentsMargins(18, 10, 18, 12);
    FBody = std::make_unique<TViewerReadingPaneBody>(bodyHost);
    bodyLayout->addWidget(FBody->Widget());
    // The body is the only row with a stretch factor, so it takes the height the other rows leave.
    root->addWidget(bodyHost, 1);
    HtmlViewer::THtmlViewer* viewer = FBody->Viewer();
    // The message and the confirm setting are read at the time of the click, so the one handler
    // set here also fits messages shown later.
    viewer->SetOnLinkClick([this](QObject*, const std::string& AHref) {
        OpenMailLink(FBody->Viewer()->Viewport(), FSession.Message(), AHref, FConfirmMailLinks);
    });
    viewer->SetOnLinkHover([this](QObject*, const std::string& AHref) { FSession.LinkHover(AHref); });
    viewer->SetOnRemoteImagesLoadComplete([this](QObject*, bool ASucceeded) { FSession.RemoteImagesLoadComplete(ASucceeded); });

    FStatusBar = new QStatusBar(this);
    FStatusBar->setObjectName(QStringLiteral("StatusBar"));
    FStatusBar->setSizeGripEnabled(true);
    FStatusLabel = new QLabel(FStatusBar);
    FStatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    FStatusBar->addWidget(FStatusLabel, 1);
    root->addWidget(FStatusBar);

    // What the window opens or asks.
    TMessageWindowServices& services = FSession.Services();
    // The compose window settles its changes first, as its close does (it asks about a
    // changed new message), and keeps its text when the user keeps editing.
    services.Reply = [this](const Domain::TMailMessage& AMessage, bool AReplyAll) {
        if (TVelComposeForm* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm")) {
            // When this returns false, nothing more may happen to the compose window now. The
            // callback given to it repeats the whole request and holds copies of the message and
            // the flag, because the references could be gone by the time it runs.
            if (!compose->SettleBeforeAnotherMessage(this, [this, AMessage, AReplyAll] { FSession.Services().Reply(AMessage, AReplyAll); }))
                return;
            compose->BeginInteractiveReply(AMessage, AReplyAll);
            ShowMessageComposeForm(*compose);
        }
    };
    services.Forward = [this](const Domain::TMailMessage& AMessage) {
        if (TVelComposeForm* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm")) {
            // Same pattern as for a reply: the repeat goes through the service again, so it looks
            // up the compose window and settles it afresh.
            if (!compose->SettleBeforeAnotherMessage(this, [this, AMessage] { FSession.Services().Forward(AMessage); }))
                return;
            compose->BeginForward(AMessage);
            ShowMessageComposeForm(*compose);
        }
    };
    services.ComposeWithAttachment = [this](const Core::TEntityId& AAccount, const std::string& ASubject, const std::string& AFile) {
        if (TVelComposeForm* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm")) {
            if (!compose->SettleBeforeAnotherMessage(this, [this, AAccount, ASubject, AFile] {
                    FSession.Services().ComposeWithAttachment(AAccount, ASubject, AFile);
                }))
                return;
            // BeginNew must come first, because the subject and the file belong to the message it
            // starts. The window is shown last, once it is filled.
            compose->BeginNew(AAccount);
            compose->Prefill({}, ASubject, {});
            compose->AttachFile(AFile);
            ShowMessageComposeForm(*compose);
        }
    };
    services.ProposeNewTime = [](Core::TDateTime& AStart, Core::TDateTime& AEnd, std::string& AComment) {
        TVelMeetingProposalDialog* dialog = SharedDialogAs<TVelMeetingProposalDialog>("TVelMeetingProposalDialog");
        // A missing dialog counts as a cancelled one. On success Execute has already turned both
        // times into UTC.
        return dialog != nullptr && dialog->Execute(AStart, AEnd, AComment);
    };
    services.ShowError = [](const std::string& ATitle, const std::string& AText) { PromptError(ATitle, AText); };
    services.ChooseSaveTarget = [this](const std::string& AProposed, std::string& ATarget) {
        // Proposes the attachment's name inside the documents folder. When the user cancels, the
        // chosen path is empty, and so is ATarget, and the result is false.
        const QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/') + MessageFormQ(AProposed);
        const QString chosen = QFileDialog::getSaveFileName(this, MessageFormDesign("Anlage speichern unter"), start);
        ATarget = chosen.toStdString();
        return !chosen.isEmpty();
    };
    services.ChooseFolder = [this](std::string& AFolder) {
        const QString chosen = QFileDialog::getExistingDirectory(this,
            MessageFormDesign("Ordner zum Speichern der Anlagen auswählen"),
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        AFolder = chosen.toStdString();
        // An empty path means the user cancelled, as for a single file.
        return !chosen.isEmpty();
    };
    services.CopyText = [](const std::string& AText) { QGuiApplication::clipboard()->setText(MessageFormQ(AText)); };
    services.RemoteImageSettings = [](const std::string& AFile) {
        auto* dialog = SharedDialogAs<TVelRemoteImageSettingsDialog>("TVelRemoteImageSettingsDialog");
        return dialog != nullptr && dialog->Execute(AFile);
    };
    // All widgets and services exist from here on. The order matters little for the texts, but
    // each call needs the named buttons; size 14 is the base size at which the header scale is 1.
    RefreshLocalization();
    ShowCaption(LocalizedDesignText("Nachricht"));
    ApplyCommandStates({});
    ConfigureTypography({}, 14);
}

// Runs while the members and child widgets still exist; they are destroyed only after this body,
// so the work has to stop here before it could reach them.
TVelMessageForm::~TVelMessageForm() { FSession.StopAllWork(); }

// The button gets no text here, only an entry in FButtonTexts. Its object name is the key for
// Button(), so it has to be unique in the window.
QToolButton* TVelMessageForm::AddRibbonButton(
    QWidget* AGroup, const char* AName, const char* AText, const std::function<void()>& AHandler)
{
    auto* button = new QToolButton(AGroup);
    button->setObjectName(QString::fromLatin1(AName));
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setMinimumHeight(40);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // An empty function must not be connected, since calling it on a click would throw. The
    // "Weitere" button relies on this check.
    if (AHandler)
        connect(button, &QToolButton::clicked, this, AHandler);
    AGroup->layout()->addWidget(button);
    FButtonTexts.emplace_back(button, AText);
    return button;
}

// Unlike AddRibbonButton, this connects the handler without a check, so callers must pass a real
// one. The menu owns the action, and the menu is a descendant of the window, which is how Item()
// finds it.
QAction* TVelMessageForm::AddItem(QMenu* AMenu, const char* AName, const char* AText, const std::function<void()>& AHandler)
{
    QAction* item = AMenu->addAction(QString());
    item->setObjectName(QString::fromLatin1(AName));
    connect(item, &QAction::triggered, this, AHandler);
    FItemTexts.emplace_back(item, AText);
    return item;
}

// Searches all descendants and yields null for an unknown name. The callers use the result
// directly, so a renamed button needs the same change in ApplyCommandStates and the other places
// that name it.
QToolButton* TVelMessageForm::Button(const char* AName) const { return findChild<QToolButton*>(QString::fromLatin1(AName)); }

QAction* TVelMessageForm::Item(const char* AName) const { return findChild<QAction*>(QString::fromLatin1(AName)); }

void TVelMessageForm::Bind(Infrastructure::TVelmoraContext* AContext)
{
    FSession.Bind(AContext);
    const uint32_t text = 0xFF444444;
    const std::pair<const char*, const char*> glyphs[] = { { "OpenAttachmentContextItem", "mail_read" },
        { "SaveAttachmentAsContextItem", "document_save" }, { "SaveAllAttachmentsContextItem", "save_multiple" },
        { "CopyHeaderValueItem", "document_copy" }, { "DownloadRemoteImagesItem", "arrow_download" },
        { "AutomaticDownloadSettingsItem", "settings" }, { "TrustSenderItem", "contact_card" }, { "TrustDomainItem", "globe" },
        { "ViewInBrowserItem", "image_globe" } };
    // Each name must match one given to AddItem. The items of the respond menu are not listed and
    // get no glyph.
    for (const auto& [name, glyph] : glyphs)
        velRibbon::SetMenuItemGlyph(Item(name), glyph, text);
}

IReadingPaneBodyView& TVelMessageForm::Body() { return *FBody; }

HtmlViewer::THtmlViewer* TVelMessageForm::HtmlViewer() const { return FBody->Viewer(); }

void TVelMessageForm::LoadRemoteImagesInViewer() { FBody->Viewer()->LoadRemoteImages(); }

void TVelMessageForm::ShowCaption(const std::string& ACaption)
{
    FCaption->setText(MessageFormQ(ACaption));
    setWindowTitle(MessageFormQ(ACaption));
}

QString TVelMessageForm::Caption() const { return FCaption->text(); }

void TVelMessageForm::ShowHeader(const TReadingPaneHeaderTexts& ATexts, const std::string& ACategoryText)
{
    FSubjectLabel->setText(MessageFormQ(ATexts.Subject));
    FSenderLabel->setText(MessageFormQ(ATexts.Sender));
    FRecipientLabel->setText(MessageFormQ(ATexts.Recipient));
    // A long recipient or Cc list may not fit its single row, so the tooltip carries the full
    // text.
    FRecipientLabel->setToolTip(MessageFormQ(ATexts.Recipient));
    FCcLabel->setText(MessageFormQ(ATexts.Cc));
    FCcLabel->setToolTip(MessageFormQ(ATexts.Cc));
    FCcLabel->setVisible(!ATexts.Cc.empty());
    // FHeaderPanelHeight is the height without a Cc row and stays 0 until ConfigureTypography has
    // run. At size 14 it is 142, and a message with Cc adds the label's 20, which makes 162.
    if (FHeaderPanelHeight > 0)
        FHeaderPanel->setFixedHeight(FHeaderPanelHeight + (ATexts.Cc.empty() ? 0 : FCcLabel->height()));
    FDateLabel->setText(MessageFormQ(ATexts.Date));
    FCategoryLabel->setText(MessageFormQ(ACategoryText));
    FCategoryLabel->setVisible(!ACategoryText.empty());
}

void TVelMessageForm::ShowAttachments(const std::vector<Domain::TMailAttachment>& AAttachments)
{
    ShowAttachmentsInPanel(FAttachmentPanel, FAttachmentStrip, AAttachments);
}

void TVelMessageForm::UpdateAttachmentPanelHeight()
{
    FitAttachmentPanelHeight(FAttachmentPanel, FAttachmentStrip);
}

bool TVelMessageForm::TryGetSelectedAttachment(Domain::TMailAttachment& AAttachment) const
{
    return FAttachmentStrip->TryGetSelectedAttachment(AAttachment);
}

int32_t TVelMessageForm::AttachmentChipCount() const { return FAttachmentStrip->Count(); }

// The texts are taken over only when the bar is shown; when it is hidden, both text arguments are
// ignored and the old ones stay.
void TVelMessageForm::ShowRemoteImagesBar(bool AVisible, const std::string& AText, const std::string& ALinkText)
{
    if (AVisible) {
        FRemoteImagesLabel->setText(MessageFormQ(AText));
        FLoadRemoteImagesButton->setText(MessageFormQ(ALinkText));
    }
    FRemoteImagesPanel->setFixedHeight(AVisible ? 22 : 0);
    FRemoteImagesPanel->setVisible(AVisible);
}

void TVelMessageForm::ShowStatus(const std::string& AText)
{
    // Marks the line as holding a given text, so RefreshLocalization stops replacing it with the
    // translated default.
    FStatusDefault = false;
    FStatusLabel->setText(MessageFormQ(AText));
}

QString TVelMessageForm::StatusText() const { return FStatusLabel->text(); }

void TVelMessageForm::ApplyCommandStates(const TMessageWindowCommandStates& AStates)
{
    for (const char* name : { "DeleteButton", "ReplyButton", "ReplyAllButton", "ForwardButton", "MoreRespondButton",
             "MarkUnreadButton", "FlagButton" })
        Button(name)->setEnabled(AStates.MessageCommands);
    // A meeting about the message needs the appointment dialog.
    Button("MeetingButton")->setEnabled(AStates.MessageCommands && static_cast<bool>(FSession.Services().NewMeeting));
    Item("ForwardAsAttachmentButton")->setEnabled(AStates.MessageCommands);
    for (const char* name : { "AcceptMeetingButton", "TentativeMeetingButton", "ProposeNewMeetingTimeButton", "DeclineMeetingButton" }) {
        // For a message that is no meeting request the four answers disappear, which leaves "Als
        // Anlage weiterleiten" as the only entry of the menu.
        Item(name)->setVisible(AStates.MeetingResponses);
        Item(name)->setEnabled(AStates.MeetingResponses);
    }
    Button("SaveAttachmentRibbonButton")->setEnabled(AStates.SaveAttachment);
}

void TVelMessageForm::ShowReadAndFlagState(const std::string& AMarkReadCaption, bool AFlagged)
{
    // A caption that is not empty also tells RefreshLocalization that a read state has been shown.
    // It then picks the translated caption from IsRead instead of reusing this string.
    FMarkReadCaption = AMarkReadCaption;
    Button("MarkUnreadButton")->setText(MessageFormQ(AMarkReadCaption));
    Button("FlagButton")->setChecked(AFlagged);
}

void TVelMessageForm::SaveWindowPlacement()
{
    // The window's place is a convenience: a settings file that cannot be written never
    // keeps the window from closing (this runs inside the close event).
    try {
        // The qualified name is needed: inside the class, the plain name finds this method and
        // hides the free function. The key "Message" must be the one showEvent restores with.
        Velmora::UI::SaveWindowPlacement(this, "Message");
    } catch (const std::exception&) {
    }
}

// Fonts, row heights and the panel height all derive from one size. Size 20 gives a 28 pixel
// subject in a row of 42, a sender row of 30, other rows of 26 and a panel of 202 (20 / 14 * 142,
// cut to a whole number).
void TVelMessageForm::ConfigureTypography(const std::string& AFontFamily, float AFontSize)
{
    const float size = std::clamp(AFontSize, 8.0f, 32.0f);
    // The scale has tighter limits than the size: size 8 would give 0.57 but is held at 0.7, so
    // the panel keeps 99 pixels, and size 32 stops at 2.0, or 284 pixels.
    const float scale = std::clamp(size / 14.0f, 0.7f, 2.0f);
    auto apply = [&](QLabel* ALabel, float APixels, int AHeight, bool ABold) {
        QFont font = ALabel->font();
        if (!AFontFamily.empty())
            font.setFamily(MessageFormQ(AFontFamily));
        // Adding 0.5 rounds to the nearest pixel. Qt accepts only pixel sizes above 0, hence the
        // lower bound.
        font.setPixelSize(std::max(1, static_cast<int>(APixels + 0.5f)));
        font.setBold(ABold);
        ALabel->setFont(font);
        ALabel->setFixedHeight(AHeight);
    };
    apply(FSubjectLabel, size + 8, std::max(30, static_cast<int>(size + 22)), false);
    apply(FSenderLabel, size, std::max(20, static_cast<int>(size + 10)), true);
    for (QLabel* label : { FRecipientLabel, FCcLabel, FDateLabel, FCategoryLabel })
        apply(label, size, std::max(18, static_cast<int>(size + 6)), false);
    FHeaderPanelHeight = static_cast<int>(scale * 142);
    // isHidden() tells whether the Cc label itself was hidden. isVisible() would also be false
    // while the whole window is closed, and the Cc row would then lose its space.
    FHeaderPanel->setFixedHeight(FHeaderPanelHeight + (FCcLabel->isHidden() ? 0 : FCcLabel->height()));
}

// The three lists set the fixed texts first; the steps after them correct what depends on the
// message or uses keyed texts, so they must stay behind the loops.
void TVelMessageForm::RefreshLocalization()
{
    for (const auto& [button, text] : FButtonTexts)
        button->setText(MessageFormDesign(text));
    for (const auto& [item, text] : FItemTexts)
        item->setText(MessageFormDesign(text));
    for (const auto& [label, text] : FGroupTexts)
        label->setText(MessageFormDesign(text));
    // The loop above has just put the design text "Als ungelesen markieren" on this button, which
    // would be wrong for an unread message.
    if (!FMarkReadCaption.empty())
        Button("MarkUnreadButton")->setText(MessageFormDesign(FSession.Message().IsRead ? "Als ungelesen markieren" : "Als gelesen markieren"));
    FRemoteImagesPanel->setToolTip(MessageFormDesign("Zum Schutz Ihrer Privatsphäre wurden externe Bilder blockiert."));
    FLoadRemoteImagesButton->setToolTip(MessageFormDesign("Externe Bilder dieser Nachricht einmalig laden"));
    // Replaces the design texts the loop gave to the remote image items with the keyed ones and
    // renews their enabled states.
    RemoteImagesMenuPopup();
    if (FStatusDefault)
        FStatusLabel->setText(MessageFormDesign("Nachricht"));
    // A subject "Budget" gives "Budget – Nachricht"; one that is empty after trimming gives just
    // "Nachricht", without the dash.
    const std::string subject = Core::TrimCopy(FSession.Message().Subject);
    ShowCaption(subject.empty() ? LocalizedDesignText("Nachricht") : subject + " – " + LocalizedDesignText("Nachricht"));
}

// Also called through RefreshLocalization from the constructor, when no message is loaded and no
// context is bound yet, so the session queries used here must work in that state.
void TVelMessageForm::RemoteImagesMenuPopup()
{
    Item("DownloadRemoteImagesItem")->setText(LocalizedQText("remoteImages.menu.download", "Bilder herunterladen"));
    Item("AutomaticDownloadSettingsItem")
        ->setText(LocalizedQText("remoteImages.menu.settings", "Einstellungen für den automatischen Download ändern..."));
    Item("TrustSenderItem")->setText(LocalizedQText("remoteImages.menu.trustSender", "Absender zur Liste sicherer Absender hinzufügen"));
    Item("TrustDomainItem")->setText(MessageFormQ(FSession.TrustDomainText()));
    Item("ViewInBrowserItem")->setText(LocalizedQText("remoteImages.menu.viewBrowser", "Ansicht im Browser"));
    Item("DownloadRemoteImagesItem")->setEnabled(FSession.CanDownloadRemoteImages());
    Item("AutomaticDownloadSettingsItem")->setEnabled(FSession.Context() != nullptr);
    Item("TrustSenderItem")->setEnabled(FSession.MessageLoaded() && FSession.CanTrustSender());
    Item("TrustDomainItem")->setEnabled(FSession.MessageLoaded() && FSession.CanTrustDomain());
    Item("ViewInBrowserItem")->setEnabled(FSession.CanViewInBrowser());
}

void TVelMessageForm::AttachmentContextMenuPopup()
{
    const bool available = FSession.CanOpenSelectedAttachment();
    Item("OpenAttachmentContextItem")->setEnabled(available);
    Item("SaveAttachmentAsContextItem")->setEnabled(available);
    // Depends on the number of chips and not on the selection, so saving all works with none
    // selected.
    Item("SaveAllAttachmentsContextItem")->setEnabled(AttachmentChipCount() > 0);
}

void TVelMessageForm::LoadRemoteImagesButtonClick()
{
    // Clicks on the bar, on its label and on the link button all arrive here, so the check for a
    // loaded message and a showing bar stands in one place.
    if (!FSession.MessageLoaded() || FRemoteImagesPanel->isHidden())
        return;
    // Opens the menu at the lower left corner of the link button. popup() returns at once; the
    // chosen item runs later through its own handler.
    FRemoteImagesMenu->popup(FLoadRemoteImagesButton->mapToGlobal(QPoint(0, FLoadRemoteImagesButton->height())));
}

bool TVelMessageForm::FormKeyDown(int AKey, Qt::KeyboardModifiers AModifiers)
{
    // Only Escape without Shift, Ctrl, Alt or Meta closes the window; other combinations go on to
    // QDialog.
    if (AKey == Qt::Key_Escape && (AModifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0) {
        close();
        return true;
    }
    return false;
}

void TVelMessageForm::showEvent(QShowEvent* AEvent)
{
    // Without a restored placement the window is fitted to the display instead. Either way its
    // geometry is settled before the base class handles the event and the session learns of the
    // show.
    if (!Velmora::UI::RestoreWindowPlacement(this, "Message"))
        FitFormToDisplay(this);
    RememberForegroundForm(this);
    QDialog::showEvent(AEvent);
    FSession.FormShow();
}

void TVelMessageForm::closeEvent(QCloseEvent* AEvent)
{
    // The window only hides; it is made once and reused.
    FSession.FormClose();
    // The base class handler is left out on purpose of order: QDialog::closeEvent would call
    // reject(), and the override below would then tell the session a second time.
    AEvent->accept();
}

// QDialog's own way of dismissing hides the window without a close event, so closeEvent does not
// run and the session has to be told here.
void TVelMessageForm::reject()
{
    FSession.FormClose();
    QDialog::reject();
}

void TVelMessageForm::keyPressEvent(QKeyEvent* AEvent)
{
    // A key handled here must not reach QDialog, which would answer Escape with reject() on top of
    // the close.
    if (FormKeyDown(AEvent->key(), AEvent->modifiers())) {
        AEvent->accept();
        return;
    }
    QDialog::keyPressEvent(AEvent);
}

bool TVelMessageForm::eventFilter(QObject* AObject, QEvent* AEvent)
{
    if (AEvent->type() == QEvent::ContextMenu) {
        const QPoint at = static_cast<QContextMenuEvent*>(AEvent)->globalPos();
        if (AObject == FAttachmentStrip) {
            FAttachmentContextMenu->popup(at);
            return true;
        }
        // Of the watched labels only the one in the remote images bar is left out; its right-click
        // goes on to the base class, as its text is no header value.
        if (auto* label = qobject_cast<QLabel*>(AObject); label != nullptr && label != FRemoteImagesLabel) {
            // Stored before the menu opens, because popup() returns at once and the copy item
            // reads the label only when triggered.
            FHeaderCopySource = label;
            FHeaderCopyMenu->popup(at);
            return true;
        }
    }
    if (AEvent->type() == QEvent::MouseButtonRelease && (AObject == FRemoteImagesPanel || AObject == FRemoteImagesLabel)) {
        LoadRemoteImagesButtonClick();
        // Returning true ends the event here, so the label does not pass the same release on to
        // the panel and open the menu twice.
        return true;
    }
    return QDialog::eventFilter(AObject, AEvent);
}

}
