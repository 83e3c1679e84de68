#pragma once

// The common frame of the report designer's dialogs: a window that is not modal, with a
// coloured header carrying the title, a content area each dialog fills, and a button bar
// with "Übernehmen", "Abbrechen" and a red line for validation messages. Accepting asks
// Validate first; however the window closes (buttons, Escape, the title bar) it deletes
// itself and Done runs exactly once with the outcome. Colours come from the palette set for
// the class (else the light default), texts from the class's catalogue.
//
// Main thread only.

#include "velReport/Objects/Types.h"

#include <QWidget>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Velmora::Core {
class TVelmoraLocalizationCatalog;
}

namespace velReport {

class TvrReport;

// The members of the host's dock palette the dialogs read (the host copies them over; the
// report suite does not link the docking library). The defaults are the light palette's.
struct TvrDialogPalette {
    TvrColor Accent = 0xFF1264A3u;
    TvrColor Header = 0xFFEEF1F5u;
    TvrColor Content = 0xFFFFFFFFu;
    TvrColor Line = 0xFFD5DAE1u;
    TvrColor Text = 0xFF1F1F1Fu;
};

class TvrDialogForm : public QWidget {
public:
    ~TvrDialogForm() override;

    // For dialogs created afterwards.
    static void SetPalette(const TvrDialogPalette& APalette);
    static TvrDialogPalette ClassPalette();
    static void SetLocalizationCatalog(const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog);
    static const Velmora::Core::TVelmoraLocalizationCatalog* Catalog();
    // Cancels every open dialog of the report, the last opened first.
    static void CancelFor(const TvrReport* AReport);
    static int OpenCount();

    void Accept();
    void Cancel();
    std::string MessageText() const;
    void SetMessageText(const std::string& AText);
    TvrReport* Report() const { return FReport; }
    QPushButton* OkButton() const { return FOk; }
    QPushButton* CancelButton() const { return FCancel; }
    QWidget* Content() const { return FContent; }

protected:
    // The window's client area is AWidth x AHeight, centred on the active window.
    TvrDialogForm(TvrReport* AReport, const std::string& ATitle, int AWidth, int AHeight);

    // Asked before accepting; a refusal shows its reason with SetMessageText.
    virtual bool Validate() { return true; }
    // Once, when the window closes.
    virtual void Done(bool AAccepted) = 0;

    // A label at (x, y + 3), AWidth wide and 20 high.
    QLabel* AddLabel(QWidget* AParent, const std::string& AText, int AX, int AY, int AWidth);
    // Enter in a single-line edit presses "Übernehmen".
    void AcceptOnEnter(QLineEdit* AEdit);
    const TvrDialogPalette& Palette() const { return FPalette; }

    void closeEvent(QCloseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    TvrDialogPalette FPalette;
    TvrReport* FReport = nullptr;
    QLabel* FTitle = nullptr;
    QLabel* FMessage = nullptr;
    QWidget* FContent = nullptr;
    QPushButton* FOk = nullptr;
    QPushButton* FCancel = nullptr;
    bool FAccepted = false;
    bool FDone = false;
};

} // namespace velReport
