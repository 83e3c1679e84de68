#pragma once

// The digest of what a synchronisation stored, which the sync benchmarks print: it must
// not change when a synchronizer gets faster. SHA-256 over the stored messages in the
// order of their server ids, each with its folder kind, the first Message-ID of its
// conversation instead of the conversation's made-up id, every stored column but the
// made-up ids and times, and its attachments with the sizes of their files.

#include "Infrastructure/Store/Sqlite.h"

#include <openssl/evp.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace Velmora::BenchSupport {

inline std::string Sha256Hex(std::string_view AText)
{
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(AText.data(), AText.size(), hash, &length, EVP_sha256(), nullptr);
    std::string hex;
    static const char digits[] = "0123456789abcdef";
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[hash[i] >> 4];
        hex += digits[hash[i] & 15];
    }
    return hex;
}

inline std::string StoredRowsDigest(Infrastructure::TSqliteConnection& AConnection)
{
    using namespace Velmora::Infrastructure;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    auto add = [&](std::string_view AText) {
        const uint64_t size = AText.size();
        EVP_DigestUpdate(context, &size, sizeof size);
        EVP_DigestUpdate(context, AText.data(), AText.size());
    };
    std::map<std::string, std::string> conversationNames;
    {
        auto names = AConnection.Prepare("SELECT conversation_id, min(internet_message_id) FROM messages GROUP BY conversation_id");
        while (names.Step())
            conversationNames[names.ColumnText(0)] = names.ColumnText(1);
    }
    auto rows = AConnection.Prepare("SELECT f.folder_kind, f.server_id, m.conversation_id, m.* FROM messages m "
                                    "JOIN folders f ON f.id = m.folder_id ORDER BY f.folder_kind, m.server_id, m.internet_message_id");
    auto attachments = AConnection.Prepare("SELECT file_name, content_type, content_id, size_bytes, is_inline, local_path "
                                           "FROM attachments WHERE message_id = :id ORDER BY file_name, size_bytes, content_id");
    int rowCount = 0;
    while (rows.Step()) {
        ++rowCount;
        add(rows.ColumnText(0));
        add(rows.ColumnText(1));
        add(conversationNames[rows.ColumnText(2)]);
        for (int column = 3; column < rows.ColumnCount(); ++column) {
            const std::string name = rows.ColumnName(column);
            if (name == "id" || name == "account_id" || name == "folder_id" || name == "conversation_id" || name == "created_utc"
                || name == "updated_utc")
                continue;
            add(name);
            add(rows.ColumnType(column) == sctNull ? std::string_view("(null)") : rows.ColumnTextView(column));
        }
        attachments.BindText(":id", rows.ColumnText("id"));
        while (attachments.Step()) {
            for (int column = 0; column < 5; ++column)
                add(attachments.ColumnTextView(column));
            std::error_code error;
            const auto size = std::filesystem::file_size(attachments.ColumnText(5), error);
            add(error ? std::string("(no file)") : std::to_string(size));
        }
        attachments.Reset();
    }
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, hash, &length);
    EVP_MD_CTX_free(context);
    std::string hex = std::to_string(rowCount) + " rows, sha256 ";
    static const char digits[] = "0123456789abcdef";
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[hash[i] >> 4];
        hex += digits[hash[i] & 15];
    }
    return hex;
}

}
