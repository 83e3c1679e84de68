#pragma once

// The shell's two small stay-on-top windows about new versions.
//
// "Velmora-Update" presents an offer of the update service, downloads and verifies the
// setup on a worker thread with a progress bar and a cancel button, and hands the verified
// setup back to the main window, which then closes so that the setup starts at the end of
// the ordered shutdown. "Neu in Velmora" shows, once after the version changed, the
// product's branding and the changes of this release.

#include "Infrastructure/Shell/UpdateInstaller.h"
#include "UI/Views/UiLocalization.h"

#include <QDialog>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

class QLabel;
class QProgressBar;
class QPushButton;

namespace Velmora::UI {

// Whether a progress report of the download goes to the window: at most one every tenth
// of a second while the total is known, and never the first or the last one dropped.
// Times in nanoseconds of a steady clock; ALastPosted is 0 before the first report.
bool ShouldPostUpdateProgress(int64_t ALastPosted, int64_t ANow, int64_t AReceived, int64_t ATotal);

// The detail line for a progress report: the megabytes received without a total, else
// received, total and the share; APercent is the bar's value (clamped to 0..100) or -1
// when the bar does not move.
std::string UpdateProgressDetail(int64_t AReceived, int64_t ATotal, double& APercent);

// Downloads and verifies the offer's setup; what the worker runs. The installer by default.
using TVelUpdateDownload = std::function<bool(const Infrastructure::TUpdateOffer& AOffer,
    Infrastructure::TVelmoraUpdateProgress AProgress, Infrastructure::TVelmoraUpdateCancelled ACancelled,
    Infrastructure::TVerifiedSetup& ASetup, std::string& AError)>;

class TVelUpdateDialog : public QDialog, public IVelLocalizationRefresh {
public:
    explicit TVelUpdateDialog(QWidget* AParent = nullptr);
    ~TVelUpdateDialog() override;

    // The buttons of the offer in the current language (the rest is set when it is shown).
    void RefreshLocalization() override;

    // Shows the dialog modally for the offer. True when a setup was downloaded and
    // verified (ASetup names it); false when the user chose later or cancelled, the
    // download failed, or a download of an earlier call still runs.
    bool Execute(const Infrastructure::TUpdateOffer& AOffer, Infrastructure::TVerifiedSetup& ASetup);
    // The window's content for the offer, as Execute shows it first.
    void Prepare(const Infrastructure::TUpdateOffer& AOffer);

    // The install button's action: starts the download on the worker (ignored while one runs).
    void StartDownload();
    // The cancel button's action: asks the download to stop, or closes the window.
    void CancelClicked();

    bool Busy() const { return FBusy; }
    QLabel* TitleLabel() const { return FTitleLabel; }
    QLabel* StatusLabel() const { return FStatusLabel; }
    QLabel* DetailLabel() const { return FDetailLabel; }
    QLabel* VersionBadgeLabel() const { return FVersionBadgeLabel; }
    QProgressBar* DownloadProgress() const { return FDownloadProgress; }
    QPushButton* InstallButton() const { return FInstallButton; }
    QPushButton* CancelButton() const { return FCancelButton; }

    TVelUpdateDownload FDownload;
    // Shows the prepared window modally (exec() unless a test drives it).
    std::function<int(QDialog*)> FOpenModal;

protected:
    void closeEvent(QCloseEvent* AEvent) override;
    void reject() override;

private:
    // On the worker: ARun is the run it belongs to.
    void PostProgress(uint64_t ARun, int64_t AReceived, int64_t ATotal);
    void ShowProgress(int64_t AReceived, int64_t ATotal);
    void DownloadCompleted(bool ASuccess, const Infrastructure::TVerifiedSetup& ASetup, const std::string& AError);
    void JoinWorker();
    void SetTitle(const QString& AText);

    QLabel* FVersionBadgeLabel = nullptr;
    QLabel* FTitleLabel = nullptr;
    QLabel* FStatusLabel = nullptr;
    QLabel* FDetailLabel = nullptr;
    QProgressBar* FDownloadProgress = nullptr;
    QPushButton* FCancelButton = nullptr;
    QPushButton* FInstallButton = nullptr;

    bool FAllowClose = true;
    bool FBusy = false;
    bool FSuccess = false;
    std::atomic<int32_t> FCancelRequested { 0 };
    // Used by the worker alone.
    int64_t FLastProgressTicks = 0;
    Infrastructure::TVerifiedSetup FInstaller;
    Infrastructure::TUpdateOffer FUpdateInfo;
    std::thread FWorker;
    // Posted calls carry the run they belong to; those of a finished run do nothing (read
    // and changed on the main thread only).
    uint64_t FRun = 0;
};

class TVelWhatsNewDialog : public QDialog, public IVelLocalizationRefresh {
public:
    explicit TVelWhatsNewDialog(QWidget* AParent = nullptr);

    void RefreshLocalization() override;

    // Prepares the content for the version and shows the window modally.
    void Execute(const std::string& AVersion);
    // Fills the window without showing it.
    void PrepareContent(const std::string& AVersion);

    // The first existing logo file of the places the branding is looked for, or empty.
    static std::string FindBrandLogo(const std::string& AProgramFolder, const std::string& ACurrentFolder);

    static constexpr int ChangeSlots = 9;
    QLabel* ChangeTitle(int AIndex) const { return FChangeTitles[AIndex]; }
    QLabel* ChangeDescription(int AIndex) const { return FChangeDescriptions[AIndex]; }
    QWidget* ChangeEntry(int AIndex) const { return FChangeEntries[AIndex]; }
    QLabel* BrandLogo() const { return FBrandLogo; }
    QLabel* TitleLabel() const { return FTitleLabel; }
    QLabel* VersionLabel() const { return FBrandVersionLabel; }
    QPushButton* CloseButton() const { return FCloseButton; }

    std::function<int(QDialog*)> FOpenModal;

private:
    QLabel* FBrandLogo = nullptr;
    QLabel* FBrandProductLabel = nullptr;
    QLabel* FBrandVersionLabel = nullptr;
    QLabel* FBrandTaglineLabel = nullptr;
    QLabel* FVersionBadgeLabel = nullptr;
    QLabel* FTitleLabel = nullptr;
    QLabel* FIntroLabel = nullptr;
    std::array<QWidget*, ChangeSlots> FChangeEntries {};
    std::array<QLabel*, ChangeSlots> FChangeTitles {};
    std::array<QLabel*, ChangeSlots> FChangeDescriptions {};
    QPushButton* FCloseButton = nullptr;
};

}
