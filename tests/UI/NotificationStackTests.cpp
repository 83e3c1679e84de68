// The notification stack on an injected clock: what is shown, renewed and dropped, the
// capacity per height, the slide, expiry, and the green bar of saved cards.

#include "UI/Views/MailNotificationStack.h"

#include "ViewsTestSupport.h"

#include <QtCore/QTimer>
#include <QtGui/QFontMetrics>

#include <gtest/gtest.h>

using namespace Velmora::UI;

namespace {

struct TStack {
    TStack()
    {
        ViewsTest::EnsureWidgetApplication();
        Stack.SetTickCount([this] { return Now; });
    }
    TMailNotificationStack Stack;
    uint64_t Now = 1'000'000;
};

}

TEST(NotificationStack, WhatIsShownRenewedAndDropped)
{
    TStack s;
    s.Stack.ShowNotification("   ", mnkInformation);
    s.Stack.ShowNotification("Null", mnkInformation, 0);
    EXPECT_EQ(s.Stack.ActiveCount(), 0);
    EXPECT_TRUE(s.Stack.isHidden());
    s.Stack.ShowNotification(" Gespeichert ", mnkSaved, 25);
    ASSERT_EQ(s.Stack.ActiveCount(), 1);
    EXPECT_EQ(s.Stack.Items()[0].Text, "Gespeichert");
    EXPECT_EQ(s.Stack.Items()[0].ExpiresAt, s.Now + 10'000);
    // Renewed on top, in other letter case; another kind adds a card.
    s.Now += 500;
    s.Stack.ShowNotification("GESPEICHERT", mnkSaved);
    EXPECT_EQ(s.Stack.ActiveCount(), 1);
    EXPECT_EQ(s.Stack.Items()[0].ExpiresAt, s.Now + 3'000);
    s.Stack.ShowNotification("Gespeichert", mnkInformation);
    EXPECT_EQ(s.Stack.ActiveCount(), 2);
    // Equal to the second card, not the top one: a new card.
    s.Stack.ShowNotification("Gespeichert", mnkSaved);
    EXPECT_EQ(s.Stack.ActiveCount(), 3);
    s.Stack.SetDefaultDurationSeconds(-5);
    EXPECT_EQ(s.Stack.DefaultDurationSeconds(), 0);
    s.Stack.ShowNotification("Nichts", mnkNewMail);
    EXPECT_EQ(s.Stack.ActiveCount(), 3);
}

TEST(NotificationStack, CapacityFollowsTheHeight)
{
    TStack s;
    for (int i = 0; i < 5; ++i)
        s.Stack.ShowNotification("Karte " + std::to_string(i), mnkInformation);
    EXPECT_EQ(s.Stack.ActiveCount(), 4);
    EXPECT_EQ(s.Stack.Items().back().Text, "Karte 1");
    s.Stack.resize(340, 120);
    ASSERT_EQ(s.Stack.ActiveCount(), 2);
    EXPECT_EQ(s.Stack.Items()[0].Text, "Karte 4");
    EXPECT_EQ(s.Stack.Items()[1].TargetY, 63);
    s.Stack.resize(340, 100);
    EXPECT_EQ(s.Stack.ActiveCount(), 1);
    s.Stack.resize(340, 0);
    EXPECT_EQ(s.Stack.ActiveCount(), 1);
}

TEST(NotificationStack, CardsSlideAndExpire)
{
    TStack s;
    s.Stack.ShowNotification("Alt", mnkInformation, 2);
    s.Stack.ShowNotification("Neu", mnkSaved, 5);
    EXPECT_EQ(s.Stack.Items()[1].CurrentY, 4);
    s.Stack.AnimationTick();
    EXPECT_FLOAT_EQ(s.Stack.Items()[1].CurrentY, 4 + 59 * 0.28f);
    EXPECT_EQ(s.Stack.Timer()->interval(), 20);
    for (int i = 0; i < 60; ++i)
        s.Stack.AnimationTick();
    EXPECT_EQ(s.Stack.Items()[1].CurrentY, 63);
    EXPECT_EQ(s.Stack.Timer()->interval(), 100);
    s.Now += 2'000;
    s.Stack.AnimationTick();
    ASSERT_EQ(s.Stack.ActiveCount(), 1);
    s.Now += 3'000;
    s.Stack.AnimationTick();
    EXPECT_EQ(s.Stack.ActiveCount(), 0);
    EXPECT_FALSE(s.Stack.Timer()->isActive());
    EXPECT_TRUE(s.Stack.isHidden());
    // The saved bar stays green whatever the palette.
    s.Stack.ApplyPalette(0xFF202020, 0xFF404040, 0xFFEEEEEE, 0xFF4C9BE8);
    EXPECT_EQ(s.Stack.BarColor(mnkSaved), 0xE82D8A4Eu);
    EXPECT_EQ(s.Stack.BarColor(mnkNewMail), 0xE84C9BE8u);
}

// A card's text fits its card in at most two lines (it was clipped at the bottom): a short
// one in the card's font, two lines smaller where they need it, and a text longer than that
// shortened with "…".
TEST(NotificationStack, ACardsTextFitsItsCardInTwoLines)
{
    TStack f;
    const QRectF room = f.Stack.CardTextRect(0);
    const auto height = [&](const QString& AText, const QFont& AFont) {
        return QFontMetrics(AFont).boundingRect(room.toAlignedRect(), Qt::AlignLeft | Qt::TextWordWrap, AText).height();
    };
    const QString texts[] = {
        QStringLiteral("Notiz automatisch gespeichert."),
        QString::fromUtf8("Die Nachricht konnte nicht gesendet werden: der Server hat die Anmeldung abgelehnt."),
        QString::fromUtf8("Die Nachricht konnte nicht gesendet werden: der Server hat die Anmeldung abgelehnt, "
                          "weil das Kennwort abgelaufen ist, und verlangt eine neue Anmeldung im Browser des Anbieters."),
    };
    for (const QString& text : texts) {
        const QFont font = f.Stack.CardFont(text);
        const QString shown = f.Stack.CardText(text, font);
        EXPECT_GE(font.pixelSize(), TMailNotificationStack::SmallestTextPixelSize) << text.toStdString();
        EXPECT_LE(height(shown, font), room.height()) << text.toStdString();
        // Two lines at most: the first line's spacing and the second's height.
        EXPECT_LE(height(shown, font), QFontMetrics(font).lineSpacing() + QFontMetrics(font).height()) << text.toStdString();
    }
    EXPECT_EQ(f.Stack.CardFont(texts[0]).pixelSize(), 16);
    EXPECT_EQ(f.Stack.CardText(texts[0], f.Stack.CardFont(texts[0])), texts[0]);
    EXPECT_TRUE(f.Stack.CardText(texts[2], f.Stack.CardFont(texts[2])).endsWith(QString::fromUtf8("…")));
}
