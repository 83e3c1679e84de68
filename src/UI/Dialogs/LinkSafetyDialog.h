#pragma once

// "Link sicher öffnen" (TVelLinkSafetyDialog): who sent the message and where the link
// leads, before the link leaves the program. "Abbrechen" is the default and the cancel
// button, so Enter and Escape both refuse the link; only "Link öffnen" opens it.

#include <QtWidgets/QDialog>

#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace Velmora::UI {

class TVelLinkSafetyDialog final : public QDialog {
public:
    explicit TVelLinkSafetyDialog(QWidget* AParent = nullptr);

    // Fills the labels (the fallback texts for a blank name or address); Execute then shows
    // the dialog modally. True exactly for "Link öffnen".
    void Prepare(const std::string& ASenderName, const std::string& ASenderAddress, const std::string& ADestination);
    bool Execute(const std::string& ASenderName, const std::string& ASenderAddress, const std::string& ADestination);

    QLabel* SenderNameLabel() const { return FSenderNameLabel; }
    QLabel* SenderAddressLabel() const { return FSenderAddressLabel; }
    QPlainTextEdit* DestinationMemo() const { return FDestinationMemo; }
    QPushButton* OpenButton() const { return FOpenButton; }
    QPushButton* CancelButton() const { return FCancelButton; }

protected:
    void showEvent(QShowEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void ElideSenderTexts();

    QLabel* FSenderNameLabel = nullptr;
    QLabel* FSenderAddressLabel = nullptr;
    QPlainTextEdit* FDestinationMemo = nullptr;
    QPushButton* FOpenButton = nullptr;
    QPushButton* FCancelButton = nullptr;
    QString FSenderName;
    QString FSenderAddress;
};

}
