// Lookup of the built-in complex-IOR and lamp spectra by preset name.

#include <tovra_sdk/builtin_spectra.h>

#include <mutex>

#include "builtin_tables.h"

namespace ox::tovra {

namespace {

using Sample = math::VecT<2, double>;
using Table = ds::Vector<Sample>;

// A set of built tables, each built once on the first lookup of the set. A
// build that throws leaves its flag unset, so the next lookup retries it while
// the tables built before stay. The set is a function-local static: at unload
// its tables are released in reverse order of building.
template <u32 N>
struct BuiltSet {
    std::once_flag once[N];
    Table tables[N];
    String names[N];
};

Table buildIorTable(const builtin::IorTable& source)
{
    Table t(source.count, false);
    for (u32 i = 0; i < source.count; ++i)
        t[i] = Sample(source.wavelengths[i], source.values[i]);
    return t;
}

template <u32 N>
void buildIorSet(BuiltSet<N>& set, const builtin::IorTable (&sources)[N])
{
    for (u32 i = 0; i < N; ++i) {
        std::call_once(set.once[i], [&set, &sources, i] {
            Table t = buildIorTable(sources[i]);
            String name(sources[i].name);
            set.tables[i] = std::move(t);
            set.names[i] = std::move(name);
        });
    }
}

// The names compare exactly; a String compares by its cached hash first.
template <u32 N>
Table findExact(const BuiltSet<N>& set, const String& name)
{
    for (u32 i = 0; i < N; ++i)
        if (set.names[i] == name)
            return set.tables[i];
    return Table();
}

BuiltSet<builtin::kLampTableCount>& lampSet()
{
    static BuiltSet<builtin::kLampTableCount> set;
    for (u32 i = 0; i < builtin::kLampTableCount; ++i) {
        std::call_once(set.once[i], [i] {
            const builtin::LampTable& source = builtin::kLampTables[i];
            Table t(builtin::kLampSampleCount, false);
            for (u32 k = 0; k < builtin::kLampSampleCount; ++k)
                t[k] = Sample(builtin::kLampFirstWavelength + builtin::kLampStep * k, source.values[k]);
            String name(source.name);
            set.tables[i] = std::move(t);
            set.names[i] = std::move(name);
        });
    }
    return set;
}

} // namespace

ds::Vector<math::VecT<2, double>> namedIorN(String name)
{
    static BuiltSet<builtin::kIorNTableCount> set;
    buildIorSet(set, builtin::kIorNTables);
    return findExact(set, name);
}

ds::Vector<math::VecT<2, double>> namedIorK(String name)
{
    static BuiltSet<builtin::kIorKTableCount> set;
    buildIorSet(set, builtin::kIorKTables);
    return findExact(set, name);
}

ds::Vector<math::VecT<2, double>> namedLampSpectrum(String name)
{
    const auto& set = lampSet();
    // List order: the first lamp whose name equals the text once ASCII
    // letters are folded; no two lamp names fold to the same text.
    for (u32 i = 0; i < builtin::kLampTableCount; ++i)
        if (set.names[i].compareNoCase(name) == 0)
            return set.tables[i];
    return Table();
}

String namedLampUnit(String /*name*/)
{
    return String("radiance");
}

} // namespace ox::tovra
