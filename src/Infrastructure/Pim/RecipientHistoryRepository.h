#pragma once

// TSqliteRecipientHistoryRepository: every address the user has written to, with the
// display name last seen for it, how often and when it was last used, offered back for
// address completion (table recipient_history of the profile file, and the flag
// "recipient_history_seeded" in schema_info; module
// Velmora.Infrastructure.RecipientHistoryRepository).
//
// Address lists are split at ";" and at "," (a comma only once the piece holds an "@",
// so "Müller, Hans <h@example.org>" stays one recipient), never inside double quotes or
// angle brackets; "Name <address>" and bare addresses are read, "mailto:" is dropped,
// and an address must hold an "@" that is neither its first nor its last character and
// no blank. Invalid recipients are skipped. Splitting is linear in the list's length.
//
// Remember and RememberMessages run in one transaction (unless the caller holds one)
// under the file's write lease; searching only reads. The connection is not owned; an
// instance belongs to the thread of its context.

#include "Application/Contracts.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure {

class TSqliteConnection;

// One recipient of an address list.
struct TParsedRecipient {
    std::string DisplayName;
    std::string Address;

    bool operator==(const TParsedRecipient&) const = default;
};

// The valid recipients of an address list as typed in a header, in their order.
std::vector<TParsedRecipient> SplitRecipients(std::string_view AAddressList);

class TSqliteRecipientHistoryRepository : public Application::IRecipientHistoryRepository {
public:
    // Raises EArgumentNilException "AConnection" for a missing connection.
    explicit TSqliteRecipientHistoryRepository(TSqliteConnection* AConnection);
    static std::shared_ptr<TSqliteRecipientHistoryRepository> Create(TSqliteConnection* AConnection);

    bool IsEmpty() override;
    bool IsSeeded() override;
    void MarkSeeded() override;
    void Remember(
        const std::string& AToAddresses, const std::string& ACcAddresses, const std::string& ABccAddresses) override;
    void RememberMessages(const std::vector<Domain::TMailMessage>& AMessages) override;
    // Addresses or display names that begin with the trimmed prefix (wildcards taken
    // literally), addresses matching first, then by use count and last use; at most
    // AMaximumCount clamped to 1..25.
    std::vector<Application::TRecipientSuggestion> Search(const std::string& APrefix, int32_t AMaximumCount) override;

    static constexpr int32_t MaximumSuggestions = 25;

private:
    void RememberAddressList(std::string_view AAddressList, const std::string& ATimestamp);
    template <typename TWork>
    void InRememberTransaction(TWork AWork);

    TSqliteConnection* FConnection;
};

}
