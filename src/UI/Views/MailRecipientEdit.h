#pragma once

// A one-line field for e-mail recipients: finished recipients are chips with a close
// glyph, and the text still being typed lives in a line edit after the last chip. A
// separator or Enter turns the pending text into chips (quote- and angle-aware, a comma
// only after an address); Backspace in an empty pending text removes the last chip. The
// owner reads and writes the whole field as one text joined by "; ".

#include <QtWidgets/QWidget>

#include <functional>
#include <string>
#include <vector>

class QLineEdit;

namespace Velmora::UI {

class TMailRecipientEdit final : public QWidget {
public:
    explicit TMailRecipientEdit(QWidget* AParent = nullptr);

    std::string Text() const;
    void SetText(const std::string& AValue);
    std::string PendingText() const;
    void SetPendingText(const std::string& AValue);
    int CaretPosition() const;
    void SetCaretPosition(int AValue);
    void CommitPending();
    void ApplyPalette(uint32_t ABackground, uint32_t AText, uint32_t ABorder, uint32_t AChip, uint32_t AChipText);
    const std::vector<std::string>& Recipients() const { return FRecipients; }
    const std::vector<QRectF>& ChipRects() const { return FChipRects; }
    QLineEdit* Editor() const { return FEditor; }
    uint32_t ChipColor() const { return FChipColor; }
    uint32_t BackgroundColor() const { return FBackgroundColor; }
    void LayoutChips();

    std::function<void(QObject*)> OnChangeTracking;
    // The owner sees every key first and may consume it (accept and return true).
    std::function<bool(QKeyEvent*)> OnKeyDown;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;
    void focusInEvent(QFocusEvent* AEvent) override;
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;

private:
    QFont ChipFont() const;
    void AddRecipient(const std::string& AText);
    void RemoveRecipient(int AIndex);
    void SplitPending();
    void EditChangeTracking();
    void FireChangeTracking();
    int CloseIndexAt(QPointF APoint) const;
    void SetEditText(const QString& AText);

    uint32_t FBackgroundColor = 0xFFFFFFFF;
    uint32_t FBorderColor = 0xFFD7E2EE;
    uint32_t FChipColor = 0xFFDCEAF8;
    std::vector<QRectF> FChipRects;
    uint32_t FChipTextColor = 0xFF14263B;
    QLineEdit* FEditor = nullptr;
    int FHoverCloseIndex = -1;
    std::vector<std::string> FRecipients;
    uint32_t FTextColor = 0xFF202020;
    bool FUpdating = false;
};

}
