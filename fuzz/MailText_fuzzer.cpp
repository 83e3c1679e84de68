// Fuzz target of HTML to plain text and preview text. Contract: no sanitizer report,
// valid UTF-8 out, no line break but CR LF in plain text, previews within their
// length; on short inputs every markup scan gives what its expression gives.

#include "FuzzSupport.h"

#include "Core/Utf8.h"
#include "Domain/HtmlMarkupScan.h"
#include "Domain/MailText.h"

// pcre2.h needs this defined before it is included; 8 maps the unsuffixed pcre2 names to the
// byte-wide library, matching std::string.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <string>

using namespace Velmora;
using VelmoraFuzz::Check;

namespace {

// Reference result for a scan: replaces every match of the compiled expression with one space.
std::string ByExpression(pcre2_code* ACode, std::string_view ASubject)
{
    // A match of any expression in Scans spans at least three bytes and becomes one, so the result
    // never outgrows the subject.
    std::string output(ASubject.size() * 2 + 64, '\0');
    PCRE2_SIZE length = output.size();
    const int rc = pcre2_substitute(ACode, reinterpret_cast<PCRE2_SPTR>(ASubject.data()), ASubject.size(), 0,
        PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_LITERAL, nullptr, nullptr, reinterpret_cast<PCRE2_SPTR>(" "), 1,
        reinterpret_cast<PCRE2_UCHAR*>(output.data()), &length);
    // rc counts replacements, so 0 just means no match; negative values are errors, such as an
    // exceeded match limit.
    Check(rc >= 0);
    output.resize(length);
    return output;
}

struct TScan {
    const char* Expression;
    std::string (*Scan)(std::string_view);
    // Compiled on first use and kept for later inputs, which is why Scans is not const.
    pcre2_code* Code = nullptr;
};

TScan Scans[] = {
    {R"((?is)<!--.*?-->)", Domain::RemoveComments},
    {R"((?is)<(?:head|style|script|noscript|template|title|svg|canvas)\b[^>]*>.*?</(?:head|style|script|noscript|template|title|svg|canvas)\s*>)",
        Domain::RemoveInvisibleElements},
    {R"((?is)<([a-z][\w:-]*)\b[^>]*\baria-hidden\s*=\s*["']true["'][^>]*>.*?</\1\s*>)", Domain::RemoveAriaHiddenElements},
    {R"((?is)<[^>]+>)", Domain::RemoveTags},
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input = VelmoraFuzz::Text(data, size);
    const std::string plain = Domain::HtmlToPlainText(input);
    Check(Core::IsValidUtf8(plain));
    // For "a\r\nb", at is 2 and plain[1] must be CR; at > 0 guards a leading LF.
    for (size_t at = plain.find('\n'); at != std::string::npos; at = plain.find('\n', at + 1))
        Check(at > 0 && plain[at - 1] == '\r');
    const std::string preview = Domain::MakePreviewText(input, 240);
    Check(Core::IsValidUtf8(preview));
    // The limit counts UTF-16 units: an emoji is four bytes but two units.
    Check(Core::Utf8ToUtf16(preview).size() <= 240);
    Check(preview.find('\n') == std::string::npos);
    (void)Domain::DecodeCharacterReferences(input);

    // The lazy expressions can rescan the rest from every opening tag, so only short inputs are
    // compared.
    if (size <= 200) {
        // With PCRE2_UTF, matching invalid UTF-8 returns an error, which would fail the rc check.
        const std::string sane = Core::SanitizeUtf8(input);
        for (TScan& scan : Scans) {
            if (scan.Code == nullptr) {
                int error = 0;
                PCRE2_SIZE offset = 0;
                scan.Code = pcre2_compile(
                    reinterpret_cast<PCRE2_SPTR>(scan.Expression), PCRE2_ZERO_TERMINATED, PCRE2_UTF, &error, &offset, nullptr);
            }
            Check(scan.Scan(sane) == ByExpression(scan.Code, sane));
        }
    }
    return 0;
}
