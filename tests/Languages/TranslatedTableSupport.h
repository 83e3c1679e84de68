#pragma once

// Helpers of the tests of the translated tables: a language's table as UTF-8, the map's
// rows, the placeholders of a text, the entries of a file-dialog filter, and the keys
// that translate-toolkit's pofilter reports for a table checked against German.

#include "Languages/BuiltinLanguages.h"
#include "LanguageTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Velmora::Languages::Testing {

using TTextTable = std::map<std::string, std::string>; // ordinal order, as the library hands them out

struct TLoadedLanguage {
    TVelmoraBuiltinLanguageInfo Info;
    TTextTable Texts;
};

inline TLoadedLanguage LoadLanguage(int index)
{
    TStringDictionary dictionary;
    TLoadedLanguage language;
    GetBuiltinLanguage(index, dictionary, language.Info);
    for (const auto& [key, text] : dictionary)
        language.Texts[Utf8(key)] = Utf8(text);
    return language;
}

// Path to key, for every row of the user-interface map.
inline TTextTable LoadUiMap()
{
    TStringDictionary map;
    BuildBuiltinUiMap(map);
    TTextTable rows;
    for (const auto& [path, key] : map)
        rows[Utf8(path)] = Utf8(key);
    return rows;
}

inline bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The placeholders of a text in order, "%%" and "{{body}}" included.
inline std::vector<std::string> PlaceholdersOf(const std::string& text)
{
    static const std::regex placeholder(R"(%(\.1f|\.0f|[sd%])|\{\{body\}\})");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    return found;
}

// Description and pattern pairs of a file-dialog filter.
inline std::vector<std::pair<std::string, std::string>> FilterEntries(const std::string& filter)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t bar = filter.find('|'); bar != std::string::npos; bar = filter.find('|', start)) {
        parts.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    parts.push_back(filter.substr(start));
    std::vector<std::pair<std::string, std::string>> entries;
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        entries.emplace_back(parts[i], parts[i + 1]);
    if (parts.size() % 2 != 0)
        entries.emplace_back(parts.back(), "<no pattern>");
    return entries;
}

// The text of a key, or of the map row of a form property path ("TVel..." or "TVelmora...").
inline std::string TextByKeyOrPath(const TTextTable& texts, const TTextTable& map, const std::string& where)
{
    const auto row = map.find(where);
    const auto text = texts.find(row != map.end() ? row->second : where);
    return text == texts.end() ? "<no text for " + where + ">" : text->second;
}

inline void ExpectTextsByKeyOrPath(const TTextTable& texts, const TTextTable& map,
    const std::vector<std::pair<std::string, std::string>>& rows)
{
    for (const auto& [where, text] : rows)
        EXPECT_EQ(TextByKeyOrPath(texts, map, where), text) << where;
}

// Every file-dialog filter keeps the entries and patterns of its German text in order.
inline void ExpectGermanFilterPatterns(const TTextTable& texts, const TTextTable& german, const TTextTable& map)
{
    for (const auto& [path, key] : map) {
        if (!EndsWith(path, ".Filter"))
            continue;
        const auto translated = FilterEntries(texts.at(key));
        const auto source = FilterEntries(german.at(key));
        ASSERT_EQ(translated.size(), source.size()) << path;
        for (size_t i = 0; i < translated.size(); ++i)
            EXPECT_EQ(translated[i].second, source[i].second) << path;
    }
}

// Expands a list of form classes with their component properties into map paths.
inline std::vector<std::string> FormPaths(const std::vector<std::pair<std::string, std::vector<std::string>>>& forms)
{
    std::vector<std::string> paths;
    for (const auto& [form, properties] : forms)
        for (const std::string& property : properties)
            paths.push_back(form + "." + property);
    return paths;
}

// The German, English and one translated table with the user-interface map, loaded once
// for a test suite of that table.
template <int LanguageIndex>
class TTranslatedTableTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        German = LoadLanguage(0);
        English = LoadLanguage(1);
        Table = LoadLanguage(LanguageIndex);
        Map = LoadUiMap();
    }
    static void TearDownTestSuite()
    {
        German = {};
        English = {};
        Table = {};
        Map.clear();
    }
    static std::string TableAt(const std::string& path) { return Table.Texts.at(Map.at(path)); }
    static std::string GermanAt(const std::string& path) { return German.Texts.at(Map.at(path)); }
    static std::string EnglishAt(const std::string& path) { return English.Texts.at(Map.at(path)); }
    // Rows that hold neither the German nor the English text of their key.
    static bool OwnText(const std::string& key)
    {
        const std::string& text = Table.Texts.at(key);
        return text != German.Texts.at(key) && text != English.Texts.at(key);
    }
    // Expects the German text at every path and returns the keys of those rows.
    static std::set<std::string> ExpectGermanAt(const std::vector<std::string>& paths)
    {
        std::set<std::string> keys;
        for (const std::string& path : paths) {
            const auto row = Map.find(path);
            if (row == Map.end()) {
                ADD_FAILURE() << "no map row " << path;
                continue;
            }
            EXPECT_EQ(Table.Texts.at(row->second), German.Texts.at(row->second)) << path;
            keys.insert(row->second);
        }
        return keys;
    }
    // The table's keys, in order, are the German table's, and none is empty.
    static void ExpectGermanKeys()
    {
        ASSERT_EQ(Table.Texts.size(), German.Texts.size());
        auto german = German.Texts.begin();
        for (const auto& [key, text] : Table.Texts) {
            ASSERT_EQ(key, german->first);
            EXPECT_FALSE(text.empty()) << key;
            ++german;
        }
    }

    static inline TLoadedLanguage German;
    static inline TLoadedLanguage English;
    static inline TLoadedLanguage Table;
    static inline TTextTable Map;
};

// Quotes a text for a gettext catalogue.
inline std::string PoQuote(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Writes a gettext catalogue with the German text as msgid and the table's text as
// msgstr (placeholder rows marked c-format), runs pofilter with the given checks and
// returns the keys it reports. `status` receives pofilter's exit status, `log` its output.
inline std::set<std::string> PofilterFindings(const TTextTable& german, const TTextTable& translated,
    const std::string& language, const std::vector<std::string>& checks, int& status, std::string& log)
{
    const TTemporaryFolder folder;
    const std::filesystem::path input = folder.Path() / (language + ".po");
    const std::filesystem::path output = folder.Path() / "findings.po";
    {
        std::ofstream po(input, std::ios::binary);
        po << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
        for (const auto& [key, text] : translated) {
            const std::string& source = german.at(key);
            if (!PlaceholdersOf(source).empty())
                po << "#, c-format\n";
            po << "msgctxt " << PoQuote(key) << "\nmsgid " << PoQuote(source) << "\nmsgstr " << PoQuote(text) << "\n\n";
        }
    }
    std::string command = "pofilter --progress=none --language=" + language;
    for (const std::string& check : checks)
        command += " -t " + check;
    command += " '" + input.string() + "' '" + output.string() + "' 2>&1";
    log = CommandOutput(command, status);
    std::set<std::string> flagged;
    std::ifstream findings(output);
    const std::regex context(R"re(^msgctxt "(.*)"$)re");
    for (std::string line; std::getline(findings, line);) {
        std::smatch match;
        if (std::regex_match(line, match, context))
            flagged.insert(match[1]);
    }
    return flagged;
}

}
