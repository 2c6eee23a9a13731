// The binary scene reader.
//
// Reading runs in two passes over the command stream. The first only checks
// that every record is whole and every size it states is possible (strings and
// raw data within the file, compressed blocks stating exactly what their
// element count needs); it changes nothing. Only then is the stream replayed
// against the scene, so a truncated or corrupt file leaves the scene as it
// was. A replay that still fails (a block that does not inflate, a node that
// cannot be made) removes the nodes the reading created again.
//
// Messages about the file's content begin with "FILE: " (a binary file has no
// lines) and name the node or input concerned. Names the node definitions do
// not know (a node type, an input) and connections or node references that
// find nothing are errors, though the file still loads as the format says.

#include "files/kfx.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include <ox/compress.h>
#include <ox/log.h>
#include <ox/refcounted.h>

#include "attributes/input.h"
#include "attributes/input_path.h"
#include "files/input_renames.h"
#include "files/scene_read_report.h"
#include "graph/node.h"
#include "graph/pending_links.h"
#include "attributes/output.h"
#include "graph/scene.h"
#include "attributes/value.h"

namespace ox::tovra_sdk::impl {

namespace {

using ull = unsigned long long;

// The type of value fixes how many bytes are taken from the file, so changing the type of a local
// passed in here changes the format being read. A failure is logged with the field's name and
// position; ending the reading is left to the caller.
template <class T>
bool readField(File& file, T& value, const char* name)
{
    if (file.read(value))
        return true;
    logError("Failed to read value: %s (pos: %llu, err: %s).", name, static_cast<ull>(file.pos()),
             file.error().buf());
    return false;
}

// For names put together at run time, such as path + ".count". The text only has to live until the
// call returns.
template <class T>
bool readField(File& file, T& value, const String& name)
{
    return readField(file, value, name.buf());
}

// Reads n bytes and drops them whatever they hold, so that the next field starts at the right
// place. A count above 256 is refused before the file is touched.
bool readReserved(File& file, u64 n, const char* name)
{
    unsigned char bytes[256];
    if (n <= sizeof(bytes) && file.impl()->readBytes(bytes, n))
        return true;
    logError("Failed to read buffer: %s (pos: %llu, err: %s).", name, static_cast<ull>(file.pos()),
             file.error().buf());
    return false;
}

bool readAttrType(File& file, AttrType& type, const char* name)
{
    unsigned int code = 0;
    // The code is read as a plain integer and compared with attrTypeCount before the cast, so no
    // AttrType outside the known range gets into the switch of readValue. On failure type keeps
    // its old value.
    if (!readField(file, code, name))
        return false;
    // Values of unknown types have no known length: nothing after them can be read.
    if (code >= attrTypeCount) {
        logError("Unsupported attribute type %u in %s (pos: %llu).", code, name, static_cast<ull>(file.pos()));
        return false;
    }
    type = static_cast<AttrType>(code);
    return true;
}

// Frees a packed buffer that no input adopted.
struct PackedBuffer {
    void* data = nullptr;
    PackedBuffer() = default;
    PackedBuffer(const PackedBuffer&) = delete;
    PackedBuffer& operator=(const PackedBuffer&) = delete;
    ~PackedBuffer() { std::free(data); }
};

// An assignment of type Node waiting for the end of the stream, because the node it names may be
// created by a later record. The input is held through a reference, since resolveNodeReferences
// still asks it for its owner after a Remove record may have taken its node away.
struct NodeReference {
    RefersTo<Input> input;
    String nodeName;
};

const char* typeName(AttrType type) { return attrTypeName(type); }

// One object makes one pass over the stream, and the check and the replay share the same record
// readers. They must therefore consume exactly the same bytes: code that reads a field only when
// m_apply is set, or skips one only then, would put the two passes out of step. Links are
// collected during the replay and made afterwards by resolvePending.
class KfxReader {
public:
    // With apply false the stream is only checked.
    KfxReader(Scene* scene, File& file, bool apply, SceneFileLog& log)
        : m_scene(scene), m_file(file), m_apply(apply), m_log(log)
    {
    }

    bool readStream();
    // Node references, then connections, each in file order; their cycle
    // checks are answered together.
    void resolvePending();
    // Removes the nodes this reading created, newest first.
    void rollback();

private:
    // The two ends of a recorded connection, null where a name finds nothing.
    struct ConnectionEnds {
        Node* inNode = nullptr;
        Node* outNode = nullptr;
    };
    // Used twice for each connection, first to register the link and then to make it, so both
    // steps agree on which nodes are meant.
    ConnectionEnds connectionEnds(const KfxConnect& c) const;
    void resolveNodeReferences(PendingLinks& links);
    void resolveConnections(PendingLinks& links);

    bool readCreateRecord();
    bool readAssignRecord();
    bool readConnectRecord();
    bool readRemoveRecord();

    bool readValue(AttrType type, const String& path, Value& value, PackedBuffer& packed);
    bool readBuffer(const String& path, Value& value, PackedBuffer& packed);

    AttrType chosenType(u64 position) const;
    Input* findOrCreateInput(Node* node);
    Input* findOrCreateMember(Node* node, Input* parent, u64 position);
    Input* finish(Node* node, Input* input, u64 position);
    bool setReadValue(Input* input);
    // Logs with the file's name in front; a message that ends the reading
    // is always shown.
    void report(LogType type, const String& message) { m_log.log(type, 0, message); }
    void fail(const String& message) { m_log.log(LogType::Error, 0, message, true); }

    // Touched by the replay only; in the check pass the record readers return before they use it.
    Scene* m_scene;
    File& m_file;
    bool m_apply;
    // Owned by readKfx and shared by both passes, so it must outlive the reader.
    SceneFileLog& m_log;
    // Filled by Assign records in file order and worked off by resolveNodeReferences.
    std::vector<NodeReference> m_references;
    std::vector<KfxConnect> m_connections;
    // Names of nodes made by this reading, oldest first. A node that was already in the scene is
    // not entered, so rollback leaves it standing.
    std::vector<String> m_created;
    // Node types this reading had to make up for names the scene did not know.
    std::unordered_set<std::string> m_adHocTypes;
    // Elements that array growth may still add in this reading: a lying index
    // cannot allocate without bound.
    u64 m_growthBudget = 0;
    bool m_budgetSet = false;

    // The assign record being applied.
    ParsedInputPath m_parts;
    // These describe the record to the functions that walk its path. The two pointers below refer
    // to locals of readAssignRecord and are null outside its call to findOrCreateInput.
    AttrType m_type = AttrType::Null;
    Value* m_value = nullptr;
    PackedBuffer* m_packed = nullptr;
};

bool KfxReader::readStream()
{
    // The budget is the file's length plus kMaxArrayGrowth: with a file of 5000 bytes, all arrays
    // together may gain 5000 + kMaxArrayGrowth elements. It is set once, so another call on the
    // same reader would go on with what is left.
    if (!m_budgetSet) {
        m_growthBudget = m_file.len() + kMaxArrayGrowth;
        m_budgetSet = true;
    }
    // The stream has no end marker. The end of the file is accepted only here, between two
    // records; a file that stops inside a command code or a record body is a failure.
    while (!m_file.eof()) {
        unsigned int code = 0;
        if (!readField(m_file, code, "KFX command")) {
            fail(String("Failed to read the next KFX command."));
            return false;
        }
        switch (code) {
        case static_cast<unsigned int>(KfxCommand::Create):
            if (!readCreateRecord()) {
                fail(String("Failed to parse KFX create node command."));
                return false;
            }
            break;
        case static_cast<unsigned int>(KfxCommand::Assign):
            if (!readAssignRecord()) {
                fail(String("Failed to parse KFX assign command."));
                return false;
            }
            break;
        case static_cast<unsigned int>(KfxCommand::Connect):
            if (!readConnectRecord()) {
                fail(String("Failed to parse KFX connect command."));
                return false;
            }
            break;
        case static_cast<unsigned int>(KfxCommand::Remove):
            if (!readRemoveRecord()) {
                fail(String("Failed to parse KFX remove node command."));
                return false;
            }
            break;
        // A Nop is the bare code with no body, so the next command code follows at once.
        case static_cast<unsigned int>(KfxCommand::Nop):
            break;
        // A record does not state its own length, so an unknown one cannot be skipped. The offset
        // in the message lies just after the code, hence "near".
        default:
            fail(String::format("Unrecognized KFX command '%llu' near file offset %llu.", static_cast<ull>(code),
                                static_cast<ull>(m_file.pos())));
            return false;
        }
    }
    return true;
}

// ---- create and remove ----------------------------------------------------------------

bool KfxReader::readCreateRecord()
{
    KfxCreate record;
    if (!record.read(m_file))
        return false;
    if (!m_apply)
        return true;

    // A node that already carries the name is reused, and the assignments that follow go to it. A
    // differing type then gives a warning only, and the replay goes on.
    Node* node = m_scene->lookupNode(record.name);
    if (!node) {
        // A made-up type is nothing the renderer knows; every node of it is named.
        if (m_adHocTypes.count(record.type.buf()) || !m_scene->lookupDef(record.type)) {
            report(LogType::Error, unknownTypeMessage(m_scene, record.name, record.type));
            m_adHocTypes.insert(record.type.buf());
        }
        // This comes after the lookup of the definition above, because creating a node of an
        // unknown type may make that type known to the scene. m_adHocTypes keeps the second and
        // later nodes of such a type reported too.
        tovra_sdk::Node created = m_scene->createNode(record.type, record.name, String());
        node = static_cast<Node*>(created.impl());
        if (!node) {
            fail(String::format("Failed to create node '%s' of type '%s'.", record.name.buf(), record.type.buf()));
            return false;
        }
        // The name is taken from the node and not from the record, since rollback has to find the
        // node under the name it really has.
        m_created.push_back(node->name());
    }
    if (node->type() != record.type)
        report(LogType::Warning, String::format("Node type mismatch for '%s': expected '%s', found '%s'.",
                                                record.name.buf(), record.type.buf(), node->type().buf()));
    return true;
}

bool KfxReader::readRemoveRecord()
{
    KfxRemove record;
    if (!record.read(m_file))
        return false;
    if (!m_apply)
        return true;
    if (!m_scene->lookupNode(record.name))
        report(LogType::Error, String::format("Failed to find node '%s' for removal from scene.", record.name.buf()));
    // The result decides whether the replay goes on: false ends the reading and leads to rollback.
    // Links collected earlier may still point at the removed node; they are sorted out when they
    // are resolved.
    return m_scene->removeNode(record.name);
}

bool KfxReader::readConnectRecord()
{
    KfxConnect record;
    if (!record.read(m_file))
        return false;
    // Only remembered, as either end may belong to a node that a later record creates.
    if (m_apply)
        m_connections.push_back(record);
    return true;
}

// ---- assign -----------------------------------------------------------------------------

bool KfxReader::readBuffer(const String& path, Value& value, PackedBuffer& packed)
{
    // The four fields must be read in this order and all of them consumed, although stride and
    // offset are not used afterwards: the elements are taken as tightly packed.
    unsigned int type = 0;
    unsigned long long count = 0;
    unsigned int stride = 0;
    unsigned int offset = 0;
    if (!readField(m_file, type, path + ".type") || !readField(m_file, count, path + ".count") ||
        !readField(m_file, stride, path + ".stride") || !readField(m_file, offset, path + ".offset"))
        return false;

    const DataType elemType = static_cast<DataType>(type);
    // Size of a whole element and of one of its components. For an element of three 4-byte floats
    // these are 12 and 4, and ten such elements need 120 bytes.
    const u64 elemSize = dataTypeSize(elemType);
    const u64 scalarSize = dataTypeComponentSize(elemType);
    value.payload.buffer.elemType = elemType;
    // An empty buffer has no data block in the file at all, so nothing more may be read. The
    // element type is already stored, and setReadValue passes it on with a null pointer and a
    // count of 0.
    if (elemSize == 0 || count == 0)
        return true;

    // Logs the reason and returns false, so that a failing step can end the function in one
    // statement.
    auto bufFailed = [&](const char* why) {
        logError("Failed to read value: %s (pos: %llu, err: %s).", (path + ".buf").buf(),
                 static_cast<ull>(m_file.pos()), why);
        return false;
    };
    if (scalarSize == 0)
        return bufFailed("BufRef typeElemSize is zero.");
    // Tested by division before the product is formed, because a wrapped product would look small
    // and pass the size checks below. What remains satisfies need <= maximum - elemSize.
    if (count > std::numeric_limits<u64>::max() / elemSize - 1)
        return bufFailed("Element count times element size does not fit in 64 bits.");
    const u64 need = count * elemSize;

    // Elements with one-byte components are stored as a compressed block, wider ones as plain
    // bytes. The choice hangs on the component and not the element: three one-byte components make
    // a 3-byte element that is still compressed.
    if (scalarSize == 1) {
        unsigned char head[compressedBlockHeaderSize];
        Compression method = Compression::None;
        u64 uncompressed = 0;
        u64 stored = 0;
        if (!m_file.impl()->readBytes(head, sizeof(head)))
            return bufFailed("Failed to read un/compressed length.");
        if (!decodeBlockHeader(head, method, uncompressed, stored) || method != Compression::Zlib)
            return bufFailed("Failed to read un/compressed length.");
        // The stated size must be what the elements need: no more (nothing
        // would use it) and no less (the elements would have no data).
        if (uncompressed != need)
            return bufFailed("Compressed block size disagrees with the element count.");
        // Compared with the bytes left and not written as position + stored, a sum that a huge
        // stated length could make wrap round.
        if (stored > m_file.len() - m_file.pos())
            return bufFailed("Attempted to read beyond file size.");
        if (!m_apply) {
            // A stream cannot inflate beyond about 1032 times its size.
            if (need / 1040 > stored + 1)
                return bufFailed("Compressed block is too small for its stated size.");
            if (m_file.skip(static_cast<i64>(stored)) == 0)
                return bufFailed("Failed to read compressed buffer.");
            return true;
        }
        ds::Vector<unsigned char> block;
        block.resize(stored);
        if (stored && !m_file.impl()->readBytes(block.data(), stored))
            return bufFailed("Failed to read compressed buffer.");
        ds::Vector<unsigned char> data = decompress(block.data(), stored, false, need);
        // A stream can have a plausible header and still be broken, and only inflating it shows
        // that. This is one of the failures that can first turn up during the replay.
        if (data.size() != need) {
            logError("Failed to read value: %s (pos: %llu, err: Failed to decompress data (compressed size: "
                     "%llu, decompressed size: %llu).).",
                     (path + ".buf").buf(), static_cast<ull>(m_file.pos()), static_cast<ull>(stored),
                     static_cast<ull>(need));
            return false;
        }
        // It has to come from malloc, because PackedBuffer releases it with free. Storing it in
        // packed at once means that each later return, failed or not, gives the memory back unless
        // an input has taken it over.
        packed.data = std::malloc(need + 32);
        if (!packed.data)
            return bufFailed("Out of memory.");
        std::memcpy(packed.data, data.data(), need);
    } else {
        // Tested before the allocation, so the memory asked for is bounded by the file's own size.
        if (need > m_file.len() - m_file.pos())
            return bufFailed("Attempted to read beyond file size.");
        if (!m_apply) {
            if (m_file.skip(static_cast<i64>(need)) == 0)
                return bufFailed("Attempted to read beyond file size.");
            return true;
        }
        packed.data = std::malloc(need + 32);
        if (!packed.data)
            return bufFailed("Out of memory.");
        // Scalars are stored little-endian, which is the machine's own order.
        if (!m_file.impl()->readBytes(packed.data, need))
            return bufFailed(m_file.error().buf());
    }
    // The value only borrows the block; packed stays its owner until setReadValue sees that an
    // input has adopted it. Both must therefore stay alive together.
    value.payload.buffer.data = packed.data;
    value.payload.buffer.count = count;
    value.payload.buffer.byteLength = need;
    return true;
}

// Reads the bytes that follow the record's head and leaves the file just behind them, in the check
// pass as well. The value begins as an empty one of the given type, and for a Node it stays so.
bool KfxReader::readValue(AttrType type, const String& path, Value& value, PackedBuffer& packed)
{
    value = Value(type);
    auto name = [&](const char* suffix) { return path + suffix; };
    // Reads n numbers into the payload in file order, so a Vec3 takes three and a Mat4 sixteen. It
    // stops at the first that cannot be read.
    auto components = [&](int n, const char* suffix) {
        for (int i = 0; i < n; ++i)
            if (!readField(m_file, value.payload.d[i], name(suffix)))
                return false;
        return true;
    };
    switch (type) {
    case AttrType::Null:
    case AttrType::Array:
    case AttrType::Object:
        return true;
    case AttrType::Bool: {
        bool b = false;
        if (!readField(m_file, b, name(" (Bool)")))
            return false;
        value.payload.b = b ? 1 : 0;
        return true;
    }
    case AttrType::Int: {
        long long i = 0;
        if (!readField(m_file, i, name(" (Int)")))
            return false;
        value.payload.i = i;
        return true;
    }
    case AttrType::UInt: {
        unsigned long long u = 0;
        if (!readField(m_file, u, name(" (UInt)")))
            return false;
        value.payload.u = u;
        return true;
    }
    case AttrType::Real: return components(1, " (Real)");
    case AttrType::Vec2: return components(2, " (Vec2)");
    case AttrType::Vec3: return components(3, " (Vec3)");
    case AttrType::Vec4: return components(4, " (Vec4)");
    case AttrType::Pos2: return components(2, " (Pos2)");
    case AttrType::Pos3: return components(3, " (Pos3)");
    case AttrType::Quat: return components(4, " (Quat)");
    case AttrType::Rgba: return components(4, " (Rgba)");
    case AttrType::Mat3: return components(9, " (Mat3)");
    case AttrType::Mat4: return components(16, " (Mat4)");
    case AttrType::String: {
        String s;
        if (!readField(m_file, s, name(" (String)")))
            return false;
        // The text has to be read in both passes to get past it, but a value is made from it only
        // when it will be assigned.
        if (m_apply)
            value = Value::fromString(s);
        return true;
    }
    case AttrType::Node:
        // The name goes to the pending references, read by the caller.
        return true;
    case AttrType::Buffer:
        return readBuffer(path, value, packed);
    }
    return false;
}

// The type a missing input at position of the path gets: the record's type for
// the last part, Object before a member name, Array before an element index.
AttrType KfxReader::chosenType(u64 position) const
{
    // Take a path whose parts are a node, the name a, the index 2 and the name b. Position 1 gives
    // Array because an index follows, position 2 gives Object because a name follows, and position
    // 3, the last, gives the record's own type.
    if (position + 1 >= m_parts.size())
        return m_type;
    return m_parts[position + 1].index == InputPathPart::kNoIndex ? AttrType::Object : AttrType::Array;
}

// The step shared by both functions below: with parts left it goes one level down, at the last
// part it stores the value. Null from any level comes back up unchanged, and readAssignRecord then
// reports the whole path.
Input* KfxReader::finish(Node* node, Input* input, u64 position)
{
    if (!input)
        return nullptr;
    if (position + 1 < m_parts.size())
        return findOrCreateMember(node, input, position + 1);
    return setReadValue(input) ? input : nullptr;
}

Input* KfxReader::findOrCreateInput(Node* node)
{
    // Part 0 is the node, so at least one more part is needed, and it has to be a name: a node
    // itself cannot be indexed.
    if (m_parts.size() < 2 || m_parts[1].index != InputPathPart::kNoIndex)
        return nullptr;
    // Each level below is one more call of findOrCreateMember.
    if (m_parts.size() - 1 > kMaxInputDepth) {
        report(LogType::Error,
               String::format("Input path nested deeper than %llu levels.", static_cast<ull>(kMaxInputDepth)));
        return nullptr;
    }
    // The name in the file is translated for this node type before any lookup, so a file using an
    // older name reaches the present input and does not create a second one.
    const String name = renameInput(node->type(), m_parts[1].name);
    const AttrType type = chosenType(1);
    Input* input = nullptr;
    if (node->hasInput(name)) {
        input = node->input(name);
    } else {
        // Kept, so older and hand-made files load, but a misspelt name is
        // still worth an error.
        const bool undeclared = isUndeclaredInput(m_scene, node, nullptr, name);
        // An Array here means that part 2 exists and is an index, since records of type Array
        // never get this far; chosenType(2) is then the type of the elements.
        input = type == AttrType::Array ? node->createArray(name, chosenType(2)) : node->createInput(name, type);
        if (input && undeclared)
            report(LogType::Error, undeclaredInputMessage(node, input));
    }
    return finish(node, input, 1);
}

Input* KfxReader::findOrCreateMember(Node* node, Input* parent, u64 position)
{
    const InputPathPart& part = m_parts[position];
    const bool isIndex = part.index != InputPathPart::kNoIndex;
    const AttrType chosen = chosenType(position);

    // An input without a type yet takes the shape the path asks for: an array when an index
    // follows, otherwise an object. For an array the element type must be set along with it, as
    // appended elements depend on it.
    if (parent->type() == AttrType::Null) {
        Value container(isIndex ? AttrType::Array : AttrType::Object);
        if (isIndex)
            container.payload.children.elemType = chosen;
        if (!parent->setValue(container))
            return nullptr;
    } else if (parent->type() == AttrType::Array && parent->arrayType() != chosen) {
        report(LogType::Error, String::format("Expected %s for %s, found %s.", typeName(chosen), parent->path().buf(),
                                              typeName(parent->arrayType())));
        return nullptr;
    }

    // Asked again after the step above, which may just have turned the parent into an array.
    const bool isArray = parent->type() == AttrType::Array;
    // Indices only address array elements, and names only object members.
    if (isIndex != isArray || part.index == InputPathPart::kBadIndex)
        return nullptr;

    if (!isArray) {
        // Members are renamed by the type of the node and not of the parent, at every depth.
        const String name = renameInput(node->type(), part.name);
        Input* member = nullptr;
        if (parent->hasInput(name)) {
            member = parent->input(name);
        } else {
            const bool undeclared = isUndeclaredInput(m_scene, node, parent, name);
            member = chosen == AttrType::Array ? parent->createArray(name, chosenType(position + 1))
                                               : parent->createInput(name, chosen);
            if (member && undeclared)
                report(LogType::Error, undeclaredInputMessage(node, member));
        }
        return finish(node, member, position);
    }

    const u64 count = parent->inputCount();
    // A negative index that passed the tests above means one new element at the end. Otherwise the
    // array is filled up to the index: with 3 elements and index 5 the growth is 5 - 3 + 1 = 3,
    // leaving 6 elements, of which the last is the one addressed.
    const u64 index = part.index < 0 ? count : static_cast<u64>(part.index);
    if (index >= count) {
        const u64 growth = index - count + 1;
        // Two limits apply: one for a single step and one for the whole reading. Without the
        // second, many records could each ask for a growth just under the first.
        if (growth > kMaxArrayGrowth || growth > m_growthBudget) {
            report(LogType::Error,
                   String::format("Refusing to grow %s from %llu to %llu elements.", parent->path().buf(),
                                  static_cast<ull>(count), static_cast<ull>(index + 1)));
            return nullptr;
        }
        m_growthBudget -= growth;
        while (parent->inputCount() <= index)
            if (!parent->appendElement())
                return nullptr;
    }
    return finish(node, parent->input(index), position);
}

bool KfxReader::setReadValue(Input* input)
{
    const Value& value = *m_value;
    if (!input) {
        report(LogType::Error, String::format("Cannot set %s on null input (near file offset %llu).",
                                              valueLiteral(value).buf(), static_cast<ull>(m_file.pos())));
        return false;
    }
    const AttrType to = input->type();
    const AttrType from = value.type;
    // An input with a type keeps to related types; one still without a type takes anything. A Real
    // may go to an Int, a UInt or a vector, and vectors and matrices may change size within their
    // own kind. Strings, node references and buffers need exactly the same type.
    if (to != AttrType::Null) {
        bool accepted = false;
        if (isScalarType(from))
            accepted = isScalarType(to) || to == AttrType::Real;
        else if (from == AttrType::Real)
            accepted = to == AttrType::Int || to == AttrType::UInt || to == AttrType::Real || isVectorType(to);
        else if (isVectorType(from))
            accepted = isVectorType(to);
        else if (isMatrixType(from))
            accepted = isMatrixType(to);
        else
            accepted = from == to;
        if (!accepted) {
            report(LogType::Error, String::format("Attempting to change %s from %s to %s.", input->path().buf(),
                                                  typeName(to), typeName(from)));
            return false;
        }
    }

    bool ok = false;
    if (from == AttrType::Buffer) {
        const ValueBuffer& b = value.payload.buffer;
        if (b.data) {
            // The input adopts the packed block; when it copies or refuses, the
            // block stays with the reader, which frees it.
            ok = input->setBuffer(BufRef(b.data, b.elemType, b.count, 0, 0, true));
            // The pointers are compared because the result of setBuffer alone does not tell who
            // owns the block. Clearing the pointer when the input had only copied would leak the
            // block; keeping it after an adoption would free it under the input.
            if (input->valueType() == AttrType::Buffer && input->valueRef().payload.buffer.data == b.data)
                m_packed->data = nullptr;
        } else {
            ok = input->setBuffer(BufRef(nullptr, b.elemType, 0));
        }
    } else {
        ok = input->setValue(value);
    }
    if (!ok) {
        report(LogType::Error, String::format("Failed to set data of type %s on %s (near file offset %llu).",
                                              typeName(from), input->path().buf(), static_cast<ull>(m_file.pos())));
        return false;
    }
    return true;
}

bool KfxReader::readAssignRecord()
{
    KfxAssign record;
    if (!record.read(m_file))
        return false;
    // Such a record carries no value bytes, so leaving here keeps the stream in step. Containers
    // come into being when a path leads through them.
    if (record.type == AttrType::Null || record.type == AttrType::Array || record.type == AttrType::Object)
        return true;

    Node* node = nullptr;
    if (m_apply) {
        // The node is looked up at once and not deferred, so its Create record must come before
        // any assignment to it. A missing node ends the whole reading, whereas an input that
        // cannot be found or made costs only this assignment.
        m_parts = splitInputPath(record.path);
        const String nodeName = m_parts.empty() ? String() : m_parts[0].name;
        node = m_scene->lookupNode(nodeName);
        if (!node) {
            fail(String::format("Failed to find node '%s'.", nodeName.buf()));
            return false;
        }
    }

    Value value;
    PackedBuffer packed;
    if (!readValue(record.type, record.path, value, packed))
        return false;
    String referenced;
    // The referenced name is the last field of a Node record and must be consumed in the check
    // pass too.
    if (record.type == AttrType::Node && !readField(m_file, referenced, record.path + " (Node)"))
        return false;
    if (!m_apply)
        return true;

    m_type = record.type;
    m_value = &value;
    m_packed = &packed;
    // All bytes of the record have been read by now. An assignment that fails here is reported,
    // and the replay can still carry on with the next record.
    Input* input = findOrCreateInput(node);
    if (!input)
        report(LogType::Error, String::format("Failed to find or create '%s' as %s (this likely means the type has "
                                              "been changed in the node definition).",
                                              record.path.buf(), typeName(record.type)));
    else if (input->type() == AttrType::Node)
        m_references.push_back(NodeReference{RefersTo<Input>(input), referenced});
    if (record.type == AttrType::String)
        value.clear();
    // Reset because both targets are about to go out of scope.
    m_value = nullptr;
    m_packed = nullptr;
    return true;
}

// ---- after the stream ---------------------------------------------------------------------

void KfxReader::resolvePending()
{
    // Runs once, after a complete replay. Every link is registered before the first one is made,
    // so the cycle checks can work on the whole set. A name that finds nothing is passed on as a
    // null node here and reported by the functions that make the links.
    PendingLinks links(m_scene);
    for (NodeReference& ref : m_references)
        if (!ref.nodeName.isEmpty())
            links.add(ref.input.impl()->ownerNode(), m_scene->lookupNode(ref.nodeName));
    for (const KfxConnect& c : m_connections) {
        const ConnectionEnds ends = connectionEnds(c);
        links.add(ends.inNode, ends.outNode);
    }
    resolveNodeReferences(links);
    resolveConnections(links);
}

KfxReader::ConnectionEnds KfxReader::connectionEnds(const KfxConnect& c) const
{
    const int aDot = c.input.find('.');
    const int bDot = c.output.find('.');
    ConnectionEnds ends;
    // The node's name is the text before the first dot: "cam.lens.fov" gives "cam". A path
    // starting with a dot has no node name, and its end stays null.
    ends.inNode = aDot > 0 ? m_scene->lookupNode(c.input.substring(0, static_cast<u64>(aDot))) : nullptr;
    ends.outNode = bDot > 0 ? m_scene->lookupNode(c.output.substring(0, static_cast<u64>(bDot))) : nullptr;
    return ends;
}

void KfxReader::resolveNodeReferences(PendingLinks& links)
{
    for (NodeReference& ref : m_references) {
        Input* input = ref.input.impl();
        // An input whose node was removed later in the file has nobody to refer for.
        if (!input->ownerNode())
            continue;
        // An empty name is a value in its own right: it clears whatever the input referred to and
        // is not an error.
        if (ref.nodeName.isEmpty()) {
            input->setNode(nullptr);
            continue;
        }
        Node* target = m_scene->lookupNode(ref.nodeName);
        if (!target)
            report(LogType::Error, String::format("Failed to find node '%s', referenced by '%s'.", ref.nodeName.buf(),
                                                  input->path().buf()));
        else if (!input->setNode(target, &links))
            report(LogType::Error, String::format("Failed to set node reference on '%s' to '%s'.", input->path().buf(),
                                                  ref.nodeName.buf()));
    }
}

void KfxReader::resolveConnections(PendingLinks& links)
{
    for (const KfxConnect& c : m_connections) {
        const String& a = c.input;
        const String& b = c.output;
        const auto [inNode, outNode] = connectionEnds(c);
        // Each failure skips one connection and the loop goes on, so one bad name does not cost
        // the scene its other links.
        if (!inNode) {
            report(LogType::Error, String::format("Failed to find '%s' for connecting '%s'.", a.buf(), b.buf()));
            continue;
        }
        if (!outNode) {
            report(LogType::Error, String::format("Failed to find '%s' for connecting '%s'.", b.buf(), a.buf()));
            continue;
        }
        // A dot is certain to be there, or inNode would be null. Only the part after the last dot
        // is renamed: for "cam.lens.fov" the dot is at 8, "cam.lens." is kept and "fov" goes
        // through renameInput. The node's name stays in front, as findInput is given the full
        // path.
        const u64 aLast = static_cast<u64>(a.rfind('.'));
        const String inPath = a.substring(0, aLast + 1) + renameInput(inNode->type(), a.substring(aLast + 1));
        Input* input = inNode->findInput(inPath);
        if (!input) {
            report(LogType::Error, String::format("Failed to find '%s' for connecting '%s'.", a.buf(), b.buf()));
            continue;
        }
        // The same split for the output, with its own table of renames; here outNode being found
        // proves that there is a dot.
        const u64 bLast = static_cast<u64>(b.rfind('.'));
        const String outPath = b.substring(0, bLast + 1) + renameOutput(outNode->type(), b.substring(bLast + 1));
        Output* output = outNode->findOutput(outPath);
        if (!output) {
            report(LogType::Error, String::format("Failed to find '%s' for connecting '%s'.", b.buf(), a.buf()));
            continue;
        }
        if (!input->connect(output, &links))
            report(LogType::Error,
                   String::format("Failed to connect '%s' to '%s'.", input->path().buf(), output->path().buf()));
    }
}

void KfxReader::rollback()
{
    // The lookup is needed because a Remove record may already have taken the node away. The lists
    // of pending links are dropped as well, which also lets go of the inputs held there; none of
    // those links has been made yet, since rollback runs instead of resolvePending.
    for (auto it = m_created.rbegin(); it != m_created.rend(); ++it)
        if (m_scene->lookupNode(*it))
            m_scene->removeNode(*it);
    m_created.clear();
    m_references.clear();
    m_connections.clear();
}

} // namespace

// ---- records ----------------------------------------------------------------------------

bool KfxHeader::read(File& file)
{
    // Read into locals first, so that a header cut short leaves the record with the values it had.
    // The version is taken as it is, without being compared with kfxVersion.
    unsigned long long v = 0;
    String t;
    if (!readField(file, v, "file.version") || !readField(file, t, "file.time") ||
        !readReserved(file, 256, "file.reserved"))
        return false;
    version = v;
    time = t;
    return true;
}

bool KfxCreate::read(File& file)
{
    // The order of the operands is the order in the file, and the first failure stops the rest.
    // The record may then be half filled, and the callers drop it.
    return readField(file, type, "create.type") && readField(file, name, "create.name") &&
           readReserved(file, 32, "create.reserved");
}

bool KfxAssign::read(File& file)
{
    // Covers only the fixed part of the record. The value follows the reserved bytes, and
    // readAssignRecord reads it, because its length depends on the type.
    return readAttrType(file, type, "assign.type") && readField(file, path, "assign.path") &&
           readReserved(file, 32, "assign.reserved");
}

bool KfxConnect::read(File& file)
{
    return readField(file, input, "connect.input") && readField(file, output, "connect.output") &&
           readReserved(file, 32, "connect.reserved");
}

bool KfxRemove::read(File& file)
{
    return readField(file, name, "remove.name") && readReserved(file, 32, "remove.reserved");
}

bool isKfxFile(File& file)
{
    static const char* const names[3] = {"'K' id", "'F' id", "'X' id"};
    static const char expected[3] = {'K', 'F', 'X'};
    bool match = true;
    for (int i = 0; i < 3; ++i) {
        char c = 0;
        if (!readField(file, c, names[i]))
            return false;
        // A mismatch does not end the loop: the remaining bytes are still read, so the file stands
        // just behind the id, where readKfx expects it. Only a failed read returns early.
        match = match && c == expected[i];
    }
    return match;
}

bool readKfx(Scene* scene, File& file, const String& source)
{
    if (!scene)
        return false;
    SceneFileLog log(source.isEmpty() ? String("<file>") : source);
    KfxHeader header;
    if (!header.read(file)) {
        log.log(LogType::Error, 0, String("Failed to read the KFX header."), true);
        return false;
    }

    // The first record's position, remembered so that the replay starts exactly where the check
    // did.
    const u64 start = file.pos();
    {
        // A reader of its own for the check, gone before the replay begins. Up to the end of this
        // block the scene has not been changed.
        KfxReader check(scene, file, false, log);
        if (!check.readStream())
            return false;
    }
    if (file.seek(static_cast<i64>(start)) != start) {
        log.log(LogType::Error, 0,
                String::format("Failed to read value: %s (pos: %llu, err: %s).", "KFX command",
                               static_cast<ull>(file.pos()), file.error().buf()),
                true);
        return false;
    }

    // Lives until the function returns, so it also covers rollback and the making of links, not
    // just the replay.
    DisableUndoAndEvents quiet(scene);
    scene->setFileVersion(header.version);
    scene->setFileTime(header.time);
    scene->clearFileComments();

    // A new reader starts with empty lists and a full growth budget.
    KfxReader reader(scene, file, true, log);
    if (!reader.readStream()) {
        reader.rollback();
        return false;
    }
    // Links that cannot be made are reported but do not change the result: once the stream has
    // been replayed in full, the file counts as read.
    reader.resolvePending();
    return true;
}

} // namespace ox::tovra_sdk::impl
