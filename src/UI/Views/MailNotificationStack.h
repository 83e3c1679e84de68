#pragma once

// Short toast notifications (information, saved, new mail) in the bottom-right corner of
// the main window: a stack of rounded cards, newest on top, each with a coloured bar and a
// line or two of text. Cards expire by themselves; older ones slide down when a new one
// arrives; the same text of the same kind on top only renews its time. The control paints
// itself and lets the mouse through.

#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QTimer;

namespace Velmora::UI {

enum TMailNotificationKind : uint8_t { mnkInformation, mnkSaved, mnkNewMail };

struct TMailNotificationItem {
    uint64_t CreatedAt = 0;
    uint64_t ExpiresAt = 0;
    float CurrentY = 0;
    float TargetY = 0;
    TMailNotificationKind Kind = mnkInformation;
    std::string Text;
};

class TMailNotificationStack final : public QWidget {
public:
    explicit TMailNotificationStack(QWidget* AParent = nullptr);

    void ShowNotification(const std::string& AText, TMailNotificationKind AKind, int ADurationSeconds = -1);
    void Clear();
    void ApplyPalette(uint32_t ASurfaceColor, uint32_t ABorderColor, uint32_t ATextColor, uint32_t AAccentColor);
    void SetDefaultDurationSeconds(int AValue);
    int DefaultDurationSeconds() const { return FDefaultDurationSeconds; }
    int ActiveCount() const { return static_cast<int>(FItems.size()); }
    uint32_t SurfaceColor() const { return FSurfaceColor; }
    const std::vector<TMailNotificationItem>& Items() const { return FItems; }
    int Capacity() const;
    // The timer's step: expiry, then the slide.
    void AnimationTick();
    QTimer* Timer() const { return FTimer; }
    // Milliseconds of a steady clock; tests set their own.
    void SetTickCount(std::function<uint64_t()> ATickCount) { FTickCount = std::move(ATickCount); }
    uint32_t BarColor(TMailNotificationKind AKind) const;
    // Where a card's text goes, and the font that fits it there in at most two lines: the
    // card's font, smaller (to SmallestTextPixelSize) for a text that needs it; a text too
    // long even then is shortened with "…" (CardText).
    static constexpr int SmallestTextPixelSize = 11;
    QRectF CardTextRect(float ATop) const;
    QFont CardFont(const QString& AText) const;
    QString CardText(const QString& AText, const QFont& AFont) const;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void UpdateTargets();
    void TrimToCapacity();

    uint32_t FAccentColor = 0xFF1264A3;
    uint32_t FBorderColor = 0xFFBFD0E2;
    int FDefaultDurationSeconds = 3;
    std::vector<TMailNotificationItem> FItems;
    uint32_t FSurfaceColor = 0xFFFFFFFF;
    uint32_t FTextColor = 0xFF14263B;
    QTimer* FTimer = nullptr;
    std::function<uint64_t()> FTickCount;
};

}
