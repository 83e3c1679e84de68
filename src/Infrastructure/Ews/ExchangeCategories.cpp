/*
 * Brings one mail item's category names in line with the categories stored for its message. Names
 * are compared by a folded key, so spellings that differ only in letter case count as one
 * category. The item's names are reduced to a unique list first; assignments missing from that
 * list are then removed, and the remaining names are looked up, created where unknown, and
 * assigned. The colour of a created category comes from a word search in its name.
 */
#include "Infrastructure/Ews/ExchangeCategories.h"

#include "Core/Utf8.h"

#include <unordered_map>
#include <unordered_set>

namespace Velmora::Infrastructure {

namespace {

// Lower case of ASCII letters and of the umlaut in "grün", the one non-ASCII colour word.
std::string FoldCategoryName(std::string_view AName)
{
    std::string folded = Core::AsciiLowerCase(AName);
    // Both byte pairs have the same length and the replacement does not match the search, so
    // searching again from the same position moves on and the loop ends.
    for (size_t at = folded.find("\xC3\x9C"); at != std::string::npos; at = folded.find("\xC3\x9C", at))
        folded.replace(at, 2, "\xC3\xBC");
    return folded;
}

}

uint32_t CategoryColorForName(std::string_view AName)
{
    struct TRule {
        std::initializer_list<const char*> Words;
        uint32_t Color;
    };
    // The order decides when a name holds words of several rules: "Rot-Orange" matches the first
    // rule and turns red. Words must stand in folded form, as they are searched in a folded name.
    static const TRule rules[] = {
        {{"rot", "red", "rouge", "rojo", "rosso"}, 0xFFE74856},
        {{"orange", "naranja", "aranc"}, 0xFFFF8C00},
        {{"gelb", "yellow", "jaune", "amarillo", "giall"}, 0xFFFFC83D},
        {{"gr\xC3\xBCn", "green", "vert", "verde"}, 0xFF16A765},
        {{"lila", "violet", "purple", "morado", "viola"}, 0xFF8E44AD},
    };
    std::string name = FoldCategoryName(AName);
    for (const TRule& rule : rules) {
        for (const char* word : rule.Words) {
            if (name.find(word) != std::string::npos)
                return rule.Color;
        }
    }
    return 0xFF2B78D4;
}

void SynchronizeMessageCategories(Application::ICategoryRepository* ACategories, const TEwsMailItem& AItem)
{
    if (!ACategories)
        return;
    const Core::TEntityId& messageId = AItem.Message.Id;
    std::vector<std::string> wanted;
    std::unordered_set<std::string> wantedKeys;
    for (const std::string& raw : AItem.Categories) {
        std::string name = Core::TrimCopy(raw);
        // Blank names are dropped, and of several spellings the first is kept: " Red " and "red"
        // give the one entry "Red".
        if (!name.empty() && wantedKeys.insert(FoldCategoryName(name)).second)
            wanted.push_back(std::move(name));
    }
    std::vector<Domain::TCategory> current = ACategories->GetMessageCategories(messageId);
    // Mail without categories on either side ends here, before the full category list is read.
    if (wanted.empty() && current.empty())
        return;
    std::unordered_set<Core::TEntityId> currentIds;
    for (const Domain::TCategory& category : current) {
        if (!wantedKeys.contains(FoldCategoryName(category.Name)))
            ACategories->RemoveFromMessage(messageId, category.Id);
        else
            currentIds.insert(category.Id);
    }
    if (wanted.empty())
        return;
    // The first category of each name, letter case ignored.
    std::unordered_map<std::string, Core::TEntityId> byName;
    for (const Domain::TCategory& category : ACategories->GetCategories())
        byName.emplace(FoldCategoryName(category.Name), category.Id);
    for (const std::string& name : wanted) {
        std::string key = FoldCategoryName(name);
        auto known = byName.find(key);
        if (known == byName.end()) {
            Domain::TCategory created {Core::StableEntityId("exchange-category", Core::AsciiLowerCase(name)), name, CategoryColorForName(name), {}};
            ACategories->SaveCategory(created);
            // The new category joins the map so that known points to a valid entry for the
            // assignment below.
            known = byName.emplace(key, created.Id).first;
        }
        if (!currentIds.contains(known->second)) {
            ACategories->AssignToMessage(messageId, known->second);
            currentIds.insert(known->second);
        }
    }
}

}
