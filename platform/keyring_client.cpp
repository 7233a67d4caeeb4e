#include "platform/keyring_client.h"

#include <algorithm>
#include <cstdlib>
#include <libsecret/secret.h>
#include <sys/stat.h>

namespace quorvane {
namespace {

const SecretSchema* LoginSchema() {
    static const SecretSchema kSchema = {"io.github.quorvane.Quorvane.Login",
                                         SECRET_SCHEMA_NONE,
                                         {{"origin", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"used", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                         0,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr};
    return &kSchema;
}

// Takes the error's text and frees it.
std::string Reason(GError* error, const char* otherwise) {
    if (!error)
        return otherwise;
    std::string text = error->message ? error->message : otherwise;
    g_error_free(error);
    return text;
}

void Say(std::string* why, std::string text) {
    if (why)
        *why = std::move(text);
}

struct Attributes {
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    Attributes(std::initializer_list<std::pair<const char*, std::string>> values) {
        for (const auto& [name, value] : values)
            g_hash_table_insert(table, g_strdup(name), g_strdup(value.c_str()));
    }
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
};

struct ItemList {
    GList* items = nullptr;
    ~ItemList() { g_list_free_full(items, g_object_unref); }
};

std::string AttributeOf(SecretItem* item, const char* name) {
    GHashTable* attributes = secret_item_get_attributes(item);
    const auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, name));
    std::string text = value ? value : "";
    g_hash_table_unref(attributes);
    return text;
}

std::int64_t ParseUsed(const std::string& text) {
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    return end && *end == '\0' && !text.empty() ? value : 0;
}

} // namespace

std::optional<std::string> SessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return std::string(address);
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat st {};
        if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
            return "unix:path=" + socket;
    }
    return std::nullopt;
}

struct KeyringClient::Handles {
    GCancellable* cancellable = g_cancellable_new();
    GDBusConnection* connection = nullptr; // the process's session bus connection, shared
    ::SecretService* service = nullptr;    // a service proxy of our own on it
    ~Handles() {
        if (service)
            g_object_unref(service);
        if (connection)
            g_object_unref(connection);
        g_object_unref(cancellable);
    }
};

KeyringClient::KeyringClient() : handles_(std::make_unique<Handles>()) {}
KeyringClient::~KeyringClient() = default;

void KeyringClient::Cancel() {
    g_cancellable_cancel(handles_->cancellable);
}

bool KeyringClient::Open(std::string* why) {
    Handles& h = *handles_;
    GError* error = nullptr;
    h.connection = g_bus_get_sync(G_BUS_TYPE_SESSION, h.cancellable, &error);
    if (!h.connection) {
        Say(why, "no session bus: " + Reason(error, "cannot connect"));
        return false;
    }
    // The bus library ends the whole process when its session connection closes; a bus that goes
    // away only takes the remembered logins with it.
    g_dbus_connection_set_exit_on_close(h.connection, FALSE);
    gpointer made = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION,
                                             h.cancellable, &error);
    if (!made) {
        Say(why, "no Secret Service: " + Reason(error, "it did not answer"));
        return false;
    }
    h.service = static_cast<::SecretService*>(made);
    SecretCollection* keyring = secret_collection_for_alias_sync(
        h.service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, h.cancellable, &error);
    if (!keyring) {
        Say(why, error ? "the default keyring cannot be read: " + Reason(error, "")
                       : std::string("no default keyring"));
        return false;
    }
    bool unlocked = !secret_collection_get_locked(keyring);
    if (!unlocked) {
        // The service asks the person for the keyring's password.
        GList* objects = g_list_append(nullptr, keyring);
        GList* done = nullptr;
        const gint count = secret_service_unlock_sync(h.service, objects, h.cancellable, &done, &error);
        g_list_free(objects);
        g_list_free_full(done, g_object_unref);
        unlocked = count > 0;
        if (!unlocked)
            Say(why, "the keyring stays locked" + (error ? ": " + Reason(error, "") : std::string()));
    }
    g_object_unref(keyring);
    return unlocked;
}

std::optional<std::vector<StoredLogin>> KeyringClient::Find(const std::string& origin, std::string* why) {
    Handles& h = *handles_;
    if (!h.service) {
        Say(why, "the keyring is not open");
        return std::nullopt;
    }
    Attributes attributes{{"origin", origin}};
    GError* error = nullptr;
    ItemList found;
    found.items = secret_service_search_sync(
        h.service, LoginSchema(), attributes.table,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
        h.cancellable, &error);
    if (error) {
        Say(why, Reason(error, "search failed"));
        return std::nullopt;
    }
    std::vector<StoredLogin> logins;
    for (GList* l = found.items; l; l = l->next) {
        auto* item = static_cast<SecretItem*>(l->data);
        SecretValue* value = secret_item_get_secret(item);
        if (!value)
            continue; // locked for us
        const gchar* text = secret_value_get_text(value);
        if (text)
            logins.push_back({AttributeOf(item, "account"), text, ParseUsed(AttributeOf(item, "used"))});
        secret_value_unref(value);
    }
    std::stable_sort(logins.begin(), logins.end(),
                     [](const StoredLogin& a, const StoredLogin& b) { return a.usedMs > b.usedMs; });
    return logins;
}

bool KeyringClient::Save(const std::string& origin, const StoredLogin& login, std::string* why) {
    Handles& h = *handles_;
    if (!h.service) {
        Say(why, "the keyring is not open");
        return false;
    }
    GError* error = nullptr;
    ItemList earlier;
    {
        Attributes same{{"origin", origin}, {"account", login.account}};
        earlier.items = secret_service_search_sync(h.service, LoginSchema(), same.table, SECRET_SEARCH_ALL,
                                                   h.cancellable, &error);
        if (error) {
            Say(why, Reason(error, "search failed"));
            return false;
        }
    }
    const std::string used = std::to_string(login.usedMs);
    Attributes attributes{{"origin", origin}, {"account", login.account}, {"used", used}};
    const std::string label = "Quorvane login: " + login.account + " at " + origin;
    SecretValue* value = secret_value_new(login.password.c_str(), -1, "text/plain");
    const gboolean stored =
        secret_service_store_sync(h.service, LoginSchema(), attributes.table, SECRET_COLLECTION_DEFAULT,
                                  label.c_str(), value, h.cancellable, &error);
    secret_value_unref(value);
    if (!stored) {
        Say(why, Reason(error, "store failed"));
        return false;
    }
    for (GList* l = earlier.items; l; l = l->next) {
        auto* item = static_cast<SecretItem*>(l->data);
        if (AttributeOf(item, "used") == used)
            continue; // the one just stored, when the service replaced it in place
        if (!secret_item_delete_sync(item, h.cancellable, &error)) {
            Say(why, "an earlier item stays: " + Reason(error, "delete failed"));
            return false;
        }
    }
    return true;
}

bool KeyringClient::Forget(const std::string& origin, std::string* why) {
    Handles& h = *handles_;
    if (!h.service) {
        Say(why, "the keyring is not open");
        return false;
    }
    Attributes attributes{{"origin", origin}};
    GError* error = nullptr;
    secret_service_clear_sync(h.service, LoginSchema(), attributes.table, h.cancellable, &error);
    if (error) {
        Say(why, Reason(error, "clear failed"));
        return false;
    }
    return true;
}

} // namespace quorvane
