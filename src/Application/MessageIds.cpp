/*
 * Builds message ids from a random GUID and a process-wide domain, which a mutex guards because it
 * can be set and read from different threads.
 */
#include "Application/MessageIds.h"

#include "Core/Exceptions.h"
#include "Core/Guid.h"
#include "Core/Utf8.h"

#include <mutex>

namespace Velmora::Application {

namespace {

constexpr const char* DefaultDomain = "velmora.local";
std::mutex GDomainLock;
std::string GDomain = DefaultDomain;

}

std::string LocalMessageIdDomain()
{
    std::lock_guard lock(GDomainLock);
    return GDomain;
}

void SetLocalMessageIdDomain(const std::string& ADomain)
{
    std::string domain = Core::TrimCopy(ADomain);
    std::lock_guard lock(GDomainLock);
    GDomain = domain.empty() ? std::string(DefaultDomain) : domain;
}

std::string NewInternetMessageId()
{
    Core::TGuid guid;
    if (!Core::TryCreateRandomGuid(guid))
        throw Core::EInvalidOperation("A GUID could not be generated.");
    // Cuts the first and last character, the braces: "{3F…A1}" becomes "3F…A1" between "<" and
    // "@".
    std::string text = guid.ToBracedUpperString();
    return "<" + text.substr(1, text.size() - 2) + "@" + LocalMessageIdDomain() + ">";
}

}
