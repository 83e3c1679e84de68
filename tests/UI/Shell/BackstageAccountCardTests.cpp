// The File view's account card.

#include "UI/Shell/BackstageAccountCard.h"

#include <gtest/gtest.h>

namespace Velmora::UI {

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
        { { first, second }, "", "Kein E-Mail-Konto eingerichtet", "" },
        { { first }, "a3", "Kein E-Mail-Konto eingerichtet", "" },
        { {}, "a1", "Kein E-Mail-Konto eingerichtet", "" },
    };
    for (const TCase& c : cases) {
        const TVelBackstageAccountCard card = BackstageAccountCard(c.Accounts, c.Current);
        EXPECT_EQ(card.Title, c.Title) << c.Current;
        EXPECT_EQ(card.Address, c.Address) << c.Current;
    }
}

}
