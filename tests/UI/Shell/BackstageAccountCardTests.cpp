// The File view's account card.

#include "UI/Shell/BackstageAccountCard.h"

#include <gtest/gtest.h>

namespace Velmora::UI {

// The current account; the first one when the view has none of its own (the combined
// inbox) or its account has gone; "none" only without accounts.
TEST(BackstageAccountCard, ShowsTheCurrentAccountOrThatThereIsNone)
{
    Domain::TMailAccount first;
    first.Id = "a1";
    first.DisplayName = "Ines Berg";
    first.EmailAddress = "ines@example.test";
    Domain::TMailAccount second = first;
    second.Id = "a2";
    second.DisplayName = "Büro";
    second.EmailAddress = "buero@example.test";
    struct TCase {
        std::vector<Domain::TMailAccount> Accounts;
        Core::TEntityId Current;
        std::string Title, Address;
    };
    const TCase cases[] = {
        { { first, second }, "a2", "Büro", "buero@example.test" },
        { { first, second }, "a1", "Ines Berg", "ines@example.test" },
        { { first, second }, "", "Ines Berg", "ines@example.test" },
        { { second, first }, "", "Büro", "buero@example.test" },
        { { first }, "a3", "Ines Berg", "ines@example.test" },
        { {}, "a1", "Kein E-Mail-Konto eingerichtet", "" },
    };
    for (const TCase& c : cases) {
        const TVelBackstageAccountCard card = BackstageAccountCard(c.Accounts, c.Current);
        EXPECT_EQ(card.Title, c.Title) << c.Current;
        EXPECT_EQ(card.Address, c.Address) << c.Current;
    }
}

}
