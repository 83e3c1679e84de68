/*
 * Keeps the toasts in a vector, newest at index 0, and lets one timer drive both their expiry and
 * their movement. ShowNotification adds or renews the front item and starts the timer. Each
 * AnimationTick drops expired items, moves the rest towards the targets UpdateTargets derives from
 * their index, and stops the timer once none is left. Painting only reads the current positions,
 * and it fits each text to its card with the same rectangle and flags it draws with.
 */
#include "UI/Views/MailNotificationStack.h"

#include <QtCore/QTimer>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace Velmora::UI {

namespace {

constexpr float CardHeight = 52;
constexpr float CardPitch = 59;
constexpr float FirstTop = 4;

// Replaces the alpha byte of an ARGB colour, so whatever opacity the palette colours carry has no
// effect on the card, its border or its bar.
uint32_t WithAlpha(uint32_t AColor, uint32_t AAlpha) { return (AAlpha << 24) | (AColor & 0x00FFFFFF); }

std::string TrimControls(const std::string& AText)
{
    size_t start = 0;
    size_t end = AText.size();
    // The cast matters: where char is signed, UTF-8 bytes from 128 up would be negative and be
    // trimmed as if they were blanks.
    while (start < end && static_cast<unsigned char>(AText[start]) <= 32)
        ++start;
    while (end > start && static_cast<unsigned char>(AText[end - 1]) <= 32)
        --end;
    return AText.substr(start, end - start);
}

}

TMailNotificationStack::TMailNotificationStack(QWidget* AParent)
    : QWidget(AParent)
    , FTickCount([] {
        // A steady clock, so setting the system time neither prolongs a card nor ends it early.
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
    })
{
    setObjectName(QStringLiteral("NotificationStack"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(340, 230);
    hide();
    FTimer = new QTimer(this);
    FTimer->setInterval(20);
    connect(FTimer, &QTimer::timeout, this, [this] { AnimationTick(); });
}

int TMailNotificationStack::Capacity() const
{
    // The 7 is the gap between cards (59 - 52), which the last card does not need. A height of 230
    // gives 237 / 59, rounded down to 4; a very low widget still holds one card.
    return std::max(1, static_cast<int>(std::floor((static_cast<float>(height()) + 7) / CardPitch)));
}

// Zero is allowed and silences the notifications that rely on the default duration, because
// ShowNotification returns early for it.
void TMailNotificationStack::SetDefaultDurationSeconds(int AValue) { FDefaultDurationSeconds = std::clamp(AValue, 0, 10); }

uint32_t TMailNotificationStack::BarColor(TMailNotificationKind AKind) const
{
    return WithAlpha(AKind == mnkSaved ? 0xFF2D8A4E : FAccentColor, 232);
}

void TMailNotificationStack::UpdateTargets()
{
    // Index 0 goes to 4, index 1 to 63, index 2 to 122. Only the target changes here;
    // AnimationTick moves the card.
    for (size_t i = 0; i < FItems.size(); ++i)
        FItems[i].TargetY = static_cast<float>(i) * CardPitch + FirstTop;
}

void TMailNotificationStack::TrimToCapacity()
{
    // The back holds the card created or renewed longest ago, since new cards enter at the front
    // and only the front one is renewed.
    while (static_cast<int>(FItems.size()) > Capacity())
        FItems.pop_back();
}

void TMailNotificationStack::ShowNotification(const std::string& AText, TMailNotificationKind AKind, int ADurationSeconds)
{
    const std::string text = TrimControls(AText);
    if (text.empty())
        return;
    // A negative duration selects the default; others are limited, so 45 becomes 10 seconds and 0
    // shows nothing.
    const int seconds = ADurationSeconds < 0 ? FDefaultDurationSeconds : std::clamp(ADurationSeconds, 0, 10);
    if (seconds == 0)
        return;
    const uint64_t now = FTickCount();
    const uint64_t expires = now + static_cast<uint64_t>(seconds) * 1000;
    // Only the front card is compared. A text that is already showing further down gets a second
    // card, and a renewed card keeps its first spelling.
    if (!FItems.empty() && FItems.front().Kind == AKind
        && QString::fromStdString(FItems.front().Text).compare(QString::fromStdString(text), Qt::CaseInsensitive) == 0) {
        FItems.front().CreatedAt = now;
        FItems.front().ExpiresAt = expires;
    } else {
        TMailNotificationItem item;
        item.CreatedAt = now;
        item.ExpiresAt = expires;
        // The new card starts at its final place and does not slide; the cards it pushes down do.
        item.CurrentY = FirstTop;
        item.Kind = AKind;
        item.Text = text;
        FItems.insert(FItems.begin(), std::move(item));
        TrimToCapacity();
    }
    UpdateTargets();
    show();
    // Raising the widget alone would leave it hidden behind siblings of its parents, so each
    // ancestor below the window is raised too.
    for (QWidget* widget = this; widget != nullptr && !widget->isWindow(); widget = widget->parentWidget())
        widget->raise();
    // The last tick may have slowed the timer to 100 ms; a new slide needs the short interval
    // again.
    FTimer->setInterval(20);
    FTimer->start();
    update();
}

void TMailNotificationStack::Clear()
{
    FItems.clear();
    FTimer->stop();
    hide();
    update();
}

void TMailNotificationStack::ApplyPalette(uint32_t ASurfaceColor, uint32_t ABorderColor, uint32_t ATextColor, uint32_t AAccentColor)
{
    FSurfaceColor = ASurfaceColor;
    FBorderColor = ABorderColor;
    FTextColor = ATextColor;
    FAccentColor = AAccentColor;
    update();
}

void TMailNotificationStack::AnimationTick()
{
    const uint64_t now = FTickCount();
    // Runs backwards so that erasing an item does not shift the ones still to be checked.
    for (size_t i = FItems.size(); i-- > 0;)
        if (FItems[i].ExpiresAt <= now)
            FItems.erase(FItems.begin() + static_cast<ptrdiff_t>(i));
    if (FItems.empty()) {
        FTimer->stop();
        hide();
        return;
    }
    UpdateTargets();
    bool moving = false;
    for (auto& item : FItems) {
        // Covers 28% of the remaining way per tick, so the card slows down as it arrives: from 4
        // towards 63 the first step is 16.52.
        item.CurrentY += (item.TargetY - item.CurrentY) * 0.28f;
        // Without this snap the card would only creep closer, and the exact comparison below would
        // keep the timer fast for longer.
        if (std::fabs(item.CurrentY - item.TargetY) < 0.15f)
            item.CurrentY = item.TargetY;
        moving = moving || item.CurrentY != item.TargetY;
    }
    // With all cards at rest the timer only watches for expiry, which may then be noticed about
    // 100 ms late.
    FTimer->setInterval(moving ? 20 : 100);
    update();
}

void TMailNotificationStack::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    // Cards dropped when the widget shrinks do not return when it grows.
    TrimToCapacity();
    UpdateTargets();
}

QRectF TMailNotificationStack::CardTextRect(float ATop) const
{
    const QRectF card(4, ATop, width() - 8, CardHeight);
    // For a width of 340 the card is 332 wide, and its text starts at 20 and is 304 × 42.
    return QRectF(card.left() + 16, card.top() + 5, card.width() - 28, CardHeight - 10);
}

namespace {

int WrappedHeight(const QFont& AFont, const QRectF& ARect, const QString& AText)
{
    // These flags must match the drawText call in paintEvent, or the measured wrapping would
    // differ from the drawn one.
    return QFontMetrics(AFont)
        .boundingRect(ARect.toAlignedRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, AText)
        .height();
}

// The text takes no more than two lines and fits the rectangle's height.
bool FitsTwoLines(const QFont& AFont, const QRectF& ARect, const QString& AText)
{
    const QFontMetrics metrics(AFont);
    const int height = WrappedHeight(AFont, ARect, AText);
    return height <= ARect.height() && height <= metrics.lineSpacing() + metrics.height();
}

}

QFont TMailNotificationStack::CardFont(const QString& AText) const
{
    QFont font(QStringLiteral("Tervane Sans"));
    // Starts at 16 pixels and goes down to 11. The smallest size is returned without a test, so
    // CardText has to check the fit again.
    font.setPixelSize(12 * 4 / 3);
    // One or two lines of text, not more, in the card's text rectangle.
    const QRectF room = CardTextRect(0);
    while (font.pixelSize() > SmallestTextPixelSize && !FitsTwoLines(font, room, AText))
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

QString TMailNotificationStack::CardText(const QString& AText, const QFont& AFont) const
{
    const QRectF room = CardTextRect(0);
    if (FitsTwoLines(AFont, room, AText))
        return AText;
    // Too long for two lines even in the smallest font: shortened at the end.
    QString text = AText;
    // Tests the text together with the ellipsis, since that is what gets drawn, and keeps at least
    // one character.
    while (text.size() > 1 && !FitsTwoLines(AFont, room, text + QString::fromUtf8("…")))
        text.chop(1);
    return text.trimmed() + QString::fromUtf8("…");
}

void TMailNotificationStack::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto& item : FItems) {
        const QRectF card(4, item.CurrentY, width() - 8, CardHeight);
        painter.setPen(QPen(QColor::fromRgba(WithAlpha(FBorderColor, 200)), 1));
        painter.setBrush(QColor::fromRgba(WithAlpha(FSurfaceColor, 236)));
        painter.drawRoundedRect(card, 7, 7);
        painter.setPen(QPen(QColor::fromRgba(BarColor(item.Kind)), 3));
        painter.drawLine(QPointF(card.left() + 2, card.top() + 8), QPointF(card.left() + 2, card.bottom() - 8));
        painter.setPen(QColor::fromRgba(FTextColor));
        const QString text = QString::fromStdString(item.Text);
        const QFont font = CardFont(text);
        painter.setFont(font);
        painter.drawText(CardTextRect(item.CurrentY), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, CardText(text, font));
    }
}

}
