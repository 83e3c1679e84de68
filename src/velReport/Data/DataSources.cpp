/*
 * Turns host values and CSV text into typed rows behind a forward cursor, copies such rows into
 * tables, and finds the parameters of an SQL text. A CSV text is cut into lines, then into cells
 * grouped by column; each column gets a type from its cells, the cells are converted, and the rows
 * go in through AddValues. Host rows come through AddRow, which coerces them to the declared
 * fields, so the fields have to be declared first. TvrDataTable drains a source through First, Eof
 * and Next and from then on no longer depends on it.
 */
#include "velReport/Data/DataSources.h"

#include "velReport/Data/TextUnits.h"

#include <unicode/uchar.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace velReport {

std::string VrFieldTypeCaption(TvrFieldType type)
{
    switch (type) {
    case nftText:
        return "Text";
    case nftInteger:
        return "Ganzzahl";
    case nftDecimal:
        return "Dezimal";
    case nftFloat:
        return "Zahl";
    case nftBoolean:
        return "Ja/Nein";
    case nftDate:
        return "Datum";
    }
    // Reached for a value outside the enumeration, which is captioned as text.
    return "Text";
}

// ---- Row values ------------------------------------------------------------------------

TvrValue TvrRowArg::Value() const
{
    struct TVisitor {
        TvrValue operator()(std::monostate) const { return TvrValue::Null(); }
        TvrValue operator()(int64_t v) const { return TvrValue::FromInt(v); }
        TvrValue operator()(bool v) const { return TvrValue::FromBool(v); }
        TvrValue operator()(double v) const { return TvrValue::FromFloat(v); }
        // The amount is passed on in ten-thousandths without scaling: 12.5 arrives as 125000.
        TvrValue operator()(TvrCurrencyArg v) const { return TvrValue::FromDecimal(v.TenThousandths); }
        TvrValue operator()(const std::string& v) const { return TvrValue::FromString(v); }
        // Holds for pointers that are not null; the constructor leaves a null pointer as the empty
        // alternative, which becomes a null value.
        TvrValue operator()(TPointer) const { throw EvrDataError("Zeiger als Wert nicht möglich."); }
    };
    return std::visit(TVisitor {}, FValue);
}

// Converts where the kind differs from the field's. Decimal and date fields accept certain kinds
// only and return others unchanged, so a boolean given to a decimal field stays a boolean and an
// integer given to a date field stays an integer.
TvrValue VrCoerceToField(const TvrValue& value, TvrFieldType type)
{
    if (value.IsNull())
        return value;
    switch (type) {
    case nftText:
        return value.Kind == vkString ? value : TvrValue::FromString(value.AsText());
    case nftInteger:
        return value.Kind == vkInt ? value : TvrValue::FromInt(value.AsInteger());
    case nftDecimal:
        if (value.Kind == vkInt || value.Kind == vkFloat || value.Kind == vkString)
            return TvrValue::FromDecimal(value.AsDecimal());
        return value;
    case nftFloat:
        return value.Kind == vkFloat ? value : TvrValue::FromFloat(value.AsFloat());
    case nftBoolean:
        return value.Kind == vkBool ? value : TvrValue::FromBool(value.AsBoolean());
    case nftDate:
        if (value.Kind == vkFloat)
            return TvrValue::FromDate(value.F);
        if (value.Kind == vkString)
            return TvrValue::FromDate(value.AsDateTime());
        return value;
    }
    return value;
}

// ---- Memory source ---------------------------------------------------------------------

TvrMemoryDataSource::TvrMemoryDataSource(std::string name)
    : FName(std::move(name))
{
}

// Rows are checked against the fields known at the time they are added. A field declared after a
// row leaves that row short, and GetValue on the new column then throws std::out_of_range.
TvrMemoryDataSource& TvrMemoryDataSource::AddField(std::string name, TvrFieldType type)
{
    FFields.push_back({ std::move(name), type });
    return *this;
}

void TvrMemoryDataSource::CheckCount(size_t count) const
{
    if (count != FFields.size())
        throw EvrDataError(FName + ": " + std::to_string(count) + " Werte für " + std::to_string(FFields.size()) + " Felder.");
}

void TvrMemoryDataSource::AddRow(const std::vector<TvrRowArg>& values)
{
    CheckCount(values.size());
    // The row is built aside, so a value that cannot be converted throws before FRows changes.
    std::vector<TvrValue> row;
    row.reserve(values.size());
    for (size_t k = 0; k < values.size(); ++k)
        row.push_back(VrCoerceToField(values[k].Value(), FFields[k].FieldType));
    FRows.push_back(std::move(row));
}

void TvrMemoryDataSource::AddValues(std::vector<TvrValue> values)
{
    // Checks the count but not the kinds, which lets the CSV reader store a text in a number
    // column.
    CheckCount(values.size());
    FRows.push_back(std::move(values));
}

TvrValue TvrMemoryDataSource::GetValue(int fieldIndex) const
{
    // A new source already stands on its first row, as the cursor begins at 0. A negative field
    // index turns into a huge size_t, which at() refuses.
    if (FCursor >= FRows.size())
        throw std::out_of_range("Zeilenindex außerhalb des gültigen Bereichs.");
    return FRows[FCursor].at(static_cast<size_t>(fieldIndex));
}

// ---- CSV -------------------------------------------------------------------------------

namespace {

// Cuts every byte up to the space from both ends, tabs and other control characters included. The
// cast to unsigned char matters: where char is signed, the bytes of a UTF-8 umlaut are negative
// and would be cut as well.
std::string_view TrimCsvBlanks(std::string_view text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ')
        --end;
    return text.substr(begin, end - begin);
}

// A decimal as the CSV reader reads one: "1.234,50" (points removed, the first comma the
// separator), or else the text as it stands ("1.5").
bool TryCsvDecimal(std::string_view trimmed, int64_t& value)
{
    // "1.234,50" becomes "1234.50". Points are dropped only when there is a comma, so "1.5" goes
    // to the converter as it stands and is not read as 15. A second comma stays in the text and is
    // left to the converter to judge.
    if (trimmed.find(',') != std::string_view::npos) {
        std::string german;
        german.reserve(trimmed.size());
        bool separator = false;
        for (char c : trimmed) {
            if (c == '.')
                continue;
            if (c == ',' && !separator) {
                german += '.';
                separator = true;
                continue;
            }
            german += c;
        }
        if (VrTryTextToDecimal(german, value))
            return true;
    }
    return VrTryTextToDecimal(trimmed, value);
}

// The inference test for decimals: the points removed and the first comma made the
// separator, or else the text itself.
bool IsCsvDecimalCell(std::string_view trimmed)
{
    // Wider than TryCsvDecimal, because points are dropped even without a comma: "1.234.567" is
    // tested as "1234567". A cell that passes here can still fail the conversion, and
    // VrCsvCellValue then keeps it as text.
    std::string german;
    german.reserve(trimmed.size());
    bool separator = false;
    for (char c : trimmed) {
        if (c == '.')
            continue;
        if (c == ',' && !separator) {
            german += '.';
            separator = true;
            continue;
        }
        german += c;
    }
    int64_t value = 0;
    return VrTryTextToDecimal(german, value) || VrTryTextToDecimal(trimmed, value);
}

bool TryCsvDate(std::string_view trimmed, double& date)
{
    // Keeps short numbers from passing as dates: "1.1.24" has six characters and is refused, while
    // "01.01.24" has eight and goes on to the parsers.
    if (VrCodePointCount(trimmed) < 8)
        return false;
    return VrTryReportDateText(trimmed, date) || VrTryIsoDateText(trimmed, date);
}

// Splits a line into the cells' views; quoted cells that need their quotes removed are
// built in scratch (which must not reallocate while the views live: reserved by the caller).
void SplitCsvCells(std::string_view line, char delimiter, std::vector<std::string_view>& cells, std::string& scratch)
{
    // A field is in one of three states: plain, inside quotes, or after a closing quote. The line
    // a;"b;""c""";d gives the cells a, b;"c" and d; the first and last are views into the line,
    // the middle one is built in scratch.
    cells.clear();
    size_t fieldStart = 0;
    bool inQuotes = false;
    bool plain = true; // no quote seen in this field: a view into the line serves
    // Scratch is shared by all cells and, in LoadText, by all lines, so this marks where the
    // current field's text begins.
    size_t scratchStart = scratch.size();
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (plain) {
            if (c == delimiter) {
                cells.push_back(line.substr(fieldStart, i - fieldStart));
                fieldStart = i + 1;
                continue;
            }
            if (c == '"') {
                plain = false;
                inQuotes = true;
                scratchStart = scratch.size();
                // Text in front of the first quote belongs to the cell: ab"c;d" gives abc;d.
                scratch.append(line.substr(fieldStart, i - fieldStart));
            }
            continue;
        }
        if (inQuotes) {
            if (c == '"') {
                // A doubled quote stands for one quote character; the second one is skipped so
                // that it does not close the field.
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    scratch += '"';
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                scratch += c;
            }
            continue;
        }
        // A quote after a closed one opens the quotes again, so a delimiter behind it is text once
        // more.
        if (c == '"') {
            inQuotes = true;
        } else if (c == delimiter) {
            // The view ends where scratch ends now; later appends go behind it and do not change
            // it.
            cells.push_back(std::string_view(scratch).substr(scratchStart));
            plain = true;
            fieldStart = i + 1;
        } else {
            scratch += c;
        }
    }
    // The last field has no delimiter after it and is added here. An empty line therefore gives
    // one empty cell, and "a;" gives two.
    if (plain)
        cells.push_back(line.substr(fieldStart));
    else
        cells.push_back(std::string_view(scratch).substr(scratchStart));
}

} // namespace

std::vector<std::string> VrSplitCsvLine(std::string_view line, char delimiter)
{
    std::vector<std::string_view> cells;
    std::string scratch;
    // Each input character adds at most one character to scratch, so this size is enough and the
    // views stay valid until they are copied into strings.
    scratch.reserve(line.size());
    SplitCsvCells(line, delimiter, cells, scratch);
    return std::vector<std::string>(cells.begin(), cells.end());
}

bool VrIsCsvDateText(std::string_view text)
{
    // Does not trim, so blanks would count towards the minimum length; VrInferCsvFieldType passes
    // trimmed text.
    double date = 0;
    return TryCsvDate(text, date);
}

TvrFieldType VrInferCsvFieldType(const std::vector<std::string_view>& cells)
{
    // A column starts as everything and loses the types its cells contradict. While all cells are
    // integers the other two tests are not run, which saves work on integer columns and makes the
    // second pass below necessary.
    bool any = false, integers = true, decimals = true, dates = true;
    for (std::string_view cell : cells) {
        std::string_view trimmed = TrimCsvBlanks(cell);
        if (trimmed.empty())
            continue;
        any = true;
        int64_t number = 0;
        if (integers && !VrTryTextToInt64(trimmed, number))
            integers = false;
        if (!integers) {
            if (decimals && !IsCsvDecimalCell(trimmed))
                decimals = false;
            if (dates && !VrIsCsvDateText(trimmed))
                dates = false;
        }
        if (!integers && !decimals && !dates)
            break;
    }
    // A column of blank cells, or of no cells at all, is text.
    if (!any)
        return nftText;
    // Integers win over dates, so a column of digits only, such as 20240131, stays an integer
    // column.
    if (integers)
        return nftInteger;
    // The integer cells seen before the first non-integer one still count for the others.
    if (dates || decimals) {
        // For "5" and "01.02.2024" the first loop tests only the second cell as a date. Here "5"
        // is tested too and, being shorter than eight characters, rules dates out.
        for (std::string_view cell : cells) {
            std::string_view trimmed = TrimCsvBlanks(cell);
            int64_t number = 0;
            if (trimmed.empty() || !VrTryTextToInt64(trimmed, number))
                continue;
            if (dates && !VrIsCsvDateText(trimmed))
                dates = false;
            if (decimals && !IsCsvDecimalCell(trimmed))
                decimals = false;
        }
    }
    // Dates go before decimals because a date can pass both tests: without its points "01.02.2024"
    // is "01022024".
    if (dates)
        return nftDate;
    if (decimals)
        return nftDecimal;
    return nftText;
}

TvrValue VrCsvCellValue(std::string_view cell, TvrFieldType type)
{
    std::string_view trimmed = TrimCsvBlanks(cell);
    // Blank cells become null in every type, quoted empty ones included.
    if (trimmed.empty())
        return TvrValue::Null();
    switch (type) {
    case nftInteger: {
        int64_t value = 0;
        if (VrTryTextToInt64(trimmed, value))
            return TvrValue::FromInt(value);
        break;
    }
    case nftDecimal: {
        int64_t value = 0;
        if (TryCsvDecimal(trimmed, value))
            return TvrValue::FromDecimal(value);
        break;
    }
    case nftDate: {
        double date = 0;
        if (TryCsvDate(trimmed, date))
            return TvrValue::FromDate(date);
        break;
    }
    default:
        break;
    }
    // Text, and what did not convert, is kept with its outer blanks: " ab " stays " ab ".
    return TvrValue::FromString(std::string(cell));
}

void TvrCsvDataSource::LoadText(const std::string& input)
{
    // Outside text: invalid UTF-8 becomes U+FFFD before any of it is kept.
    std::string repaired;
    // Valid input is used in place without a copy. All views below point into this text, so input
    // and repaired have to outlive them.
    const std::string* textPointer = &input;
    if (!VrIsValidUtf8(input)) {
        repaired = VrRepairUtf8(input);
        textPointer = &repaired;
    }
    std::string_view text = *textPointer;

    // 1. Lines end at CR LF, a lone CR or a lone LF; a final break adds no line.
    std::vector<std::string_view> lines;
    lines.reserve(text.size() / 64 + 1);
    size_t start = 0;
    // Breaks are found without regard to quotes, so a quoted cell cannot run over several lines.
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\n' && c != '\r')
            continue;
        lines.push_back(text.substr(start, i - start));
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    // 2. Blank lines at the end go.
    while (!lines.empty() && TrimCsvBlanks(lines.back()).empty())
        lines.pop_back();
    if (lines.empty())
        throw EvrDataError("CSV ohne Kopfzeile.");

    // 3. The delimiter comes from the header.
    std::string_view header = lines[0];
    // Mere presence decides, not the count: "Name;Preis,EUR" is split at the semicolon. A header
    // with none of the three characters gives a single column.
    char delimiter = header.find(';') != std::string_view::npos ? ';' : header.find('\t') != std::string_view::npos ? '\t' : ',';
    // 4. Names.
    std::vector<std::string> names = VrSplitCsvLine(header, delimiter);
    for (size_t k = 0; k < names.size(); ++k) {
        std::string_view trimmed = TrimCsvBlanks(names[k]);
        // Unnamed columns are numbered from 1: "Id;;Preis" gives Id, Feld2 and Preis.
        names[k] = trimmed.empty() ? "Feld" + std::to_string(k + 1) : std::string(trimmed);
    }
    const size_t columns = names.size();

    // 5. Cells, column by column (views into the text or into the scratch of unquoted cells).
    std::string scratch;
    // Reserved for the whole text, since the cells of all lines stay in scratch until the rows are
    // built. Each byte of the text adds at most one byte, so scratch does not reallocate under the
    // views.
    scratch.reserve(text.size());
    // Grouped by column because the type inference needs all cells of a column at once.
    std::vector<std::vector<std::string_view>> byColumn(columns);
    for (auto& column : byColumn)
        column.reserve(lines.size() - 1);
    std::vector<std::string_view> cells;
    for (size_t l = 1; l < lines.size(); ++l) {
        SplitCsvCells(lines[l], delimiter, cells, scratch);
        if (cells.size() != columns)
            throw EvrDataError("CSV Zeile " + std::to_string(l + 1) + ": " + std::to_string(cells.size()) + " Werte, erwartet "
                + std::to_string(columns) + ".");
        for (size_t k = 0; k < columns; ++k)
            byColumn[k].push_back(cells[k]);
    }

    // 6. Types; 7. rows.
    std::vector<TvrFieldType> types(columns);
    for (size_t k = 0; k < columns; ++k)
        types[k] = VrInferCsvFieldType(byColumn[k]);
    std::vector<TvrField> fields;
    for (size_t k = 0; k < columns; ++k)
        fields.push_back({ names[k], types[k] });
    std::vector<std::vector<TvrValue>> rows(lines.size() - 1);
    for (size_t r = 0; r < rows.size(); ++r) {
        rows[r].reserve(columns);
        for (size_t k = 0; k < columns; ++k)
            rows[r].push_back(VrCsvCellValue(byColumn[k][r], types[k]));
    }
    // Nothing is kept until the whole text has been read.
    for (TvrField& field : fields)
        FFields.push_back(std::move(field));
    // The fields have to be in place first, as AddValues checks each row against them. For the
    // same reason the source must have no fields before the load.
    for (auto& row : rows)
        AddValues(std::move(row));
}

std::shared_ptr<TvrCsvDataSource> TvrCsvDataSource::FromText(std::string name, const std::string& text)
{
    auto source = std::make_shared<TvrCsvDataSource>(std::move(name));
    source->LoadText(text);
    return source;
}

std::shared_ptr<TvrCsvDataSource> TvrCsvDataSource::CreateFromFile(std::string name, const std::string& fileName)
{
    // Checked before opening, since a directory may open as a stream on some systems; the size
    // found here also sets the buffer.
    struct stat status { };
    if (::stat(fileName.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        throw EvrDataError("CSV-Datei nicht gefunden: " + fileName);
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw std::runtime_error("Datei kann nicht geöffnet werden: " + fileName + " (" + std::strerror(errno) + ")");
    std::string text;
    text.resize(static_cast<size_t>(status.st_size));
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Cut to the bytes really read, in case the file became shorter after the size was taken.
    text.resize(static_cast<size_t>(in.gcount()));
    // A mark left in place would become part of the first column name, because TrimCsvBlanks does
    // not cut such bytes.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    auto source = std::make_shared<TvrCsvDataSource>(std::move(name));
    source->FFileName = fileName;
    source->LoadText(text);
    return source;
}

// ---- Tables ----------------------------------------------------------------------------

TvrDataTable::TvrDataTable(IvrDataSource& source)
    : FName(source.GetName())
{
    auto fields = std::make_shared<std::vector<TvrField>>();
    const int count = source.FieldCount();
    for (int k = 0; k < count; ++k)
        fields->push_back(source.GetField(k));
    FFields = std::move(fields);
    // Rewinds the source and leaves its cursor behind the last row, so a caller in the middle of
    // an iteration loses its place.
    source.First();
    while (!source.Eof()) {
        auto row = std::make_shared<std::vector<TvrValue>>();
        row->reserve(static_cast<size_t>(count));
        for (int k = 0; k < count; ++k)
            row->push_back(source.GetValue(k));
        FRows.push_back(std::move(row));
        source.Next();
    }
}

// Copies row pointers, not values, so a view is cheap and stays valid after the source table is
// gone. Order and repeats are kept: the indexes 2, 0, 0 give three rows, the last two sharing one
// array. An index outside the table, negative ones included, throws std::out_of_range.
std::unique_ptr<TvrDataTable> TvrDataTable::CreateView(const TvrDataTable& source, const std::vector<int>& rowIndexes)
{
    std::unique_ptr<TvrDataTable> view(new TvrDataTable());
    view->FName = source.FName;
    view->FFields = source.FFields;
    view->FRows.reserve(rowIndexes.size());
    for (int index : rowIndexes)
        view->FRows.push_back(source.FRows.at(static_cast<size_t>(index)));
    return view;
}

// Ignores case for ASCII letters only: "PREIS" finds "Preis", but an umlaut has to match byte for
// byte. With duplicate names the first field wins; -1 means no match.
int TvrDataTable::FieldIndex(std::string_view name) const
{
    const std::vector<TvrField>& fields = *FFields;
    for (size_t k = 0; k < fields.size(); ++k) {
        const std::string& candidate = fields[k].Name;
        if (candidate.size() != name.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i) {
            char a = candidate[i], b = name[i];
            if (a >= 'A' && a <= 'Z')
                a = static_cast<char>(a + 32);
            if (b >= 'A' && b <= 'Z')
                b = static_cast<char>(b + 32);
            same = a == b;
        }
        if (same)
            return static_cast<int>(k);
    }
    return -1;
}

// ---- SQL parameters --------------------------------------------------------------------

std::vector<std::string> VrSqlParameterNames(const std::string& sql)
{
    std::vector<std::string> names;
    auto isLetter = [](char32_t c) {
        // Setting bit 0x20 turns an ASCII capital into its small letter, so one range test covers
        // both; other characters are left to ICU.
        return c < 0x80 ? ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') : u_isalpha(static_cast<UChar32>(c)) != 0;
    };
    auto isDigit = [](char32_t c) { return c < 0x80 ? (c >= '0' && c <= '9') : u_isdigit(static_cast<UChar32>(c)) != 0; };
    bool inQuotes = false;
    size_t pos = 0;
    while (pos < sql.size()) {
        char c = sql[pos];
        if (c == '\'') {
            // A doubled quote inside a literal toggles twice, so the scan is still inside the
            // literal behind it.
            inQuotes = !inQuotes;
            ++pos;
            continue;
        }
        // In "a::int" the first colon is refused for the colon after it and the second for the
        // colon before it, so int is not taken for a parameter.
        if (inQuotes || c != ':' || pos + 1 >= sql.size() || sql[pos + 1] == ':' || (pos > 0 && sql[pos - 1] == ':')) {
            ++pos;
            continue;
        }
        size_t at = pos + 1;
        char32_t first = VrNextCodePoint(sql, at);
        // A name starts with a letter or an underscore, so the colon in 12:30 gives no parameter.
        if (!isLetter(first) && first != '_') {
            ++pos;
            continue;
        }
        size_t end = pos + 1;
        while (end < sql.size()) {
            // Decoded on a copy of the position, so that the character which ends the name is not
            // consumed.
            size_t next = end;
            char32_t d = VrNextCodePoint(sql, next);
            if (!isLetter(d) && !isDigit(d) && d != '_')
                break;
            end = next;
        }
        std::string name = sql.substr(pos + 1, end - pos - 1);
        bool known = false;
        // Compared byte for byte: ":von", ":bis", ":von" give von and bis, while ":Id" and ":ID"
        // count as two names.
        for (const std::string& n : names)
            known |= n == name;
        if (!known)
            names.push_back(std::move(name));
        pos = end;
    }
    return names;
}

} // namespace velReport
