/*
 * Runs saved mail queries over the local store, and saves or deletes their definitions. Execute
 * parses the query into terms, has the store drop the rows it can rule out by itself, then tests
 * each returned message against the whole term list and sorts the matches.
 * SearchFolderScopeFolders decides which folders of each account are read. Paging state lives in a
 * cursor per folder, while the set of ids already taken spans all folders and accounts of one run.
 * Delete either removes a definition or leaves it disabled and marked for the roaming
 * synchronisation.
 */
#include "Application/SearchFolders/SearchFolderService.h"

#include "Application/SearchFolders/SearchFolderQuery.h"
#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Domain/MessageSorting.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace Velmora::Application {

namespace {

bool IsBlank(std::string_view AText)
{
    return AText.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The stored message in full with the summary's list fields kept; the summary itself
// when the store no longer has the message.
Domain::TMailMessage WithBody(IMailRepository& AMails, Domain::TMailMessage ASummary)
{
    Domain::TMailMessage full;
    if (!AMails.TryGetMessage(ASummary.Id, full))
        return ASummary;
    // The full record replaces the summary, so the list fields are carried over by hand. A further
    // summary field has to be copied here too, or body: queries would show the value of the stored
    // record instead.
    full.SummarySizeBytes = ASummary.SummarySizeBytes;
    full.SummaryCategoryText = ASummary.SummaryCategoryText;
    full.SummaryCategoryColor = ASummary.SummaryCategoryColor;
    full.SummaryEffectiveDateUtc = ASummary.SummaryEffectiveDateUtc;
    return full;
}

}

std::vector<Core::TEntityId> SearchFolderScopeFolders(const std::vector<Domain::TMailFolder>& AFolders,
    Domain::TSearchFolderScope AScope, const Core::TEntityId& ARootFolderId)
{
    std::vector<Core::TEntityId> result;
    if (AScope == Domain::sfsCurrentFolderTree) {
        // Walks down from the root through the children lists instead of up every parent
        // chain: linear in the number of folders, and a cycle of parent links is visited
        // once. A folder is admitted exactly when its parent chain reaches the root.
        std::unordered_multimap<std::string, size_t> children;
        bool rootListed = false;
        for (size_t i = 0; i < AFolders.size(); ++i) {
            if (AFolders[i].Id == ARootFolderId)
                rootListed = true;
            // A folder without a valid parent id is nobody's child, but it can still be the root
            // of the walk.
            if (Core::IsEntityId(AFolders[i].ParentId))
                children.emplace(AFolders[i].ParentId, i);
        }
        // Execute passes the same root for every account it reads; an account whose tree lacks
        // that root contributes no folders, even if some folder still names it as parent.
        if (!rootListed)
            return result;
        std::unordered_set<std::string> admitted {ARootFolderId};
        std::vector<std::string> pending {ARootFolderId};
        while (!pending.empty()) {
            // Moved out before the pop, because the push_back below may reallocate the vector.
            std::string parent = std::move(pending.back());
            pending.pop_back();
            auto [first, last] = children.equal_range(parent);
            for (auto it = first; it != last; ++it) {
                const auto& id = AFolders[it->second].Id;
                // insert reports false for an id seen before. With A under B and B under A, the
                // second visit to A pushes nothing and the loop ends.
                if (admitted.insert(id).second)
                    pending.push_back(id);
            }
        }
        // The walk visits folders in stack order, so a second pass over the list restores the
        // list's order. Search folders are dropped only here, which lets ordinary folders beneath
        // one still be reached.
        for (const auto& folder : AFolders)
            if (folder.Kind != Domain::mfkSearch && admitted.count(folder.Id))
                result.push_back(folder.Id);
        return result;
    }
    for (const auto& folder : AFolders) {
        if (folder.Kind == Domain::mfkSearch)
            continue;
        if (AScope == Domain::sfsCurrentFolder && folder.Id != ARootFolderId)
            continue;
        result.push_back(folder.Id);
    }
    return result;
}

TSearchFolderService::TSearchFolderService(std::shared_ptr<IAccountRepository> AAccounts,
    std::shared_ptr<IMailRepository> AMails, std::shared_ptr<ICategoryRepository> ACategories,
    std::shared_ptr<IOutlookFeatureRepository> AOutlook)
    : FAccounts(std::move(AAccounts))
    , FCategories(std::move(ACategories))
    , FMails(std::move(AMails))
    , FOutlook(std::move(AOutlook))
{
    // Tests the fields, not the parameters, which are empty after the moves above.
    if (!FAccounts || !FCategories || !FMails || !FOutlook)
        throw Core::EArgumentNilException("Search-folder dependencies must not be nil.");
}

std::vector<Domain::TMailMessage> TSearchFolderService::Execute(const Domain::TOutlookSearchFolder& ADefinition,
    int32_t AMaximum, Domain::TMailMessageSortField ASortField, bool ASortDescending)
{
    std::vector<Domain::TMailMessage> result;
    // A blank query has no terms, and an empty term list holds for every message, so it must stop
    // here rather than return the whole mailbox.
    if (!ADefinition.IsEnabled || IsBlank(ADefinition.QueryText))
        return result;

    const auto terms = ParseSearchFolderQuery(ADefinition.QueryText);
    const std::string prefilter = SearchFolderPrefilterText(ADefinition.QueryText);
    // Decides both whether full messages are loaded and whether the store's filter looks into
    // bodies, so the two tests work on the same texts. It is a plain substring test: "somebody:"
    // also switches it on, at the cost of extra loading.
    const bool needsBody = Core::AsciiLowerCase(ADefinition.QueryText).find("body:") != std::string::npos;
    const bool accountBound
        = ADefinition.Scope != Domain::sfsAllMailboxes && Core::IsEntityId(ADefinition.AccountId);

    // The store decides every term it can on its own columns and stops reading at the
    // page it was asked for; the whole query is then tested here, where the terms the
    // store leaves (categories, attachments) are decided. Pages grow from what is still
    // missing, so a first page of 50 reads about 50 rows when the store decides the query.
    const TMailSummaryFilter filter
        = SearchFolderStoreFilter(terms, ADefinition.IncludeAttachments, ADefinition.IncludeProperties, needsBody);
    constexpr int32_t SmallestPage = 16;
    constexpr int32_t LargestPage = 4096;
    std::unordered_set<std::string> taken;
    // Capped so that a huge limit does not reserve memory for matches that may never come; 0 or
    // less means no limit.
    if (AMaximum > 0)
        result.reserve(static_cast<size_t>(std::min(AMaximum, LargestPage)));
    for (const auto& account : FAccounts->GetAccounts()) {
        if (accountBound && account.Id != ADefinition.AccountId)
            continue;
        const auto folderIds
            = SearchFolderScopeFolders(FMails->GetFolderTree(account.Id), ADefinition.Scope, ADefinition.RootFolderId);
        for (const auto& folderId : folderIds) {
            TMailSummaryCursor cursor;
            // With a limit of 50 and 45 matches found, 5 are missing and the page is raised to 16;
            // with none found it is 50. The difference stays above 0 because reaching the limit
            // returns at once.
            int32_t page = AMaximum > 0 ? std::clamp(AMaximum - static_cast<int32_t>(result.size()), SmallestPage, LargestPage)
                                        : LargestPage;
            while (!cursor.Finished) {
                for (auto& summary : FMails->GetFilteredMessageSummaries(folderId, prefilter, filter, cursor, page)) {
                    Domain::TMailMessage message = needsBody ? WithBody(*FMails, std::move(summary)) : std::move(summary);
                    // Only matches are recorded as taken, so a rejected message that turns up in
                    // another folder is tested again.
                    if (taken.count(message.Id))
                        continue;
                    TSearchFolderFacts facts;
                    facts.IncludeAttachments = ADefinition.IncludeAttachments;
                    facts.IncludeProperties = ADefinition.IncludeProperties;
                    // Both callbacks hold message by reference, so they may be called only before
                    // it is moved into the result.
                    facts.CategoryNames = [this, &message] {
                        std::vector<std::string> names;
                        for (const auto& category : FCategories->GetMessageCategories(message.Id))
                            names.push_back(category.Name);
                        return names;
                    };
                    facts.Attachments = [this, &message] { return FMails->GetAttachments(message.Id); };
                    if (!SearchFolderQueryHolds(terms, message, facts))
                        continue;
                    // Must come before the move below, which may empty message.Id.
                    taken.insert(message.Id);
                    result.push_back(std::move(message));
                    // The limit cuts in reading order, before sorting: the result is the first
                    // matches found, put in order, not the top ones by the sort field.
                    if (AMaximum > 0 && static_cast<int32_t>(result.size()) >= AMaximum) {
                        Domain::SortMailMessages(result, ASortField, ASortDescending);
                        return result;
                    }
                }
                // Few matches in one page suggest a sparse folder, so pages double, for example
                // 50, 100, 200, up to 4096.
                page = std::min(page * 2, LargestPage);
            }
        }
    }
    Domain::SortMailMessages(result, ASortField, ASortDescending);
    return result;
}

void TSearchFolderService::Save(const Domain::TOutlookSearchFolder& ADefinition)
{
    FOutlook->SaveSearchFolder(ADefinition);
}

void TSearchFolderService::Delete(const Core::TEntityId& ADefinitionId)
{
    // Only the id is passed in, so the stored definition is looked up to learn whether a server
    // copy exists. The loop variable is a copy, as it may be changed and saved back.
    for (auto definition : FOutlook->GetSearchFolders(Core::EmptyEntityId())) {
        if (definition.Id != ADefinitionId)
            continue;
        if (definition.IsRoaming && !IsBlank(definition.ServerId)) {
            // Disabling makes Execute return nothing for this definition while the server copy
            // awaits removal.
            definition.IsEnabled = false;
            definition.LastError = "pending-delete";
            FOutlook->SaveSearchFolder(definition);
            // Falling through would delete the row just marked, and the pending mark with it.
            return;
        }
        break;
    }
    // Reached for local definitions, for roaming ones without a server id, and for ids not found
    // in the list.
    FOutlook->DeleteSearchFolder(ADefinitionId);
}

std::vector<Domain::TOutlookSearchFolder> TSearchFolderService::Definitions(const Core::TEntityId& AAccountId)
{
    return FOutlook->GetSearchFolders(AAccountId);
}

}
