#include "velHelp/HelpPattern.h"

#include "velHelp/ChatPack.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <map>
#include <memory>

namespace velHelp {

namespace {

struct HelpCompiledPattern {
    pcre2_code* Code = nullptr;
    pcre2_match_context* Context = nullptr;
    ~HelpCompiledPattern()
    {
        pcre2_match_context_free(Context);
        pcre2_code_free(Code);
    }
};

const HelpCompiledPattern& HelpPatternCompiled(const std::string& APattern, bool ACaseless)
{
    static std::map<std::pair<std::string, bool>, std::unique_ptr<HelpCompiledPattern>> cache;
    auto& slot = cache[{APattern, ACaseless}];
    if (slot)
        return *slot;
    int code = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(APattern.data()), APattern.size(),
        PCRE2_UTF | (ACaseless ? PCRE2_CASELESS : 0), &code, &offset, nullptr);
    if (!compiled) {
        cache.erase({APattern, ACaseless});
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(code, buffer, sizeof buffer);
        throw EVelHelpChatPack("Ungültiger regulärer Ausdruck \u201E" + APattern + "\u201C: " +
            reinterpret_cast<const char*>(buffer));
    }
    auto entry = std::make_unique<HelpCompiledPattern>();
    entry->Code = compiled;
    entry->Context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(entry->Context, 1000000);
    pcre2_set_depth_limit(entry->Context, 10000);
    pcre2_set_heap_limit(entry->Context, 16 * 1024);
    slot = std::move(entry);
    return *slot;
}

struct HelpMatchData {
    explicit HelpMatchData(const HelpCompiledPattern& APattern)
        : Data(pcre2_match_data_create_from_pattern(APattern.Code, nullptr))
    {
    }
    ~HelpMatchData() { pcre2_match_data_free(Data); }
    pcre2_match_data* Data;
};

// The match at or after AStart: rc > 0 on a match, 0 on none; fails on a limit.
int HelpMatchAt(const HelpCompiledPattern& APattern, const std::string& APatternText, const std::string& AText,
    size_t AStart, HelpMatchData& AData)
{
    const int rc = pcre2_match(APattern.Code, reinterpret_cast<PCRE2_SPTR>(AText.data()), AText.size(), AStart, 0,
        AData.Data, APattern.Context);
    if (rc == PCRE2_ERROR_NOMATCH)
        return 0;
    if (rc < 0) {
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(rc, buffer, sizeof buffer);
        throw EVelHelpChatPack("Regulärer Ausdruck \u201E" + APatternText + "\u201C: " +
            reinterpret_cast<const char*>(buffer));
    }
    return rc == 0 ? 1 : rc;
}

size_t HelpNextStart(const std::string& AText, size_t AEnd, size_t ABegin)
{
    if (AEnd > ABegin)
        return AEnd;
    size_t next = AEnd + 1;
    while (next < AText.size() && (static_cast<unsigned char>(AText[next]) & 0xC0) == 0x80)
        ++next;
    return next;
}

}

bool HelpPatternMatches(const std::string& APattern, const std::string& AText, bool ACaseless)
{
    const HelpCompiledPattern& pattern = HelpPatternCompiled(APattern, ACaseless);
    HelpMatchData data(pattern);
    return HelpMatchAt(pattern, APattern, AText, 0, data) > 0;
}

std::vector<std::string> HelpPatternFirst(const std::string& APattern, const std::string& AText, bool ACaseless)
{
    const HelpCompiledPattern& pattern = HelpPatternCompiled(APattern, ACaseless);
    HelpMatchData data(pattern);
    const int rc = HelpMatchAt(pattern, APattern, AText, 0, data);
    std::vector<std::string> groups;
    if (rc <= 0)
        return groups;
    uint32_t count = 0;
    pcre2_pattern_info(pattern.Code, PCRE2_INFO_CAPTURECOUNT, &count);
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.Data);
    for (uint32_t g = 0; g <= count; ++g) {
        if (static_cast<int>(g) < rc && ov[2 * g] != PCRE2_UNSET)
            groups.push_back(AText.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]));
        else
            groups.emplace_back();
    }
    return groups;
}

std::vector<size_t> HelpPatternOffsets(const std::string& APattern, const std::string& AText, bool ACaseless)
{
    const HelpCompiledPattern& pattern = HelpPatternCompiled(APattern, ACaseless);
    HelpMatchData data(pattern);
    std::vector<size_t> offsets;
    size_t start = 0;
    while (start <= AText.size() && HelpMatchAt(pattern, APattern, AText, start, data) > 0) {
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.Data);
        offsets.push_back(ov[0]);
        start = HelpNextStart(AText, ov[1], ov[0]);
    }
    return offsets;
}

std::string HelpPatternReplace(
    const std::string& APattern, const std::string& AText, const std::string& AReplacement, bool ACaseless)
{
    const HelpCompiledPattern& pattern = HelpPatternCompiled(APattern, ACaseless);
    HelpMatchData data(pattern);
    std::string out;
    size_t start = 0;
    size_t copied = 0;
    while (start <= AText.size() && HelpMatchAt(pattern, APattern, AText, start, data) > 0) {
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.Data);
        out.append(AText, copied, ov[0] - copied);
        out += AReplacement;
        copied = ov[1];
        start = HelpNextStart(AText, ov[1], ov[0]);
        if (ov[1] == ov[0] && start > ov[1]) {
            out.append(AText, ov[1], start - ov[1]);
            copied = start;
        }
    }
    if (copied < AText.size())
        out.append(AText, copied, std::string::npos);
    return out;
}

std::string HelpPatternQuote(const std::string& AText)
{
    std::string out;
    for (char c : AText) {
        if (c == '\r') {
            out += "\\r";
            continue;
        }
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (std::string_view("\\^$.|?*+()[]{}-/#&<> ").find(c) != std::string_view::npos)
            out += '\\';
        out += c;
    }
    return out;
}

}
