#pragma once

// Row helpers shared by the source files of TSqliteOutlookFeatureRepository: reading an
// ordinal clamped into its enumeration, an encoded text, every row of a one-key query,
// and replacing the set of one owner in a transaction under the write lease.

#include "Infrastructure/Store/DatabaseWriter.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure::OutlookRows {

// A stored ordinal as a member of an enumeration whose last member is ALast: below 0
// gives the first member, above the last ordinal the last one.
template <typename TEnum>
TEnum ColumnEnum(const TSqliteStatement& S, std::string_view AColumn, TEnum ALast)
{
    const int64_t value = std::clamp<int64_t>(S.ColumnInteger(AColumn), 0, static_cast<int64_t>(ALast));
    return static_cast<TEnum>(value);
}

inline std::string ColumnDecoded(const TSqliteStatement& S, std::string_view AColumn)
{
    return DecodeStoredText(S.ColumnText(AColumn), S.StoredTextForm());
}

// Runs the query with its bound parameters and reads every row.
template <typename TRecord, typename TRead>
std::vector<TRecord> ReadAll(TSqliteStatement& AQuery, TRead ARead)
{
    std::vector<TRecord> result;
    while (AQuery.Step())
        result.push_back(ARead(AQuery));
    return result;
}

// Runs the query with its one bound key and reads every row.
template <typename TRecord, typename TRead>
std::vector<TRecord> ReadRows(TSqliteConnection& AConnection, std::string_view ASql, std::string_view AParameter,
    const std::string& AValue, TRead ARead)
{
    auto query = AConnection.Prepare(ASql);
    query.BindText(AParameter, AValue);
    return ReadAll<TRecord>(query, ARead);
}

// Replaces the set of one owner: under the lease and in one transaction, ADelete (which
// removes the owner's rows), then AInsert for every element in array order. Any error
// rolls the whole set back.
template <typename TRecord, typename TDelete, typename TInsert>
void ReplaceSet(TSqliteConnection* AConnection, TDelete ADelete, const std::vector<TRecord>& AElements, TInsert AInsert)
{
    const auto lease = AcquireWriteLease(AConnection);
    InTransaction(*AConnection, [&] {
        ADelete();
        for (const TRecord& element : AElements)
            AInsert(element);
    });
}

// ReplaceSet for an owner named by one key bound to AOwnerParameter of ADeleteSql.
template <typename TRecord, typename TInsert>
void ReplaceSet(TSqliteConnection* AConnection, std::string_view ADeleteSql, std::string_view AOwnerParameter,
    const std::string& AOwner, const std::vector<TRecord>& AElements, TInsert AInsert)
{
    ReplaceSet(
        AConnection, [&] { AConnection->Prepare(ADeleteSql).BindText(AOwnerParameter, AOwner).Execute(); }, AElements,
        AInsert);
}

}
