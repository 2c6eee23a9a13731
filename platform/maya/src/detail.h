#pragma once
// Host-side records behind the API's value types. Private to the library.
#include <maya/MDataHandle.h>
#include <maya/MFn.h>
#include <maya/MObject.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class MSyntax;

namespace tovra_host::detail {

// One host object. MObject copies share it; it is freed with the last one.
struct Record {
    std::atomic<long> refs{0};
    MFn::Type type = MFn::kInvalid;
    // Every function set the object supports, its own type included.
    std::vector<MFn::Type> fns;
    // Alive: the host still keeps the object. Valid: alive and in the scene.
    bool alive = true;
    bool valid = true;
    unsigned int serial = 0;
    std::string name;
    std::string typeName;
};

struct DataValue {
    union {
        bool b;
        char c;
        short s[3];
        int i[3];
        std::int64_t l;
        float f[3];
        double d[4];
    } u{};
    std::string text;
    MObject data;
};

struct ArrayData {
    std::vector<unsigned int> logicalIndices;
    std::vector<MDataHandle> elements;
};

struct DagWalk {
    std::vector<MObject> items;
    unsigned int index = 0;
};

// SyntaxData and ArgData belong to the MEL dispatcher (mel.h).
struct SyntaxData;
struct Operation {};

struct Access {
    // A new record of the type; fns lists the further function sets.
    static MObject makeObject(MFn::Type type, std::vector<MFn::Type> fns, const std::string& typeName = {});
    static Record* record(const MObject& object) { return object.m_record; }
    // The flags and arguments an MSyntax holds (mel_syntax.cpp).
    static SyntaxData* syntaxData(const MSyntax& syntax);
};

} // namespace tovra_host::detail
