#pragma once

// The shutdown progress window (module Velmora.UI.ShutdownDialog): "Velmora wird
// beendet", 480 × 160, on top, with a turning spinner and the stage being waited for.
// It cannot be closed between BeginShutdown and CompleteShutdown.

#include "UI/Views/UiLocalization.h"
#include <QtWidgets/QDialog>

class QVariantAnimation;

namespace Velmora::UI {

class TVelShutdownDialog : public QDialog, public IVelLocalizationRefresh {
public:
    explicit TVelShutdownDialog(QWidget* AOwner = nullptr);
    ~TVelShutdownDialog() override;

    void BeginShutdown();
    // Nothing when both texts equal those shown; otherwise shows them (and the window
    // when hidden) and repaints.
    void SetStep(const QString& AStatus, const QString& ADetail);
    void PumpMessages();
    void CompleteShutdown();
    // The title in the current language, and the first step's texts while the window is
    // not shown.
    void RefreshLocalization() override;

    bool AllowClose() const { return FAllowClose; }
    bool SpinnerRunning() const;
    QString Status() const { return FStatus; }
    QString Detail() const { return FDetail; }
    // How often the dialog asked for a repaint (BeginShutdown, SetStep, PumpMessages).
    int RepaintRequests() const { return FRepaintRequests; }

    static constexpr int ClientWidth = 480;
    static constexpr int ClientHeight = 160;

protected:
    void closeEvent(QCloseEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;

private:
    void Refresh();

    bool FAllowClose = false;
    QString FTitle;
    QString FStatus;
    QString FDetail;
    qreal FSpinnerAngle = 0;
    QVariantAnimation* FSpinner = nullptr;
    int FRepaintRequests = 0;
};

}
