// Owners for the GLib handles the host holds (GTK, WebKit and libsecret are
// GLib libraries): each lets its handle go when it goes, so no path out of a
// function, a thrown one included, leaks one.
#pragma once

#include <glib-object.h>

#include <memory>

namespace qf::glib {

struct Free {
    void operator()(gpointer p) const { g_free(p); }
};
// Text GLib hands over, freed with g_free.
using Chars = std::unique_ptr<gchar, Free>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
// One reference to a GObject.
template <class T>
using Object = std::unique_ptr<T, Unref>;
// A new reference to object, shared by every copy; the last copy lets it go.
template <class T>
std::shared_ptr<T> shared_ref(T* object) {
    return std::shared_ptr<T>(static_cast<T*>(g_object_ref(object)), Unref{});
}

struct BytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using Bytes = std::unique_ptr<GBytes, BytesUnref>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using HashTable = std::unique_ptr<GHashTable, HashTableUnref>;

} // namespace qf::glib
