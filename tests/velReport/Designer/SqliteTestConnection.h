/*
 * Runs the wizard's SQL on a real engine, so that its tests see genuine schemas, rows and error
 * texts. A test fills the database through Run; TableNames and TableFields then read the schema
 * through Query, and OpenQuery binds the parameters and copies the rows into a memory source.
 * Statements for those three are compiled by Prepare, which throws SQLite's message when the text
 * is wrong. OpenQuery also records its calls and parameters for the test to check.
 */
#pragma once

// A database connection of the tests' own over an in-memory SQLite database: tables in
// the order they were created, fields typed by their declared type, queries with ":Name"
// parameters bound (never pasted into the text), results as memory sources.

#include "velReport/Data/DataSources.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace SqlWizardTesting {

class TSqliteTestConnection : public velReport::IvrSqlConnection {
public:
    explicit TSqliteTestConnection(std::string AName) : FName(std::move(AName))
    {
        // Each open of ":memory:" makes a separate, empty database that ends with its handle, so
        // connections share no tables.
        if (sqlite3_open(":memory:", &FDatabase) != SQLITE_OK)
            throw std::runtime_error("sqlite3_open");
    }
    ~TSqliteTestConnection() override { sqlite3_close(FDatabase); }
    // The object owns the handle; a copy would close it a second time.
    TSqliteTestConnection(const TSqliteTestConnection&) = delete;
    TSqliteTestConnection& operator=(const TSqliteTestConnection&) = delete;

    // sqlite3_exec takes several statements in one text, so a whole schema with its rows fits in
    // one call.
    void Run(const std::string& ASql)
    {
        char* error = nullptr;
        if (sqlite3_exec(FDatabase, ASql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            // Copied before the buffer, which SQLite allocated, is freed.
            const std::string message = error != nullptr ? error : "sqlite3_exec";
            sqlite3_free(error);
            throw std::runtime_error(message);
        }
    }

    std::string GetName() const override { return FName; }
    std::vector<std::string> TableNames() override
    {
        std::vector<std::string> names;
        // Ordering by rowid gives the order of creation.
        Query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid", {}, [&](sqlite3_stmt* AStatement) {
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(AStatement, 0)));
        });
        return names;
    }
    std::vector<velReport::TvrField> TableFields(const std::string& ATable) override
    {
        std::vector<velReport::TvrField> fields;
        Query("SELECT name, type FROM pragma_table_info(?1)", {ATable}, [&](sqlite3_stmt* AStatement) {
            const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(AStatement, 1));
            fields.push_back({reinterpret_cast<const char*>(sqlite3_column_text(AStatement, 0)),
                type == "INTEGER" ? velReport::nftInteger : type == "REAL" ? velReport::nftFloat : velReport::nftText});
        });
        if (fields.empty())
            throw std::runtime_error("Tabelle " + ATable + " gibt es nicht.");
        return fields;
    }
    std::shared_ptr<velReport::IvrDataSource> OpenQuery(
        const std::string& ASourceName, const std::string& ASql, const std::vector<velReport::TvrSqlParam>& AParams) override
    {
        // Counted and recorded before Prepare, so a query that fails to compile is seen too.
        ++Queries;
        LastParams = AParams;
        sqlite3_stmt* statement = Prepare(ASql);
        for (const velReport::TvrSqlParam& param : AParams) {
            // SQLite knows the parameter with its colon and numbers from 1; 0 means the statement
            // does not use it.
            const int index = sqlite3_bind_parameter_index(statement, (":" + param.Name).c_str());
            if (index == 0)
                continue;
            // A null value is bound as SQL NULL. For text, SQLITE_TRANSIENT makes SQLite take a
            // copy, since the string may end with the call.
            if (param.Value.IsNull())
                sqlite3_bind_null(statement, index);
            else
                sqlite3_bind_text(statement, index, param.Value.AsText().c_str(), -1, SQLITE_TRANSIENT);
        }
        auto source = std::make_shared<velReport::TvrMemoryDataSource>(ASourceName);
        // The columns are known before the first step, so a result without rows still names its
        // fields.
        const int columns = sqlite3_column_count(statement);
        for (int c = 0; c < columns; ++c)
            source->AddField(sqlite3_column_name(statement, c), velReport::nftText);
        int step = 0;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            std::vector<velReport::TvrValue> values;
            for (int c = 0; c < columns; ++c) {
                // A null pointer stands for SQL NULL; an empty text gives a valid pointer and
                // stays a value.
                const unsigned char* text = sqlite3_column_text(statement, c);
                values.push_back(text == nullptr ? velReport::TvrValue::Null()
                                                 : velReport::TvrValue::FromString(reinterpret_cast<const char*>(text)));
            }
            source->AddValues(std::move(values));
        }
        // Read before the statement is finalized, as later calls on the connection may replace the
        // message. It counts just when the loop ended on something other than SQLITE_DONE.
        const std::string error = sqlite3_errmsg(FDatabase);
        sqlite3_finalize(statement);
        if (step != SQLITE_DONE)
            throw std::runtime_error(error);
        return source;
    }

    int Queries = 0;
    std::vector<velReport::TvrSqlParam> LastParams;

private:
    sqlite3_stmt* Prepare(const std::string& ASql)
    {
        // The caller owns the returned statement and finalizes it. When compiling fails SQLite
        // leaves the pointer null, so there is nothing to release.
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(FDatabase, ASql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(FDatabase));
        return statement;
    }
    // Binds the texts to ?1, ?2 and so on, index 0 going to ?1. ARow must copy what it reads,
    // because column pointers hold just until the next step.
    template <typename TRow> void Query(const std::string& ASql, const std::vector<std::string>& ATexts, TRow ARow)
    {
        sqlite3_stmt* statement = Prepare(ASql);
        for (size_t i = 0; i < ATexts.size(); ++i)
            sqlite3_bind_text(statement, static_cast<int>(i + 1), ATexts[i].c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(statement) == SQLITE_ROW)
            ARow(statement);
        sqlite3_finalize(statement);
    }

    std::string FName;
    sqlite3* FDatabase = nullptr;
};

} // namespace SqlWizardTesting
