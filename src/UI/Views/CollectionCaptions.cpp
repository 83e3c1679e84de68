/*
 * Adds the account to captions that several accounts share, then puts the list in its shown order.
 * DistinguishCollections first counts the folded display names and gathers the account ids behind
 * each folded caption. Only then does it rewrite captions, so that the test for a shared caption
 * sees every caption as it was passed in. Sorting comes last because it compares the finished
 * captions.
 */
#include "UI/Views/CollectionCaptions.h"

#include "Core/Utf8.h"

#include <QtCore/QString>

#include <algorithm>
#include <map>
#include <set>

namespace Velmora::UI {

namespace {

QString Q(const std::string& AText) { return QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size())); }

// The key for comparing names: "ARBEIT" and "arbeit" fold to the same key. It is never shown.
std::string Folded(const std::string& AText) { return Q(Core::TrimCopy(AText)).toCaseFolded().toStdString(); }

}

std::string CaptionWithAccount(const std::string& ACaption, const std::string& AAccountName)
{
    const std::string account = Core::TrimCopy(AAccountName);
    return account.empty() ? ACaption : ACaption + " (" + account + ")";
}

void DistinguishCollections(std::vector<TListedCollection>& ACollections, const std::vector<Domain::TMailAccount>& AAccounts)
{
    // The accounts' names: the display name, or the address where the display name is
    // empty or borne by another account.
    std::map<std::string, int> displayNameUses;
    for (const Domain::TMailAccount& account : AAccounts)
        ++displayNameUses[Folded(account.DisplayName)];
    // Places count from 1, so that 0 is free for an id that matches no account and sorts before
    // every listed one.
    auto accountPlace = [&](const Core::TEntityId& AId) {
        for (size_t i = 0; i < AAccounts.size(); ++i)
            if (AAccounts[i].Id == AId)
                return static_cast<int>(i) + 1;
        return 0;
    };
    auto accountName = [&](const Core::TEntityId& AId) -> std::string {
        for (const Domain::TMailAccount& account : AAccounts)
            if (account.Id == AId) {
                const std::string name = Core::TrimCopy(account.DisplayName);
                if (name.empty() || displayNameUses[Folded(name)] > 1)
                    return Core::TrimCopy(account.EmailAddress);
                return name;
            }
        // With an empty name CaptionWithAccount returns the caption unchanged, so a collection
        // without a listed account stays plain even where its caption is shared.
        return {};
    };
    // The accounts each caption is used by.
    std::map<std::string, std::set<std::string>> accountsOfCaption;
    // A set of ids, not a count of collections: two collections "Privat" of one account give a set
    // of size 1 and keep their caption.
    for (const TListedCollection& collection : ACollections)
        accountsOfCaption[Folded(collection.Caption)].insert(collection.AccountId);
    for (TListedCollection& collection : ACollections) {
        const std::string folded = Folded(collection.Caption);
        if (accountsOfCaption[folded].size() > 1)
            collection.Caption = CaptionWithAccount(collection.Caption, accountName(collection.AccountId));
    }
    std::stable_sort(ACollections.begin(), ACollections.end(), [&](const TListedCollection& A, const TListedCollection& B) {
        const int byName = Q(A.Caption).compare(Q(B.Caption), Qt::CaseInsensitive);
        if (byName != 0)
            return byName < 0;
        const int placeA = accountPlace(A.AccountId);
        const int placeB = accountPlace(B.AccountId);
        if (placeA != placeB)
            return placeA < placeB;
        return A.Key < B.Key;
    });
}

}
