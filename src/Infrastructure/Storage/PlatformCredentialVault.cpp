#include "Infrastructure/Storage/PlatformCredentialVault.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Storage/StorageErrors.h"

#include <libsecret/secret.h>

#include <mutex>

namespace Velmora::Infrastructure {

namespace {

const SecretSchema& CredentialSchema()
{
    static const SecretSchema schema = {
        "de.tervane.Velmora.Credential",
        SECRET_SCHEMA_NONE,
        {
            { "key", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return schema;
}

// libsecret's synchronous calls are serialised: they share one service proxy and its
// D-Bus connection.
std::mutex GServiceLock;

struct TErrorHolder {
    GError* Error = nullptr;
    ~TErrorHolder()
    {
        if (Error)
            g_error_free(Error);
    }
    [[noreturn]] void Raise()
    {
        std::string message = Error && Error->message ? Error->message : "Secret Service error";
        throw EOSError(message, Error ? Error->code : 0);
    }
};

struct TAttributes {
    GHashTable* Table;
    explicit TAttributes(const std::string& AKey)
        : Table(secret_attributes_build(&CredentialSchema(), "key", AKey.c_str(), nullptr))
    {
        if (!Table)
            throw Core::EArgumentException("Credential key must be valid UTF-8.");
    }
    ~TAttributes() { g_hash_table_unref(Table); }
};

// Drops libsecret's cached service. Destroy notifications of its D-Bus signal
// subscriptions wait in the default main context and keep the old bus connection
// alive until that context runs. A program with an event loop runs it anyway; with
// ADrain they are dispatched here, when no other thread owns that context.
enum TDrainMainContext : int { dmcNoDrain, dmcDrain };

void DisconnectService(TDrainMainContext ADrain)
{
    secret_service_disconnect();
    if (ADrain == dmcDrain && g_main_context_acquire(nullptr)) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_main_context_release(nullptr);
    }
}

// The process's Secret Service proxy, connected on first use. A session bus that goes
// away must not end the program, so the connection does not exit on close; a proxy on
// a closed connection is dropped and made again.
SecretService* Service()
{
    for (int attempt = 0;; ++attempt) {
        TErrorHolder error;
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error.Error);
        if (!service)
            error.Raise();
        GDBusConnection* connection = g_dbus_proxy_get_connection(G_DBUS_PROXY(service));
        if (connection)
            g_dbus_connection_set_exit_on_close(connection, FALSE);
        if (attempt == 0 && connection && g_dbus_connection_is_closed(connection)) {
            g_object_unref(service);
            DisconnectService(dmcNoDrain);
            continue;
        }
        return service;
    }
}

// When nothing was found: "not found" holds only if the default collection, where this
// vault keeps its items, is not locked. A locked collection does not show its items to
// a search at all.
void RaiseWhenDefaultCollectionLocked(SecretService* AService)
{
    TErrorHolder error;
    SecretCollection* collection = secret_collection_for_alias_sync(
        AService, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error.Error);
    if (error.Error)
        error.Raise();
    if (!collection)
        return;
    bool locked = secret_collection_get_locked(collection);
    g_object_unref(collection);
    if (locked)
        throw EOSError("The Secret Service collection that holds the credential is locked.");
}

struct TServiceRef {
    SecretService* Value;
    TServiceRef()
        : Value(Service())
    {
    }
    ~TServiceRef() { g_object_unref(Value); }
};

bool IsUsableKey(const std::string& AKey)
{
    return AKey.find('\0') == std::string::npos && Core::IsValidUtf8(AKey);
}

}

bool TPlatformCredentialVault::TryGetSecret(const std::string& AKey, std::string& ASecret)
{
    ASecret.clear();
    if (IsSessionCredentialKey(AKey))
        return FFallback.TryGetSecret(AKey, ASecret);
    if (AKey.empty() || !IsUsableKey(AKey))
        return false;

    std::lock_guard guard(GServiceLock);
    TServiceRef service;
    TAttributes attributes(AKey);
    TErrorHolder error;
    SecretValue* value = secret_service_lookup_sync(
        service.Value, &CredentialSchema(), attributes.Table, nullptr, &error.Error);
    if (error.Error)
        error.Raise();
    if (value) {
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        ASecret.assign(bytes ? bytes : "", bytes ? length : 0);
        secret_value_unref(value);
        return true;
    }

    // The lookup gives no value both for a missing item and for one in a locked
    // collection that could not be unlocked. Only the first is "not found".
    GList* items = secret_service_search_sync(
        service.Value, &CredentialSchema(), attributes.Table, SECRET_SEARCH_ALL, nullptr, &error.Error);
    if (error.Error)
        error.Raise();
    bool locked = false;
    for (GList* item = items; item; item = item->next)
        locked = locked || secret_item_get_locked(SECRET_ITEM(item->data));
    g_list_free_full(items, g_object_unref);
    if (locked)
        throw EOSError("The Secret Service collection that holds the credential is locked.");
    RaiseWhenDefaultCollectionLocked(service.Value);
    return false;
}

void TPlatformCredentialVault::StoreSecret(const std::string& AKey, const std::string& ASecret)
{
    if (Core::Trim(AKey).empty())
        throw Core::EArgumentException("Credential key must not be empty.");
    if (IsSessionCredentialKey(AKey)) {
        FFallback.StoreSecret(AKey, ASecret);
        return;
    }
    if (!IsUsableKey(AKey))
        throw Core::EArgumentException("Credential key must be valid UTF-8.");
    if (ASecret.size() > MaxSecretBytes)
        throw Core::EArgumentOutOfRangeException("Credential secret is too large.");

    std::lock_guard guard(GServiceLock);
    TServiceRef service;
    TAttributes attributes(AKey);
    // secret_value_new copies the bytes into libsecret's non-pageable memory, which it
    // clears when the value is freed.
    SecretValue* value = secret_value_new(ASecret.data(), static_cast<gssize>(ASecret.size()), "text/plain");
    std::string label = "Velmora " + AKey;
    TErrorHolder error;
    gboolean stored = secret_service_store_sync(service.Value, &CredentialSchema(), attributes.Table,
        SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error.Error);
    secret_value_unref(value);
    if (!stored)
        error.Raise();
}

void TPlatformCredentialVault::DeleteSecret(const std::string& AKey)
{
    if (IsSessionCredentialKey(AKey)) {
        FFallback.DeleteSecret(AKey);
        return;
    }
    if (!IsUsableKey(AKey))
        return;

    std::lock_guard guard(GServiceLock);
    TServiceRef service;
    TAttributes attributes(AKey);
    TErrorHolder error;
    gboolean cleared
        = secret_service_clear_sync(service.Value, &CredentialSchema(), attributes.Table, nullptr, &error.Error);
    if (error.Error)
        error.Raise();
    if (cleared)
        return;
    // FALSE without an error: nothing was deleted. That is "not found" only when no
    // item matches, a locked one included.
    GList* items = secret_service_search_sync(
        service.Value, &CredentialSchema(), attributes.Table, SECRET_SEARCH_ALL, nullptr, &error.Error);
    if (error.Error)
        error.Raise();
    bool remaining = items != nullptr;
    g_list_free_full(items, g_object_unref);
    if (remaining)
        throw EOSError("The Secret Service collection that holds the credential is locked.");
    RaiseWhenDefaultCollectionLocked(service.Value);
}

void DisconnectPlatformCredentialVault()
{
    std::lock_guard guard(GServiceLock);
    DisconnectService(dmcDrain);
}

}
