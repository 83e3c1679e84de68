#include "velHelp/HelpPattern.h"

#include "velHelp/ChatPack.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <map>
#include <memory>

namespace velHelp {

namespace {

struct HelpCompiledPattern {
    pcre2_code* Code = nullptr;
    pcre2_match_context* Context = nullptr;
    // The match data of every match with the pattern (one match at a time: the cache
    // is the thread's own, and no match calls back).
    pcre2_match_data* Data = nullptr;
    bool Jit = false;
    ~HelpCompiledPattern()
    {
        pcre2_match_data_free(Data);
        pcre2_match_context_free(Context);
        pcre2_code_free(Code);
    }
};

const HelpCompiledPattern& HelpPatternCompiled(const std::string& APattern, bool ACaseless)
{
    // By case mode, then pattern; looked up without copying the pattern. Each thread
    // keeps its own, so that two conversations never share a match's data.
    static thread_local std::map<std::string, std::unique_ptr<HelpCompiledPattern>, std::less<>> cache[2];
    std::map<std::string, std::unique_ptr<HelpCompiledPattern>, std::less<>>& patterns = cache[ACaseless ? 1 : 0];
    if (const auto found = patterns.find(std::string_view(APattern)); found != patterns.end())
        return *found->second;
    int code = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(APattern.data()), APattern.size(),
        PCRE2_UTF | (ACaseless ? PCRE2_CASELESS : 0), &code, &offset, nullptr);
    if (!compiled) {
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
    entry->Data = pcre2_match_data_create_from_pattern(entry->Code, nullptr);
    entry->Jit = pcre2_jit_compile(entry->Code, PCRE2_JIT_COMPLETE) == 0;
    return *patterns.emplace(APattern, std::move(entry)).first->second;
}

// Whether a match checks the subject's UTF-8 (the whole subject, wherever it starts).
enum THelpUtfCheck : uint8_t { hucCheck, hucChecked };

// The match at or after AStart: rc > 0 on a match, 0 on none; fails on a limit. A loop
// over the matches of one subject has it checked by its first match only
// (PCRE2_NO_UTF_CHECK): each check reads the whole subject, and every later start lies
// on a character's first byte.
int HelpMatchAt(const HelpCompiledPattern& APattern, const std::string& APatternText, const std::string& AText, size_t AStart,
    THelpUtfCheck ACheck = hucCheck)
{
    const uint32_t options = ACheck == hucChecked ? PCRE2_NO_UTF_CHECK : 0;
    int rc = pcre2_match(APattern.Code, reinterpret_cast<PCRE2_SPTR>(AText.data()), AText.size(), AStart, options,
        APattern.Data, APattern.Context);
    if (rc < 0 && rc != PCRE2_ERROR_NOMATCH && APattern.Jit)
        // The machine code has limits of its own (its stack, its count towards the match
        // limit); the interpreter and its limits decide what it cannot.
        rc = pcre2_match(APattern.Code, reinterpret_cast<PCRE2_SPTR>(AText.data()), AText.size(), AStart,
            options | PCRE2_NO_JIT, APattern.Data, APattern.Context);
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
    return HelpMatchAt(pattern, APattern, AText, 0) > 0;
}

std::vector<std::string> HelpPatternFirst(const std::string& APattern, const std::string& AText, bool ACaseless)
{
    const HelpCompiledPattern& pattern = HelpPatternCompiled(APattern, ACaseless);
    const int rc = HelpMatchAt(pattern, APattern, AText, 0);
    std::vector<std::string> groups;
    if (rc <= 0)
        return groups;
    uint32_t count = 0;
    pcre2_pattern_info(pattern.Code, PCRE2_INFO_CAPTURECOUNT, &count);
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(pattern.Data);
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
    std::vector<size_t> offsets;
    size_t start = 0;
    for (THelpUtfCheck check = hucCheck; start <= AText.size() && HelpMatchAt(pattern, APattern, AText, start, check) > 0;
         check = hucChecked) {
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(pattern.Data);
        offsets.push_back(ov[0]);
        start = HelpNextStart(AText, ov[1], ov[0]);
    }
    return offsets;
}

std::string HelpPatternReplace(
    const std::string& APattern, const std::string& AText, const std::string& AReplacement, bool ACaseless)
{
    const HelpCompiledPattern& pattern = HelpPatternCompiled(APattern, ACaseless);
    std::string out;
    size_t start = 0;
    size_t copied = 0;
    for (THelpUtfCheck check = hucCheck; start <= AText.size() && HelpMatchAt(pattern, APattern, AText, start, check) > 0;
         check = hucChecked) {
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(pattern.Data);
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
