// The generic binding steps of the node library and its library-wide
// functions (libInit, libFree and the marker the scene looks for).

#include "framework/node_lib.h"

#include <mutex>

#include <OpenImageIO/imagecache.h>

namespace ox::nodes {

bool readInput(IInput* in, bool* out, bool eval, EvalCtx* ctx) { return in->asBool(out, eval, ctx); }
bool readInput(IInput* in, i64* out, bool eval, EvalCtx* ctx) { return in->asInt(out, eval, ctx); }
bool readInput(IInput* in, u64* out, bool eval, EvalCtx* ctx) { return in->asUInt(out, eval, ctx); }
bool readInput(IInput* in, double* out, bool eval, EvalCtx* ctx) { return in->asReal(out, eval, ctx); }
bool readInput(IInput* in, Vec2* out, bool eval, EvalCtx* ctx) { return in->asVec2(out, eval, ctx); }
bool readInput(IInput* in, Vec3* out, bool eval, EvalCtx* ctx) { return in->asVec3(out, eval, ctx); }
bool readInput(IInput* in, Vec4* out, bool eval, EvalCtx* ctx) { return in->asVec4(out, eval, ctx); }
bool readInput(IInput* in, Pos2* out, bool eval, EvalCtx* ctx) { return in->asPos2(out, eval, ctx); }
bool readInput(IInput* in, Pos3* out, bool eval, EvalCtx* ctx) { return in->asPos3(out, eval, ctx); }
bool readInput(IInput* in, Quat* out, bool eval, EvalCtx* ctx) { return in->asQuat(out, eval, ctx); }
bool readInput(IInput* in, Rgba* out, bool eval, EvalCtx* ctx) { return in->asRgba(out, eval, ctx); }
bool readInput(IInput* in, Mat3* out, bool eval, EvalCtx* ctx) { return in->asMat3(out, eval, ctx); }
bool readInput(IInput* in, Mat4* out, bool eval, EvalCtx* ctx) { return in->asMat4(out, eval, ctx); }
bool readInput(IInput* in, String* out, bool eval, EvalCtx* ctx) { return in->asString(out, eval, ctx); }
bool readInput(IInput* in, INode** out, bool eval, EvalCtx* ctx) { return in->asNode(out, eval, ctx); }
bool readInput(IInput* in, BufRef* out, bool eval, EvalCtx* ctx) { return in->asBuffer(out, eval, ctx); }

// The handles count their references on the way; the node keeps its own, so
// the bare pointers stay valid for as long as the node does.
IInput* findInput(INode* node, const String& name)
{
    if (!node)
        return nullptr;
    sdk::Input input = sdk::Node(node).findInput(name);
    return input.impl();
}

IOutput* findOutput(INode* node, const String& name)
{
    if (!node)
        return nullptr;
    sdk::Output output = sdk::Node(node).output(name);
    return output.impl();
}

bool isConnected(IInput* input) { return input && input->connected(); }

bool NodeOutputBinding::bind(INode* node)
{
    reset();
    output = findOutput(node, outputName);
    if (output)
        return true;
    logError("Output '%s' not found on node '%s'.", outputName.buf(), node->name().buf());
    logInfo("nodeInit() failed for %s", outputName.buf());
    return false;
}

namespace detail {

IInput* bindInput(INode* node, const String& name, AttrType type)
{
    IInput* input = findInput(node, name);
    if (!input) {
        logError("Input '%s' not found on node '%s'.", name.buf(), node->name().buf());
        logInfo("nodeInit() failed for %s", name.buf());
        return nullptr;
    }
    if (input->type() != type) {
        logError("Input '%s' has type '%s', expected '%s'.", input->path().buf(), input->typeString().buf(),
                 sdk::attrTypeName(type));
        logInfo("nodeInit() failed for %s", name.buf());
        return nullptr;
    }
    return input;
}

void reportUnbound(const String& name)
{
    logError("Cannot prep '%s' due to null input.", name.buf());
    logInfo("nodePrep() failed for %s", name.buf());
}

void reportPrepFailure(const String& name) { logInfo("nodePrep() failed for %s", name.buf()); }

bool reportNullInitNode()
{
    logError("Null node passed to initNodeInfo.");
    return false;
}

bool reportNullPrepNode()
{
    logError("Null node passed to getNodeInfo.");
    return false;
}

bool reportNullPrepData()
{
    logError("Null data passed to getNodeInfo.");
    return false;
}

} // namespace detail

namespace {

std::mutex& libInitMutex()
{
    static std::mutex m;
    return m;
}

u64 libInitCalls = 0;

} // namespace

} // namespace ox::nodes

// The process-wide image cache that file textures read through; it stays for
// the life of the process, so libFree leaves it alone.
TOVRA_NODE_API bool libInit()
{
    std::lock_guard<std::mutex> lock(ox::nodes::libInitMutex());
    if (ox::nodes::libInitCalls++ == 0) {
        OIIO::ImageCache* cache = OIIO::ImageCache::create(true);
        if (cache) {
            cache->attribute("max_memory_MB", 4096.0f);
            cache->attribute("max_errors_per_file", 1);
        }
    }
    return true;
}

TOVRA_NODE_API bool libFree() { return true; }

// Looked up, never called: its presence tells the scene that the built-in
// node types have their procedures in this module.
TOVRA_NODE_API bool tovraCoreNodesLinked() { return true; }
