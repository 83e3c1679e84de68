// What a report binds to: data sources and SQL connections the host registers, the CSV
// and SQL sources the report defines, parameter values, embedded fonts and the record of
// what a base report supplied.

#include "velReport/Document/Report.h"

#include "velReport/Objects/FontInfo.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"

#include <unicode/unistr.h>
#include <unicode/locid.h>

#include <algorithm>
#include <sys/stat.h>

namespace velReport {

namespace {

// Only "/" separates folders here: "fonts/Roboto.ttf" gives "Roboto.ttf", a path without a slash
// comes back whole, and one that ends in a slash gives an empty name.
std::string VrBindingFileNameOnly(const std::string& APath)
{
    size_t slash = APath.find_last_of('/');
    return slash == std::string::npos ? APath : APath.substr(slash + 1);
}

// True for regular files, with symbolic links followed. A folder, an empty path and a path that
// stat cannot reach all count as not existing.
bool VrBindingFileExists(const std::string& APath)
{
    struct stat info {};
    return !APath.empty() && ::stat(APath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A CSV source is kept as one line "name=file", and the name ends at the first "=":
// "Kunden=/daten/k.csv" gives "Kunden". A line without "=" is all name. The result points into
// ALine and must not outlive it, which is why CsvSourceNames makes strings of the views.
std::string_view VrCsvLineName(const std::string& ALine)
{
    size_t equals = ALine.find('=');
    return std::string_view(ALine).substr(0, equals == std::string::npos ? ALine.size() : equals);
}

// "Kunden_2" passes; "2Kunden" fails on its first character, and "Käufer" fails because the bytes
// of an umlaut lie in none of the ASCII ranges.
bool VrIsSourceIdentifier(std::string_view AText)
{
    if (AText.empty())
        return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!letter(AText.front()))
        return false;
    return std::all_of(AText.begin(), AText.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

// The lower-cased ASCII letters of a parameter name: the key of its value.
std::string VrParameterKey(const std::string& AName) { return Velmora::Core::AsciiLowerCase(AName); }

}

// Covers all of Unicode: "KÖLN" gives "köln", where an ASCII conversion would leave the "Ö". The
// root locale makes the result independent of the machine's language; Turkish rules would turn "I"
// into a dotless i. The keys of FDataSources and FConnections come from here, so storing, finding
// and erasing must all go through it.
std::string VrFullLowerCase(const std::string& AText)
{
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(AText);
    text.toLower(icu::Locale::getRoot());
    std::string result;
    text.toUTF8String(result);
    return result;
}

// ---- Registered sources and connections ------------------------------------------------

void TvrReport::RegisterDataSource(const std::shared_ptr<IvrDataSource>& ASource)
{
    // Trimming serves only the test for a blank name; the key is built from the name as given,
    // outer blanks included. A second source whose name differs only in case replaces the first.
    // The report shares ownership of the source.
    if (!ASource || Velmora::Core::Trim(ASource->GetName()).empty())
        throw EvrError("Datenquelle ohne Namen.");
    FDataSources[VrFullLowerCase(ASource->GetName())] = ASource;
}

void TvrReport::UnregisterDataSource(const std::string& AName) { FDataSources.erase(VrFullLowerCase(AName)); }

void TvrReport::RegisterConnection(const std::shared_ptr<IvrSqlConnection>& AConnection)
{
    // A null connection is ignored without an error. ConnectionNames relies on this when it calls
    // GetName on each entry.
    if (AConnection)
        FConnections[VrFullLowerCase(AConnection->GetName())] = AConnection;
}

void TvrReport::UnregisterConnection(const std::string& AName) { FConnections.erase(VrFullLowerCase(AName)); }

// Null means that no connection of that name is registered: TryFindDataSource turns it into an
// error text, HasDataSource into false.
std::shared_ptr<IvrSqlConnection> TvrReport::FindConnection(const std::string& AName) const
{
    auto found = FConnections.find(VrFullLowerCase(AName));
    return found == FConnections.end() ? nullptr : found->second;
}

std::vector<std::string> TvrReport::ConnectionNames() const
{
    std::vector<std::string> names;
    // Collects the names as the connections spell them, not the lower-cased keys.
    for (const auto& [key, connection] : FConnections)
        names.push_back(connection->GetName());
    // The comparison is bytewise, so "Zeta" comes before "alpha".
    std::sort(names.begin(), names.end());
    return names;
}

// ---- CSV sources -----------------------------------------------------------------------

int TvrReport::CsvLineIndex(const std::string& AName) const
{
    // The first matching line wins. Case is ignored for ASCII letters only, unlike registered
    // sources, whose keys are lower-cased across Unicode.
    for (size_t i = 0; i < FCsvSources.size(); ++i)
        if (Velmora::Core::AsciiEqualsIgnoreCase(VrCsvLineName(FCsvSources[i]), AName))
            return static_cast<int>(i);
    return -1;
}

void TvrReport::AddCsvSource(const std::string& AName, const std::string& AFileName)
{
    // Both checks come before the list is touched, so a refused name leaves the report as it was.
    if (Velmora::Core::Trim(AName).empty())
        throw EvrError("Datenquelle ohne Namen.");
    if (AName.find('.') != std::string::npos)
        throw EvrError("Name der Datenquelle \"" + AName + "\" darf keinen Punkt enthalten.");
    // Adding a known name replaces its line by erasing the old one and appending the new one, so
    // the source moves to the end of the list.
    int index = CsvLineIndex(AName);
    if (index >= 0)
        FCsvSources.erase(FCsvSources.begin() + index);
    // The file part may itself contain "=", because reading splits at the first one:
    // "Kunden=a=b.csv" gives back the file "a=b.csv".
    FCsvSources.push_back(AName + "=" + AFileName);
    Changed();
}

void TvrReport::RemoveCsvSource(const std::string& AName)
{
    int index = CsvLineIndex(AName);
    // An unknown name is no error and does not report a change.
    if (index < 0)
        return;
    FCsvSources.erase(FCsvSources.begin() + index);
    Changed();
}

std::string TvrReport::CsvSourceFile(const std::string& AName) const
{
    // An empty result can mean an unknown name, a line without "=" or an entry with an empty file
    // part. Callers that must tell these apart ask CsvLineIndex.
    int index = CsvLineIndex(AName);
    if (index < 0)
        return "";
    const std::string& line = FCsvSources[static_cast<size_t>(index)];
    size_t equals = line.find('=');
    return equals == std::string::npos ? std::string() : line.substr(equals + 1);
}

std::vector<std::string> TvrReport::CsvSourceNames() const
{
    std::vector<std::string> names;
    for (const std::string& line : FCsvSources)
        names.emplace_back(VrCsvLineName(line));
    return names;
}

// ---- SQL sources -----------------------------------------------------------------------

void TvrReport::AddSqlSource(const std::string& AName, const std::string& AConnection, const std::string& ASql)
{
    // The trimmed name is the one checked, compared and stored, so " Kunden " and "Kunden" are the
    // same source.
    std::string name = Velmora::Core::TrimCopy(AName);
    if (name.empty())
        throw EvrError("Datenquelle ohne Namen.");
    if (!VrIsSourceIdentifier(name))
        throw EvrError("Name der Datenquelle \"" + AName + "\": nur Buchstaben, Ziffern und _.");
    if (Velmora::Core::Trim(ASql).empty())
        throw EvrError("Bitte eine Abfrage angeben.");
    // The query text is stored as given, without trimming. The connection name is not looked up
    // here, so a source can be defined before the host registers its connection; TryFindDataSource
    // reports one that is still absent.
    TvrSqlSource source {name, Velmora::Core::TrimCopy(AConnection), ASql};
    auto existing = std::find_if(FSqlSources.begin(), FSqlSources.end(), [&](const TvrSqlSource& AOther) {
        return Velmora::Core::AsciiEqualsIgnoreCase(AOther.Name, name);
    });
    // A source of the same name is overwritten in place and keeps its position, unlike
    // AddCsvSource, which moves the entry to the end.
    if (existing != FSqlSources.end())
        *existing = std::move(source);
    else
        FSqlSources.push_back(std::move(source));
    Changed();
}

void TvrReport::RemoveSqlSource(const std::string& AName)
{
    // Runs from the back so that an erase shifts only entries already visited. The test i-- > 0
    // ends the loop at index 0 before the unsigned counter can wrap.
    for (size_t i = FSqlSources.size(); i-- > 0;)
        if (Velmora::Core::AsciiEqualsIgnoreCase(FSqlSources[i].Name, AName)) {
            FSqlSources.erase(FSqlSources.begin() + static_cast<std::ptrdiff_t>(i));
            Changed();
        }
}

bool TvrReport::FindSqlSource(const std::string& AName, TvrSqlSource& ASource) const
{
    for (const TvrSqlSource& source : FSqlSources)
        if (Velmora::Core::AsciiEqualsIgnoreCase(source.Name, AName)) {
            ASource = source;
            return true;
        }
    // A miss resets ASource to an empty source, so nothing from an earlier call stays in it.
    // FindParameter, in contrast, leaves its output untouched.
    ASource = TvrSqlSource {};
    return false;
}

std::vector<std::string> TvrReport::SqlSourceNames() const
{
    std::vector<std::string> names;
    for (const TvrSqlSource& source : FSqlSources)
        names.push_back(source.Name);
    return names;
}

// ---- Finding a source ------------------------------------------------------------------

std::shared_ptr<IvrDataSource> TvrReport::TryFindDataSource(const std::string& AName, std::string& AError) const
{
    // Looks among registered sources first, then SQL, then CSV, so a source from the host hides
    // one of the same name in the report. A registered source is handed out as the same object
    // each time; queries and CSV files are opened anew on each call. AError is cleared first and
    // filled only on the SQL path, so a null result with an empty AError can mean an unknown name
    // or a CSV file that did not load.
    AError.clear();
    auto registered = FDataSources.find(VrFullLowerCase(AName));
    if (registered != FDataSources.end())
        return registered->second;
    TvrSqlSource sql;
    if (FindSqlSource(AName, sql)) {
        std::shared_ptr<IvrSqlConnection> connection = FindConnection(sql.Connection);
        if (!connection) {
            AError = "Verbindung \"" + sql.Connection + "\" ist nicht angemeldet.";
            return nullptr;
        }
        // Builds one parameter for each name VrSqlParameterNames returns, in that order. A name
        // the report does not declare, or one whose text is empty, is still passed on, with the
        // value Null.
        std::vector<TvrSqlParam> params;
        for (const std::string& name : VrSqlParameterNames(sql.Sql)) {
            TvrSqlParam param {name, TvrValue::Null()};
            TvrReportParameter declared;
            if (FindParameter(name, declared)) {
                // Gives the value that was set or else the declared default, so a query can run
                // before any value is set.
                std::string text = ParameterText(declared.Name);
                if (!text.empty())
                    switch (declared.ParamType) {
                    case ptInteger: {
                        int64_t value = 0;
                        // Text that is no integer gives 0 and not Null; the ptNumber case does the
                        // same.
                        param.Value = TvrValue::FromInt(VrTryTextToInt64(text, value) ? value : 0);
                        break;
                    }
                    case ptNumber: {
                        double value = 0;
                        param.Value = TvrValue::FromFloat(VrTryParseInvariantNumber(text, value) ? value : 0);
                        break;
                    }
                    case ptDate: {
                        double date = 0;
                        // A text that is no ISO date leaves the value at Null, unlike the numeric
                        // cases with their 0.
                        if (VrTryIsoDateText(text, date))
                            param.Value = TvrValue::FromDate(date);
                        break;
                    }
                    case ptBoolean:
                        // "true" in any case gives true, any other text that is not empty gives
                        // false.
                        param.Value = TvrValue::FromBool(Velmora::Core::AsciiEqualsIgnoreCase(text, "true"));
                        break;
                    case ptText:
                        param.Value = TvrValue::FromString(text);
                        break;
                    }
            }
            params.push_back(std::move(param));
        }
        try {
            // The source is opened under the name the caller used, which may differ in case from
            // the stored one.
            return connection->OpenQuery(AName, sql.Sql, params);
        } catch (const std::exception& error) {
            // A failed query becomes a null result with the exception's text, so callers need no
            // handler of their own for it.
            AError = error.what();
            return nullptr;
        }
    }
    if (CsvLineIndex(AName) >= 0) {
        std::string file = CsvSourceFile(AName);
        // A missing file gives null without an error text, as does a file that cannot be loaded
        // below.
        if (!VrBindingFileExists(file))
            return nullptr;
        try {
            return TvrCsvDataSource::CreateFromFile(AName, file);
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    return nullptr;
}

std::shared_ptr<IvrDataSource> TvrReport::FindDataSource(const std::string& AName) const
{
    std::string error;
    // For callers that need only the source: the reason for a failure is dropped here.
    return TryFindDataSource(AName, error);
}

bool TvrReport::HasDataSource(const std::string& AName) const
{
    // Answers without running a query or reading a CSV file. True for an SQL source therefore
    // means only that its connection is registered; the query itself may still fail in
    // TryFindDataSource.
    if (FDataSources.count(VrFullLowerCase(AName)) != 0)
        return true;
    if (CsvLineIndex(AName) >= 0)
        return VrBindingFileExists(CsvSourceFile(AName));
    TvrSqlSource sql;
    if (FindSqlSource(AName, sql))
        return FindConnection(sql.Connection) != nullptr;
    return false;
}

std::vector<std::string> TvrReport::DataSourceNames() const
{
    // Sorted ignoring case; of names equal ignoring case the first one gathered stays.
    std::vector<std::pair<std::string, std::string>> sorted;  // key, name
    auto add = [&](const std::string& AName) {
        std::string key = VrFullLowerCase(AName);
        // Finds the first entry whose key is not less than the new one, which is both the place to
        // insert and the only place an equal key can stand. With "Kunden" registered and a CSV
        // source "KUNDEN", the second is dropped and "Kunden" stays.
        auto at = std::lower_bound(sorted.begin(), sorted.end(), key,
                                   [](const auto& AEntry, const std::string& AKey) { return AEntry.first < AKey; });
        if (at == sorted.end() || at->first != key)
            sorted.insert(at, {key, AName});
    };
    // The order of the three loops decides whose spelling survives: registered, then CSV, then
    // SQL.
    for (const auto& [key, source] : FDataSources)
        add(source->GetName());
    for (const std::string& name : CsvSourceNames())
        add(name);
    for (const TvrSqlSource& source : FSqlSources)
        add(source.Name);
    std::vector<std::string> names;
    for (auto& entry : sorted)
        names.push_back(std::move(entry.second));
    return names;
}

// ---- Parameters ------------------------------------------------------------------------

bool TvrReport::FindParameter(const std::string& AName, TvrReportParameter& AParameter) const
{
    // Copies the declaration out, so later edits to AParameter do not reach the report. On a miss
    // AParameter keeps what it held.
    for (const TvrReportParameter& parameter : Parameters)
        if (Velmora::Core::AsciiEqualsIgnoreCase(parameter.Name, AName)) {
            AParameter = parameter;
            return true;
        }
    return false;
}

void TvrReport::SetParameterValue(const std::string& AName, const std::string& AValue)
{
    TvrReportParameter parameter;
    if (!FindParameter(AName, parameter))
        throw EvrError("Unbekannter Parameter \"" + AName + "\".");
    // What is stored is the result of VrNormalizeParameterValue for the declared parameter, not
    // the raw text. The key ignores ASCII case just as FindParameter does, so "Jahr" and "JAHR"
    // share one value.
    FParameterValues[VrParameterKey(parameter.Name)] = VrNormalizeParameterValue(parameter, AValue);
}

bool TvrReport::HasParameterValue(const std::string& AName) const
{
    // Tells whether a value was set; a parameter that has only its default gives false.
    return FParameterValues.count(VrParameterKey(AName)) != 0;
}

std::string TvrReport::ParameterText(const std::string& AName) const
{
    // A value that was set wins over the default even when it is empty. An unknown name gives an
    // empty string.
    auto found = FParameterValues.find(VrParameterKey(AName));
    if (found != FParameterValues.end())
        return found->second;
    TvrReportParameter parameter;
    return FindParameter(AName, parameter) ? parameter.DefaultValue : std::string();
}

// ---- Embedded fonts --------------------------------------------------------------------

const TvrEmbeddedFont& TvrReport::EmbedFont(const std::string& AFileName, std::string_view AData)
{
    std::string fileName = VrBindingFileNameOnly(AFileName);
    TvrFontInfo info;
    // Both font checks run before FFonts is changed, so a refused font leaves an embedded one of
    // the same file name in place.
    if (!VrReadFontInfo(AData, info))
        throw EvrError("\"" + fileName + "\" ist keine lesbare TrueType/OpenType-Schrift.");
    std::string refusal;
    if (!VrCheckFontEmbedding(info, refusal))
        throw EvrError(refusal);
    // The file name without its folder identifies a font: embedding "neu/Roboto.ttf" replaces
    // "alt/Roboto.ttf".
    for (size_t i = FFonts.size(); i-- > 0;)
        if (Velmora::Core::AsciiEqualsIgnoreCase(FFonts[i]->FileName, fileName))
            FFonts.erase(FFonts.begin() + static_cast<std::ptrdiff_t>(i));
    // Copies the bytes, so AData need not live on after the call. Each font is a heap object of
    // its own, so the returned reference stays valid while the list grows, until that font is
    // replaced or removed.
    FFonts.push_back(std::make_unique<TvrEmbeddedFont>(TvrEmbeddedFont {fileName, info.Family, std::string(AData)}));
    Changed();
    return *FFonts.back();
}

void TvrReport::RemoveEmbeddedFont(const std::string& AText)
{
    // A family name can match several files, for instance its regular and bold cuts, and all of
    // them go. The backward run keeps the indexes still to be visited right.
    for (size_t i = FFonts.size(); i-- > 0;)
        if (Velmora::Core::AsciiEqualsIgnoreCase(FFonts[i]->Family, AText) ||
            Velmora::Core::AsciiEqualsIgnoreCase(FFonts[i]->FileName, AText))
            FFonts.erase(FFonts.begin() + static_cast<std::ptrdiff_t>(i));
    Changed();
}

const TvrEmbeddedFont& TvrReport::EmbeddedFont(int AIndex) const
{
    // The check comes before the cast to size_t, which would turn -1 into a huge index.
    if (AIndex < 0 || AIndex >= EmbeddedFontCount())
        throw Velmora::Core::EArgumentOutOfRangeException("Schriftindex außerhalb des Bereichs: " +
                                                          std::to_string(AIndex));
    return *FFonts[static_cast<size_t>(AIndex)];
}

// ---- Inheritance -----------------------------------------------------------------------

void TvrReport::MarkAllInherited(const std::string& ABaseFile)
{
    // Whatever the report holds at the moment of this call counts as the base's. It must therefore
    // run after the base is loaded and before anything of the derived report is added.
    BaseFile = ABaseFile;
    for (const auto& page : FPages) {
        page->MarkInherited();
        for (int b = 0; b < page->Count(); ++b) {
            TvrBand* band = page->GetBand(b);
            band->MarkInherited();
            for (int o = 0; o < band->Count(); ++o)
                band->GetObject(o)->MarkInherited();
        }
    }
    // CSV sources and fonts carry no mark of their own, so copies of the source lines and of the
    // font file names record them for IsBaseCsvSource and IsBaseFont.
    FBaseCsv = FCsvSources;
    FBaseFonts.clear();
    for (const auto& font : FFonts)
        FBaseFonts.push_back(font->FileName);
}

void TvrReport::DetachBase()
{
    // Undoes MarkAllInherited level by level. Pages, bands, objects, sources and fonts all stay in
    // the report; only the record of their origin goes.
    BaseFile.clear();
    FBaseCsv.clear();
    FBaseFonts.clear();
    for (const auto& page : FPages) {
        page->ClearInheritance();
        for (int b = 0; b < page->Count(); ++b) {
            TvrBand* band = page->GetBand(b);
            band->ClearInheritance();
            for (int o = 0; o < band->Count(); ++o)
                band->GetObject(o)->ClearInheritance();
        }
    }
    Changed();
}

bool TvrReport::IsBaseCsvSource(const std::string& AName) const
{
    // Compares the whole line, file included. If the base supplied "Kunden=a.csv" and the report
    // now reads "Kunden=b.csv", the source no longer counts as the base's.
    std::string line = AName + "=" + CsvSourceFile(AName);
    return std::any_of(FBaseCsv.begin(), FBaseCsv.end(),
                       [&](const std::string& ABase) { return Velmora::Core::AsciiEqualsIgnoreCase(ABase, line); });
}

bool TvrReport::IsBaseFont(const std::string& AFileName) const
{
    // EmbedFont stores names without a folder, so AFileName must be a bare file name to match.
    return std::any_of(FBaseFonts.begin(), FBaseFonts.end(), [&](const std::string& ABase) {
        return Velmora::Core::AsciiEqualsIgnoreCase(ABase, AFileName);
    });
}

}
