// Mesh validation: the vertex count derived from the polygon indices and the
// per-step check of points, normals, UVs and tangents against it; the node
// operation and the engine's exported entry points.

#include "geometry/mesh_check.h"

#include <cstring>

#include <ox/data_type.h>

#include <tovra_sdk/engine.h>

#include "attributes/input.h"
#include "graph/node.h"
#include "graph/node_iterator.h"

namespace ox::tovra_sdk::impl {

namespace {

using ull = unsigned long long;

constexpr u64 kPolygonBytes = 4 * sizeof(u32);

// The buffer held by input, read without evaluation; empty when the input is
// missing or holds no buffer (the getter logs that).
ox::BufRef bufferOf(Input* input)
{
    ox::BufRef buffer;
    if (input && !input->asBuffer(&buffer, false, nullptr))
        buffer = ox::BufRef();
    return buffer;
}

u64 byteSize(const ox::BufRef& buffer) { return buffer.ptr ? buffer.count * buffer.typeSize() : 0; }

// Number of unit-sized items (12-byte points, 8-byte UVs ...) in buffer: its
// elements when they are exactly such items of 4-byte scalars, else how many
// whole items its bytes hold.
u64 unitCount(const ox::BufRef& buffer, u64 unitSize)
{
    if (!buffer.ptr || buffer.count == 0)
        return 0;
    if (buffer.typeSize() == unitSize && buffer.typeElemSize() == 4)
        return buffer.count;
    return byteSize(buffer) / unitSize;
}

bool isMesh(const Node* node)
{
    static const String type("mesh");
    return node && node->isTypeOf(type);
}

} // namespace

u32 meshVertexCount(Node* node)
{
    if (!isMesh(node))
        return 0;
    const ox::BufRef polygons = bufferOf(node->input(String("polygons")));
    // Only whole polygons that lie inside the buffer's bytes are read: a
    // buffer of another element type must not be read past its end.
    const u64 polygonCount = byteSize(polygons) / kPolygonBytes;
    const auto* bytes = static_cast<const unsigned char*>(polygons.ptr);
    u32 largest = 0;
    for (u64 i = 0; i < polygonCount * 4; ++i) {
        u32 index;
        std::memcpy(&index, bytes + polygons.offset + i * sizeof(u32), sizeof index);
        if (index > largest)
            largest = index;
    }
    // Wraps to 0 for the largest index 4294967295, which the check reports.
    return largest + 1u;
}

bool validateMesh(Node* node, MeshCheck& result)
{
    result = MeshCheck();
    auto fail = [&result](String message) {
        result.message = std::move(message);
        return false;
    };
    if (!isMesh(node))
        return fail(String::format("Node '%s': Node::checkMesh() reports this is a '%s' node, not a mesh.",
                                   node ? node->m_name.buf() : "", node ? node->m_type.buf() : ""));
    const char* name = node->m_name.buf();

    String renderAs;
    if (Input* input = node->input(String("renderAs")); !input || !input->asString(&renderAs, false, nullptr))
        renderAs = String();
    // Analytic shapes only need the bounds, which any buffers give.
    if (renderAs != "mesh")
        return true;

    Input* steps = node->input(String("steps"));
    if (!steps || steps->valueType() != AttrType::Array)
        return fail(String::format("Mesh '%s' steps input is not an array.", name));
    if (steps->inputCount() == 0)
        return fail(String::format("Mesh '%s' steps array has no elements.", name));
    if (bufferOf(node->input(String("polygons"))).count == 0)
        return fail(String::format("Mesh '%s': polygons buffer is empty.", name));
    result.vertexCount = meshVertexCount(node);
    if (result.vertexCount == 0)
        return fail(String::format("Mesh '%s': has zero indices.", name));
    const u64 vertices = result.vertexCount;

    for (u64 k = 0; k < steps->inputCount(); ++k) {
        Input* step = static_cast<const Input*>(steps)->input(k);
        if (!step || step->valueType() == AttrType::Null)
            return fail(String::format("Mesh '%s': step %llu is null.", name, (ull)k));
        if (step->valueType() != AttrType::Object)
            return fail(String::format("Mesh '%s': step %llu is not an object.", name, (ull)k));
        const u64 points = unitCount(bufferOf(step->input(String("points"))), 12);
        const u64 normals = unitCount(bufferOf(step->input(String("normals"))), 12);
        const u64 uvs = unitCount(bufferOf(step->input(String("uvs"))), 8);
        const u64 tangents = unitCount(bufferOf(step->input(String("tangents"))), 16);
        // Channels are derived, not declared: UVs beyond the last whole
        // channel are dropped by the division.
        const u64 channels = uvs / vertices;
        result.uvChannels.push_back(static_cast<u32>(channels));
        if (channels > kMaxUvChannels)
            return fail(String::format("Mesh '%s' has too many (%llu) UV channels on step %llu (only %llu allowed).",
                                       name, (ull)channels, (ull)k, (ull)kMaxUvChannels));
        if (points < vertices)
            return fail(String::format("Mesh '%s': step %llu has too few points: %llu (need %llu).", name, (ull)k,
                                       (ull)points, (ull)vertices));
        if (normals > 0 && normals < vertices)
            return fail(String::format("Mesh '%s': step %llu has too few normals: %llu (need %llu).", name, (ull)k,
                                       (ull)normals, (ull)vertices));
        if (tangents > 0 && tangents < channels * vertices)
            return fail(String::format("Mesh '%s': step %llu has too few tangents: %llu (need: %llu).", name,
                                       (ull)k, (ull)tangents, (ull)(channels * vertices)));
    }
    return true;
}

String Node::checkMesh()
{
    MeshCheck result;
    validateMesh(this, result);
    return result.message;
}

} // namespace ox::tovra_sdk::impl

namespace ox::tovra_sdk {

String Engine::checkMesh(const Node& node)
{
    auto* n = static_cast<impl::Node*>(const_cast<interfaces::INode*>(node.impl()));
    return n ? n->checkMesh() : String();
}

StringVector Engine::checkMeshes(const NodeVector& nodes)
{
    StringVector messages;
    for (const Node& handle : nodes) {
        auto* node = static_cast<impl::Node*>(const_cast<interfaces::INode*>(handle.impl()));
        if (!node)
            continue;
        String message = node->checkMesh();
        if (!message.isEmpty())
            messages.push_back(message);
    }
    return messages;
}

} // namespace ox::tovra_sdk
