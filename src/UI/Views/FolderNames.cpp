/*
 * Turns stored folder and category names into names in the interface language. Each lookup trims
 * the stored name for the comparison only and passes a matching entry's key and German name to
 * LocalizedText. Where nothing matches, the caller gets the stored name back exactly as it came
 * in, surrounding blanks included.
 */
#include "UI/Views/FolderNames.h"

#include "Core/Utf8.h"
#include "Domain/DisplayNames.h"
#include "UI/Views/UiLocalization.h"

namespace Velmora::UI {

namespace {

struct TKindText {
    Domain::TMailFolderKind Kind;
    const char* Key;
};

// A standard kind without an entry here would find no key and keep its stored name, even if that
// name was never changed.
constexpr TKindText KindTexts[] = {
    { Domain::mfkInbox, "folder.standard.inbox" },
    { Domain::mfkDrafts, "folder.standard.drafts" },
    { Domain::mfkSent, "folder.standard.sent" },
    { Domain::mfkDeleted, "folder.standard.deleted" },
    { Domain::mfkJunk, "folder.standard.junk" },
    { Domain::mfkArchive, "folder.standard.archive" },
    { Domain::mfkOutbox, "folder.standard.outbox" },
};

}

std::string ShownFolderName(Domain::TMailFolderKind AKind, std::string_view AStoredName)
{
    const std::string_view name = Core::Trim(AStoredName);
    for (const Domain::TStandardFolderName& standard : Domain::StandardFolderNames) {
        if (standard.Kind != AKind)
            continue;
        // IMAP's inbox is "INBOX" on every server; nobody can rename it.
        const bool stored = name == standard.Name || (AKind == Domain::mfkInbox && Core::AsciiEqualsIgnoreCase(name, "INBOX"));
        // The kind matched but the name did not, so the folder was renamed: a sent folder called
        // "Projekte" leaves the loop here and is returned as "Projekte".
        if (!stored)
            break;
        for (const TKindText& text : KindTexts)
            if (text.Kind == AKind)
                return LocalizedText(text.Key, standard.Name);
    }
    return std::string(AStoredName);
}

std::string ShownFolderName(const Domain::TMailFolder& AFolder) { return ShownFolderName(AFolder.Kind, AFolder.DisplayName); }

std::string ShownCategoryName(std::string_view AStoredName)
{
    static constexpr struct {
        const char* Stored;
        const char* Key;
    } standard[] = {
        { "Rote Kategorie", "category.standard.red" },
        { "Orange Kategorie", "category.standard.orange" },
        { "Gelbe Kategorie", "category.standard.yellow" },
        { "Grüne Kategorie", "category.standard.green" },
        { "Blaue Kategorie", "category.standard.blue" },
        { "Violette Kategorie", "category.standard.purple" },
    };
    const std::string_view name = Core::Trim(AStoredName);
    // The comparison is exact, case included: "rote Kategorie" counts as the user's own name and
    // is not translated.
    for (const auto& category : standard)
        if (name == category.Stored)
            return LocalizedText(category.Key, category.Stored);
    return std::string(AStoredName);
}

}
