#pragma once

// The mail store of the editor's compose-road tests: in memory, with one account
// ("Erika <erika@example.test>") and its drafts folder, as the compose service needs them
// to make a reply and store its draft.

#include "../Infrastructure/Imap/InMemoryMailRepository.h"

#include <memory>
#include <string>
#include <vector>

namespace RichEditorTesting {

inline std::shared_ptr<Velmora::Infrastructure::Testing::TInMemoryMailRepository> MakeComposeRoadMails(
    const std::string& AAccountId) {
  using namespace Velmora;
  using ::testing::_;
  auto mails = std::make_shared<Infrastructure::Testing::TInMemoryMailRepository>();
  Domain::TMailAccount account;
  account.Id = AAccountId;
  account.DisplayName = "Erika";
  account.EmailAddress = "erika@example.test";
  Domain::TMailFolder drafts;
  drafts.Id = "drafts";
  drafts.AccountId = AAccountId;
  drafts.Kind = Domain::mfkDrafts;
  mails->Folders.push_back(drafts);
  ON_CALL(*mails, GetAccounts()).WillByDefault([account] { return std::vector<Domain::TMailAccount>{account}; });
  ON_CALL(*mails, TryGetFolderByKind(_, _, _))
      .WillByDefault([repository = mails.get()](const Core::TEntityId&, Domain::TMailFolderKind AKind,
                         Domain::TMailFolder& AFolder) {
        for (const auto& folder : repository->Folders)
          if (folder.Kind == AKind) {
            AFolder = folder;
            return true;
          }
        return false;
      });
  return mails;
}

}  // namespace RichEditorTesting
