/*
 * Builds a mail store in a temporary folder that a test can fill and then read through the
 * repository or directly with SQL. The constructor opens the database and runs its schema, puts
 * the repository on that connection, and adds the account and then the folders that refer to it.
 * The helpers share the one connection: folders are saved through the repository, while the other
 * rows are inserted with SQL and so skip whatever the repository does on saving. NewMessage
 * differs from the Add helpers in that it writes nothing.
 */
#pragma once

// A plain store file with the full schema, one IMAP account with an inbox and an
// archive folder, and a TSqliteMailRepository over it. Local changes and snoozes are
// written as rows, the way the queue and the message-state store write them.

#include "Core/Ids.h"
#include "Infrastructure/Mail/MailRepository.h"
#include "Infrastructure/Store/Database.h"
#include "Infrastructure/Store/Migrations.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include "../Store/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace MailStoreTesting {

using namespace Velmora;
using namespace Velmora::Infrastructure;

// When the full-text module is named "none", the store is built as by an engine without
// FTS5.
class TMailStore {
public:
    explicit TMailStore(const std::string& fullTextModule = "fts5")
    {
        // Must come before Open, whose schema run builds the full-text tables. The setting belongs
        // to no single store, so it is put back to "fts5" straight after and later stores are not
        // built with this one's choice.
        SetFullTextModule(fullTextModule);
        FDatabase.Open(FFolder.File("mailbox.db"), true, vwpBackground, "");
        SetFullTextModule("fts5");
        Repository = TSqliteMailRepository::Create(&FDatabase.Connection());
        AccountId = AddAccount("Test", "imap", 10);
        InboxId = AddFolder(AccountId, "Inbox", Domain::mfkInbox, "INBOX");
        ArchiveId = AddFolder(AccountId, "Archive", Domain::mfkArchive, "Archive");
    }

    // Members are destroyed in reverse order of declaration, so FDatabase would go before
    // Repository, which holds a bare pointer to its connection. The reset drops the fixture's
    // share first; a test that copied the pointer must release its copy before the fixture ends.
    ~TMailStore() { Repository.reset(); }

    TSqliteConnection& Connection() { return FDatabase.Connection(); }

    // Makes the file one of the placeholder form, as builds before the plain form wrote
    // them (the rows written so far hold no text outside ASCII).
    void UsePlaceholderForm()
    {
        // The row is the file's own record of its form, while the call below switches the
        // connection that is already open. Both have to change for file and connection to agree.
        Connection().Execute("DELETE FROM schema_info WHERE key = 'stored_text_form'");
        Connection().SetStoredTextForm(stfPlaceholders);
    }

    Core::TEntityId AddAccount(const std::string& name, const std::string& provider, int sortOrder, bool isDefault = false)
    {
        const Core::TEntityId id = Core::NewEntityId();
        auto q = Connection().Prepare(
            "INSERT INTO accounts (id, display_name, email_address, provider, is_default, is_enabled, sort_order, "
            "created_utc, updated_utc) VALUES (:id, :name, 'a@example.com', :provider, :is_default, 1, :sort_order, '', '')");
        // This insert bypasses the repository, so the name is encoded here to match the
        // connection's form: "Büro" stays as it is in a plain file and becomes
        // "B__VELMORA_UTF32_0000FC__ro" in a placeholder one.
        q.BindText(":id", id).BindText(":name", EncodeStoredText(name, Connection().StoredTextForm())).BindText(":provider", provider);
        q.BindInteger(":is_default", isDefault ? 1 : 0).BindInteger(":sort_order", sortOrder);
        q.Execute();
        return id;
    }

    Core::TEntityId AddFolder(const Core::TEntityId& account, const std::string& name, Domain::TMailFolderKind kind,
        const std::string& serverId, const std::string& syncToken = {})
    {
        Domain::TMailFolder folder;
        folder.Id = Core::NewEntityId();
        folder.AccountId = account;
        folder.DisplayName = name;
        folder.Kind = kind;
        folder.ServerId = serverId;
        folder.SyncToken = syncToken;
        Repository->SaveFolder(folder);
        return folder.Id;
    }

    // Only fills the object; the test saves it through Repository. The account is the fixture's
    // own even when the folder belongs to another, so set AccountId in that case.
    Domain::TMailMessage NewMessage(const Core::TEntityId& folder, const std::string& subject = "Hello")
    {
        Domain::TMailMessage m;
        m.Id = Core::NewEntityId();
        m.AccountId = AccountId;
        m.FolderId = folder;
        // A fresh conversation for each message; give several the same id to test them as one
        // thread.
        m.ConversationId = Core::NewEntityId();
        m.ServerId = "uid-" + m.Id.substr(0, 8);
        m.FromName = "Anna";
        m.FromAddress = "anna@example.com";
        m.ToAddresses = "bob@example.com";
        m.Subject = subject;
        m.Preview = subject;
        m.BodyText = "Body of " + subject;
        // The same time for each message, so a test of date order must set its own.
        m.ReceivedUtc = Core::TDateTime::Encode(2024, 5, 1, 12);
        return m;
    }

    // A pending operation of a message, as the queue writes it.
    void AddPendingOperation(const Core::TEntityId& message, Domain::TMailOperationKind kind, bool value,
        const Core::TEntityId& target = {}, const std::string& createdUtc = "2024-01-01T00:00:00.000Z")
    {
        // The source is the inbox wherever the message lies. Each call adds a row under a new id,
        // and rows with the default time tie on created_utc, so pass distinct times where order
        // matters.
        auto q = Connection().Prepare(
            "INSERT INTO mail_operations (id, message_id, account_id, source_folder_id, target_folder_id, "
            "message_server_id, operation_kind, bool_value, created_utc) VALUES (:id, :message_id, :account_id, "
            ":source, :target, 'uid', :kind, :value, :created)");
        q.BindText(":id", Core::NewEntityId()).BindText(":message_id", message).BindText(":account_id", AccountId);
        q.BindText(":source", InboxId).BindText(":target", target).BindInteger(":kind", kind);
        q.BindInteger(":value", value ? 1 : 0).BindText(":created", createdUtc);
        q.Execute();
    }

    void ClearPendingOperations() { Connection().Execute("DELETE FROM mail_operations"); }

    // A barrier that lives for `minutes` from now (negative: expired).
    void AddBarrier(const Core::TEntityId& message, Domain::TMailOperationKind kind, bool value, int minutes,
        const Core::TEntityId& target = {})
    {
        auto q = Connection().Prepare(
            "INSERT OR REPLACE INTO mail_mutation_barriers (message_id, account_id, source_folder_id, target_folder_id, "
            "message_server_id, operation_kind, bool_value, expires_utc) VALUES (:message_id, :account_id, :source, "
            ":target, 'uid', :kind, :value, :expires)");
        q.BindText(":message_id", message).BindText(":account_id", AccountId).BindText(":source", InboxId);
        q.BindText(":target", target).BindInteger(":kind", kind).BindInteger(":value", value ? 1 : 0);
        // With minutes = -5 at 12:00 the stored time is 11:55, already past.
        q.BindText(":expires", DateToStoredText(Core::TDateTime::Now().AddMinutes(minutes)));
        q.Execute();
    }

    void Snooze(const Core::TEntityId& message, int minutes)
    {
        // OR REPLACE deletes a clashing row before inserting, so other columns of that row fall
        // back to their defaults.
        auto q = Connection().Prepare(
            "INSERT OR REPLACE INTO outlook_message_state (message_id, snoozed_until_utc) VALUES (:id, :until)");
        q.BindText(":id", message).BindText(":until", DateToStoredText(Core::TDateTime::Now().AddMinutes(minutes)));
        q.Execute();
    }

    Core::TEntityId AddCategory(const std::string& name, uint32_t color)
    {
        const Core::TEntityId id = Core::NewEntityId();
        auto q = Connection().Prepare("INSERT INTO categories (id, name, color) VALUES (:id, :name, :color)");
        q.BindText(":id", id).BindText(":name", name).BindInteger(":color", color);
        q.Execute();
        return id;
    }

    void AssignCategory(const Core::TEntityId& message, const Core::TEntityId& category)
    {
        auto q = Connection().Prepare("INSERT INTO message_categories (message_id, category_id) VALUES (:m, :c)");
        q.BindText(":m", message).BindText(":c", category);
        q.Execute();
    }

    std::string ColumnOf(const Core::TEntityId& message, const std::string& column)
    {
        // A column name can't be bound as a parameter, so it is spliced into the SQL. The result
        // is the stored text, not decoded by the repository.
        auto q = Connection().Prepare("SELECT " + column + " AS value FROM messages WHERE id = :id");
        q.BindText(":id", message);
        // The marker tells a missing message from an empty column.
        return q.Step() ? q.ColumnText("value") : std::string("<no row>");
    }

    int64_t Count(const std::string& sql) { return Connection().QueryInteger(sql); }

    std::shared_ptr<TSqliteMailRepository> Repository;
    Core::TEntityId AccountId;
    Core::TEntityId InboxId;
    Core::TEntityId ArchiveId;

private:
    // Declared before FDatabase so that the database is destroyed first, while the folder holding
    // its file still exists.
    StoreTesting::TTempFolder FFolder;
    TVelmoraDatabase FDatabase;
};

}
