#pragma once
// What a report reads its records from: the data-source interface that bands, tables and
// charts iterate, the in-memory source a host fills, the CSV source, the row snapshot the
// renderer works on (with views that share its rows), and the SQL-connection interface a
// host implements to offer its databases.

#include "velReport/Data/Values.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace velReport {

// Every error of the data sources. It derives from the general exception base, not from
// the report element error.
class EvrDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TvrFieldType : uint8_t { nftText, nftInteger, nftDecimal, nftFloat, nftBoolean, nftDate };

std::string VrFieldTypeCaption(TvrFieldType type);

struct TvrField {
    std::string Name;
    TvrFieldType FieldType = nftText;
    bool operator==(const TvrField&) const = default;
};

struct TvrSqlParam {
    std::string Name; // without its colon
    TvrValue Value;
};

class IvrDataSource {
public:
    virtual ~IvrDataSource() = default;
    virtual std::string GetName() const = 0;
    virtual int FieldCount() const = 0;
    virtual TvrField GetField(int index) const = 0;
    virtual void First() = 0;
    virtual bool Eof() const = 0;
    virtual void Next() = 0;
    // The field of the cursor's row; std::out_of_range behind the last row.
    virtual TvrValue GetValue(int fieldIndex) const = 0;
};

class IvrSqlConnection {
public:
    virtual ~IvrSqlConnection() = default;
    virtual std::string GetName() const = 0;
    virtual std::vector<std::string> TableNames() = 0;
    virtual std::vector<TvrField> TableFields(const std::string& table) = 0;
    // Runs the query; its result as a source of that name. Failures raise an exception with
    // a readable message, which the caller shows.
    virtual std::shared_ptr<IvrDataSource> OpenQuery(
        const std::string& sourceName, const std::string& sql, const std::vector<TvrSqlParam>& params)
        = 0;
};

// A loosely typed row value for TvrMemoryDataSource::AddRow: what a host has at hand.
struct TvrCurrencyArg {
    int64_t TenThousandths = 0;
};
class TvrRowArg {
public:
    TvrRowArg(std::nullptr_t) { }
    TvrRowArg(int value)
        : FValue(static_cast<int64_t>(value))
    {
    }
    TvrRowArg(int64_t value)
        : FValue(value)
    {
    }
    TvrRowArg(bool value)
        : FValue(value)
    {
    }
    TvrRowArg(double value)
        : FValue(value)
    {
    }
    TvrRowArg(TvrCurrencyArg value)
        : FValue(value)
    {
    }
    TvrRowArg(char value)
        : FValue(std::string(1, value))
    {
    }
    TvrRowArg(const char* value)
        : FValue(value ? std::string(value) : std::string())
    {
        if (!value)
            FValue = std::monostate();
    }
    TvrRowArg(std::string value)
        : FValue(std::move(value))
    {
    }
    TvrRowArg(const void* pointer)
    {
        if (pointer)
            FValue = TPointer {};
    }
    // The value before it is coerced to a field's type; EvrDataError for a pointer.
    TvrValue Value() const;

private:
    struct TPointer { };
    std::variant<std::monostate, int64_t, bool, double, TvrCurrencyArg, std::string, TPointer> FValue;
};

// Coerces a value to a field type (a null stays null).
TvrValue VrCoerceToField(const TvrValue& value, TvrFieldType type);

class TvrMemoryDataSource : public IvrDataSource {
public:
    explicit TvrMemoryDataSource(std::string name);

    // Returns the source, so that calls chain. Duplicate and empty names are accepted.
    TvrMemoryDataSource& AddField(std::string name, TvrFieldType type);
    // One value per field in field order, each coerced to its field's type.
    void AddRow(const std::vector<TvrRowArg>& values);
    // The values as they are.
    void AddValues(std::vector<TvrValue> values);
    int RowCount() const { return static_cast<int>(FRows.size()); }

    std::string GetName() const override { return FName; }
    int FieldCount() const override { return static_cast<int>(FFields.size()); }
    TvrField GetField(int index) const override { return FFields.at(static_cast<size_t>(index)); }
    void First() override { FCursor = 0; }
    bool Eof() const override { return FCursor >= FRows.size(); }
    void Next() override { ++FCursor; }
    TvrValue GetValue(int fieldIndex) const override;

protected:
    void CheckCount(size_t count) const;
    std::string FName;
    std::vector<TvrField> FFields;
    std::vector<std::vector<TvrValue>> FRows;
    size_t FCursor = 0;
};

class TvrCsvDataSource : public TvrMemoryDataSource {
public:
    // Reads the file whole as UTF-8 (a leading byte-order mark skipped) and loads it.
    static std::shared_ptr<TvrCsvDataSource> CreateFromFile(std::string name, const std::string& fileName);
    static std::shared_ptr<TvrCsvDataSource> FromText(std::string name, const std::string& text);

    explicit TvrCsvDataSource(std::string name)
        : TvrMemoryDataSource(std::move(name))
    {
    }
    // Declares the fields and appends the rows of a CSV text. The delimiter comes from the
    // header (";" before tab before ","), column types are inferred from all cells, and a
    // cell that does not convert stays text.
    void LoadText(const std::string& text);
    const std::string& FileName() const { return FFileName; }

private:
    std::string FFileName;
};

// The pieces of the CSV reader, open to tests.
std::vector<std::string> VrSplitCsvLine(std::string_view line, char delimiter);
TvrFieldType VrInferCsvFieldType(const std::vector<std::string_view>& cells);
TvrValue VrCsvCellValue(std::string_view cell, TvrFieldType type);
bool VrIsCsvDateText(std::string_view text);

// A snapshot of a source's rows. Views share its field list and row arrays.
class TvrDataTable {
public:
    using TRow = std::shared_ptr<const std::vector<TvrValue>>;

    explicit TvrDataTable(IvrDataSource& source);
    static std::unique_ptr<TvrDataTable> CreateView(const TvrDataTable& source, const std::vector<int>& rowIndexes);

    const std::string& Name() const { return FName; }
    const std::vector<TvrField>& Fields() const { return *FFields; }
    int FieldIndex(std::string_view name) const;
    int RowCount() const { return static_cast<int>(FRows.size()); }
    // Indexes are not checked: the caller passes indexes inside the table.
    const TvrValue& Value(int row, int field) const { return (*FRows[static_cast<size_t>(row)])[static_cast<size_t>(field)]; }
    const TRow& Row(int row) const { return FRows[static_cast<size_t>(row)]; }

private:
    TvrDataTable() = default;
    std::string FName;
    std::shared_ptr<const std::vector<TvrField>> FFields;
    std::vector<TRow> FRows;
};

// The ":Name" parameters of an SQL text in order of first appearance (quoted text and
// "::" casts skipped).
std::vector<std::string> VrSqlParameterNames(const std::string& sql);

} // namespace velReport
