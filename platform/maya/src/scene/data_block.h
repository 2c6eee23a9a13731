#pragma once
// Data blocks, their handles and the evaluation of computed plugs. Private to
// the library.
//
// A plug is computed when its attribute, or one of its ancestors, is affected
// by another attribute of its node type (MPxNode::attributeAffects) and the
// node is a plug-in node. Reading such a plug runs the node's compute unless
// the plug is clean; every edit of the scene (a value set, a connection made
// or broken) makes every computed plug dirty again.
#include "scene/scene.h"

#include <maya/MArrayDataHandle.h>
#include <maya/MDataBlock.h>
#include <maya/MDataHandle.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tovra_host::detail {

struct HandleData {
    // The kind of the value: a numeric leaf or a numeric compound (whose
    // components are held here); kInvalid for text, data and plain compounds.
    MFnNumericData::Type numeric = MFnNumericData::kInvalid;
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
    // A child of a numeric compound keeps its component in the parent's value.
    std::shared_ptr<HandleData> shared;
    int component = 0;
    // Where the value belongs; a null node for a free-standing value.
    MObject node;
    MObject attribute;
    std::vector<int> indices;
    bool output = false;
    std::vector<std::shared_ptr<HandleData>> children;

    HandleData& storage() { return shared ? *shared : *this; }
};

struct ArrayHandleData {
    std::vector<unsigned int> logicalIndices;
    std::vector<MDataHandle> elements;
    MPlug array;
    bool output = false;
};

struct BlockData {
    MObject node;
    // Output handles handed out, written back when the compute returns.
    std::vector<std::shared_ptr<HandleData>> outputs;
};

struct BlockAccess {
    static MDataBlock makeBlock(const MObject& node);
    // Writes every output handle the block handed out back into the node.
    static void flush(MDataBlock& block);
    static BlockData* block(const MDataBlock& block) { return block.m_block.get(); }
    static MDataHandle handle(std::shared_ptr<HandleData> data)
    {
        MDataHandle h;
        h.m_data = std::move(data);
        return h;
    }
    static const std::shared_ptr<HandleData>& data(const MDataHandle& handle) { return handle.m_data; }
    static MArrayDataHandle array(std::shared_ptr<ArrayHandleData> data)
    {
        MArrayDataHandle a;
        a.m_data = std::move(data);
        return a;
    }
};

// Every computed plug becomes dirty.
void noteSceneEdit();
// Runs the compute of the plug's node for it when the plug is computed and dirty.
void evaluatePlug(const MPlug& plug);
// The dirty propagation of a plug whose value or incoming connection changed:
// the plug-in node that owns a plug reached hears of it (setDependentsDirty)
// and may name more plugs; those, the outputs the plug affects on its node
// and the destinations of connections from any of them are reached in turn,
// each once (while a file is read, once in the whole read).
void propagateDirty(const MPlug& plug);

} // namespace tovra_host::detail
