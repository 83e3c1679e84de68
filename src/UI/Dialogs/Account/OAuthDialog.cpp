/*
 * Runs an interactive OAuth sign-in behind a modal dialog, all on the UI thread. Showing the
 * dialog starts a short timer, whose handler calls the token service and stays inside that call
 * until the sign-in ends. While it waits, the service calls back into the dialog, which pumps Qt
 * events there, so clicks and close requests run nested in the sign-in. They set a cancel flag
 * that the callback turns into an abort exception. BeginRun has to come before the dialog is
 * shown, because the run uses the settings and vault stored there.
 */
#include "UI/Dialogs/Account/OAuthDialog.h"
#include "UI/Views/Theme.h"

#include "Application/Contracts.h"
#include "Core/Exceptions.h"
#include "Infrastructure/Net/BrowserLauncher.h"
#include "Infrastructure/Net/OAuth2.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <exception>

namespace Velmora::UI {

namespace {

QString OAuthText(std::string_view AKey, std::string_view AFallback) { return QString::fromStdString(LocalizedText(AKey, AFallback)); }

}

TVelOAuthDialog::TVelOAuthDialog(QWidget* AParent)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("VelOAuthDialog"));
    SetDesignClassName(this, "TVelOAuthDialog");
    setWindowTitle(QStringLiteral("Sicher anmelden"));
    setModal(true);
    setMinimumSize(560, 360);
    resize(600, 380);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 16, 20, 16);
    FHeaderTitle = new QLabel(QStringLiteral("Sicher anmelden"), this);
    FHeaderTitle->setObjectName(QStringLiteral("HeaderTitle"));
    QFont titleFont = FHeaderTitle->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    FHeaderTitle->setFont(titleFont);
    FHeaderSubtitle = new QLabel(QStringLiteral("Konto im Browser auswählen und die Anmeldung dort abschließen"), this);
    FHeaderSubtitle->setObjectName(QStringLiteral("HeaderSubtitle"));
    FHeaderSubtitle->setForegroundRole(QPalette::PlaceholderText);
    root->addWidget(FHeaderTitle);
    root->addWidget(FHeaderSubtitle);
    // The explanation: plain text, nothing fetched from anywhere.
    FBrowser = new QLabel(this);
    FBrowser->setObjectName(QStringLiteral("BrowserSurface"));
    FBrowser->setWordWrap(true);
    FBrowser->setTextFormat(Qt::PlainText);
    FBrowser->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FBrowser->setStyleSheet(QStringLiteral("background:#F4F7FA;border:1px solid #D5DDE5;padding:16px;color:#34495E"));
    root->addWidget(FBrowser, 1);
    auto* bottom = new QHBoxLayout();
    FStatusLabel = new QLabel(QStringLiteral("Sichere Anmeldung wird vorbereitet …"), this);
    FStatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    FStatusLabel->setWordWrap(true);
    bottom->addWidget(FStatusLabel, 1);
    FOpenBrowserButton = new QPushButton(QStringLiteral("Browser erneut öffnen"), this);
    FOpenBrowserButton->setObjectName(QStringLiteral("OpenBrowserButton"));
    // Push buttons in a QDialog are auto-default, so without this and the same call below Enter
    // could press one of them, even "Abbrechen", during the wait.
    FOpenBrowserButton->setAutoDefault(false);
    FCloseButton = new QPushButton(QStringLiteral("Abbrechen"), this);
    FCloseButton->setObjectName(QStringLiteral("CloseButton"));
    FCloseButton->setAutoDefault(false);
    bottom->addWidget(FOpenBrowserButton);
    bottom->addWidget(FCloseButton);
    root->addLayout(bottom);
    FStartTimer = new QTimer(this);
    FStartTimer->setObjectName(QStringLiteral("StartTimer"));
    FStartTimer->setSingleShot(true);
    // The delay gives the window time to appear and paint before the sign-in occupies the thread.
    FStartTimer->setInterval(100);
    connect(FStartTimer, &QTimer::timeout, this, [this] { StartTimerTimer(); });
    connect(FOpenBrowserButton, &QPushButton::clicked, this, [this] {
        // Empty until the token service has delivered an address. Errors are shown here because an
        // exception must not leave a slot and travel through Qt's event dispatch.
        if (!FAuthorizationUrl.empty()) {
            try {
                OpenAddress(FAuthorizationUrl);
            } catch (const std::exception& error) {
                ShowStatus(error.what(), true);
            }
        }
    });
    connect(FCloseButton, &QPushButton::clicked, this, [this] { CloseButtonClick(); });
}

// Resets what an earlier run left behind, so one dialog object can serve several sign-ins.
// Settings are copied and the vault is shared, since both are used later, from the timer.
void TVelOAuthDialog::BeginRun(const Domain::TMailAccountSettings& ASettings, std::shared_ptr<Application::ICredentialVault> ACredentials)
{
    FSettings = ASettings;
    FCredentials = std::move(ACredentials);
    FAuthorizationUrl.clear();
    FCancelled = false;
    FCompleted = false;
    FCloseResult = 0;
    setResult(0);
}

bool TVelOAuthDialog::Execute(const Domain::TMailAccountSettings& ASettings, std::shared_ptr<Application::ICredentialVault> ACredentials)
{
    BeginRun(ASettings, std::move(ACredentials));
    const int result = exec();
    // Drops the dialog's share of the vault as soon as the modal loop is over; the stored settings
    // stay until the next BeginRun.
    FCredentials.reset();
    return result == QDialog::Accepted;
}

void TVelOAuthDialog::ShowStatus(const std::string& AText, bool AError)
{
    FStatusError = AError;
    FStatusLabel->setText(QString::fromStdString(AText));
    // The empty style sheet removes the error look of an earlier message.
    FStatusLabel->setStyleSheet(AError ? ErrorTextStyleSheet() : QString());
    FStatusLabel->setForegroundRole(AError ? QPalette::WindowText : QPalette::PlaceholderText);
}

void TVelOAuthDialog::OpenAddress(const std::string& AUrl)
{
    if (OpenLink)
        OpenLink(AUrl);
    else
        Infrastructure::OpenExternalLink(AUrl);
}

void TVelOAuthDialog::showEvent(QShowEvent* AEvent)
{
    FitFormToDisplay(this);
    QDialog::showEvent(AEvent);
    // The texts are set on each show, which also replaces a "Fertig" or "Schließen" that an
    // earlier run left on the close button.
    setWindowTitle(OAuthText("oauth.dialog.title", "Sicher anmelden"));
    FHeaderTitle->setText(OAuthText("oauth.dialog.title", "Sicher anmelden"));
    FHeaderSubtitle->setText(
        OAuthText("oauth.dialog.subtitle", "Konto im Browser auswählen und die Anmeldung dort abschließen"));
    FOpenBrowserButton->setText(OAuthText("oauth.dialog.openAgain", "Browser erneut öffnen"));
    FCloseButton->setText(OAuthText("common.cancel", "Abbrechen"));
    FOpenBrowserButton->setEnabled(false);
    FBrowser->setText(OAuthText("oauth.dialog.explanation",
        "Die Anmeldeseite wird im sicheren Standardbrowser geöffnet. Wählen Sie dort das gewünschte Konto aus. Velmora "
        "übernimmt ausschließlich den verschlüsselten Rückgabecode."));
    ShowStatus(LocalizedText("oauth.dialog.preparing", "Sichere Anmeldung wird vorbereitet …"), false);
    // The sign-in starts from the timer and not from here, so that showEvent can return first.
    FStartTimer->start();
}

void TVelOAuthDialog::StartTimerTimer()
{
    // The timer has to be inactive during the run: events are pumped below, and reject() reads
    // isActive() as "not started yet".
    FStartTimer->stop();
    try {
        Infrastructure::TOAuth2TokenService service(FCredentials);
        service.AuthorizeInteractive(
            FSettings,
            [this] {
                // Close button, Escape and title bar are handled inside this call. A click on
                // "Abbrechen" sets FCancelled, the check below throws EAbort once event handling
                // has returned, the handler further down calls done(Rejected), and Execute returns
                // false.
                QCoreApplication::processEvents();
                if (FCancelled)
                    throw Core::EAbort();
            },
            [this](const std::string& AUrl) {
                // Stored first, so "Browser erneut öffnen" has an address as soon as it is
                // enabled.
                FAuthorizationUrl = AUrl;
                FOpenBrowserButton->setEnabled(true);
                ShowStatus(LocalizedText("oauth.dialog.waiting", "Browser geöffnet – auf die Bestätigung des Anbieters wird gewartet …"),
                    false);
                OpenAddress(AUrl);
            });
        // Means that the run has ended, not that it succeeded: the error branch sets it too.
        // FCloseResult tells the two apart.
        FCompleted = true;
        ShowStatus(LocalizedText("oauth.dialog.success", "Anmeldung erfolgreich. Das Konto ist jetzt verbunden."), false);
        FBrowser->setText(OAuthText("oauth.dialog.successDetail", "Der Zugriff wurde bestätigt. Sie können zum Kontodialog zurückkehren."));
        FCloseButton->setText(OAuthText("common.done", "Fertig"));
        FCloseResult = QDialog::Accepted;
        FCloseButton->setFocus(Qt::OtherFocusReason);
    } catch (const Core::EAbort&) {
        // A cancel closes the dialog at once without an error text, whereas a failure below keeps
        // it open so that the message can be read.
        done(QDialog::Rejected);
    } catch (const std::exception& error) {
        FCompleted = true;
        ShowStatus(error.what(), true);
        FBrowser->setText(OAuthText("oauth.dialog.failed",
            "Die Anmeldung konnte nicht abgeschlossen werden. Prüfen Sie die Kontodaten oder starten Sie den Browser erneut."));
        FCloseButton->setText(OAuthText("common.close", "Schließen"));
        FCloseResult = QDialog::Rejected;
    }
}

// Closes the dialog only after the run has ended, with Accepted after success and Rejected after
// an error.
void TVelOAuthDialog::CloseButtonClick()
{
    if (FCompleted) {
        done(FCloseResult);
        return;
    }
    // The next wait slice ends the sign-in and the dialog with Cancel.
    FCancelled = true;
}

void TVelOAuthDialog::closeEvent(QCloseEvent* AEvent)
{
    if (!FCompleted)
        FCancelled = true;
    // QDialog::closeEvent calls reject(). While the sign-in runs, reject() leaves the dialog
    // visible and Qt then ignores the close event, so the window stays until the abort reaches
    // done().
    QDialog::closeEvent(AEvent);
}

void TVelOAuthDialog::reject()
{
    // Escape: after the run the close button's own result, before it the cancel flag.
    if (FCompleted) {
        // Escape after a successful sign-in therefore yields Accepted, just like "Fertig".
        done(FCloseResult);
        return;
    }
    if (FStartTimer->isActive()) {
        // The sign-in has not started yet.
        FStartTimer->stop();
        FCancelled = true;
        QDialog::reject();
        return;
    }
    // The sign-in runs: its next wait slice ends it and the dialog with Cancel.
    FCancelled = true;
}

}
