/*
 * Edits the address and the optional title of one link in a modal form that is filled anew for
 * each use. BeginEdit loads the fields, the user changes them, and Save or Remove closes the
 * dialog with the same accepted result. A caller therefore has to ask RemoveRequested before it
 * uses the address or title. FUpdating mutes the change handlers while fields are loaded, and
 * FStatusShown records whether the error is on view, so that a language change can write it again.
 */
#include "UI/Dialogs/LinkPropertiesDialog.h"

#include "HtmlViewer/Editing/EditingPositions.h"
#include "UI/Dialogs/WindowSizing.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace Velmora::UI {

namespace {

// Kept as constants because the error is written in two places, on a failed save and on a language
// change, and both must give the same text.
constexpr const char* kLinkInvalidKey = "signature.link.invalid";
constexpr const char* kLinkInvalidText = "Bitte eine gültige Web-, E-Mail-, Telefon- oder relative Adresse eingeben.";

}

// Widgets are created without captions; the RefreshLocalization call at the end fills them in.
// That call has to stay last, since it uses every label and button through its pointer.
TVelLinkPropertiesDialog::TVelLinkPropertiesDialog(QWidget* AParent)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("VelLinkPropertiesDialog"));
    SetDesignClassName(this, "TVelLinkPropertiesDialog");
    setModal(true);
    resize(590, 350);
    setMinimumSize(520, 330);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 18, 24, 18);
    root->setSpacing(8);
    auto label = [this](const char* AName) {
        auto* result = new QLabel(this);
        result->setObjectName(QString::fromLatin1(AName));
        return result;
    };
    FTitle = label("HeaderTitle");
    QFont titleFont = FTitle->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    FTitle->setFont(titleFont);
    root->addWidget(FTitle);
    FSubtitle = label("HeaderSubtitle");
    FSubtitle->setForegroundRole(QPalette::PlaceholderText);
    root->addWidget(FSubtitle);
    FAddressLabel = label("AddressLabel");
    root->addWidget(FAddressLabel);
    FAddressEdit = new QLineEdit(this);
    FAddressEdit->setObjectName(QStringLiteral("AddressEdit"));
    FAddressLabel->setBuddy(FAddressEdit);
    root->addWidget(FAddressEdit);
    FUseTitleCheckBox = new QCheckBox(this);
    FUseTitleCheckBox->setObjectName(QStringLiteral("UseTitleCheckBox"));
    root->addWidget(FUseTitleCheckBox);
    FTitleLabel = label("TitleLabel");
    // Matches the unchecked box the dialog starts with; from then on UpdateTitleControls keeps
    // label and field in step with it.
    FTitleLabel->setEnabled(false);
    root->addWidget(FTitleLabel);
    FTitleEdit = new QLineEdit(this);
    FTitleEdit->setObjectName(QStringLiteral("TitleEdit"));
    FTitleEdit->setEnabled(false);
    FTitleLabel->setBuddy(FTitleEdit);
    root->addWidget(FTitleEdit);
    FStatusLabel = label("StatusLabel");
    FStatusLabel->setWordWrap(true);
    FStatusLabel->setStyleSheet(QStringLiteral("color:#DC143C"));
    root->addWidget(FStatusLabel);
    root->addStretch(1);
    auto* buttons = new QHBoxLayout();
    FRemoveButton = new QPushButton(this);
    FRemoveButton->setObjectName(QStringLiteral("RemoveButton"));
    // Without auto-default, Enter goes to the default Save button and cannot trigger the removal.
    FRemoveButton->setAutoDefault(false);
    buttons->addWidget(FRemoveButton);
    buttons->addStretch(1);
    FSaveButton = new QPushButton(this);
    FSaveButton->setObjectName(QStringLiteral("SaveButton"));
    FSaveButton->setDefault(true);
    FCancelButton = new QPushButton(this);
    FCancelButton->setObjectName(QStringLiteral("CancelButton"));
    FCancelButton->setAutoDefault(false);
    buttons->addWidget(FSaveButton);
    buttons->addWidget(FCancelButton);
    root->addLayout(buttons);

    connect(FUseTitleCheckBox, &QCheckBox::toggled, this, [this] {
        if (FUpdating)
            return;
        UpdateTitleControls();
        FStatusShown = false;
        FStatusLabel->clear();
    });
    // The error refers to the address as it was when Save was pressed, so the first edit takes it
    // away.
    connect(FAddressEdit, &QLineEdit::textChanged, this, [this] {
        if (FUpdating)
            return;
        FStatusShown = false;
        FStatusLabel->clear();
    });
    connect(FRemoveButton, &QPushButton::clicked, this, &TVelLinkPropertiesDialog::RemoveButtonClick);
    connect(FSaveButton, &QPushButton::clicked, this, &TVelLinkPropertiesDialog::SaveButtonClick);
    connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
    RefreshLocalization();
}

// Resets everything an earlier use may have left: texts, removal request, error and result. Call
// it before each showing.
void TVelLinkPropertiesDialog::BeginEdit(const QString& AHref, const QString& ATitle, bool ATitleExplicit, bool AExistingLink)
{
    // setChecked and setText emit their change signals at once; the flag makes both handlers
    // return early until all fields hold the new values.
    FUpdating = true;
    FAddressEdit->setText(AHref);
    FUseTitleCheckBox->setChecked(ATitleExplicit);
    FTitleEdit->setText(ATitle);
    FRemoveButton->setVisible(AExistingLink);
    FRemoveButton->setEnabled(AExistingLink);
    FRemoveRequested = false;
    FStatusShown = false;
    FStatusLabel->clear();
    FUpdating = false;
    setResult(0);
    // Needed explicitly because the toggled handler was muted above, and does not run at all when
    // the box already had this state. Going from an untitled to a titled link, the title field
    // would otherwise stay disabled.
    UpdateTitleControls();
}

QString TVelLinkPropertiesDialog::Href() const { return FAddressEdit->text().trimmed(); }
// Not trimmed, and returned even when the box is off; UseTitle tells whether it counts.
QString TVelLinkPropertiesDialog::Title() const { return FTitleEdit->text(); }
bool TVelLinkPropertiesDialog::UseTitle() const { return FUseTitleCheckBox->isChecked(); }

// Only enables or disables: a typed title survives switching the box off and on again.
void TVelLinkPropertiesDialog::UpdateTitleControls()
{
    FTitleLabel->setEnabled(FUseTitleCheckBox->isChecked());
    FTitleEdit->setEnabled(FUseTitleCheckBox->isChecked());
}

void TVelLinkPropertiesDialog::SaveButtonClick()
{
    // Checks the trimmed address, the same text Href gives the caller after OK. On failure the
    // dialog stays open with the input untouched.
    if (!HtmlViewer::IsAllowedLinkUrl(Href().toStdString())) {
        FStatusShown = true;
        FStatusLabel->setText(LocalizedQText(kLinkInvalidKey, kLinkInvalidText));
        return;
    }
    FRemoveRequested = false;
    accept();
}

// Skips the address check, so a link can be removed even while the address field holds something
// invalid.
void TVelLinkPropertiesDialog::RemoveButtonClick()
{
    FRemoveRequested = true;
    accept();
}

// Rewrites captions only and leaves the typed address and title alone, so it can run while the
// dialog is open.
void TVelLinkPropertiesDialog::RefreshLocalization()
{
    setWindowTitle(QString::fromStdString(LocalizedDesignText("Linkeigenschaften")));
    FTitle->setText(QString::fromStdString(LocalizedDesignText("Linkeigenschaften")));
    FSubtitle->setText(LocalizedQText("linkProperties.subtitle", "Adresse und optionalen QuickInfo-Text festlegen"));
    FAddressLabel->setText(QString::fromStdString(LocalizedDesignText("Adresse")));
    FAddressEdit->setPlaceholderText(QStringLiteral("https://"));
    FUseTitleCheckBox->setText(QString::fromStdString(LocalizedDesignText("QuickInfo/Titel verwenden")));
    FTitleLabel->setText(QString::fromStdString(LocalizedDesignText("QuickInfo/Titel")));
    FRemoveButton->setText(QString::fromStdString(LocalizedDesignText("Link entfernen")));
    FSaveButton->setText(QString::fromStdString(LocalizedDesignText("Übernehmen")));
    FCancelButton->setText(QString::fromStdString(LocalizedDesignText("Abbrechen")));
    if (FStatusShown)
        FStatusLabel->setText(LocalizedQText(kLinkInvalidKey, kLinkInvalidText));
}

void TVelLinkPropertiesDialog::showEvent(QShowEvent* AEvent)
{
    FitFormToDisplay(this);
    QDialog::showEvent(AEvent);
    // Selecting the whole address lets the first keystroke or a paste replace it.
    FAddressEdit->setFocus(Qt::OtherFocusReason);
    FAddressEdit->selectAll();
}

}
