#pragma once

// A fresh plain store file with the current schema and its seed, on one connection
// with foreign keys on and WAL, as the repository tests of accounts and automation use
// it. Removed with its folder.

#include "../Store/StoreTestSupport.h"

#include "Infrastructure/Store/DatabaseWriter.h"
#include "Infrastructure/Store/Migrations.h"
#include "Infrastructure/Store/Sqlite.h"

#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>
#include <string>

namespace Velmora::Infrastructure::RepositoryTesting {

class TRepositoryTestStore {
public:
    TRepositoryTestStore()
    {
        TSqliteOpenOptions options;
        options.Create = true;
        FConnection.Open(FFolder.File("store.db"), options);
        FConnection.Execute("PRAGMA foreign_keys=ON; PRAGMA journal_mode=WAL;");
        UpgradeSchema(FConnection);
    }

    TSqliteConnection& Connection() { return FConnection; }
    TSqliteConnection* ConnectionPtr() { return &FConnection; }

    int64_t Count(const std::string& sql) { return FConnection.QueryInteger(sql); }
    std::string Text(const std::string& sql) { return FConnection.QueryText(sql); }
    void Exec(const std::string& sql) { FConnection.Execute(sql); }

    // Leases taken on this file so far.
    int64_t Writes() { return ConnectionWriteMetrics(&FConnection).TotalWrites; }

    // Records, for every row that a statement inserts, updates or deletes in one of the
    // tables, whether the file's write lease was held at that moment (table
    // lease_probe: table_name, active).
    void InstallLeaseProbe(std::initializer_list<const char*> tables)
    {
        sqlite3_create_function(FConnection.Handle(), "lease_active", 0, SQLITE_UTF8, &FConnection, &LeaseActive, nullptr, nullptr);
        Exec("CREATE TABLE lease_probe(table_name TEXT NOT NULL, active INTEGER NOT NULL)");
        for (const char* table : tables)
            for (const char* event : {"INSERT", "UPDATE", "DELETE"})
                Exec(std::string("CREATE TRIGGER probe_") + table + "_" + event + " AFTER " + event + " ON " + table
                    + " BEGIN INSERT INTO lease_probe VALUES ('" + table + "', lease_active()); END");
    }

private:
    static void LeaseActive(sqlite3_context* context, int, sqlite3_value**)
    {
        auto* connection = static_cast<TSqliteConnection*>(sqlite3_user_data(context));
        sqlite3_result_int(context, ConnectionWriteMetrics(connection).Active ? 1 : 0);
    }

public:

private:
    StoreTesting::TTempFolder FFolder;
    TSqliteConnection FConnection;
};

}
