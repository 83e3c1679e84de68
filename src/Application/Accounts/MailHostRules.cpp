/*
 * Compares and checks mail host names and cuts the domain out of an e-mail address. Matching and
 * validation both work on a copy made by NormalizeHost, so ASCII case, outer blanks and trailing
 * dots do not decide their result. Address extraction has its own Unicode lower-casing and does
 * not check the domain it returns.
 */
#include "Application/Accounts/MailHostRules.h"

#include "Core/Utf8.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace Velmora::Application {

namespace {

std::string NormalizeHost(std::string_view AText)
{
    std::string text = Core::AsciiLowerCase(Core::Trim(AText));
    while (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

}

bool HostMatchesDomain(std::string_view AHost, std::string_view ADomain)
{
    const std::string host = NormalizeHost(AHost);
    const std::string domain = NormalizeHost(ADomain);
    if (domain.empty() || host.size() < domain.size())
        return false;
    if (host == domain)
        return true;
    // The host must be longer than the domain here, or the index of the boundary character would
    // wrap below zero. For "imap.gmx.net" in "gmx.net", 12 - 7 = 5 starts the compare and index 4
    // holds the dot.
    return host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0
        && host[host.size() - domain.size() - 1] == '.';
}

bool IsValidMailHostName(std::string_view AText)
{
    const std::string host = NormalizeHost(AText);
    if (host.size() < 3 || host.size() > 253 || host.find('.') == std::string::npos || host.find("..") != std::string::npos)
        return false;
    if (host == "localhost")
        return false;
    for (std::string_view suffix : {".local", ".localhost", ".internal", ".lan"})
        if (host.ends_with(suffix))
            return false;
    bool onlyDigitsAndDots = true;
    for (char c : host) {
        const bool digit = c >= '0' && c <= '9';
        if (!(c >= 'a' && c <= 'z') && !digit && c != '-' && c != '.')
            return false;
        if (!digit && c != '.')
            onlyDigitsAndDots = false;
    }
    if (onlyDigitsAndDots)
        return false;
    size_t start = 0;
    // The bound is inclusive so that an empty last label would still be seen and refused. For
    // "web.de" start runs 0, 4, 7 and the loop ends beyond the size of 6.
    while (start <= host.size()) {
        size_t end = host.find('.', start);
        if (end == std::string::npos)
            end = host.size();
        const std::string_view label = std::string_view(host).substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        start = end + 1;
    }
    return true;
}

std::string ExtractEmailDomain(std::string_view AAddress)
{
    const std::string_view trimmed = Core::Trim(AAddress);
    auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(trimmed.data(), static_cast<int32_t>(trimmed.size())));
    text.toLower(icu::Locale::getDefault());
    std::string lower;
    text.toUTF8String(lower);
    const auto at = lower.rfind('@');
    if (at == std::string::npos)
        return {};
    return lower.substr(at + 1);
}

}
