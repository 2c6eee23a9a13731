// The binary scene writer: a create record per node, then assign records for
// the inputs whose values differ from their defaults and connect records for
// the connected inputs, depth first through arrays and objects.

#include "files/kfx.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include <ox/log.h>
#include <ox/time.h>

#include "attributes/input.h"
#include "graph/node.h"
#include "attributes/output.h"
#include "graph/scene.h"

namespace ox::tovra_sdk::impl {

namespace {

// Types whose nodes exist only while rendering: never written, and neither are
// the connections from their outputs.
const StringVector& transientTypes()
{
    // Built once, on the first call, and shared by later calls; a static local's initialisation is
    // thread-safe, so concurrent writers need no lock here.
    static const StringVector types = [] {
        StringVector v;
        v.push_back("defaultUVs");
        v.push_back("namedUV");
        v.push_back("impactInfo");
        return v;
    }();
    return types;
}

// Null counts as not transient, so a caller that goes on to use the node still has to test it for
// null itself.
bool isTransient(Node* node) { return node && node->isTypeOf(transientTypes()); }

template <class T>
bool writeField(File& file, const T& value, const char* name)
{
    if (file.write(value))
        return true;
    // The offset is read after the failed write, so it shows where the file stood then, not
    // necessarily where the field began.
    logError("Failed to write value: %s (file offset %llu).", name, static_cast<unsigned long long>(file.pos()));
    return false;
}

// Fills n bytes with 0xFF. The local buffer caps n at 256, exactly what the header asks for; a
// larger n fails and logs without writing anything, so a bigger reserved block needs a bigger
// buffer too.
bool writeReserved(File& file, u64 n, const char* name)
{
    unsigned char bytes[256];
    std::memset(bytes, 0xFF, sizeof(bytes));
    if (n <= sizeof(bytes) && file.write(bytes, n, Compression::None))
        return true;
    logError("Failed to write buffer: %s (file offset %llu).", name, static_cast<unsigned long long>(file.pos()));
    return false;
}

bool writeCommand(File& file, KfxCommand command, const char* name)
{
    // The cast fixes the stored width to that of unsigned int, whatever the enum's underlying type
    // is.
    return writeField(file, static_cast<unsigned int>(command), name);
}

// Returns false in every case so that callers can log and leave in one statement. The suffix names
// the part of a buffer value that failed, such as ".count" after the input's path.
bool valueFailed(File& file, const String& path, const char* suffix = "")
{
    logError("Failed to write value for %s (offset: %llu, error: %s).", (path + suffix).buf(),
             static_cast<unsigned long long>(file.pos()), file.error().buf());
    return false;
}

// The components of a double-based value.
template <class T>
constexpr int componentCount()
{
    return static_cast<int>(sizeof(T) / sizeof(double));
}

// Copies the raw bytes, so T must consist of doubles alone and out must have room for
// componentCount<T>() of them.
template <class T>
void components(const T& v, double* out)
{
    std::memcpy(out, &v, sizeof(T));
}

// A real differs from its default when one is below or above the other, and
// also when exactly one of them is NaN: otherwise a NaN value would silently
// become the default after a round trip.
bool realDiffers(double v, double d)
{
    if (std::isnan(v) || std::isnan(d))
        return std::isnan(v) != std::isnan(d);
    return v < d || v > d;
}

// Unlike realDiffers this allows a tolerance: 1.0 against 1.0 + 1e-13 counts as equal and is left
// out of the file, while 0.5 against 0.5000001 is written.
bool componentDiffers(double v, double d)
{
    if (std::isnan(v) || std::isnan(d))
        return std::isnan(v) != std::isnan(d);
    // Two equal infinities subtract to NaN, so infinities are compared directly instead of by
    // their difference.
    if (std::isinf(v) || std::isinf(d))
        return v != d;
    return std::fabs(v - d) >= 1e-12;
}

template <class T, class Get, class Def>
bool vectorDiffers(Input* input, Get get, Def def, bool& readable)
{
    T v{};
    T d{};
    readable = (input->*get)(&v, false, nullptr);
    // An unreadable value reports "no difference": an unforced write then skips the input quietly,
    // whereas a forced one reaches writeTyped, whose failed read ends the write.
    if (!readable)
        return false;
    (input->*def)(&d);
    // Sixteen doubles are enough for the largest type passed in, the 4 by 4 matrix. A type with
    // more components would run past both arrays.
    double a[16];
    double b[16];
    components(v, a);
    components(d, b);
    for (int i = 0; i < componentCount<T>(); ++i)
        if (componentDiffers(a[i], b[i]))
            return true;
    return false;
}

template <class T, class Get, class Def>
bool scalarDiffers(Input* input, Get get, Def def)
{
    T v{};
    T d{};
    if (!(input->*get)(&v, false, nullptr))
        return false;
    (input->*def)(&d);
    // Exact comparison, which suits the bool and integer types this is used for; floating-point
    // values go through realDiffers or componentDiffers.
    return v != d;
}

// Whether the value of input is written when not forced.
bool differsFromDefault(Input* input)
{
    bool readable = true;
    switch (input->type()) {
    case AttrType::Null:
        return false;
    case AttrType::Bool:
        return scalarDiffers<bool>(input, &Input::asBool, &Input::defaultBool);
    case AttrType::Int:
        return scalarDiffers<i64>(input, &Input::asInt, &Input::defaultInt);
    case AttrType::UInt:
        return scalarDiffers<u64>(input, &Input::asUInt, &Input::defaultUInt);
    case AttrType::Real: {
        double v = 0;
        double d = 0;
        if (!input->asReal(&v, false, nullptr))
            return false;
        input->defaultReal(&d);
        return realDiffers(v, d);
    }
    case AttrType::Vec2:
        return vectorDiffers<math::VecT<2, double>>(input, &Input::asVec2, &Input::defaultVec2, readable);
    case AttrType::Vec3:
        return vectorDiffers<math::VecT<3, double>>(input, &Input::asVec3, &Input::defaultVec3, readable);
    case AttrType::Vec4:
        return vectorDiffers<math::VecT<4, double>>(input, &Input::asVec4, &Input::defaultVec4, readable);
    case AttrType::Pos2:
        return vectorDiffers<math::PosT<2, double>>(input, &Input::asPos2, &Input::defaultPos2, readable);
    case AttrType::Pos3:
        return vectorDiffers<math::PosT<3, double>>(input, &Input::asPos3, &Input::defaultPos3, readable);
    case AttrType::Quat:
        return vectorDiffers<math::QuatT<double>>(input, &Input::asQuat, &Input::defaultQuat, readable);
    case AttrType::Rgba:
        return vectorDiffers<math::RgbaT<double>>(input, &Input::asRgba, &Input::defaultRgba, readable);
    case AttrType::Mat3:
        return vectorDiffers<math::MatT<3, double>>(input, &Input::asMat3, &Input::defaultMat3, readable);
    case AttrType::Mat4:
        return vectorDiffers<math::MatT<4, double>>(input, &Input::asMat4, &Input::defaultMat4, readable);
    case AttrType::String: {
        String v;
        String d;
        if (!input->asString(&v, false, nullptr))
            return false;
        input->defaultString(&d);
        return v != d;
    }
    case AttrType::Node:
        // No default is asked for here: any node set at all counts as a difference, and null does
        // not.
        return input->valueRef().payload.node != nullptr;
    case AttrType::Buffer: {
        BufRef b;
        // Only the element count matters; the contents are not compared with anything, so each
        // non-empty buffer is written.
        return input->asBuffer(&b, false, nullptr) && b.count != 0;
    }
    case AttrType::Array:
    case AttrType::Object:
        // Containers always count as different, so that writeKfxInput descends into them and each
        // child decides for itself whether it needs a record.
        return true;
    }
    // Reached only by a type without a case above. A new AttrType needs a case here and in
    // writeValue: without this one its values would be left out of unforced writes with no
    // message.
    return false;
}

template <class T, class Get>
bool writeTyped(File& file, Input* input, Get get)
{
    T v{};
    if (!(input->*get)(&v, false, nullptr) || !file.write(v))
        return valueFailed(file, input->pathRef());
    return true;
}

bool writeBufferValue(File& file, Input* input)
{
    const String& path = input->pathRef();
    BufRef b;
    if (!input->asBuffer(&b, false, nullptr))
        return valueFailed(file, path);
    // A count without data would make the file promise bytes it does not hold.
    const u64 count = b.ptr ? b.count : 0;
    // The layout is type, count, stride, offset, then the data, with no names or markers between
    // them, so a reader has to consume them in this same order.
    if (!file.write(static_cast<unsigned int>(b.type)))
        return valueFailed(file, path, ".type");
    if (!file.write(static_cast<unsigned long long>(count)))
        return valueFailed(file, path, ".count");
    if (!file.write(static_cast<unsigned int>(b.stride)))
        return valueFailed(file, path, ".stride");
    if (!file.write(static_cast<unsigned int>(b.offset)))
        return valueFailed(file, path, ".offset");
    // An empty buffer ends after its four description fields. A buffer with count 12 and a null
    // pointer takes this path too, because count was set to 0 above.
    if (count != 0 && !file.write(b, true))
        return valueFailed(file, path);
    return true;
}

// The value bytes of an assign record of input's type.
bool writeValue(File& file, Input* input)
{
    switch (input->type()) {
    case AttrType::Null:
    case AttrType::Array:
    case AttrType::Object:
        // These types have no value bytes. For an array or object the assign record stands alone,
        // and the children follow as records of their own from writeKfxInput.
        return true;
    case AttrType::Bool:
        return writeTyped<bool>(file, input, &Input::asBool);
    case AttrType::Int: {
        i64 v = 0;
        // The cast selects the long long overload whatever type i64 names on the platform, which
        // keeps the stored form the same everywhere.
        if (!input->asInt(&v, false, nullptr) || !file.write(static_cast<long long>(v)))
            return valueFailed(file, input->pathRef());
        return true;
    }
    case AttrType::UInt: {
        u64 v = 0;
        if (!input->asUInt(&v, false, nullptr) || !file.write(static_cast<unsigned long long>(v)))
            return valueFailed(file, input->pathRef());
        return true;
    }
    case AttrType::Real:
        return writeTyped<double>(file, input, &Input::asReal);
    case AttrType::Vec2:
        return writeTyped<math::VecT<2, double>>(file, input, &Input::asVec2);
    case AttrType::Vec3:
        return writeTyped<math::VecT<3, double>>(file, input, &Input::asVec3);
    case AttrType::Vec4:
        return writeTyped<math::VecT<4, double>>(file, input, &Input::asVec4);
    case AttrType::Pos2:
        return writeTyped<math::PosT<2, double>>(file, input, &Input::asPos2);
    case AttrType::Pos3:
        return writeTyped<math::PosT<3, double>>(file, input, &Input::asPos3);
    case AttrType::Quat:
        return writeTyped<math::QuatT<double>>(file, input, &Input::asQuat);
    case AttrType::Rgba:
        return writeTyped<math::RgbaT<double>>(file, input, &Input::asRgba);
    case AttrType::Mat3:
        return writeTyped<math::MatT<3, double>>(file, input, &Input::asMat3);
    case AttrType::Mat4:
        return writeTyped<math::MatT<4, double>>(file, input, &Input::asMat4);
    case AttrType::String: {
        String v;
        if (!input->asString(&v, false, nullptr) || !file.write(v))
            return valueFailed(file, input->pathRef());
        return true;
    }
    case AttrType::Node: {
        interfaces::INode* n = input->valueRef().payload.node;
        // A node reference is stored by name, and null as an empty string, so the name has to
        // identify the node when the file is read.
        if (!file.write(n ? n->name() : String()))
            return valueFailed(file, input->pathRef());
        return true;
    }
    case AttrType::Buffer:
        return writeBufferValue(file, input);
    }
    // A type without a case fails the whole write instead of leaving an assign record with no
    // value behind it.
    return valueFailed(file, input->pathRef());
}

bool isNodeArrayElement(Input* input)
{
    // Goes by the element type the parent array declares, not by the input's own type, so an
    // element of such an array is recognised even if it currently holds something else.
    Input* parent = input->parentInput();
    return parent && parent->valueType() == AttrType::Array && parent->valueRef().elemType() == AttrType::Node;
}

} // namespace

// ---- records ------------------------------------------------------------------------

KfxHeader::KfxHeader() : version(kfxVersion), time(sys::Time::strftime("%FT%T%z", true)) {}

bool KfxHeader::write(File& file) const
{
    // The && chain fixes the field order and stops at the first failure, which writeField or
    // writeReserved has already logged. The other records below work the same way.
    return writeField(file, static_cast<unsigned long long>(version), "file.version") &&
           writeField(file, time, "file.time") && writeReserved(file, 256, "file.reserved");
}

bool KfxCreate::write(File& file) const
{
    return writeCommand(file, KfxCommand::Create, "create.command") && writeField(file, type, "create.type") &&
           writeField(file, name, "create.name") && writeReserved(file, 32, "create.reserved");
}

bool KfxAssign::write(File& file) const
{
    // The type comes before the path and tells a reader how to parse the value bytes, which are
    // not part of this record: writeValue appends them right after the reserved block.
    return writeCommand(file, KfxCommand::Assign, "assign.command") &&
           writeField(file, static_cast<unsigned int>(type), "assign.type") &&
           writeField(file, path, "assign.path") && writeReserved(file, 32, "assign.reserved");
}

bool KfxConnect::write(File& file) const
{
    return writeCommand(file, KfxCommand::Connect, "connect.command") &&
           writeField(file, input, "connect.input") && writeField(file, output, "connect.output") &&
           writeReserved(file, 32, "connect.reserved");
}

bool writeKfxId(File& file)
{
    // writeKfx puts these three characters at the very start of the file, ahead of the header.
    return writeField(file, 'K', "'K' id") && writeField(file, 'F', "'F' id") && writeField(file, 'X', "'X' id");
}

// ---- inputs and nodes -------------------------------------------------------------------

bool writeKfxInput(File& file, Input* input, bool force)
{
    // Every element of an object array reappears on reading through one plain
    // member of it, even when all its values are defaults.
    if (!force && input->isArray(AttrType::Object) && input->inputCount() > 1) {
        for (u64 i = 0; i < input->inputCount(); ++i) {
            Input* element = input->input(i);
            for (u64 m = 0; element && m < element->inputCount(); ++m) {
                Input* member = element->input(m);
                // Takes the first member that is neither an array nor an object, and the break
                // below stops there, since one record per element is enough.
                if (member && !member->isArray(AttrType::Null) && !member->isObject()) {
                    writeKfxInput(file, member, true);
                    break;
                }
            }
        }
    }

    // Null elements of a node array get no assign record even when forced: an array holding A,
    // null, B yields two records, for A and B.
    const bool emptyNodeElement =
        isNodeArrayElement(input) && input->type() == AttrType::Node && input->valueRef().payload.node == nullptr;

    if (!emptyNodeElement && (force || differsFromDefault(input))) {
        KfxAssign record;
        record.type = input->type();
        record.path = input->path();
        if (isNodeArrayElement(input)) {
            // The index is replaced by a star: for "layers[12]" the bracket is at 6, the first 7
            // characters "layers[" are kept and the path becomes "layers[*]". Order is therefore
            // carried by the sequence of the records alone.
            const int bracket = record.path.rfind('[');
            if (bracket >= 0)
                record.path = record.path.substring(0, static_cast<u64>(bracket) + 1) + "*]";
        }
        if (!record.write(file) || !writeValue(file, input))
            return false;
        // Children come after their container's record, and force is passed down, so a forced
        // write covers the whole subtree.
        if (record.type == AttrType::Array || record.type == AttrType::Object) {
            for (u64 i = 0; i < input->inputCount(); ++i)
                if (Input* child = input->input(i); child && !writeKfxInput(file, child, force))
                    return false;
        }
    }

    // Independent of the value above: a connected input gets its connect record even when its
    // value equals the default and was skipped.
    Output* output = input->connectedOutput();
    if (output) {
        Node* source = static_cast<Node*>(output->node());
        if (source && !isTransient(source)) {
            KfxConnect record;
            record.input = input->path();
            record.output = output->path();
            if (!record.write(file))
                return false;
        }
    }
    return true;
}

// The create record comes first, so that the node exists by the time the records for its inputs
// name it.
bool writeKfxNode(File& file, Node* node, bool writeDefaults)
{
    KfxCreate record;
    record.type = node->type();
    record.name = node->name();
    if (!record.write(file))
        return false;
    for (u64 i = 0; i < node->inputCount(); ++i)
        if (Input* input = node->input(i); input && !writeKfxInput(file, input, writeDefaults))
            return false;
    return true;
}

// Nodes are not sorted by dependency. A node value or connect record may name a node whose create
// record comes later in the file, and a reader has to cope with that.
bool writeKfx(Scene* scene, File& file, bool writeDefaults)
{
    if (!scene)
        return false;
    if (!writeKfxId(file) || !KfxHeader().write(file))
        return false;

    // The nodes in table order, each held while it is written.
    ds::Vector<Node*> nodes;
    {
        // The lock covers only the collecting. The file is written after it is released, so slow
        // output does not block other users of the node table; the references taken here keep the
        // nodes alive meanwhile.
        std::lock_guard<std::recursive_mutex> lock(scene->nodesMutex);
        scene->nodesByName.forEach([&](const String&, Node* node) {
            if (node && !isTransient(node)) {
                node->incRef();
                nodes.push_back(node);
            }
        });
    }
    bool ok = true;
    // After a failure the loop still runs to the end, writing nothing more, because every node
    // collected above must have its reference released.
    for (Node* node : nodes) {
        if (ok && !writeKfxNode(file, node, writeDefaults))
            ok = false;
        node->decRef();
    }
    // The close result counts, as buffered data may fail only then. On a failed write the file is
    // left open for the caller to close.
    return ok && file.close();
}

} // namespace ox::tovra_sdk::impl
