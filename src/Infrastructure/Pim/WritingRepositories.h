#pragma once

// The texts the compose window inserts, per mail account, in the profile file:
// - TSqliteSignatureRepository (module Velmora.Infrastructure.SignatureRepository) over
//   signatures: at most one default for new messages and one for replies per account
//   (one signature may be both).
// - TSqliteWritingTemplateRepository (module
//   Velmora.Infrastructure.WritingTemplateRepository) over writing_templates: quick
//   parts and stationery, at most one default per account and kind; ReplaceTemplates
//   makes an account's set exactly the given one (roaming settings) and writes the
//   flags it receives as they are.
//
// A save that takes the default clears the flag on the others and writes the row in
// one transaction, so a failed save never leaves the account without its previous
// default. Template names are stored trimmed, signature names as given. Validation
// happens before anything is written; every write holds the file's write lease.
// The connection is not owned; an instance belongs to the thread of its context.

#include "Application/Contracts.h"

#include <memory>
#include <vector>

namespace Velmora::Infrastructure {

class TSqliteConnection;

class TSqliteSignatureRepository : public Application::ISignatureRepository {
public:
    // Raises EArgumentNilException "AConnection" for a missing connection.
    explicit TSqliteSignatureRepository(TSqliteConnection* AConnection);
    static std::shared_ptr<TSqliteSignatureRepository> Create(TSqliteConnection* AConnection);

    // The default for new messages first, then by name ignoring ASCII case.
    std::vector<Domain::TMailSignature> GetSignatures(const Core::TEntityId& AAccountId) override;
    // Raises EArgumentException "Signature IDs must be GUIDs.".
    void SaveSignature(const Domain::TMailSignature& ASignature) override;
    void DeleteSignature(const Core::TEntityId& ASignatureId) override;

private:
    TSqliteConnection* FConnection;
};

class TSqliteWritingTemplateRepository : public Application::IWritingTemplateRepository {
public:
    // Raises EArgumentNilException "AConnection" for a missing connection.
    explicit TSqliteWritingTemplateRepository(TSqliteConnection* AConnection);
    static std::shared_ptr<TSqliteWritingTemplateRepository> Create(TSqliteConnection* AConnection);

    // The default first, then by sort order, then by name ignoring ASCII case.
    std::vector<Domain::TWritingTemplate> GetTemplates(
        const Core::TEntityId& AAccountId, Domain::TWritingTemplateKind AKind) override;
    // Raises EArgumentException "Writing template IDs must be GUIDs." and "Writing
    // template name is required.".
    void SaveTemplate(const Domain::TWritingTemplate& ATemplate) override;
    void DeleteTemplate(const Core::TEntityId& ATemplateId) override;
    // Raises EArgumentException "Writing template account ID must be a GUID." and
    // "Roaming writing template is incomplete."; on any failure the previous set stays.
    void ReplaceTemplates(
        const Core::TEntityId& AAccountId, const std::vector<Domain::TWritingTemplate>& ATemplates) override;

private:
    TSqliteConnection* FConnection;
};

}
