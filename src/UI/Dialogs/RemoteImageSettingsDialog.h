#pragma once

// "Einstellungen fuer automatischen Download" (TVelRemoteImageSettingsDialog): whether
// remote images in HTML messages are blocked, whether trusted senders and domains are
// exempt, and "Liste leeren" for both lists of the remote-image consent store beside the
// caller's store file. TRemoteImageSettingsPresenter holds the logic without a window.

#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

namespace Velmora::UI {

class TRemoteImageSettingsPresenter {
public:
    std::function<bool(const std::string& ATitle, const std::string& AText)> Confirm;
    std::function<void(const std::string& ATitle, const std::string& AText)> ShowError;

    // Reads the flags and the counts of the store beside ADatabaseFile.
    void Load(const std::string& ADatabaseFile);
    void RefreshSummary();
    // "Liste leeren": asks first; the flags stay as they are.
    void ClearTrustedButtonClick();
    // OK: writes both flags as they stand; false when they cannot be written.
    bool Accept();

    bool BlockAutomaticDownloads = true;
    bool PermitTrustedSenders = true;
    std::string Summary;
    bool ClearEnabled = false;

private:
    std::string FDatabaseFile;
};

class TVelRemoteImageSettingsDialog final : public QDialog, public IVelLocalizationRefresh {
public:
    explicit TVelRemoteImageSettingsDialog(QWidget* AParent = nullptr);

    // Shows the dialog modally; true when OK wrote the flags.
    bool Execute(const std::string& ADatabaseFile);
    // The first step of Execute without the modal loop (tests show it with open()).
    void Prepare(const std::string& ADatabaseFile);
    TRemoteImageSettingsPresenter& Presenter() { return FPresenter; }

    QCheckBox* BlockCheck() const { return FBlockCheck; }
    QCheckBox* PermitCheck() const { return FPermitCheck; }
    QLabel* SummaryLabel() const { return FSummaryLabel; }
    QPushButton* ClearButton() const { return FClearButton; }
    QPushButton* OkButton() const { return FOkButton; }
    QPushButton* CancelButton() const { return FCancelButton; }

    // The form walk writes the designed texts back; the dialog's own come again.
    void RefreshLocalization() override { ApplyTexts(); }

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void ApplyTexts();
    void ShowPresenter();

    TRemoteImageSettingsPresenter FPresenter;
    QLabel* FHeaderTitle = nullptr;
    QLabel* FHeaderSubtitle = nullptr;
    QLabel* FDownloadGroup = nullptr;
    QCheckBox* FBlockCheck = nullptr;
    QCheckBox* FPermitCheck = nullptr;
    QLabel* FPrivacyHint = nullptr;
    QLabel* FTrustedGroup = nullptr;
    QLabel* FSummaryLabel = nullptr;
    QPushButton* FClearButton = nullptr;
    QLabel* FTrustedHint = nullptr;
    QPushButton* FOkButton = nullptr;
    QPushButton* FCancelButton = nullptr;
};

}
