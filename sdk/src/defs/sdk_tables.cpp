// The SDK's process-wide tables (see sdk_tables.h).

#include "defs/sdk_tables.h"

#include <initializer_list>
#include <string>
#include <utility>

#include <tovra_sdk/attr_type.h>
#include <tovra_sdk/handles.h>

#include <ox/data_type.h>

namespace ox::tovra_sdk::impl {

namespace {

using Pairs = std::initializer_list<std::pair<const char*, i32>>;

// In order, a repeated name overwriting the earlier value.
ds::HashMap<String, i32> makeNameMap(Pairs pairs)
{
    ds::HashMap<String, i32> map;
    for (const auto& [name, code] : pairs)
        map.set(String(name), code);
    return map;
}

constexpr i32 code(AttrType t) { return static_cast<i32>(t); }
constexpr i32 code(DataType t) { return static_cast<i32>(t); }

} // namespace

const String& undoAddMarker()
{
    static const String text("$undo_add$");
    return text;
}

const String& undoRemoveMarker()
{
    static const String text("$undo_remove$");
    return text;
}

const String& redoAddMarker()
{
    static const String text("$redo_add$");
    return text;
}

const String& redoRemoveMarker()
{
    static const String text("$redo_remove$");
    return text;
}

const String& coreDefsName()
{
    static const String text("tovra_nodes.knd");
    return text;
}

const ds::HashMap<String, i32>& valueTypeNames()
{
    // "node" before "string" although its code is the higher one: the order of
    // registration is the format's, the codes are AttrType's.
    static const ds::HashMap<String, i32> map = makeNameMap({
        {"null", code(AttrType::Null)},   {"bool", code(AttrType::Bool)},     {"int", code(AttrType::Int)},
        {"uint", code(AttrType::UInt)},   {"real", code(AttrType::Real)},     {"vec2", code(AttrType::Vec2)},
        {"vec3", code(AttrType::Vec3)},   {"vec4", code(AttrType::Vec4)},     {"pos2", code(AttrType::Pos2)},
        {"pos3", code(AttrType::Pos3)},   {"quat", code(AttrType::Quat)},     {"rgba", code(AttrType::Rgba)},
        {"mat3", code(AttrType::Mat3)},   {"mat4", code(AttrType::Mat4)},     {"node", code(AttrType::Node)},
        {"string", code(AttrType::String)}, {"buffer", code(AttrType::Buffer)}, {"array", code(AttrType::Array)},
        {"object", code(AttrType::Object)},
    });
    return map;
}

const ds::HashMap<String, i32>& scalarBufferTypeNames()
{
    static const ds::HashMap<String, i32> map = makeNameMap({
        {"char", code(DataType::Char)},     {"byte", code(DataType::Byte)},     {"int16", code(DataType::Int16)},
        {"int32", code(DataType::Int32)},   {"int64", code(DataType::Int64)},   {"uint16", code(DataType::UInt16)},
        {"uint32", code(DataType::UInt32)}, {"uint64", code(DataType::UInt64)}, {"float", code(DataType::Float)},
        {"double", code(DataType::Double)},
    });
    return map;
}

const ds::HashMap<String, i32>& vectorBufferTypeNames()
{
    // Integer quaternions, unsigned matrices, transforms, boxes, Argb8 and
    // ColorRef have no name in the format.
    static const ds::HashMap<String, i32> map = makeNameMap({
        {"vec2f", code(DataType::Vec2f)}, {"vec3f", code(DataType::Vec3f)}, {"vec4f", code(DataType::Vec4f)},
        {"pos2f", code(DataType::Pos2f)}, {"pos3f", code(DataType::Pos3f)}, {"quatf", code(DataType::Quatf)},
        {"mat3f", code(DataType::Mat3f)}, {"mat4f", code(DataType::Mat4f)}, {"rgbf", code(DataType::Rgbf)},
        {"rgbaf", code(DataType::Rgbaf)}, {"hsvf", code(DataType::Hsvf)},   {"hslf", code(DataType::Hslf)},
        {"vec2d", code(DataType::Vec2d)}, {"vec3d", code(DataType::Vec3d)}, {"vec4d", code(DataType::Vec4d)},
        {"pos2d", code(DataType::Pos2d)}, {"pos3d", code(DataType::Pos3d)}, {"quatd", code(DataType::Quatd)},
        {"mat3d", code(DataType::Mat3d)}, {"mat4d", code(DataType::Mat4d)}, {"rgbd", code(DataType::Rgbd)},
        {"rgbad", code(DataType::Rgbad)}, {"hsvd", code(DataType::Hsvd)},   {"hsld", code(DataType::Hsld)},
        {"vec2i", code(DataType::Vec2i)}, {"vec3i", code(DataType::Vec3i)}, {"vec4i", code(DataType::Vec4i)},
        {"pos2i", code(DataType::Pos2i)}, {"pos3i", code(DataType::Pos3i)}, {"mat3i", code(DataType::Mat3i)},
        {"mat4i", code(DataType::Mat4i)}, {"vec2u", code(DataType::Vec2u)}, {"vec3u", code(DataType::Vec3u)},
        {"vec4u", code(DataType::Vec4u)}, {"rgb8", code(DataType::Rgb8)},   {"rgba8", code(DataType::Rgba8)},
    });
    return map;
}

i32 typeCode(const ds::HashMap<String, i32>& map, const String& name)
{
    const i32* found = map.find(name);
    return found ? *found : 0;
}

const ds::HashMap<String, SvgGetter>& svgIconRegistry()
{
    // Built from the generated table in its order; a repeated key would
    // replace the earlier getter. Only getters are stored: nothing inflates
    // until an icon is asked for.
    static const ds::HashMap<String, SvgGetter> map = [] {
        ds::HashMap<String, SvgGetter> m;
        for (u64 i = 0; i < builtinSvgIconsCount; ++i)
            m.set(String(builtinSvgIcons[i].key), builtinSvgIcons[i].getter);
        return m;
    }();
    return map;
}

String findSvg(const String& name)
{
    const String key = name + "_svg";
    const SvgGetter* getter = svgIconRegistry().find(key);
    if (!getter || !*getter)
        return String();
    // Made once per key and kept: icons are asked for every time a node type
    // is listed. The lock covers the lookup and the first insertion, so
    // concurrent first requests from several scenes make one text; the getter
    // inflates at most once on its own.
    static std::mutex cacheMutex;
    static ds::HashMap<String, String> cache;
    std::lock_guard<std::mutex> lock(cacheMutex);
    if (const String* cached = cache.find(key))
        return *cached;
    const SvgBytes& bytes = (*getter)();
    // The document has no terminating zero of its own.
    std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    String svg(text.c_str());
    cache.set(key, svg);
    return svg;
}

const String& defaultSvgIcon()
{
    static const String text(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
        "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"288\" height=\"288\" "
        "viewBox=\"0 0 288.00 288.00\">\n"
        "  <path fill=\"#B6B6B6\" d=\"M144 36c-44 0-76 28-76 68h36c0-20 16-34 40-34s40 14 40 32c0 16-10 24-26 "
        "34-20 12-32 26-32 52v14h36v-10c0-16 6-24 22-34 22-14 36-30 36-58 0-40-32-64-76-64z"
        "M122 220h44v40h-44z\"/>\n"
        "</svg>\n");
    return text;
}

const math::ObbT<double>& emptyObb()
{
    static const math::ObbT<double> box = [] {
        math::ObbT<double> b;
        b.xform = math::MatT<4, double>::identity();
        b.extents = math::VecT<3, double>();
        return b;
    }();
    return box;
}

const Version& sdkVersion()
{
    static const Version version(24, 6, 0, 0);
    return version;
}

std::mutex& libraryMutex()
{
    static std::mutex mutex;
    return mutex;
}

ds::HashMap<String, u64>& moduleUseCounts()
{
    static ds::HashMap<String, u64> counts;
    return counts;
}

StringVector& textureSetExtensions()
{
    static StringVector extensions;
    return extensions;
}

std::mutex& textureSetMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace ox::tovra_sdk::impl

namespace ox::tovra_sdk {

String Scene::findSvg(const String& name)
{
    return impl::findSvg(name);
}

} // namespace ox::tovra_sdk
