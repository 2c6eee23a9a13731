#pragma once
// Key hashes of the host layer's maps (ox::ds::HashMap, 256 buckets, bucket =
// low byte of the hash).
//
// - MString: ox::hash of its UTF-8 text, up to the terminating zero, so a host
//   string and an ox::String of the same text land in the same place.
// - MDagPath: ox::hash of the UTF-8 full path name (instances of one shape are
//   distinct keys).
// - MObjectHandle: the host's 32-bit hashCode widened to 64 bits. That code is
//   not unique: two live objects can share it. Handles with equal codes are
//   therefore also compared as handles (KeyEqual below), so two objects never
//   share one entry; bucket and entry order are those of the code alone.
// - SDK handles (node, scene, input, output): the address of the object the
//   handle refers to (the node's hash lives beside its class in the SDK).

#include <cstdint>

#include <maya/MDagPath.h>
#include <maya/MObjectHandle.h>
#include <maya/MString.h>

#include <ox/ds/hashmap.h>
#include <ox/hash.h>
#include <tovra_sdk/handles.h>

namespace ox::ds {

template <>
struct KeyHash<MString> {
    static u64 get(const MString& key)
    {
        const MString copy(key);
        return ox::hash(copy.asUTF8(), ~0ull);
    }
};

template <>
struct KeyHash<MDagPath> {
    static u64 get(const MDagPath& key)
    {
        const MString path = key.fullPathName();
        return ox::hash(path.asUTF8(), ~0ull);
    }
};

template <>
struct KeyHash<MObjectHandle> {
    static u64 get(const MObjectHandle& key) { return static_cast<u64>(key.hashCode()); }
};

template <>
struct KeyEqual<MObjectHandle> {
    static bool same(const MObjectHandle& stored, const MObjectHandle& key) { return stored == key; }
};

template <>
struct KeyHash<ox::tovra_sdk::Scene> {
    static u64 get(const ox::tovra_sdk::Scene& s) { return static_cast<u64>(reinterpret_cast<std::uintptr_t>(s.impl())); }
};

template <>
struct KeyHash<ox::tovra_sdk::Input> {
    static u64 get(const ox::tovra_sdk::Input& s) { return static_cast<u64>(reinterpret_cast<std::uintptr_t>(s.impl())); }
};

template <>
struct KeyHash<ox::tovra_sdk::Output> {
    static u64 get(const ox::tovra_sdk::Output& s) { return static_cast<u64>(reinterpret_cast<std::uintptr_t>(s.impl())); }
};

} // namespace ox::ds
