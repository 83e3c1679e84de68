/*
 * Builds the widget that stacks message header, attachment strip, remote-images bar and body, and
 * passes user actions on through function members that may be empty. The constructor creates the
 * parts once, and the Show and Set methods fill them later. Header and bar texts are also kept in
 * members, so they can be put back after a language change or shortened anew after a resize. The
 * header's height depends on font size, pane position and the optional lines shown, so methods
 * that change one of these end in UpdateReadingPaneLayout, which also places the centre label.
 */
#include "UI/Mail/ReadingPane.h"

#include <QtGui/QPainter>

#include "UI/Mail/ReadingPaneViewer.h"
#include "UI/Views/AttachmentStrip.h"
#include "UI/Views/MailSenderAvatar.h"
#include "UI/Views/UiLocalization.h"

#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Velmora::UI {

namespace {

// Plain text format makes markup in a subject or sender name appear literally instead of being
// rendered. The minimum width of 1 lets the pane become narrower than a long line.
QLabel* MakeLabel(QWidget* AParent, const char* AName)
{
    auto* label = new TVelElidingLabel(AParent);
    label->setObjectName(QString::fromLatin1(AName));
    label->setTextFormat(Qt::PlainText);
    label->setMinimumWidth(1);
    return label;
}

QString Q(const std::string& AText) { return QString::fromStdString(AText); }

}

TVelElidingLabel::TVelElidingLabel(QWidget* AParent)
    : QLabel(AParent)
{
}

// Shortens the text only for display; text() keeps the full string. With a contents width of 200
// and a margin of 4 there is room for 192 pixels. Wrapping labels, and labels without any room
// yet, return the full text.
QString TVelElidingLabel::ShownText() const
{
    const int room = contentsRect().width() - 2 * margin();
    const QString full = text();
    if (wordWrap() || room <= 0 || fontMetrics().horizontalAdvance(full) <= room)
        return full;
    return fontMetrics().elidedText(full, Qt::ElideRight, room);
}

// Leaves the drawing to QLabel as long as the text fits and draws only the shortened form itself.
void TVelElidingLabel::paintEvent(QPaintEvent* AEvent)
{
    const QString shown = ShownText();
    if (shown == text()) {
        QLabel::paintEvent(AEvent);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    // Uses the label's own foreground role, so the paler header lines keep their colour when
    // shortened.
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect().adjusted(margin(), margin(), -margin(), -margin()), static_cast<int>(alignment()), shown);
}

TVelmoraReadingPane::TVelmoraReadingPane(QWidget* AParent)
    : QWidget(AParent)
{
    setObjectName(QStringLiteral("ReadingPaneView"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header: subject over a row of avatar and sender, recipient and date; categories last.
    FMessageHeader = new QWidget(this);
    FMessageHeader->setObjectName(QStringLiteral("MessageHeader"));
    auto* header = new QVBoxLayout(FMessageHeader);
    header->setContentsMargins(16, 10, 16, 6);
    header->setSpacing(2);
    FSubjectLabel = MakeLabel(FMessageHeader, "SubjectLabel");
    header->addWidget(FSubjectLabel);
    auto* senderRow = new QHBoxLayout;
    senderRow->setSpacing(10);
    FSenderAvatar = new TMailSenderAvatar(FMessageHeader);
    FSenderAvatar->setObjectName(QStringLiteral("SenderAvatar"));
    FSenderAvatar->setFixedSize(42, 42);
    senderRow->addWidget(FSenderAvatar, 0, Qt::AlignTop);
    auto* senderTexts = new QVBoxLayout;
    senderTexts->setSpacing(0);
    FSenderLabel = MakeLabel(FMessageHeader, "SenderLabel");
    FRecipientLabel = MakeLabel(FMessageHeader, "RecipientLabel");
    FCcLabel = MakeLabel(FMessageHeader, "CcLabel");
    // Hidden until ShowRecipientTexts gets a Cc text, so that an empty line takes no height.
    FCcLabel->hide();
    FDateLabel = MakeLabel(FMessageHeader, "DateLabel");
    for (QLabel* label : { FSenderLabel, FRecipientLabel, FCcLabel, FDateLabel })
        senderTexts->addWidget(label);
    senderRow->addLayout(senderTexts, 1);
    header->addLayout(senderRow);
    FCategoryLabel = MakeLabel(FMessageHeader, "CategoryLabel");
    FCategoryLabel->hide();
    header->addWidget(FCategoryLabel);
    // The header has a fixed height; the stretch takes up what is left and keeps the lines
    // together at the top.
    header->addStretch(1);
    for (QLabel* label : { FRecipientLabel, FCcLabel, FDateLabel, FCategoryLabel })
        label->setForegroundRole(QPalette::PlaceholderText);
    root->addWidget(FMessageHeader);
    FHeaderLine = new QWidget(this);
    FHeaderLine->setObjectName(QStringLiteral("HeaderLine"));
    FHeaderLine->setFixedHeight(1);
    FHeaderLine->setStyleSheet(QStringLiteral("background:#E1E1E1"));
    root->addWidget(FHeaderLine);

    FAttachmentPanel = new QWidget(this);
    FAttachmentPanel->setObjectName(QStringLiteral("AttachmentPanel"));
    auto* attachments = new QHBoxLayout(FAttachmentPanel);
    attachments->setContentsMargins(12, 4, 12, 4);
    FAttachmentStrip = new TVelmoraAttachmentStrip(FAttachmentPanel);
    FAttachmentStrip->setObjectName(QStringLiteral("AttachmentStrip"));
    attachments->addWidget(FAttachmentStrip);
    FAttachmentStrip->OnOpenAttachment = [this] {
        if (OnOpenAttachment)
            OnOpenAttachment();
    };
    // The strip's height can change with its layout, and the panel around it has to follow.
    FAttachmentStrip->OnLayoutChanged = [this] { UpdateAttachmentPanelHeight(); };
    FAttachmentStrip->installEventFilter(this);
    FAttachmentContextMenu = new QMenu(this);
    FAttachmentContextMenu->setObjectName(QStringLiteral("AttachmentContextMenu"));
    // Takes the address of the handler member, not its value, and reads it when the action is
    // triggered. Handlers assigned after construction therefore work, and an empty one is ignored.
    auto attachmentItem = [this](const char* AName, std::function<void()>* AHandler) {
        QAction* action = FAttachmentContextMenu->addAction(QString());
        action->setObjectName(QString::fromLatin1(AName));
        connect(action, &QAction::triggered, this, [AHandler] {
            if (*AHandler)
                (*AHandler)();
        });
        return action;
    };
    FOpenAttachmentAction = attachmentItem("OpenAttachmentContextItem", &OnOpenAttachment);
    FSaveAttachmentAsAction = attachmentItem("SaveAttachmentAsContextItem", &OnSaveAttachmentAs);
    FSaveAllAttachmentsAction = attachmentItem("SaveAllAttachmentsContextItem", &OnSaveAllAttachments);
    // Sent before the menu appears, which gives the owner the chance to adjust its actions to the
    // current attachment.
    connect(FAttachmentContextMenu, &QMenu::aboutToShow, this, [this] {
        if (OnAttachmentContextMenuPopup)
            OnAttachmentContextMenuPopup();
    });
    FAttachmentPanel->hide();
    root->addWidget(FAttachmentPanel);

    // The bar for blocked remote images.
    FRemoteImagesPanel = new QWidget(this);
    FRemoteImagesPanel->setObjectName(QStringLiteral("RemoteImagesPanel"));
    FRemoteImagesPanel->setAutoFillBackground(true);
    // The bar keeps its own light colours in either style, so its text sets its colour too.
    FRemoteImagesPanel->setStyleSheet(QStringLiteral(
        "#RemoteImagesPanel { background:#FFF4CE; } #RemoteImagesPanel QLabel, #RemoteImagesPanel QToolButton { color:#3B2F00; }"));
    auto* bar = new QHBoxLayout(FRemoteImagesPanel);
    bar->setContentsMargins(12, 0, 8, 0);
    bar->setSpacing(8);
    FRemoteImagesLabel = MakeLabel(FRemoteImagesPanel, "RemoteImagesLabel");
    // The filter serves two purposes here: shortening the text when the label is resized and
    // treating a click on it as a click on the bar.
    FRemoteImagesLabel->installEventFilter(this);
    FLoadRemoteImagesButton = new QToolButton(FRemoteImagesPanel);
    FLoadRemoteImagesButton->setObjectName(QStringLiteral("LoadRemoteImagesButton"));
    // A small arrow beside the button opens the images menu, so the bar's text keeps its room.
    FRemoteImageSettingsButton = new QToolButton(FRemoteImagesPanel);
    FRemoteImageSettingsButton->setObjectName(QStringLiteral("RemoteImageSettingsButton"));
    FRemoteImageSettingsButton->setAutoRaise(true);
    FRemoteImageSettingsButton->setArrowType(Qt::DownArrow);
    FRemoteImageSettingsButton->setPopupMode(QToolButton::InstantPopup);
    // The button already draws a down arrow, so the menu indicator of the style would be a second
    // one.
    FRemoteImageSettingsButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    auto* imagesMenu = new QMenu(FRemoteImageSettingsButton);
    imagesMenu->setObjectName(QStringLiteral("RemoteImagesMenu"));
    FRemoteImagesMenu = imagesMenu;
    auto item = [this, imagesMenu](const char* AName, std::function<void()>* AHandler) {
        QAction* action = imagesMenu->addAction(QString());
        action->setObjectName(QString::fromLatin1(AName));
        connect(action, &QAction::triggered, this, [AHandler] {
            if (*AHandler)
                (*AHandler)();
        });
        return action;
    };
    FDownloadRemoteImagesAction = item("DownloadRemoteImagesItem", &OnLoadRemoteImages);
    FRemoteImageSettingsAction = item("RemoteImageSettingsItem", &OnRemoteImageSettings);
    imagesMenu->addSeparator()->setObjectName(QStringLiteral("RemoteImagesMenuSeparator"));
    FTrustSenderAction = item("TrustSenderItem", &OnTrustSender);
    FTrustDomainAction = item("TrustDomainItem", &OnTrustDomain);
    FViewInBrowserAction = item("ViewInBrowserItem", &OnViewInBrowser);
    connect(imagesMenu, &QMenu::aboutToShow, this, [this] {
        if (OnRemoteImagesMenuPopup)
            OnRemoteImagesMenuPopup();
    });
    FRemoteImageSettingsButton->setMenu(imagesMenu);
    // Gives the actions their first texts. It has to come after the header labels, both menus and
    // the bar's widgets have been created, because it uses them all.
    RefreshLocalization();
    FLoadRemoteImagesButton->setAutoRaise(true);
    FLoadRemoteImagesButton->setCursor(Qt::PointingHandCursor);
    // Neither the bar nor its link downloads by itself: both open the images menu.
    connect(FLoadRemoteImagesButton, &QToolButton::clicked, this, [this] {
        if (OnRemoteImagesBarClick)
            OnRemoteImagesBarClick();
    });
    FRemoteImagesPanel->installEventFilter(this);
    FRemoteImagesPanel->setCursor(Qt::PointingHandCursor);
    bar->addWidget(FRemoteImagesLabel, 1);
    bar->addWidget(FLoadRemoteImagesButton);
    bar->addWidget(FRemoteImageSettingsButton);
    // The same state that SetRemoteImagesBarVisible(false) produces: no height and hidden.
    FRemoteImagesPanel->setFixedHeight(0);
    FRemoteImagesPanel->hide();
    root->addWidget(FRemoteImagesPanel);

    // The body, with the centred label above it.
    FBodyHost = new QWidget(this);
    FBodyHost->setObjectName(QStringLiteral("ReadingBodyHost"));
    auto* bodyLayout = new QVBoxLayout(FBodyHost);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    FBody = std::make_unique<TViewerReadingPaneBody>(FBodyHost);
    bodyLayout->addWidget(FBody->Widget());
    FBody->Widget()->hide();
    root->addWidget(FBodyHost, 1);
    // A child of the pane itself and in no layout, so that it can lie over the body. Its position
    // comes from PlaceCentreLabel alone.
    FEmptyMessageLabel = MakeLabel(this, "EmptyMessageLabel");
    FEmptyMessageLabel->setText(LocalizedQText("mailFrame.emptyMessage", "W\xC3\xA4hlen Sie ein Element aus."));
    FEmptyMessageLabel->setAlignment(Qt::AlignCenter);
    FEmptyMessageLabel->setForegroundRole(QPalette::PlaceholderText);
    // A wrapping label is not shortened by ShownText, so a long notice continues on further lines.
    FEmptyMessageLabel->setWordWrap(true);

    FHeaderCopyMenu = new QMenu(this);
    FHeaderCopyMenu->setObjectName(QStringLiteral("HeaderCopyMenu"));
    QAction* copy = FHeaderCopyMenu->addAction(LocalizedQText("mailFrame.copy", "Kopieren"));
    copy->setObjectName(QStringLiteral("CopyHeaderValueItem"));
    // FHeaderCopySource is read when the action is triggered; eventFilter sets it to the clicked
    // label just before it opens the menu.
    connect(copy, &QAction::triggered, this, [this] { CopyHeaderValue(FHeaderCopySource); });
    for (QLabel* label : { FSubjectLabel, FSenderLabel, FRecipientLabel, FCcLabel, FDateLabel, FCategoryLabel })
        label->installEventFilter(this);

    FMessageHeader->hide();
    FHeaderLine->hide();
    // Needs all labels, the centre label included, because it sets their fonts and heights and
    // ends by placing the centre label.
    SetReadingFontSize(14);
    PlaceCentreLabel();
}

// Defined here, where the header of the viewer body held by FBody is included.
TVelmoraReadingPane::~TVelmoraReadingPane() = default;

IReadingPaneBodyView& TVelmoraReadingPane::Body() { return *FBody; }

QWidget* TVelmoraReadingPane::HtmlViewer() const { return FBody->Widget(); }

void TVelmoraReadingPane::SetHeaderVisible(bool AVisible)
{
    FMessageHeader->setVisible(AVisible);
    FHeaderLine->setVisible(AVisible);
}

void TVelmoraReadingPane::ShowHeaderTexts(const TReadingPaneHeaderTexts& ATexts)
{
    // Keeps a copy for RefreshLocalization, which writes the stored texts back once
    // FHeaderTextsShown is set.
    FHeaderTexts = ATexts;
    FHeaderTextsShown = true;
    FSubjectLabel->setText(Q(ATexts.Subject));
    FSenderLabel->setText(Q(ATexts.Sender));
    ShowRecipientTexts();
    FDateLabel->setText(Q(ATexts.Date));
}

void TVelmoraReadingPane::ShowRecipientTexts()
{
    // The lines are cut at the pane's width; their tooltips hold them whole.
    FRecipientLabel->setText(Q(FHeaderTexts.Recipient));
    FRecipientLabel->setToolTip(Q(FHeaderTexts.Recipient));
    FCcLabel->setText(Q(FHeaderTexts.Cc));
    FCcLabel->setToolTip(Q(FHeaderTexts.Cc));
    // True when the label's state does not fit the text: hidden with a Cc present, or shown
    // without one. isHidden() reports the label's own setting, whereas isVisible() would also be
    // false while the whole header is hidden.
    if (FCcLabel->isHidden() != FHeaderTexts.Cc.empty()) {
        FCcLabel->setVisible(!FHeaderTexts.Cc.empty());
        UpdateReadingPaneLayout();
    }
}

void TVelmoraReadingPane::ShowSenderIdentity(
    const std::string& AName, const std::string& AAddress, const std::string& APhotoPath, const std::string& APhotoVersion)
{
    FSenderAvatar->SetIdentity(AName, AAddress, APhotoPath, APhotoVersion);
}

void TVelmoraReadingPane::ClearSenderIdentity() { FSenderAvatar->Clear(); }

void TVelmoraReadingPane::ShowCategoryText(const std::string& AText)
{
    FCategoryText = AText;
    FCategoryLabel->setText(Q(AText));
    // Showing or hiding this line changes the header's height, so the layout has to be computed
    // after it.
    FCategoryLabel->setVisible(!AText.empty());
    UpdateReadingPaneLayout();
}

void TVelmoraReadingPane::ShowAttachments(const std::vector<Domain::TMailAttachment>& AAttachments)
{
    ShowAttachmentsInPanel(FAttachmentPanel, FAttachmentStrip, AAttachments);
}

void TVelmoraReadingPane::UpdateAttachmentPanelHeight()
{
    FitAttachmentPanelHeight(FAttachmentPanel, FAttachmentStrip);
}

void TVelmoraReadingPane::ShowRemoteImagesBarTexts(const std::string& AText, const std::string& ALinkText)
{
    // Two empty texts ask for the general wording, which RefreshLocalization sets.
    if (AText.empty() && ALinkText.empty()) {
        RefreshLocalization();
        return;
    }
    // The full text is kept because the label holds only the part that fits; the tooltip and later
    // resizes need all of it.
    FRemoteImagesText = Q(AText);
    FRemoteImagesLinkText = Q(ALinkText);
    FRemoteImagesLabel->setText(FRemoteImagesLabel->fontMetrics().elidedText(
        FRemoteImagesText, Qt::ElideRight, std::max(1, FRemoteImagesLabel->width())));
    FRemoteImagesLabel->setToolTip(FRemoteImagesText);
    FLoadRemoteImagesButton->setText(FRemoteImagesLinkText);
}

void TVelmoraReadingPane::PopupRemoteImagesMenu()
{
    // Opens at the lower left corner of the link button, also when the click was made elsewhere on
    // the bar.
    FRemoteImagesMenu->popup(FLoadRemoteImagesButton->mapToGlobal(QPoint(0, FLoadRemoteImagesButton->height())));
}

void TVelmoraReadingPane::SetRemoteImagesBarVisible(bool AVisible)
{
    FRemoteImagesPanel->setFixedHeight(AVisible ? 22 : 0);
    FRemoteImagesPanel->setVisible(AVisible);
}

void TVelmoraReadingPane::ShowCentreLabel(const std::string& AText)
{
    FEmptyMessageLabel->setText(Q(AText));
    FEmptyMessageLabel->show();
    // The label and the body host are siblings, so it has to be raised to appear above the body.
    FEmptyMessageLabel->raise();
    PlaceCentreLabel();
}

void TVelmoraReadingPane::HideCentreLabel() { FEmptyMessageLabel->hide(); }

void TVelmoraReadingPane::SetReadingFontSize(float ASize)
{
    FReadingFontSize = std::clamp(ASize, 8.0f, 32.0f);
    const float size = FReadingFontSize;
    auto apply = [](QLabel* ALabel, float APoints, int AHeight, bool ABold) {
        // Sizes are device-independent pixels, as the header was designed.
        QFont font = ALabel->font();
        // Adding 0.5 before the cast rounds to the nearest pixel; Qt accepts only pixel sizes
        // above zero.
        font.setPixelSize(std::max(1, static_cast<int>(APoints + 0.5f)));
        font.setBold(ABold);
        ALabel->setFont(font);
        ALabel->setFixedHeight(AHeight);
    };
    apply(FSubjectLabel, size + 6, std::max(28, static_cast<int>(size + 20)), true);
    apply(FSenderLabel, size, std::max(20, static_cast<int>(size + 9)), false);
    for (QLabel* label : { FRecipientLabel, FCcLabel, FDateLabel, FCategoryLabel })
        apply(label, size, std::max(18, static_cast<int>(size + 6)), false);
    // Comes after the labels have their new heights, since the Cc and category heights are added
    // to the header's.
    UpdateReadingPaneLayout();
}

void TVelmoraReadingPane::SetReadingFontFamily(const std::string& AFamily)
{
    // An empty name leaves the current fonts in place.
    if (AFamily.empty())
        return;
    for (QLabel* label : { FSubjectLabel, FSenderLabel, FRecipientLabel, FCcLabel, FDateLabel, FCategoryLabel }) {
        QFont font = label->font();
        // The second family supplies emoji that the chosen one lacks. Starting from the label's
        // own font keeps its size and weight.
        font.setFamilies({ QString::fromStdString(AFamily), QStringLiteral("Noto Color Emoji") });
        label->setFont(font);
    }
}

void TVelmoraReadingPane::SetPaneAtBottom(bool AAtBottom)
{
    FPaneAtBottom = AAtBottom;
    UpdateReadingPaneLayout();
}

// Computes the header height from a base of 139, or 111 with the pane at the bottom, scaled by the
// font size relative to 14. At 14 with a Cc line of 20 this gives 139 + 20 = 159. The scale stays
// within 0.7 .. 2, so size 8 gives 97 rather than 79.
void TVelmoraReadingPane::UpdateReadingPaneLayout()
{
    const float scale = std::clamp(FReadingFontSize / 14.0f, 0.7f, 2.0f);
    int height = static_cast<int>(scale * (FPaneAtBottom ? 111 : 139));
    // isHidden() is used because the optional lines must count even while the header around them
    // is not shown.
    if (!FCategoryLabel->isHidden())
        height += FCategoryLabel->height();
    if (!FCcLabel->isHidden())
        height += FCcLabel->height();
    FMessageHeader->setFixedHeight(height);
    PlaceCentreLabel();
}

// Copies the full text of one of the six header labels, even if the screen shows it shortened. Any
// other label, a null pointer or an empty text returns false and leaves the clipboard alone.
bool TVelmoraReadingPane::CopyHeaderValue(QLabel* ALabel)
{
    const bool header = ALabel == FSubjectLabel || ALabel == FSenderLabel || ALabel == FRecipientLabel
        || ALabel == FCcLabel || ALabel == FDateLabel || ALabel == FCategoryLabel;
    if (!header || ALabel->text().isEmpty())
        return false;
    QGuiApplication::clipboard()->setText(ALabel->text());
    return true;
}

void TVelmoraReadingPane::RefreshLocalization()
{
    // The form walk has put the designed texts back into the header's labels; the message
    // shown keeps its own.
    if (FHeaderTextsShown) {
        FSubjectLabel->setText(Q(FHeaderTexts.Subject));
        FSenderLabel->setText(Q(FHeaderTexts.Sender));
        ShowRecipientTexts();
        FDateLabel->setText(Q(FHeaderTexts.Date));
        FCategoryLabel->setText(Q(FCategoryText));
    }
    // Sets the general wording again, also over a text that ShowRemoteImagesBarTexts had set
    // before.
    FRemoteImagesText = LocalizedQText(
        "mailFrame.remoteImagesBlocked", "Externe Bilder wurden zum Schutz Ihrer Privatsph\xC3\xA4re blockiert.");
    FRemoteImagesLabel->setText(FRemoteImagesLabel->fontMetrics().elidedText(
        FRemoteImagesText, Qt::ElideRight, std::max(1, FRemoteImagesLabel->width())));
    FRemoteImagesLabel->setToolTip(FRemoteImagesText);
    FLoadRemoteImagesButton->setText(LocalizedQText("mailFrame.downloadImages", "Bilder herunterladen"));
    FRemoteImageSettingsAction->setText(LocalizedQText(
        "remoteImages.menu.settings", "Einstellungen für den automatischen Download ändern..."));
    FViewInBrowserAction->setText(LocalizedQText("remoteImages.menu.viewBrowser", "Ansicht im Browser"));
    FDownloadRemoteImagesAction->setText(LocalizedQText("remoteImages.menu.download", "Bilder herunterladen"));
    FTrustSenderAction->setText(
        LocalizedQText("remoteImages.menu.trustSender", "Absender zur Liste sicherer Absender hinzufügen"));
    // Filled only while it is empty, so that a text already naming a domain is not overwritten
    // with the form without one.
    if (FTrustDomainAction->text().isEmpty())
        FTrustDomainAction->setText(QString::fromStdString(LocalizedFormat(
            "remoteImages.menu.trustDomain", "Die Domäne @%s zur Liste sicherer Absender hinzufügen", { std::string() })));
    FOpenAttachmentAction->setText(QString::fromStdString(LocalizedDesignText("Öffnen")));
    FSaveAttachmentAsAction->setText(QString::fromStdString(LocalizedDesignText("Speichern unter...")));
    FSaveAllAttachmentsAction->setText(QString::fromStdString(LocalizedDesignText("Alle Anlagen speichern...")));
    // Takes the text of the action, which therefore has to be translated first.
    FRemoteImageSettingsButton->setToolTip(FRemoteImageSettingsAction->text());
}

// Handles events of the watched child widgets. Returning true ends the handling of an event here,
// while false lets the child process it as usual.
bool TVelmoraReadingPane::eventFilter(QObject* AObject, QEvent* AEvent)
{
    if (AObject == FRemoteImagesLabel && AEvent->type() == QEvent::Resize) {
        // A narrow pane shortens the text with an ellipsis instead of cutting it off.
        const QString shown = FRemoteImagesLabel->fontMetrics().elidedText(
            FRemoteImagesText, Qt::ElideRight, std::max(1, FRemoteImagesLabel->width()));
        // Sets the text only if it differs, which saves a needless layout pass on each resize
        // step.
        if (shown != FRemoteImagesLabel->text())
            FRemoteImagesLabel->setText(shown);
        return false;
    }
    // Panel and label act as one click area and call the same handler as the link button.
    if (AEvent->type() == QEvent::MouseButtonRelease && (AObject == FRemoteImagesPanel || AObject == FRemoteImagesLabel)) {
        if (OnRemoteImagesBarClick)
            OnRemoteImagesBarClick();
        // Consumed here, so a click on the label does not travel on to the panel and call the
        // handler a second time.
        return true;
    }
    if (AEvent->type() == QEvent::ContextMenu && AObject == FAttachmentStrip) {
        FAttachmentContextMenu->popup(static_cast<QContextMenuEvent*>(AEvent)->globalPos());
        return true;
    }
    // The bar's label is a QLabel with this filter too, but it is no header value, so the copy
    // menu must not open for it.
    if (AEvent->type() == QEvent::ContextMenu && AObject != FRemoteImagesLabel) {
        // Other watched widgets that are not labels fail this cast and go on to the default
        // handling.
        if (auto* label = qobject_cast<QLabel*>(AObject)) {
            FHeaderCopySource = label;
            FHeaderCopyMenu->popup(static_cast<QContextMenuEvent*>(AEvent)->globalPos());
            return true;
        }
    }
    return QWidget::eventFilter(AObject, AEvent);
}

void TVelmoraReadingPane::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    // The centre label is in no layout, so it has to be moved by hand whenever the pane changes
    // size.
    PlaceCentreLabel();
}

void TVelmoraReadingPane::PlaceCentreLabel()
{
    // Over the body, below the header when it shows.
    const int top = FMessageHeader->isHidden() ? 0 : FMessageHeader->height() + 1;
    // Width and height stay at 1 or more, even if the pane is smaller than its margins or header.
    FEmptyMessageLabel->setGeometry(12, top, std::max(1, width() - 24), std::max(1, height() - top));
}

}
