/*
 * Reads the principal of the default Kerberos ticket cache and compares it with the configured
 * sign-in name. The reader can be replaced through a function held under a mutex; while none is
 * set, each query opens the cache anew, so a changed ticket is noticed.
 */
#include "Infrastructure/Ews/EwsIntegratedSignIn.h"

#include "Core/Utf8.h"

#include <krb5.h>

#include <mutex>

namespace Velmora::Infrastructure {

namespace {

std::mutex ReaderLock;
std::function<std::string()> PrincipalReader;

// Each handle is released inside the branch that obtained it, so a failure at any level frees just
// what exists and yields an empty string.
std::string ReadDefaultCachePrincipal()
{
    krb5_context context = nullptr;
    if (krb5_init_context(&context) != 0)
        return {};
    std::string result;
    krb5_ccache cache = nullptr;
    if (krb5_cc_default(context, &cache) == 0) {
        krb5_principal principal = nullptr;
        if (krb5_cc_get_principal(context, cache, &principal) == 0) {
            char* name = nullptr;
            if (krb5_unparse_name(context, principal, &name) == 0) {
                // The name is copied before krb5 frees its buffer.
                result = name;
                krb5_free_unparsed_name(context, name);
            }
            krb5_free_principal(context, principal);
        }
        krb5_cc_close(context, cache);
    }
    krb5_free_context(context);
    return result;
}

}

std::string QueryKerberosPrincipal()
{
    std::function<std::string()> reader;
    {
        // The reader is copied under the lock and called after it is released; a reader that
        // itself calls SetKerberosPrincipalReader would otherwise deadlock.
        std::lock_guard guard(ReaderLock);
        reader = PrincipalReader;
    }
    return reader ? reader() : ReadDefaultCachePrincipal();
}

void SetKerberosPrincipalReader(std::function<std::string()> AReader)
{
    std::lock_guard guard(ReaderLock);
    PrincipalReader = std::move(AReader);
}

bool CanUseWindowsSignIn(std::string_view AEmailAddress, std::string_view AUserName)
{
    std::string_view name = Core::Trim(AUserName);
    if (name.empty())
        name = Core::Trim(AEmailAddress);
    if (name.empty())
        return false;
    std::string principal = QueryKerberosPrincipal();
    size_t at = principal.rfind('@');
    // Both halves must be present: "@REALM" and "anna@" are refused.
    if (at == std::string::npos || at == 0 || at + 1 == principal.size())
        return false;
    std::string user = principal.substr(0, at), realm = principal.substr(at + 1);
    return Core::AsciiEqualsIgnoreCase(name, user + "@" + realm) || Core::AsciiEqualsIgnoreCase(name, realm + "\\" + user);
}

}
