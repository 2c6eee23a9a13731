// The text scene writer: the header and one block per node, each block a node
// statement followed by the assignments and connections of the inputs that
// differ from their defaults (or of all inputs with writeDefaults).
//
// Non-finite reals: a Real value is written as one of the real tokens "0inff",
// "-0inff", "0nanf", "-0nanf" (a leading digit, because a token beginning with
// a letter would be read as a node name); components of math values and of
// buffers, which sit inside groups, are written "inf", "-inf", "nan", "-nan".
// The reader understands all of them.

#include "files/kfa.h"

#include <cmath>

#include <ox/data_type.h>
#include <ox/file.h>
#include <ox/log.h>
#include <ox/string_io.h>
#include <ox/time.h>

#include "attributes/input.h"
#include "graph/node.h"
#include "graph/node_iterator.h"
#include "attributes/output.h"
#include "graph/scene.h"
#include "attributes/value.h"

namespace ox::tovra_sdk::impl {

namespace {

// Text is built in memory and then handed to its sink. writeBlock prints the node statement and
// passes each input to writeInput, which descends through arrays and objects until it reaches
// leaves; there differsFromDefault decides whether a value line is due and valueText renders most
// values. Connections are judged separately, so an input at its default can still get a connection
// line. writeKfa runs this for a whole scene under the scene's node lock, while serializeKfaNode
// does it for one node and, on request, its dependencies.
constexpr u64 kFileVersion = 20241014;

// The list is built once, on first use. Through isKfaSkippedNode it drops both the blocks of such
// nodes and the connections that lead to them, so a scene file does not connect to a node it
// leaves out.
const StringVector& skippedTypes()
{
    static const StringVector types = [] {
        StringVector t;
        t.push_back(String("defaultUVs"));
        t.push_back(String("namedUV"));
        t.push_back(String("impactInfo"));
        return t;
    }();
    return types;
}

// Passes null through, so writeInput can call it before it knows whether the input is connected.
Node* nodeOfOutput(Output* out)
{
    return out ? static_cast<Node*>(static_cast<interfaces::IOutput*>(out)->node()) : nullptr;
}

// Callers must have ruled out finite values: a finite positive number would come back as "inf".
String nonFiniteText(double v)
{
    // The sign of a NaN has to come from signbit, because v < 0 is false for every NaN.
    if (std::isnan(v))
        return std::signbit(v) ? String("-nan") : String("nan");
    return v < 0 ? String("-inf") : String("inf");
}

// The text of a Real value, with its "f".
String realValueText(double v)
{
    if (!std::isfinite(v)) {
        if (std::isnan(v))
            return std::signbit(v) ? String("-0nanf") : String("0nanf");
        return v < 0 ? String("-0inff") : String("0inff");
    }
    const String t = kfaRealText(v);
    // A text of 0.5 becomes 0.5f; one that already ends in f is not given a second.
    return t.endsWith(String("f")) ? t : t + "f";
}

// Exact comparison, without tolerance. Two NaNs of the same sign count as equal, although a plain
// != would call them different and write the line each time. Zero and negative zero also count as
// equal, so -0 is not written where the default is 0.
bool realDiffers(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) != std::isnan(b) || std::signbit(a) != std::signbit(b);
    return a < b || a > b;
}

// Unlike realDiffers this allows for rounding: 1 and 1 + 1e-13 count as the same component, 1 and
// 1 + 1e-11 do not.
bool componentDiffers(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) != std::isnan(b) || std::signbit(a) != std::signbit(b);
    // Equal infinities must not reach the subtraction below, since inf - inf is NaN.
    if (std::isinf(a) || std::isinf(b))
        return a != b;
    return std::fabs(a - b) >= 1e-12;
}

// Whether the input's value differs from its default, by the rules of its type.
bool differsFromDefault(Input* in)
{
    const Value& v = in->valueRef();
    switch (v.type) {
    case AttrType::Bool: {
        bool d = false;
        in->defaultBool(&d);
        return (v.payload.b != 0) != d;
    }
    case AttrType::Int: {
        i64 d = 0;
        in->defaultInt(&d);
        return v.payload.i != d;
    }
    case AttrType::UInt: {
        u64 d = 0;
        in->defaultUInt(&d);
        return v.payload.u != d;
    }
    case AttrType::Real: {
        double d = 0;
        in->defaultReal(&d);
        return realDiffers(v.payload.r, d);
    }
    case AttrType::Vec2: case AttrType::Vec3: case AttrType::Vec4: case AttrType::Pos2: case AttrType::Pos3:
    case AttrType::Quat: case AttrType::Rgba: case AttrType::Mat3: case AttrType::Mat4: {
        // Sixteen doubles hold the largest type, Mat4; smaller ones fill only the front. Copying
        // each default into this flat array lets one loop compare all the types, which relies on
        // their components lying in the same order as in payload.d.
        double d[16] = {};
        bool got = false;
        switch (v.type) {
        case AttrType::Vec2: { math::VecT<2, double> x{}; got = in->defaultVec2(&x); std::memcpy(d, &x, sizeof x); break; }
        case AttrType::Vec3: { math::VecT<3, double> x{}; got = in->defaultVec3(&x); std::memcpy(d, &x, sizeof x); break; }
        case AttrType::Vec4: { math::VecT<4, double> x{}; got = in->defaultVec4(&x); std::memcpy(d, &x, sizeof x); break; }
        case AttrType::Pos2: { math::PosT<2, double> x{}; got = in->defaultPos2(&x); std::memcpy(d, &x, sizeof x); break; }
        case AttrType::Pos3: { math::PosT<3, double> x{}; got = in->defaultPos3(&x); std::memcpy(d, &x, sizeof x); break; }
        case AttrType::Quat: { math::QuatT<double> x{}; got = in->defaultQuat(&x); std::memcpy(d, &x, sizeof x); break; }
        case AttrType::Rgba: { math::RgbaT<double> x{}; got = in->defaultRgba(&x); std::memcpy(d, &x, sizeof x); break; }
        case AttrType::Mat3: { math::MatT<3, double> x{}; got = in->defaultMat3(&x); std::memcpy(d, &x, sizeof x); break; }
        default: { math::MatT<4, double> x{}; got = in->defaultMat4(&x); std::memcpy(d, &x, sizeof x); break; }
        }
        if (!got)
            for (double& c : d)
                c = 0.0; // no metadata: the zero value is the default
        const u64 n = valueComponentCount(v.type);
        for (u64 i = 0; i < n; ++i)
            if (componentDiffers(v.payload.d[i], d[i]))
                return true;
        return false;
    }
    case AttrType::String: {
        String d;
        in->defaultString(&d);
        return String(v.text()) != d;
    }
    // For nodes and buffers no default is looked up: null and empty count as the default, anything
    // else is written.
    case AttrType::Node:
        return v.payload.node != nullptr;
    case AttrType::Buffer:
        return v.payload.buffer.count > 0;
    default:
        return false;
    }
}

// The value text of a plain input (not a buffer).
String valueText(Input* in)
{
    const Value& v = in->valueRef();
    switch (v.type) {
    case AttrType::Null: return String("null");
    case AttrType::Bool: return String(v.payload.b ? "true" : "false");
    case AttrType::Int: return String::format("%lld", static_cast<long long>(v.payload.i));
    // The last u is a literal suffix that tells unsigned values from Int ones: 7 is written as 7u.
    case AttrType::UInt: return String::format("%lluu", static_cast<unsigned long long>(v.payload.u));
    case AttrType::Real: return realValueText(v.payload.r);
    case AttrType::Vec2: case AttrType::Vec3: case AttrType::Vec4: case AttrType::Pos2: case AttrType::Pos3:
    case AttrType::Quat: case AttrType::Rgba: case AttrType::Mat3: case AttrType::Mat4: {
        StringIO s;
        s << String(attrTypeName(v.type)).toLower(true) << "(";
        const u64 n = valueComponentCount(v.type);
        for (u64 i = 0; i < n; ++i) {
            if (i)
                s << ' ';
            // Components go through kfaRealText, not realValueText, so they carry no f suffix and
            // use the bare non-finite words.
            s << kfaRealText(v.payload.d[i]);
        }
        s << ")";
        return s.str();
    }
    // Escaping comes before the quotes are added, so the enclosing quotes themselves stay
    // unescaped.
    case AttrType::String: return String("\"") + String(v.text()).escape() + "\"";
    case AttrType::Node: {
        interfaces::INode* n = v.payload.node;
        return n ? n->name() : String("null");
    }
    default: return String();
    }
}

String bufferKeyword(DataType type) { return String(dataTypeName(type)).toLower(true); }

// The name column: the path from its first '.', two spaces in front.
String nameColumn(Input* in)
{
    // For the path lamp.colors[2] the result is ".colors[2]" behind two spaces; the node name is
    // dropped because the block's statement already gives it.
    const String path = in->path();
    const char* s = path.buf();
    u64 dot = 0;
    while (dot < path.len() && s[dot] != '.')
        ++dot;
    return String("  ") + path.substring(dot);
}

// keepValue writes the value line even when it holds the default: the last
// element of an array of plain values, so that the array keeps its length.
void writeInput(StringIO& out, Input* in, bool writeDefaults, bool inObjectArray, bool keepValue)
{
    // A container prints no line of its own; only its leaves do, and keepValue has no effect on
    // it.
    if (in->isArray(AttrType::Null) || in->isObject()) {
        if (!writeDefaults && in->isObjectArray() && in->inputCount() > 1)
            writeDefaults = inObjectArray = true;
        // Taken from the container, not the child: the members of an object never get the keep
        // treatment.
        const bool plainArray = in->isArray(AttrType::Null);
        const u64 n = in->inputCount();
        for (u64 i = 0; i < n; ++i) {
            Input* child = in->input(i);
            if (!child)
                continue;
            const AttrType t = child->type();
            // With elements 5, 0, 0 and a default of 0, the lines for [0] and [2] are written and
            // [1] is left out; without the one for [2] the text would show only a single element.
            // Nested containers decide for themselves, and node elements are written as appends,
            // which carry no index.
            const bool keep = plainArray && i + 1 == n && t != AttrType::Array && t != AttrType::Object &&
                              t != AttrType::Buffer && t != AttrType::Node && t != AttrType::Null;
            writeInput(out, child, writeDefaults, inObjectArray, keep);
        }
        return;
    }
    const String name = nameColumn(in);
    const Value& v = in->valueRef();
    // The three conditions concern the value line alone; the connection below is handled whatever
    // they yield.
    if (writeDefaults || keepValue || differsFromDefault(in)) {
        if (v.type == AttrType::Buffer) {
            const ValueBuffer& b = v.payload.buffer;
            if (b.count > 0) {
                // Value lines pad the name to 26 columns and connection lines to 25, because "|="
                // is one character wider than "=". This way the equals signs of both kinds line
                // up.
                out.print("%-26s = %s[%llu]{", name.buf(), bufferKeyword(b.elemType).buf(),
                          static_cast<unsigned long long>(b.count));
                // The stored block is packed: no stride, no offset.
                out << StringIO(BufRef(b.data, b.elemType, b.count), true);
                out << "};\n";
            } else {
                // An empty buffer gets here only with writeDefaults. Its element type is taken
                // from the default buffer; if that has none, the error is logged, no value line
                // appears and writing goes on.
                BufRef def;
                if (in->defaultBuffer(&def) && def.type != DataType::Null)
                    out.print("%-26s = %s[0]{};\n", name.buf(), bufferKeyword(def.type).buf());
                else
                    logError("Cannot write default for %s buffer.", in->path().buf());
            }
        } else if (in->isArrayElement(AttrType::Node)) {
            // Node arrays are written as appends, which drops empty elements.
            const char* s = name.buf();
            // Searching from the end replaces only the innermost index: .groups[1].lights[2]
            // becomes .groups[1].lights[*].
            u64 cut = name.len();
            while (cut > 0 && s[cut - 1] != '[')
                --cut;
            const String appendName = name.substring(0, cut) + "*]";
            if (v.type == AttrType::Node && v.payload.node)
                out.print("%-26s = %s;\n", appendName.buf(), v.payload.node->name().buf());
            else if (writeDefaults)
                out.print("%-26s = null;\n", appendName.buf());
        } else {
            out.print("%-26s = %s;\n", name.buf(), valueText(in).buf());
        }
    }
    // The connection line uses the full name with its real index, even for a node array element
    // whose value was written as an append.
    Output* src = in->connectedOutput();
    Node* srcNode = nodeOfOutput(src);
    // With writeDefaults, a source that is a skipped node is treated like no source and yields the
    // null line. Inside object arrays that line can be suppressed: there writeDefaults may have
    // been switched on above only to write out every element, not because the caller asked for it.
    if (src && srcNode && !isKfaSkippedNode(srcNode))
        out.print("%-25s |= %s;\n", name.buf(), static_cast<interfaces::IOutput*>(src)->path().buf());
    else if (writeDefaults && !inObjectArray)
        out.print("%-25s |= null;\n", name.buf());
}

void writeBlock(StringIO& out, Node* node, bool writeDefaults)
{
    out.print("%s %s:\n", node->type().buf(), node->name().buf());
    // Measured in the whole sink, so a block can be appended after earlier ones.
    const u64 start = out.len();
    for (u64 i = 0; i < node->inputCount(); ++i)
        if (Input* in = node->input(i))
            writeInput(out, in, writeDefaults, false, false);
    if (out.len() == start) {
        // Back to the colon: a node without lines is a one-line statement.
        out.seek(start - 2);
        // Overwrites the colon and newline with exactly two characters, so nothing of the old
        // ending remains.
        out << ";\n";
    } else {
        out << "\n";
    }
}

} // namespace

bool isKfaSkippedNode(Node* node)
{
    return node && node->isTypeOf(skippedTypes());
}

String kfaRealText(double value)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    return String::format(value);
}

// Formats the float in its own type. Widened to double first, 0.1f would be the value
// 0.10000000149011612.
String kfaRealText(float value)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    return String::format(value);
}

void writeKfaNodeBlock(StringIO& sink, Node* node, bool writeDefaults)
{
    if (node)
        writeBlock(sink, node, writeDefaults);
}

void writeKfaNodeBlock(File& sink, Node* node, bool writeDefaults)
{
    if (!node)
        return;
    // writeBlock steps back in its output when a node has no lines, so the block is finished in
    // memory and reaches the file in one write.
    StringIO text;
    writeBlock(text, node, writeDefaults);
    sink.write(text);
}

// Passes keepValue as false: a last array element handed in directly is written only if it differs
// from its default or writeDefaults is set.
void writeKfaInput(StringIO& sink, Input* input, bool writeDefaults, bool inObjectArray)
{
    if (input)
        writeInput(sink, input, writeDefaults, inObjectArray, false);
}

void writeKfaInput(File& sink, Input* input, bool writeDefaults, bool inObjectArray)
{
    if (!input)
        return;
    StringIO text;
    writeInput(text, input, writeDefaults, inObjectArray, false);
    sink.write(text);
}

bool writeKfa(Scene* scene, File& file, bool writeDefaults)
{
    if (!scene)
        return false;
    file.print("# tovra scene\n");
    file.print("# version: %llu\n", static_cast<unsigned long long>(kFileVersion));
    file.print("# time: %s\n", sys::Time::strftime("%FT%T%z", true).buf());
    file.print("\n");
    {
        // Held for the whole walk, including the writing, so that no other thread taking this
        // mutex can change the table midway. Blocks come out in bucket order, so a line may name a
        // node whose block follows later.
        std::lock_guard<std::recursive_mutex> lock(scene->nodesMutex);
        for (u64 b = 0; b < scene->nodesByName.kBucketCount; ++b) {
            const auto& bucket = scene->nodesByName.bucket(b);
            for (u64 i = 0; i < bucket.size(); ++i) {
                Node* node = bucket[i].value;
                if (!node || isKfaSkippedNode(node))
                    continue;
                writeKfaNodeBlock(file, node, writeDefaults);
            }
        }
    }
    // Closes the caller's file and returns the result of that; with a null scene the file is left
    // open.
    return file.close();
}

bool serializeKfaNode(Node* node, StringIO& text, bool writeDefaults, bool withDependencies)
{
    // Cleared before the null test, so a failed call leaves empty text and not that of an earlier
    // node.
    text.clear();
    if (!node)
        return false;
    // The requested node is written even if its type is on the skip list; only its dependencies
    // are filtered.
    writeBlock(text, node, writeDefaults);
    if (withDependencies) {
        NodeIterator* deps = node->dependencies(false, true);
        if (deps) {
            for (Node* dep = deps->first(); dep; dep = deps->next())
                if (!isKfaSkippedNode(dep))
                    writeBlock(text, dep, writeDefaults);
            // Gives up the reference to the iterator, which must not be used afterwards.
            deps->decRef();
        }
    }
    return true;
}

String writeNodeText(Node* node, bool writeDefaults, bool withDependencies)
{
    StringIO text;
    // The result can be ignored: for a null node the text is empty, and that is what gets
    // returned.
    serializeKfaNode(node, text, writeDefaults, withDependencies);
    return text.str();
}

} // namespace ox::tovra_sdk::impl
