// setAttr and the value forms of scene files: plug names with element
// ranges, typed value lists, plug flags, a mesh's stored geometry, and the
// statements that give a node its stored values again.
#include "mel/attribute_values.h"

#include "scene/geometry.h"
#include "scene_file/scene_file.h"
#include "scene/surfaces.h"

#include "tovra_host/host.h"

#include <maya/MFnDependencyNode.h>
#include <maya/MFnStringData.h>
#include <maya/MPlugArray.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>

namespace tovra_host::detail {

// Turns the text of setAttr statements into stored values and turns stored values back into such
// statements. On the way in, the command splits its words into flags, a plug name and values,
// resolves the name to plug targets, and reads the values through a cursor before they go to a
// mesh's or surface's geometry or to ordinary attribute plugs. On the way out, a node's values,
// plug flags and geometry are written in the order and form the reading half accepts. Both halves
// share the scene's nodes under its mutex, and statements that cannot be applied are kept on the
// node as text and written back last.
MObject nodeByName(const std::string& name);

namespace {

// One step of a plug path. A single index fills first and last with the same number, so `b[3]`
// gives 3 and 3 with range false, while `c[0:7]` gives 0 and 7 with range true. Both stay -1 when
// the step has no brackets, and code that takes an index looks at indexed first.
struct Segment {
    std::string name;
    bool indexed = false;
    bool range = false;
    long long first = -1;
    long long last = -1;
};

// Accepts plain digits only, so a sign, a space or an empty text is refused. The limit of 12
// characters is what keeps std::stoll from throwing: a 12-digit number always fits a long long.
bool parseIndex(const std::string& text, long long& value)
{
    if (text.empty() || text.size() > 12)
        return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    value = std::stoll(text);
    return true;
}

// "a.b[3].c[0:7]" into its segments; false when the text is not a plug path.
bool splitSegments(const std::string& text, std::vector<Segment>& out)
{
    out.clear();
    std::size_t at = 0;
    // The test is <= so that a path ending in a dot still gets one more round: for "a." at becomes
    // 2, the part is empty and the path is refused. An empty text is refused the same way in the
    // first round.
    while (at <= text.size()) {
        const std::size_t dot = text.find('.', at);
        std::string part = text.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
        Segment s;
        const std::size_t open = part.find('[');
        if (open != std::string::npos) {
            // The bracket must close the part. "a[3]x" is refused here, and "a[1][2]" is refused a
            // little later because its inside, "1][2", is not made of digits.
            if (part.back() != ']')
                return false;
            const std::string inside = part.substr(open + 1, part.size() - open - 2);
            const std::size_t colon = inside.find(':');
            s.indexed = true;
            if (colon == std::string::npos) {
                if (!parseIndex(inside, s.first))
                    return false;
                s.last = s.first;
            } else {
                s.range = true;
                // A range includes both ends and must not run backwards: [4:4] is one element,
                // [5:4] is refused. An open end such as [3:] fails in parseIndex because the text
                // after the colon is empty.
                if (!parseIndex(inside.substr(0, colon), s.first) || !parseIndex(inside.substr(colon + 1), s.last)
                    || s.last < s.first)
                    return false;
            }
            part = part.substr(0, open);
        }
        if (part.empty())
            return false;
        s.name = part;
        out.push_back(s);
        if (dot == std::string::npos)
            break;
        at = dot + 1;
    }
    return !out.empty();
}

bool named(const AttributeData* a, const std::string& name) { return a->longName == name || a->shortName == name; }

// The mesh part a plug path names on a mesh node.
MeshPart meshPartOf(const std::vector<Segment>& segments)
{
    // Relies on at least one segment, which splitSegments guarantees when it returns true. Long
    // and short names are both accepted for each part.
    const std::string& first = segments[0].name;
    if (segments.size() == 1) {
        if (first == "vt" || first == "vrts")
            return MeshPart::Points;
        if (first == "ed" || first == "edge")
            return MeshPart::Edges;
        if (first == "fc" || first == "face")
            return MeshPart::Faces;
        if (first == "n" || first == "normals")
            return MeshPart::Normals;
        if (first == "pt" || first == "pnts")
            return MeshPart::Tweaks;
        if (first == "cuvs" || first == "currentUVSet")
            return MeshPart::CurrentUv;
    }
    // A uv set has to be picked by a single index, as in `uvst[1].uvsp[0:99]`. Without an index,
    // or with a range of sets, no mesh part is named and the path is resolved as an ordinary
    // attribute instead.
    if (segments.size() == 2 && (first == "uvst" || first == "uvSet") && segments[0].indexed && !segments[0].range) {
        const std::string& second = segments[1].name;
        if (second == "uvsp" || second == "uvSetPoints")
            return MeshPart::UvPoints;
        if ((second == "uvsn" || second == "uvSetName") && !segments[1].indexed)
            return MeshPart::UvName;
    }
    return MeshPart::None;
}

// Resolves the segments on one node; false when a range is misplaced.
bool resolveOn(const MObject& node, const std::vector<Segment>& segments, PlugTarget& target)
{
    target.node = node;
    NodeData* data = nodeData(node);
    // Only one segment of a path may be a range, since a target has room for a single first and
    // last and one level they apply to. `a[0:1].b[0:1]` is therefore refused.
    int ranges = 0;
    for (const Segment& s : segments)
        ranges += s.range;
    if (ranges > 1)
        return false;
    // Must come before the indices are narrowed to int below.
    for (const Segment& s : segments)
        if (s.indexed && s.last >= kMaxElements)
            return false;
    if (data->type->name == "nurbsSurface" && segments.size() == 1 && !segments[0].indexed
        && (segments[0].name == "cc" || segments[0].name == "cached")) {
        target.meshPart = MeshPart::Surface;
        return true;
    }
    if (data->type->name == "mesh") {
        // Mesh parts are looked for before the node's attributes, so a name that means stored
        // geometry on a mesh never reaches the attribute search.
        target.meshPart = meshPartOf(segments);
        if (target.meshPart != MeshPart::None) {
            target.uvSet = segments[0].indexed ? static_cast<int>(segments[0].first) : 0;
            const Segment& last = segments.back();
            // For geometry a single index counts as a range of one element: `vt[5]` gives hasRange
            // with first and last both 5. Ordinary attributes differ, as there hasRange is set
            // only by the colon form and a single index goes into indices.
            target.hasRange = last.indexed;
            target.first = static_cast<int>(last.first);
            target.last = static_cast<int>(last.last);
            if (target.meshPart == MeshPart::UvName) {
                // Also the uv set's attribute, which the host keeps as a value.
                target.attribute = findAttribute(*data, "uvSetName");
                // One index for each level of the attribute's chain: the uv set's element, then -1
                // for the name itself, which is not an array element.
                target.indices = {target.uvSet, -1};
                target.hasRange = false;
            }
            return true;
        }
    }
    // Several attributes can share the last name of a path, so a candidate counts only when the
    // earlier segments also match its ancestors. The first full match in allAttributes order wins.
    for (const MObject& candidate : allAttributes(*data)) {
        if (!named(attributeData(candidate), segments.back().name))
            continue;
        const std::vector<Record*> chain = attributeChain(Access::record(candidate));
        // Holds one index for each level, outermost ancestor first, and -1 where the path gives
        // none. For a chain a, b, c the path `a[2].c` leaves {2, -1, -1}.
        std::vector<int> indices(chain.size(), -1);
        int rangeLevel = -1;
        std::size_t level = 0;
        bool matched = true;
        for (std::size_t i = 0; i < segments.size() && matched; ++i) {
            const bool lastSegment = i + 1 == segments.size();
            // The last segment names the attribute itself; earlier ones its ancestors in order.
            std::size_t found = chain.size();
            // Ancestors may be left out of a path but not reordered, because the search starts
            // after the level matched last. The final segment must land on the end of the chain,
            // otherwise a path could stop at a parent and still be taken for the candidate.
            for (std::size_t k = level; k < chain.size(); ++k)
                if (named(chain[k]->attribute.get(), segments[i].name) && (!lastSegment || k + 1 == chain.size())) {
                    found = k;
                    break;
                }
            // An index on something that is not an array rules out this candidate only; the search
            // goes on with the next one.
            if (found == chain.size() || (segments[i].indexed && !chain[found]->attribute->array)) {
                matched = false;
                break;
            }
            if (segments[i].indexed) {
                indices[found] = static_cast<int>(segments[i].first);
                if (segments[i].range) {
                    rangeLevel = static_cast<int>(found);
                    target.first = static_cast<int>(segments[i].first);
                    target.last = static_cast<int>(segments[i].last);
                }
            }
            level = found + 1;
        }
        if (!matched)
            continue;
        target.attribute = candidate;
        target.indices = indices;
        // first and last carry meaning only when rangeLevel is 0 or more. The element number is
        // later written into indices at that level, which may belong to an ancestor: `a[0:3].b`
        // has its range at the level of a.
        target.rangeLevel = rangeLevel;
        target.hasRange = rangeLevel >= 0;
        return true;
    }
    // Not an attribute the stand-in models.
    target.attribute = MObject();
    // Success with a null attribute means that the node exists but no attribute answers to the
    // path. setAttrCommand then decides between keeping the statement and refusing it.
    return true;
}

std::string nodeName(const MObject& node) { return Access::record(node)->name; }

} // namespace

// Resolves a plug name to one target on a named node, or to one target on each selected node when
// the name starts with a dot, as `.tx` does. It stops at the first node that fails, so out may be
// partly filled after a false return and should not be used then.
bool resolvePlugs(const std::string& name, std::vector<PlugTarget>& out, std::string& error)
{
    out.clear();
    const std::string noMatch = "No object matches name: " + name;
    std::string text = name;
    // A single leading colon, the root namespace, is dropped, so `:cube.tx` and `cube.tx` find the
    // same node.
    if (!text.empty() && text[0] == ':')
        text = text.substr(1);
    // The node part ends at the first '.' after any DAG path and namespace.
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos) {
        error = noMatch;
        return false;
    }
    const std::string nodePart = text.substr(0, dot);
    const std::string relative = text.substr(dot);
    std::vector<Segment> segments;
    if (!splitSegments(relative.substr(1), segments)) {
        error = noMatch;
        return false;
    }
    // Checked here ahead of resolveOn, which refuses the same index, so that the caller gets a
    // message naming the limit instead of the general one about no matching object.
    for (const Segment& s : segments)
        if (s.indexed && s.last >= kMaxElements) {
            error = "The element index " + std::to_string(s.last) + " of " + name + " is too large (at most "
                + std::to_string(kMaxElements) + " elements).";
            return false;
        }
    std::vector<MObject> nodes;
    if (nodePart.empty()) {
        nodes = scene().selection;
        if (nodes.empty()) {
            error = "No object matches name: " + name + " (nothing is selected)";
            return false;
        }
    } else {
        MObject node = nodeByName(nodePart);
        if (node.isNull()) {
            error = noMatch;
            return false;
        }
        nodes.push_back(node);
    }
    for (const MObject& node : nodes) {
        // A selection can still hold a node that is no longer valid, and one such entry refuses
        // the whole name.
        if (!nodeData(node) || !Access::record(node)->valid) {
            error = noMatch;
            return false;
        }
        PlugTarget t;
        if (!resolveOn(node, segments, t)) {
            error = noMatch;
            return false;
        }
        t.relative = relative;
        // fullName uses the node's own name, not the text given, so that messages make sense for
        // names that came from the selection. relative keeps its leading dot and is what kept
        // statements are written with.
        t.fullName = nodeName(node) + relative;
        out.push_back(std::move(t));
    }
    return true;
}

// --- Names and text -----------------------------------------------------------------------

namespace {

// The names that "-type" takes and that written statements carry. Types without a name here give
// an empty string, which numericNamed takes care not to match.
const char* numericName(MFnNumericData::Type type)
{
    switch (type) {
    case MFnNumericData::kBoolean: return "bool";
    case MFnNumericData::kByte: return "byte";
    case MFnNumericData::kChar: return "char";
    case MFnNumericData::kShort: return "short";
    case MFnNumericData::k2Short: return "short2";
    case MFnNumericData::k3Short: return "short3";
    case MFnNumericData::kInt: return "long";
    case MFnNumericData::k2Int: return "long2";
    case MFnNumericData::k3Int: return "long3";
    case MFnNumericData::kInt64: return "int64";
    case MFnNumericData::kFloat: return "float";
    case MFnNumericData::k2Float: return "float2";
    case MFnNumericData::k3Float: return "float3";
    case MFnNumericData::kDouble: return "double";
    case MFnNumericData::k2Double: return "double2";
    case MFnNumericData::k3Double: return "double3";
    case MFnNumericData::k4Double: return "double4";
    default: return "";
    }
}

// Works like numericName for data types. Both reading and writing go through this table, so a
// changed name would stop files written earlier from being read.
const char* dataName(MFnData::Type type)
{
    switch (type) {
    case MFnData::kString: return "string";
    case MFnData::kMatrix: return "matrix";
    case MFnData::kStringArray: return "stringArray";
    case MFnData::kDoubleArray: return "doubleArray";
    case MFnData::kFloatArray: return "floatArray";
    case MFnData::kIntArray: return "Int32Array";
    case MFnData::kPointArray: return "pointArray";
    case MFnData::kVectorArray: return "vectorArray";
    case MFnData::kComponentList: return "componentList";
    case MFnData::kMesh: return "mesh";
    default: return "";
    }
}

bool isEnum(const MObject& attribute) { return Access::record(attribute)->type == MFn::kEnumAttribute; }

// A numeric attribute with children, such as a double3, holds its values in the children. Its own
// plug is never given a number: applyValues sets the child plugs, and storedValueStatements
// collects them into one statement.
bool isNumericCompound(const AttributeData* a)
{
    return a->numericType != MFnNumericData::kInvalid && !a->children.empty();
}

bool isNumericLeaf(const AttributeData* a) { return a->numericType != MFnNumericData::kInvalid && a->children.empty(); }

bool isIntegral(MFnNumericData::Type type)
{
    switch (type) {
    case MFnNumericData::kBoolean:
    case MFnNumericData::kByte:
    case MFnNumericData::kChar:
    case MFnNumericData::kShort:
    case MFnNumericData::kInt:
    case MFnNumericData::kInt64: return true;
    default: return false;
    }
}

} // namespace

std::string attributeTypeName(const MObject& attribute)
{
    const AttributeData* a = attributeData(attribute);
    if (!a)
        return "";
    // Tested before the numeric type, so that an enum is never reported under a numeric type it
    // may also carry.
    if (isEnum(attribute))
        return "enum";
    if (a->numericType != MFnNumericData::kInvalid)
        return numericName(a->numericType);
    if (a->dataType != MFnData::kInvalid)
        return dataName(a->dataType);
    // Only an attribute with neither a numeric nor a data type gets this far. With children it is
    // a plain compound, and without any it is a message attribute.
    if (!a->children.empty())
        return "TdataCompound";
    return "message";
}

std::string formatNumber(double value)
{
    char buffer[64];
    // std::to_chars without a precision gives the shortest text that reads back as exactly the
    // same double, and it ignores the locale, so a decimal comma can never enter a scene file. 64
    // characters are ample for that form.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

std::string formatFloat(float value)
{
    char buffer[64];
    // Uses the float overload on purpose. Passed on as a double, 0.1f would come out as
    // 0.10000000149011612 instead of 0.1.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

std::string formatValue(MFnNumericData::Type type, double value)
{
    const bool single = type == MFnNumericData::kFloat || type == MFnNumericData::k2Float
        || type == MFnNumericData::k3Float;
    // Converting a double beyond the float range to float is undefined, so such values, and NaN,
    // which fails the comparison, are written as doubles.
    if (single && std::fabs(value) <= std::numeric_limits<float>::max())
        return formatFloat(static_cast<float>(value));
    return formatNumber(value);
}

std::string niceNameOf(const std::string& longName)
{
    std::string out;
    for (std::size_t i = 0; i < longName.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(longName[i]);
        const unsigned char previous = i ? static_cast<unsigned char>(longName[i - 1]) : 0;
        // A space goes before a capital that follows a small letter or a digit, and before a digit
        // that follows a letter. "translateX" becomes "Translate X" and "uvSet12" becomes "Uv Set
        // 12", while a run of capitals stays together: "objectID" gives "Object ID".
        if (i && ((std::isupper(c) && (std::islower(previous) || std::isdigit(previous)))
                   || (std::isdigit(c) && std::isalpha(previous))))
            out += ' ';
        out += i ? static_cast<char>(c) : static_cast<char>(std::toupper(c));
    }
    return out;
}

// A mesh with something connected into inMesh is computed by that connection. Both directions
// depend on this test: applyMeshPart refuses to set such a mesh's geometry, and
// storedValueStatements does not write it. A failed plug lookup counts as no history.
bool meshHasHistory(const MObject& mesh)
{
    MStatus status;
    const MPlug in = MFnDependencyNode(mesh).findPlug("inMesh", true, &status);
    return status && in.isDestination();
}

// The same question as meshHasHistory, asked of the surface's create plug.
bool surfaceHasHistory(const MObject& surface)
{
    MStatus status;
    const MPlug in = MFnDependencyNode(surface).findPlug("create", true, &status);
    return status && in.isDestination();
}

// --- Reading value lists --------------------------------------------------------------------

namespace {

// A cursor over the value words of one statement. A reading method moves on only when it succeeds,
// so after a failure the position still points at the word the message names. It keeps references
// to both lists, which must outlive it and be of equal length. Two readers over the same words
// advance independently, which setAttrCommand uses to read a uv set name twice.
class Values {
public:
    Values(const std::vector<std::string>& words, const std::vector<bool>& quoted) : m_words(words), m_quoted(quoted) {}

    bool empty() const { return m_at >= m_words.size(); }
    // Tolerates a cursor pushed past the end by skip, where a plain subtraction of unsigned
    // numbers would wrap round to a huge count.
    std::size_t left() const { return m_words.size() - std::min(m_at, m_words.size()); }
    std::size_t position() const { return m_at; }

    bool text(std::string& out, std::string& error)
    {
        if (!need(error))
            return false;
        // Text takes any word, quoted or bare, while the numeric readers below refuse a quoted one
        // even if it looks like a number.
        out = m_words[m_at++];
        return true;
    }
    bool number(double& out, std::string& error)
    {
        if (!need(error))
            return false;
        if (m_quoted[m_at] || !parseDouble(m_words[m_at], out))
            return bad(error);
        ++m_at;
        return true;
    }
    bool integer(long long& out, std::string& error)
    {
        if (!need(error))
            return false;
        double d = 0;
        // A whole number may also be written as a double, so "3.0" and "3e2" are read as 3 and 300
        // while "3.5" is refused. The bound of 9e15 lies just below 2^53, up to which a double
        // holds every whole number exactly.
        if (m_quoted[m_at] || (!parseInt(m_words[m_at], out) && !(parseDouble(m_words[m_at], d) && d == std::trunc(d)
                                                                   && std::fabs(d) < 9e15)))
            return bad(error);
        // Parsed again to tell the two accepted spellings apart: when the word is not a plain
        // integer, the value comes from the double checked above.
        if (!parseInt(m_words[m_at], out))
            out = static_cast<long long>(d);
        ++m_at;
        return true;
    }
    bool boolean(double& out, std::string& error)
    {
        if (!need(error))
            return false;
        bool b = false;
        double d = 0;
        // Words such as "yes" and "no" are tried first, then any number, where every value except
        // zero means true. The result is 1 or 0 as a double, because plug values are held as
        // numbers.
        if (!m_quoted[m_at] && parseBool(m_words[m_at], b))
            out = b ? 1.0 : 0.0;
        else if (!m_quoted[m_at] && parseDouble(m_words[m_at], d))
            out = d != 0.0 ? 1.0 : 0.0;
        else
            return bad(error);
        ++m_at;
        return true;
    }
    // A count that a value list starts with, held to the element limit.
    bool count(long long& out, std::string& error)
    {
        if (!integer(out, error))
            return false;
        // Reading stopped one past the count, hence the word at m_at - 1 in the message. With the
        // limit applied here, callers can multiply a count by a small group size without
        // overflowing.
        if (out < 0 || out > kMaxElements) {
            error = "The count " + m_words[m_at - 1] + " is out of range (at most " + std::to_string(kMaxElements)
                + " elements).";
            return false;
        }
        return true;
    }
    // The next word when it is a bare word (a polyFaces record's letter).
    const std::string* peek() const { return empty() ? nullptr : &m_words[m_at]; }
    // Needs a word to be left, as it indexes without a check; callers test empty() first.
    const std::string& word() const { return m_words[m_at]; }
    void skip() { ++m_at; }

private:
    bool need(std::string& error)
    {
        if (!empty())
            return true;
        // Positions in messages count from 1, so a list that ends after two values reports that
        // value 3 is not there.
        error = "Not enough data was provided: value " + std::to_string(m_at + 1) + " is missing.";
        return false;
    }
    bool bad(std::string& error)
    {
        error = "Error reading data element number " + std::to_string(m_at + 1) + ": " + m_words[m_at];
        return false;
    }

    const std::vector<std::string>& m_words;
    const std::vector<bool>& m_quoted;
    std::size_t m_at = 0;
};

// What the flags of one statement ask for. An empty optional means that the flag was not given,
// which differs from "off": applyFlags leaves the stored state alone for the first and overwrites
// it for the second. typed records that "-type" was present, whatever its text.
struct SetFlags {
    std::optional<bool> keyable, locked, channelBox, caching;
    bool alteredValue = false;
    std::optional<long long> size;
    std::string type;
    bool typed = false;
};

MFnData::Type dataTypeNamed(const std::string& name)
{
    // The inverse of dataName, found by trying each type. The second test keeps an empty name from
    // matching the first type that has none.
    for (int t = MFnData::kNumeric; t < MFnData::kLast; ++t)
        if (name == dataName(static_cast<MFnData::Type>(t)) && *dataName(static_cast<MFnData::Type>(t)))
            return static_cast<MFnData::Type>(t);
    return MFnData::kInvalid;
}

MFnNumericData::Type numericNamed(const std::string& name)
{
    for (int t = MFnNumericData::kBoolean; t < MFnNumericData::kLast; ++t) {
        const auto type = static_cast<MFnNumericData::Type>(t);
        if (*numericName(type) && name == numericName(type))
            return type;
    }
    return MFnNumericData::kInvalid;
}

int componentsOf(MFnNumericData::Type type)
{
    const std::string n = numericName(type);
    return n.empty() || !std::isdigit(static_cast<unsigned char>(n.back())) ? 1 : n.back() - '0';
}

bool readNumeric(Values& values, MFnNumericData::Type type, double& out, std::string& error)
{
    if (type == MFnNumericData::kBoolean)
        return values.boolean(out, error);
    // Integral types are read through the integer reader, so a fraction is refused for them rather
    // than rounded.
    if (isIntegral(type)) {
        long long v = 0;
        if (!values.integer(v, error))
            return false;
        out = static_cast<double>(v);
        return true;
    }
    return values.number(out, error);
}

// A typed value of a data attribute read from the list: the data object (or
// the text of a string).
bool readData(Values& values, MFnData::Type type, PlugValue& out, std::string& error)
{
    // A string is returned in out.text with no data object, and the other types are returned in
    // out.data. storeData and dataText make the same split.
    if (type == MFnData::kString)
        return values.text(out.text, error);
    auto data = std::make_shared<DataObject>();
    data->kind = type;
    long long count = 0;
    switch (type) {
    case MFnData::kMatrix: {
        if (const std::string* w = values.peek(); w && *w == "xform") {
            error = "The \"xform\" form of a matrix value is not supported by this host.";
            return false;
        }
        // A matrix is the one form without a leading count: exactly 16 numbers follow the type.
        for (int i = 0; i < 16; ++i) {
            double v = 0;
            if (!values.number(v, error))
                return false;
            data->numbers.push_back(v);
        }
        break;
    }
    case MFnData::kStringArray:
    case MFnData::kComponentList:
        if (!values.count(count, error))
            return false;
        // Checked before the loop so that the text reads in it cannot run out of words, which is
        // why their result is not looked at.
        if (static_cast<long long>(values.left()) < count) {
            error = "Not enough data was provided: " + std::to_string(count) + " items are announced, "
                + std::to_string(values.left()) + " given.";
            return false;
        }
        for (long long i = 0; i < count; ++i) {
            std::string s;
            values.text(s, error);
            data->strings.push_back(std::move(s));
        }
        break;
    case MFnData::kDoubleArray:
    case MFnData::kFloatArray:
    case MFnData::kIntArray:
    case MFnData::kPointArray:
    case MFnData::kVectorArray: {
        if (!values.count(count, error))
            return false;
        // The count in the list is in elements, not numbers: a pointArray of 2 is followed by 8
        // numbers, a vectorArray of 2 by 6. listText divides by the same sizes when it writes.
        const long long per = type == MFnData::kPointArray ? 4 : type == MFnData::kVectorArray ? 3 : 1;
        if (static_cast<long long>(values.left()) < count * per) {
            error = "Not enough data was provided: " + std::to_string(count * per) + " values are announced, "
                + std::to_string(values.left()) + " given.";
            return false;
        }
        for (long long i = 0; i < count * per; ++i) {
            double v = 0;
            if (type == MFnData::kIntArray) {
                long long n = 0;
                if (!values.integer(n, error))
                    return false;
                v = static_cast<double>(n);
            } else if (!values.number(v, error)) {
                return false;
            }
            // A float array's numbers are rounded to float precision as they are read, so what is
            // kept matches what listText writes through formatFloat.
            data->numbers.push_back(type == MFnData::kFloatArray ? static_cast<float>(v) : v);
        }
        break;
    }
    // Reached for types that have a name but no readable value form, such as mesh.
    default: error = std::string("Values of type ") + dataName(type) + " cannot be set."; return false;
    }
    MObject object = Access::makeObject(MFn::kData, {MFn::kData}, "kData");
    Access::record(object)->data = data;
    out.data = object;
    return true;
}

MStatus storeData(const MPlug& plug, const PlugValue& value, bool text)
{
    // MPlug is a handle, so setting through this copy sets the plug that was passed in.
    MPlug p = plug;
    return text ? p.setValue(MString(value.text.c_str())) : p.setValue(value.data);
}

// --- Mesh data ------------------------------------------------------------------------------

struct Face {
    // One entry for each corner, in order round the face. The face's sides run from each vertex to
    // the next and from the last back to the first.
    std::vector<int> vertices;
    // Uv ids by uv set index, one for each corner. A set in which the face has no uvs has no entry
    // at all, which is what separates an unmapped face from a mapped one.
    std::map<int, std::vector<int>> uvs;
};

// Unpacks the flat counts, connects and uv id lists into one record for each face, and setFaces
// packs them again. The pair lets faces in the middle be replaced without shifting three parallel
// lists by hand.
std::vector<Face> facesOf(const MeshGeometry& g)
{
    std::vector<Face> faces(g.counts.size());
    std::size_t at = 0;
    for (std::size_t f = 0; f < g.counts.size(); ++f) {
        const std::size_t n = static_cast<std::size_t>(std::max(g.counts[f], 0));
        for (std::size_t k = 0; k < n && at + k < g.connects.size(); ++k)
            faces[f].vertices.push_back(g.connects[at + k]);
        for (std::size_t s = 0; s < g.uvSets.size(); ++s) {
            const std::vector<int>& ids = g.uvSets[s].ids;
            // The set's id list ends before this face, so the face is unmapped in this set. An
            // empty list means this for every face that has corners.
            if (ids.size() < at + n)
                continue;
            std::vector<int> own(ids.begin() + static_cast<long>(at), ids.begin() + static_cast<long>(at + n));
            // A face counts as mapped only if every corner has an id. The -1 entries that setFaces
            // and appendFaces write for unmapped faces are turned back into no entry here.
            if (std::all_of(own.begin(), own.end(), [](int id) { return id >= 0; }))
                faces[f].uvs[static_cast<int>(s)] = std::move(own);
        }
        at += n;
    }
    return faces;
}

void setFaces(MeshGeometry& g, const std::vector<Face>& faces)
{
    g.counts.clear();
    g.connects.clear();
    for (MeshUvSet& set : g.uvSets)
        set.ids.clear();
    bool anyUv = false;
    for (const Face& f : faces) {
        g.counts.push_back(static_cast<int>(f.vertices.size()));
        g.connects.insert(g.connects.end(), f.vertices.begin(), f.vertices.end());
        for (const auto& [set, ids] : f.uvs) {
            if (set >= static_cast<int>(g.uvSets.size()))
                g.uvSets.resize(static_cast<std::size_t>(set) + 1);
            anyUv = true;
        }
    }
    // Once any face has uvs, each set's ids must run parallel to connects. For a mapped quad
    // followed by an unmapped triangle the set gets the quad's four ids and then -1 three times,
    // seven entries for seven corners.
    if (anyUv)
        for (std::size_t s = 0; s < g.uvSets.size(); ++s) {
            std::vector<int>& ids = g.uvSets[s].ids;
            for (const Face& f : faces) {
                const auto it = f.uvs.find(static_cast<int>(s));
                if (it != f.uvs.end())
                    ids.insert(ids.end(), it->second.begin(), it->second.end());
                else
                    ids.insert(ids.end(), f.vertices.size(), -1);
            }
            // A set no face uses goes back to an empty list, the form facesOf reads as no mapping.
            if (std::all_of(ids.begin(), ids.end(), [](int id) { return id < 0; }))
                ids.clear();
        }
    // The cached offsets and the normals check describe the old topology and would mislead readers
    // if they stayed.
    g.offsetCache.clear();
    g.normalsChecked = false;
}

MeshUvSet& uvSetAt(MeshGeometry& g, int index)
{
    // Grows the list up to the index and names each set it adds by position: asking for index 2 on
    // a mesh without sets creates map1, map2 and map3. The reference returned lasts only until the
    // list is resized again. The index is not checked for size here; applyMeshPart has already
    // held it below kMaxUvSets.
    if (index >= static_cast<int>(g.uvSets.size())) {
        const std::size_t before = g.uvSets.size();
        g.uvSets.resize(static_cast<std::size_t>(index) + 1);
        for (std::size_t i = before; i < g.uvSets.size(); ++i)
            g.uvSets[i].name = i == 0 ? "map1" : "map" + std::to_string(i + 1);
    }
    return g.uvSets[static_cast<std::size_t>(index)];
}

// Reads "f N e..." records (with their "mu" uv records) of count faces, or
// of as many as the list holds when count is negative.
bool readFaces(Values& values, const MeshGeometry& g, long long count, std::vector<Face>& out, std::string& error)
{
    const long long edges = static_cast<long long>(g.edges.size() / 3);
    // The test is <= rather than < because uv records follow the face they belong to. After the
    // last announced face is read the loop must go round again to take its "mu" records, and a
    // further "f" then ends it.
    while (!values.empty() && (count < 0 || static_cast<long long>(out.size()) <= count)) {
        const std::string word = *values.peek();
        if (word == "f") {
            if (count >= 0 && static_cast<long long>(out.size()) == count)
                break;
            values.skip();
            long long n = 0;
            if (!values.count(n, error))
                return false;
            // A face needs at least one side, and all its sides must be in the list before they
            // are read.
            if (n < 1 || static_cast<long long>(values.left()) < n) {
                error = "A face of " + std::to_string(n) + " edges is not complete.";
                return false;
            }
            Face face;
            for (long long k = 0; k < n; ++k) {
                long long e = 0;
                if (!values.integer(e, error))
                    return false;
                // A negative number means the edge is walked backwards, and the offset of one lets
                // edge 0 be reversed too: -1 is edge 0 and -3 is edge 2. The form also avoids the
                // overflow that negating the smallest long long would cause.
                const long long id = e < 0 ? -1 - e : e;
                if (id >= edges) {
                    error = "The face names edge " + std::to_string(id) + " of " + std::to_string(edges) + ".";
                    return false;
                }
                const std::size_t at = static_cast<std::size_t>(id) * 3;
                // Each side adds the vertex it starts from, the edge's first end when walked
                // forwards and its second when walked backwards. With edge 2 running from 5 to 8,
                // the value 2 adds vertex 5 and -3 adds vertex 8.
                face.vertices.push_back(e < 0 ? g.edges[at + 1] : g.edges[at]);
            }
            out.push_back(std::move(face));
        } else if (word == "mu") {
            values.skip();
            // A uv record has no face number; it belongs to the face read last, so there has to be
            // one.
            if (out.empty()) {
                error = "A uv record comes before any face.";
                return false;
            }
            long long set = 0, n = 0;
            if (!values.count(set, error) || !values.count(n, error))
                return false;
            // The record must give one id for each corner, since the flat id lists are laid out by
            // corner.
            if (set >= kMaxUvSets || n != static_cast<long long>(out.back().vertices.size())) {
                error = "A uv record does not match its face.";
                return false;
            }
            std::vector<int> ids;
            for (long long k = 0; k < n; ++k) {
                long long id = 0;
                if (!values.count(id, error))
                    return false;
                const auto s = static_cast<std::size_t>(set);
                const long long known = s < g.uvSets.size() ? static_cast<long long>(g.uvSets[s].u.size()) : 0;
                // Ids can be checked only against uv points the mesh already holds. When the set
                // has none yet the ids are accepted as they stand, so a file that gives uv points
                // before faces gets the stricter check.
                if (known && id >= known) {
                    error = "The face names uv " + std::to_string(id) + " of " + std::to_string(g.uvSets[s].u.size())
                        + ".";
                    return false;
                }
                ids.push_back(static_cast<int>(id));
            }
            out.back().uvs[static_cast<int>(set)] = std::move(ids);
        } else if (word == "h" || word == "mc" || word == "fc") {
            error = "Face records of kind \"" + word + "\" (holes, colours) are not supported by this host.";
            return false;
        } else {
            // An unknown word ends the faces without an error of its own. It stays in the list,
            // and applyMeshPart reports it as one value too many.
            break;
        }
    }
    if (count >= 0 && static_cast<long long>(out.size()) != count) {
        error = "Not enough data was provided: " + std::to_string(count) + " faces are announced, "
            + std::to_string(out.size()) + " given.";
        return false;
    }
    return true;
}

// Reads groups of `per` numbers for elements [first, first + count).
bool readGroups(Values& values, long long count, int per, std::vector<double>& out, std::string& error)
{
    // Compared with the words at hand before the list is sized, so a huge range such as [0:999999]
    // followed by three numbers is refused without allocating for it.
    if (static_cast<long long>(values.left()) < count * per) {
        error = "Not enough data was provided: " + std::to_string(count * per) + " values are expected, "
            + std::to_string(values.left()) + " given.";
        return false;
    }
    out.resize(static_cast<std::size_t>(count * per));
    for (double& v : out)
        if (!values.number(v, error))
            return false;
    return true;
}

template <typename T>
void growTo(std::vector<T>& list, std::size_t size)
{
    // Only ever grows: writing a few elements at the start of a long list must not cut off the
    // rest.
    if (list.size() < size)
        list.resize(size);
}

// Adds faces after the last one, keeping what the mesh has.
void appendFaces(MeshGeometry& g, const std::vector<Face>& faces)
{
    // The number of corners before the new faces go in. It has to be taken now, as the uv id lists
    // below are padded up to this length first.
    const std::size_t before = g.connects.size();
    for (const Face& f : faces)
        for (const auto& [set, ids] : f.uvs)
            if (set >= static_cast<int>(g.uvSets.size()))
                g.uvSets.resize(static_cast<std::size_t>(set) + 1);
    // Does the work of setFaces for the end of the list alone, so the existing faces are not
    // unpacked and packed again for each chunk of a large mesh. Unlike setFaces it leaves the
    // topology caches alone; applyMeshPart has cleared them by then.
    for (const Face& f : faces) {
        g.counts.push_back(static_cast<int>(f.vertices.size()));
        g.connects.insert(g.connects.end(), f.vertices.begin(), f.vertices.end());
    }
    for (std::size_t s = 0; s < g.uvSets.size(); ++s) {
        std::vector<int>& ids = g.uvSets[s].ids;
        const bool any = std::any_of(faces.begin(), faces.end(),
            [&](const Face& f) { return f.uvs.count(static_cast<int>(s)) != 0; });
        // A set without ids that no new face uses can stay empty. A set that already has ids must
        // go on even if no new face uses it, or its list would fall out of step with connects.
        if (ids.empty() && !any)
            continue;
        // Brings a set that starts with these faces up to the corners already present. With 8
        // corners before and one new mapped quad, the set gets -1 eight times and then the quad's
        // 4 ids.
        ids.resize(before, -1);
        for (const Face& f : faces) {
            const auto it = f.uvs.find(static_cast<int>(s));
            if (it != f.uvs.end())
                ids.insert(ids.end(), it->second.begin(), it->second.end());
            else
                ids.insert(ids.end(), f.vertices.size(), -1);
        }
    }
}

// A NURBS surface's data as a scene file writes it: the degrees, the forms
// (0 open, 1 closed, 2 periodic), rational "yes" or "no", the u knots and
// the v knots each after their count, then the control vertices after
// theirs (x y z, and the weight of a rational surface), u the slower index.
// Taken as given: a surface whose parts do not fit fails to tessellate and
// says why.
MStatus applySurfaceData(const PlugTarget& t, Values& values, std::string& error)
{
    Lock lock(scene().mutex);
    Record* record = Access::record(t.node);
    if (surfaceHasHistory(t.node)) {
        error = "The NURBS surface " + record->name + " takes its surface from its history; its stored data cannot "
            "be set.";
        return MS::kFailure;
    }
    // Everything is read into a new object and handed to the record only at the end, so a list
    // refused halfway leaves the stored surface as it was.
    auto surface = std::make_shared<NurbsGeometry>();
    long long degreeU = 0, degreeV = 0, formU = 0, formV = 0;
    double rational = 0.0;
    if (!values.integer(degreeU, error) || !values.integer(degreeV, error) || !values.integer(formU, error)
        || !values.integer(formV, error) || !values.boolean(rational, error))
        return MS::kFailure;
    // Held to small numbers so that the counts below cannot overflow; the
    // surface's own check names a degree or form out of range.
    const auto small = [](long long v) { return static_cast<int>(std::clamp(v, -1000LL, 1000LL)); };
    surface->degreeU = small(degreeU);
    surface->degreeV = small(degreeV);
    surface->formU = small(formU);
    surface->formV = small(formV);
    surface->rational = rational != 0.0;
    for (std::vector<double>* knots : {&surface->knotsU, &surface->knotsV}) {
        long long count = 0;
        if (!values.count(count, error))
            return MS::kFailure;
        for (long long k = 0; k < count; ++k) {
            double knot = 0.0;
            if (!values.number(knot, error))
                return MS::kFailure;
            knots->push_back(knot);
        }
    }
    // The number of control vertices follows from the knot convention of Maya, knots = cvs +
    // degree - 1. Eight knots of degree 3 therefore give 8 - 3 + 1 = 6 control vertices in that
    // direction.
    surface->cvsU = static_cast<int>(surface->knotsU.size()) - surface->degreeU + 1;
    surface->cvsV = static_cast<int>(surface->knotsV.size()) - surface->degreeV + 1;
    long long count = 0;
    if (!values.count(count, error))
        return MS::kFailure;
    for (long long k = 0; k < count; ++k) {
        // The fourth number is the weight. It stays 1 for a surface that is not rational, where
        // each control vertex takes three values from the list.
        std::array<double, 4> cv{0.0, 0.0, 0.0, 1.0};
        for (int c = 0; c < (surface->rational ? 4 : 3); ++c)
            if (!values.number(cv[static_cast<std::size_t>(c)], error))
                return MS::kFailure;
        surface->cvs.push_back(cv);
    }
    if (!values.empty()) {
        error = "The data of " + t.fullName + " has " + std::to_string(values.left()) + " values too many.";
        return MS::kFailure;
    }
    record->nurbs = std::move(surface);
    // Both fields change together, so that the source recorded for an earlier surface does not
    // stay beside this one.
    record->nurbsSource.clear();
    return MS::kSuccess;
}

MStatus applyMeshPart(const PlugTarget& t, const SetFlags& flags, Values& values, std::string& error)
{
    // Handed on before the lock is taken, since applySurfaceData takes its own.
    if (t.meshPart == MeshPart::Surface)
        return applySurfaceData(t, values, error);
    Lock lock(scene().mutex);
    Record* record = Access::record(t.node);
    if (meshHasHistory(t.node)) {
        error = "The mesh " + record->name + " takes its geometry from its history; its stored data cannot be set.";
        return MS::kFailure;
    }
    MeshGeometry* g = meshOf(t.node);
    if (!g)
        return MS::kFailure;
    // The set index comes from the plug's name, and uvSetAt creates every set up to it, so it has
    // to be bounded before anything grows.
    if ((t.meshPart == MeshPart::UvPoints || t.meshPart == MeshPart::UvName) && t.uvSet >= kMaxUvSets) {
        error = "The uv set index " + std::to_string(t.uvSet) + " is too large (at most " + std::to_string(kMaxUvSets)
            + " uv sets).";
        return MS::kFailure;
    }
    const long long first = t.hasRange ? t.first : 0;
    // The number of elements the range announces, both ends included: [166:331] gives 166. -1
    // stands for a plug without a range, where the number of values decides.
    const long long ranged = t.hasRange ? static_cast<long long>(t.last) - t.first + 1 : -1;
    // "-s" only announces a size: the mesh grows with the values given, so
    // that a count in a file allocates nothing by itself.
    (void)flags;
    // Everything is read and checked first; the geometry changes only once the whole list fits.
    std::vector<double> numbers;
    std::vector<Face> faces;
    std::string text;
    // With neither values nor a range the statement only announces a size, as in `setAttr -s 8
    // ".vt"`, and passes without changing the list. With a range but no values it goes on to the
    // readers, which refuse it.
    const bool hasValues = !values.empty() || t.hasRange;
    const int per = t.meshPart == MeshPart::UvPoints ? 2 : 3;
    switch (t.meshPart) {
    case MeshPart::Points:
    case MeshPart::Normals:
    case MeshPart::Tweaks:
    case MeshPart::Edges:
    case MeshPart::UvPoints:
        if (hasValues) {
            // Without a range the count is rounded down to whole groups. Seven numbers for `.vt`
            // make two points, and the seventh is then reported as too many by the check after the
            // switch.
            const long long count = ranged >= 0 ? ranged : static_cast<long long>(values.left()) / per;
            if (!readGroups(values, count, per, numbers, error))
                return MS::kFailure;
        }
        break;
    case MeshPart::Faces:
        // The edges have to be stored by now, because a face names its sides by edge number and
        // readFaces looks their vertices up.
        if (hasValues && !readFaces(values, *g, ranged, faces, error))
            return MS::kFailure;
        break;
    case MeshPart::UvName:
    case MeshPart::CurrentUv:
        if (!values.text(text, error))
            return MS::kFailure;
        break;
    case MeshPart::Surface:
    case MeshPart::None: break;
    }
    if (!values.empty()) {
        error = "Too many values: '" + values.word() + "' is not expected.";
        return MS::kFailure;
    }
    const auto start = static_cast<std::size_t>(first);
    // Values continue the list or replace some of it; they leave no gap.
    std::size_t have = 0;
    switch (t.meshPart) {
    case MeshPart::Points:
    // Tweaks are measured against the points, as they move points that exist and have no list of
    // their own.
    case MeshPart::Tweaks: have = g->points.size() / 3; break;
    case MeshPart::Normals: have = g->normals.size() / 3; break;
    case MeshPart::Edges: have = g->edges.size() / 3; break;
    case MeshPart::Faces: have = g->counts.size(); break;
    case MeshPart::UvPoints:
        have = static_cast<std::size_t>(t.uvSet) < g->uvSets.size()
            ? g->uvSets[static_cast<std::size_t>(t.uvSet)].u.size()
            : 0;
        break;
    default: have = start; break;
    }
    // Starting exactly at the end is allowed and appends. With 100 points, [100:199] continues the
    // list, [50:149] replaces half and adds half, and [101:200] is refused.
    if (start > have) {
        error = "The values of " + t.fullName + " start at element " + std::to_string(start) + ", after the "
            + std::to_string(have) + " the mesh has.";
        return MS::kFailure;
    }
    // Tweaks can never add points, so their last element must lie within the list as well as their
    // first.
    if (t.meshPart == MeshPart::Tweaks && (start + numbers.size() / 3) * 3 > g->points.size()) {
        error = "The point tweaks name points the mesh does not have.";
        return MS::kFailure;
    }
    if (t.meshPart == MeshPart::Edges) {
        const long long vertices = static_cast<long long>(g->points.size() / 3);
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            const double v = numbers[i];
            // Of each group of three, the first two numbers are vertex numbers and must name
            // existing points, which is why points have to be set before edges. The third is not a
            // vertex and is held only to being whole and not negative.
            if (v != std::trunc(v) || v < 0 || (i % 3 != 2 && v >= static_cast<double>(vertices))) {
                error = "Edge " + std::to_string(first + static_cast<long long>(i / 3)) + " names vertex "
                    + formatNumber(v) + " of " + std::to_string(vertices) + ".";
                return MS::kFailure;
            }
        }
    }
    int currentUv = -1;
    if (t.meshPart == MeshPart::CurrentUv) {
        // There is no early exit, so when two sets share a name the last one becomes current.
        for (std::size_t i = 0; i < g->uvSets.size(); ++i)
            if (g->uvSets[i].name == text)
                currentUv = static_cast<int>(i);
        if (currentUv < 0) {
            error = "The mesh " + record->name + " has no uv set named \"" + text + "\".";
            return MS::kFailure;
        }
    }

    // The geometry is changed in place (a large mesh comes in many chunks);
    // what readers cached of its topology is made again.
    g->offsetCache.clear();
    g->normalsChecked = false;
    switch (t.meshPart) {
    case MeshPart::Points:
    case MeshPart::Normals: {
        std::vector<float>& list = t.meshPart == MeshPart::Normals ? g->normals : g->points;
        // The flat list holds three floats for each element, so element `start` begins at start *
        // 3 and the list must reach the end of the last group written.
        growTo(list, (start + numbers.size() / 3) * 3);
        for (std::size_t i = 0; i < numbers.size(); ++i)
            list[start * 3 + i] = static_cast<float>(numbers[i]);
        if (t.meshPart == MeshPart::Normals) {
            // Normals the file leaves unset (the host writes 1e+20) are computed instead.
            if (std::any_of(g->normals.begin(), g->normals.end(), [](float v) { return std::fabs(v) >= 1e19f; })) {
                g->normals.clear();
                g->normalIds.clear();
            } else {
                // Stored normals are listed by face corner, one for each, so the ids simply count
                // up. meshStatements writes them in the same order.
                g->normalIds.resize(g->normals.size() / 3);
                for (std::size_t i = 0; i < g->normalIds.size(); ++i)
                    g->normalIds[i] = static_cast<int>(i);
            }
        }
        break;
    }
    case MeshPart::Tweaks:
        for (std::size_t i = 0; i < numbers.size(); ++i)
            g->points[start * 3 + i] += static_cast<float>(numbers[i]);
        break;
    case MeshPart::Edges:
        growTo(g->edges, (start + numbers.size() / 3) * 3);
        for (std::size_t i = 0; i < numbers.size(); ++i)
            g->edges[start * 3 + i] = static_cast<int>(numbers[i]);
        break;
    case MeshPart::Faces:
        // The usual case for a file read in chunks, where each range starts where the last one
        // ended. It costs only the new faces.
        if (start == g->counts.size()) {
            appendFaces(*g, faces);
        } else {
            std::vector<Face> all = facesOf(*g);
            if (all.size() < start + faces.size())
                all.resize(start + faces.size());
            // Replaces faces inside the list and may run past its end: on a mesh of 10 faces,
            // [8:11] replaces faces 8 and 9 and adds two, giving 12. As start is never beyond the
            // end, no empty face is left between.
            std::copy(faces.begin(), faces.end(), all.begin() + static_cast<long>(start));
            setFaces(*g, all);
        }
        break;
    case MeshPart::UvPoints: {
        // The reference is used only within this case, where nothing resizes the list of sets.
        MeshUvSet& set = uvSetAt(*g, t.uvSet);
        const std::size_t count = start + numbers.size() / 2;
        growTo(set.u, count);
        growTo(set.v, count);
        for (std::size_t i = 0; i < numbers.size() / 2; ++i) {
            set.u[start + i] = static_cast<float>(numbers[2 * i]);
            set.v[start + i] = static_cast<float>(numbers[2 * i + 1]);
        }
        break;
    }
    case MeshPart::UvName: uvSetAt(*g, t.uvSet).name = text; break;
    case MeshPart::CurrentUv: g->currentUvSet = currentUv; break;
    case MeshPart::Surface:
    case MeshPart::None: break;
    }
    return MS::kSuccess;
}

// --- setAttr ------------------------------------------------------------------------------------

bool isFlagWord(const std::string& word)
{
    // A dash needs a letter or an underscore after it to make a flag, so -1 and -.5 stay values.
    // Quoted words are not tested at all: the caller takes them as the plug or as values.
    return word.size() >= 2 && word[0] == '-' && (std::isalpha(static_cast<unsigned char>(word[1])) || word[1] == '_');
}

// The statement's words again as text, the plug's name relative to the node.
std::string keptText(const ParsedStatement& p, std::size_t plugWord, const std::string& relative)
{
    // Rebuilds the statement from its words, with one space between them. Words that were quoted
    // are quoted again, so strings holding spaces survive, and the plug loses its node part so the
    // text still fits after the node is renamed.
    std::string text;
    for (std::size_t i = 0; i < p.words.size(); ++i) {
        if (!text.empty())
            text += ' ';
        if (i == plugWord)
            text += melQuoted(relative);
        else
            text += p.quoted[i] ? melQuoted(p.words[i]) : p.words[i];
    }
    return text;
}

PlugKey keyOf(const PlugTarget& t)
{
    // The key for plugFlags: the attribute's record and one index for each level, the same form in
    // which stored values are looked up.
    std::vector<int> indices = t.indices;
    return {Access::record(t.attribute), indices};
}

MStatus fail(const std::string& message)
{
    // Reports the message and returns the failure status, so that a caller can do both in one
    // return statement.
    melError("setAttr: " + message);
    return MS::kFailure;
}

// The value list applied to one resolved attribute plug.
MStatus applyValues(const PlugTarget& t, const SetFlags& flags, Values& values, std::string& error)
{
    const AttributeData* a = attributeData(t.attribute);
    if (flags.typed) {
        const MFnNumericData::Type numeric = numericNamed(flags.type);
        const MFnData::Type data = dataTypeNamed(flags.type);
        bool fits = false;
        // A compound takes any numeric type with as many components as it has children, so
        // "float3" is accepted for a double3 attribute. A data attribute must be given exactly its
        // own type.
        if (isNumericCompound(a))
            fits = numeric != MFnNumericData::kInvalid
                && componentsOf(numeric) == static_cast<int>(a->children.size());
        else if (a->dataType != MFnData::kInvalid)
            fits = data == a->dataType;
        else if (isNumericLeaf(a))
            fits = numeric != MFnNumericData::kInvalid && componentsOf(numeric) == 1;
        if (!fits) {
            // Tells a type name nobody knows from a known type that does not suit this attribute.
            error = numeric == MFnNumericData::kInvalid && data == MFnData::kInvalid
                ? "Unknown data type: \"" + flags.type + "\"."
                : "The attribute " + t.fullName + " is of type " + attributeTypeName(t.attribute) + ", not "
                    + flags.type + ".";
            return MS::kFailure;
        }
    }
    // Covers message attributes and plain compounds alike, as neither holds a value itself. Such a
    // plug accepts a statement without values and refuses one with any.
    const bool message = !isNumericLeaf(a) && !isNumericCompound(a) && a->dataType == MFnData::kInvalid;
    if (message) {
        if (!values.empty()) {
            error = "Error while parsing arguments: the attribute " + t.fullName + " takes no value.";
            return MS::kFailure;
        }
        return MS::kSuccess;
    }
    // Every value is read before any is set, so that a refused list changes nothing.
    struct Pending {
        MPlug plug;
        double number = 0;
        PlugValue data;
    };
    std::vector<Pending> pending;
    // A range is set element by element from one list. For a double3 attribute and [0:3] that
    // means 4 elements of 3 children, 12 values in all.
    const int count = t.hasRange ? t.last - t.first + 1 : 1;
    for (int e = 0; e < count; ++e) {
        std::vector<int> indices = t.indices;
        // The range's level can be an ancestor's, so the number is written there and the other
        // indices stay as the path gave them.
        if (t.hasRange)
            indices[static_cast<std::size_t>(t.rangeLevel)] = t.first + e;
        MPlug plug = Access::makePlug(t.node, t.attribute, indices);
        // A plug that still stands for a whole array has no single place for a value. A path to an
        // array attribute needs an index or a range.
        if (plug.isArray()) {
            error = "The attribute " + t.fullName + " is an array: name an element to set.";
            return MS::kFailure;
        }
        if (isNumericLeaf(a)) {
            Pending p{plug, 0, {}};
            if (!readNumeric(values, a->numericType, p.number, error))
                return MS::kFailure;
            // Angles are written in the unit in use but stored in radians. numberText divides by
            // the same factor on the way out, so the two must change together.
            if (a->angle)
                p.number *= radiansPerAngleUnit();
            pending.push_back(std::move(p));
        } else if (isNumericCompound(a)) {
            for (unsigned int c = 0; c < a->children.size(); ++c) {
                const AttributeData* child = attributeData(a->children[c]);
                Pending p{plug.child(c), 0, {}};
                if (!readNumeric(values, child->numericType, p.number, error))
                    return MS::kFailure;
                if (child->angle)
                    p.number *= radiansPerAngleUnit();
                pending.push_back(std::move(p));
            }
        } else {
            Pending p{plug, 0, {}};
            if (!readData(values, a->dataType, p.data, error))
                return MS::kFailure;
            pending.push_back(std::move(p));
        }
    }
    if (!values.empty()) {
        // Comes after all elements have been read and before the first is set, so a list that is
        // too long is refused as a whole.
        error = "Too many values: '" + values.word() + "' is not expected.";
        return MS::kFailure;
    }
    const bool numeric = isNumericLeaf(a) || isNumericCompound(a);
    for (Pending& p : pending) {
        // Setting can still be refused by the plug itself, and the message then depends on whether
        // a connection feeds it.
        const MStatus stored = numeric ? p.plug.setValue(p.number)
                                       : storeData(p.plug, p.data, a->dataType == MFnData::kString);
        if (!stored) {
            error = p.plug.isDestination() ? "The attribute " + t.fullName + " has an incoming connection."
                                           : "The attribute " + t.fullName + " cannot be set.";
            return MS::kFailure;
        }
        // An object group's component list names the faces its shading group shades.
        const std::vector<int>& at = Access::indices(p.plug);
        // The three indices are the two outer array levels and -1 for the list itself. Component
        // text that parseFaceComponents does not accept is still stored as a value but leaves the
        // group's faces unchanged.
        if (a->longName == "objectGrpCompList" && at.size() == 3 && at[0] >= 0 && at[1] >= 0) {
            const DataObject* d = dataObject(p.data.data);
            const std::optional<std::vector<int>> faces = d ? parseFaceComponents(d->strings) : std::nullopt;
            if (faces)
                setGroupComponents(p.plug.node(), at[0], at[1], *faces);
        }
    }
    return MS::kSuccess;
}

void applyFlags(const PlugTarget& t, const SetFlags& flags)
{
    Lock lock(scene().mutex);
    // Has to return before the lookup below, which creates an entry. Each entry in plugFlags
    // becomes a statement in storedValueStatements, so an empty one would add a line to the file
    // for nothing.
    if (!flags.keyable && !flags.locked && !flags.channelBox && !flags.caching && !flags.alteredValue)
        return;
    PlugFlags& f = nodeData(t.node)->plugFlags[keyOf(t)];
    if (flags.keyable)
        f.keyable = flags.keyable;
    if (flags.locked)
        f.locked = flags.locked;
    if (flags.channelBox)
        f.channelBox = flags.channelBox;
    if (flags.caching)
        f.caching = flags.caching;
    // Can only be switched on here: the flag takes no argument, so a statement without it says
    // nothing about it.
    f.alteredValue = f.alteredValue || flags.alteredValue;
}

} // namespace

// Carries out one setAttr statement in three steps: sort the words into flags, plug and values,
// resolve the plug to its targets, then apply the whole value list to each target in turn. Targets
// are handled one after another, so with several nodes selected a failure on the second leaves the
// first one changed. result is always reset, as the command returns no value.
MStatus setAttrCommand(const ParsedStatement& p, MelValue& result)
{
    result = MelValue();
    SetFlags flags;
    std::vector<std::string> valueWords;
    std::vector<bool> valueQuoted;
    // The word count serves as "not found yet", an index no word can have.
    std::size_t plugWord = p.words.size();
    for (std::size_t i = 0; i < p.words.size(); ++i) {
        const std::string& w = p.words[i];
        if (p.quoted[i] || !isFlagWord(w)) {
            // The first word that is not a flag is the plug and the later ones are values. Flags
            // may stand anywhere among them.
            if (plugWord == p.words.size()) {
                plugWord = i;
            } else {
                valueWords.push_back(w);
                valueQuoted.push_back(p.quoted[i]);
            }
            continue;
        }
        const std::string f = w.substr(1);
        const auto argument = [&](std::string& out) {
            if (i + 1 >= p.words.size())
                return false;
            // Moves the outer loop's index on, so the argument is not looked at again as a plug or
            // a value.
            out = p.words[++i];
            return true;
        };
        std::string arg;
        bool b = false;
        long long n = 0;
        if (f == "av" || f == "alteredValue") {
            flags.alteredValue = true;
        } else if (f == "k" || f == "keyable" || f == "l" || f == "lock" || f == "cb" || f == "channelBox"
            || f == "ca" || f == "caching" || f == "c" || f == "clamp") {
            if (!argument(arg) || !parseBool(arg, b))
                return fail("Invalid argument for flag '" + w + "': a boolean is expected.");
            // The long and short names of keyable and lock are told apart by their first letter
            // alone, which the other flags of this branch do not share. The clamp flag matches
            // none of these cases: its argument is checked and then ignored.
            if (f[0] == 'k')
                flags.keyable = b;
            else if (f[0] == 'l')
                flags.locked = b;
            else if (f == "cb" || f == "channelBox")
                flags.channelBox = b;
            else if (f == "ca" || f == "caching")
                flags.caching = b;
        } else if (f == "s" || f == "size" || f == "ch" || f == "capacityHint") {
            if (!argument(arg) || !parseInt(arg, n) || n < 0)
                return fail("Invalid argument for flag '" + w + "': an unsigned integer is expected.");
            if (n > kMaxElements)
                return fail("The size " + arg + " of flag '" + w + "' is too large (at most "
                    + std::to_string(kMaxElements) + " elements).");
            // A capacity hint is checked like a size but not recorded.
            if (f[0] == 's')
                flags.size = n;
        } else if (f == "type" || f == "typ") {
            if (!argument(flags.type))
                return fail("Flag '" + w + "' needs 1 argument(s).");
            flags.typed = true;
        } else {
            return fail("Invalid flag '" + w + "'.");
        }
    }
    if (plugWord == p.words.size())
        return fail("No attribute was specified.");
    // The scene's lock is not held while values are set: a plug's change
    // runs the callbacks that watch it.
    Scene& s = scene();
    std::vector<PlugTarget> targets;
    std::string error;
    bool opening = false;
    {
        Lock lock(s.mutex);
        if (!resolvePlugs(p.words[plugWord], targets, error))
            return fail(error);
        // Copied while the lock is held, so that the targets are all judged by the same state
        // after it is released.
        opening = s.openingFile;
    }
    const auto keep = [&](const PlugTarget& t) {
        Lock lock(s.mutex);
        std::vector<std::string>& kept = nodeData(t.node)->keptValues;
        // The same statement again says nothing new.
        std::string text = keptText(p, plugWord, t.relative);
        // Kept statements are written with the node and read again with the file. Without this
        // test, running the same statement again would make the list longer each time.
        if (std::find(kept.begin(), kept.end(), text) == kept.end())
            kept.push_back(std::move(text));
    };
    for (const PlugTarget& t : targets) {
        NodeData* node = nodeData(t.node);
        // A uv set's name is an attribute's value as well, unless the geometry alone takes it.
        const bool geometryOnly = t.meshPart != MeshPart::None
            && (t.meshPart != MeshPart::UvName || (!meshHasHistory(t.node) && !valueWords.empty()));
        const bool modelled = !node->type->inert && (!t.attribute.isNull() || geometryOnly);
        if (!modelled) {
            // An unknown attribute is an error for someone typing a command but not while a file
            // is opened, where the statement is kept so that saving does not lose it. Nodes of an
            // inert type keep every statement in both cases.
            if (!opening && !node->type->inert)
                return fail("No object matches name: " + t.fullName);
            keep(t);
            continue;
        }
        // Built anew for each target, because every selected node takes the full list from its
        // first value.
        Values values(valueWords, valueQuoted);
        if (t.meshPart != MeshPart::None && t.meshPart != MeshPart::UvName) {
            // Flags on the stored geometry's plugs are not modelled: kept with the node.
            if (flags.keyable || flags.locked || flags.channelBox || flags.caching || flags.alteredValue) {
                if (!values.empty())
                    return fail("The flags of " + t.fullName + " cannot be set with its values.");
                // Flags alone on a geometry plug are kept as text. With a size beside them the
                // statement goes on to applyMeshPart.
                if (!flags.size) {
                    keep(t);
                    continue;
                }
            }
            if (!applyMeshPart(t, flags, values, error))
                return fail(error);
        } else {
            if (t.meshPart == MeshPart::UvName && !meshHasHistory(t.node) && !values.empty()) {
                // The name is the geometry's and the uv set attribute's alike.
                Values name(valueWords, valueQuoted);
                if (!applyMeshPart(t, flags, values, error)
                    || (!t.attribute.isNull() && !applyValues(t, flags, name, error)))
                    return fail(error);
            } else {
                bool locked = false;
                {
                    Lock lock(s.mutex);
                    // A lock on a compound or an array holds its children and elements too.
                    const std::vector<Record*> chain = attributeChain(Access::record(t.attribute));
                    // Walks from the outermost ancestor to the attribute. For `a[2].b` it looks at
                    // a[2], then at a as a whole, then at b inside a[2], and stops at the first
                    // lock found.
                    for (std::size_t level = 0; level < chain.size() && !locked; ++level) {
                        std::vector<int> prefix(t.indices.begin(), t.indices.begin() + static_cast<long>(level) + 1);
                        const auto lockedAt = [&](const std::vector<int>& indices) {
                            const auto found = node->plugFlags.find({chain[level], indices});
                            return found != node->plugFlags.end() && found->second.locked.value_or(false);
                        };
                        locked = lockedAt(prefix);
                        // The second lookup replaces the element's index with -1, the key of the
                        // array itself, so a lock on the whole array also holds its elements.
                        if (!locked && prefix.back() >= 0) {
                            prefix.back() = -1;
                            locked = lockedAt(prefix);
                        }
                    }
                }
                // A statement with "-l off" may set a locked plug, as it lifts the plug's lock in
                // the same step. One with "-l on", or without the flag, is refused when it brings
                // values; flags alone are let through.
                if (locked && !values.empty() && flags.locked.value_or(true))
                    return fail("The attribute '" + t.fullName + "' is locked or connected and cannot be modified.");
                // A type without values still goes through, so that a wrong type name or an empty
                // list is reported and not passed over.
                if (!values.empty() || flags.typed)
                    if (!applyValues(t, flags, values, error))
                        return fail(error);
            }
            // Flags follow the values, so one statement can set a plug and lock it.
            applyFlags(t, flags);
        }
        if (!values.empty())
            return fail("Too many values: '" + valueWords[values.position()] + "' is not expected.");
    }
    return MS::kSuccess;
}

// --- Statements that restore a node's values -----------------------------------------------------

namespace {

std::string relativeName(const std::vector<Record*>& chain, const std::vector<int>& indices)
{
    std::string text;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const bool last = i + 1 == chain.size();
        const int index = i < indices.size() ? indices[i] : -1;
        // Ancestors without an index are left out, which resolveOn allows for. A chain a, b, c
        // with indices {2, -1, -1} gives ".a[2].c".
        if (!last && index < 0)
            continue;
        text += "." + chain[i]->attribute->shortName;
        if (index >= 0)
            text += "[" + std::to_string(index) + "]";
    }
    return text;
}

std::string numberText(const AttributeData* a, const MObject& attribute, double v)
{
    // An enum is kept out of the yes and no form and is written by its number.
    if (a->numericType == MFnNumericData::kBoolean && !isEnum(attribute))
        return v != 0.0 ? "yes" : "no";
    if (isIntegral(a->numericType))
        return formatNumber(std::trunc(v));
    // Undoes the conversion made when the value was read: stored radians become the unit in use.
    return formatValue(a->numericType, a->angle ? v / radiansPerAngleUnit() : v);
}

// A data value of the type other than a string, from its words or numbers.
std::string listText(MFnData::Type type, const std::vector<std::string>& strings, const std::vector<double>& numbers)
{
    std::string text = std::string("-type \"") + dataName(type) + "\"";
    if (type != MFnData::kMatrix) {
        const std::size_t per = type == MFnData::kPointArray ? 4 : type == MFnData::kVectorArray ? 3 : 1;
        // Gives the count in elements, as readData expects it: 8 numbers of a pointArray are
        // written after a 2. A matrix gets no count.
        text += " " + std::to_string(type == MFnData::kStringArray || type == MFnData::kComponentList
                    ? strings.size()
                    : numbers.size() / per);
    }
    for (const std::string& s : strings)
        text += " " + melQuoted(s);
    for (double v : numbers)
        text += " " + (type == MFnData::kFloatArray ? formatFloat(static_cast<float>(v)) : formatNumber(v));
    return text;
}

std::string dataText(MFnData::Type type, const PlugValue& value)
{
    if (type == MFnData::kString)
        return "-type \"string\" " + melQuoted(value.text);
    const DataObject* d = dataObject(value.data);
    // An empty text means there is nothing to write. A statement made with it holds the plug's
    // name and flags only.
    if (!d)
        return {};
    return listText(type, d->strings, d->numbers);
}

std::string flagText(const PlugFlags& f)
{
    // Writes only the flags that were set at some time, so a plug that never had one is not pinned
    // to a default. Each flag ends in a space, ready for the quoted name that follows.
    std::string text;
    if (f.alteredValue)
        text += "-av ";
    if (f.keyable)
        text += std::string("-k ") + (*f.keyable ? "on " : "off ");
    if (f.channelBox)
        text += std::string("-cb ") + (*f.channelBox ? "on " : "off ");
    if (f.caching)
        text += std::string("-ca ") + (*f.caching ? "on " : "off ");
    if (f.locked)
        text += std::string("-l ") + (*f.locked ? "on " : "off ");
    return text;
}

template <typename T, typename Format>
std::string joined(const std::vector<T>& list, std::size_t from, std::size_t to, Format format)
{
    std::string text;
    // Stops at the end of the list even when the range asked for goes further, so a last group
    // that is not whole comes out shorter instead of reading past the end.
    for (std::size_t i = from; i < to && i < list.size(); ++i)
        text += " " + format(list[i]);
    return text;
}

// The surface of a NURBS shape without history, as applySurfaceData reads it.
void surfaceStatements(const MObject& node, std::vector<std::string>& out)
{
    const NurbsGeometry* g = nurbsOf(node);
    // A surface with no control vertices and no knots has nothing to restore, so no statement is
    // written for it.
    if (!g || (g->cvs.empty() && g->knotsU.empty() && g->knotsV.empty()))
        return;
    const auto n = [](double v) { return formatNumber(v); };
    std::string text = "\".cc\" -type \"nurbsSurface\" " + std::to_string(g->degreeU) + " " + std::to_string(g->degreeV)
        + " " + std::to_string(g->formU) + " " + std::to_string(g->formV) + (g->rational ? " yes" : " no");
    for (const std::vector<double>* knots : {&g->knotsU, &g->knotsV}) {
        text += " " + std::to_string(knots->size());
        for (double k : *knots)
            text += " " + n(k);
    }
    text += " " + std::to_string(g->cvs.size());
    // Weights are written for a rational surface only; the reader uses the same flag to decide
    // whether to take three or four numbers.
    for (const auto& cv : g->cvs)
        for (int c = 0; c < (g->rational ? 4 : 3); ++c)
            text += " " + n(cv[static_cast<std::size_t>(c)]);
    out.push_back(std::move(text));
}

// A mesh list written as the host writes a large one: the first statement
// announces the whole size ("-s N"), and each statement holds the values of a
// range of at most kElementsPerStatement elements, so that no statement of a
// mesh within the element bound nears the reader's statement bound. element(k)
// gives the k-th element's values, each after a space.
// A list past the element bound is not written: unsaved then says why, as
// the reader would refuse the file.
template <typename Element>
void rangedStatements(std::vector<std::string>& out, const std::string& plug, const std::string& type,
    std::size_t count, Element element, std::string& unsaved)
{
    if (count > static_cast<std::size_t>(kMaxElements)) {
        // Keeps the first reason found, so a later list that is also too long does not replace it.
        if (unsaved.empty())
            unsaved = "its list \"" + plug + "\" holds " + std::to_string(count) + " elements, more than the "
                + std::to_string(kMaxElements) + " a scene file's list may hold";
        return;
    }
    // With 5 elements and 2 to a statement this would write [0:1], [2:3] and [4:4], the first
    // carrying "-s 5". An empty list writes no statement at all.
    for (std::size_t from = 0; from < count; from += kElementsPerStatement) {
        const std::size_t to = std::min(count, from + kElementsPerStatement);
        std::string text = from == 0 ? "-s " + std::to_string(count) + " " : std::string();
        text += melQuoted(plug + "[" + std::to_string(from) + ":" + std::to_string(to - 1) + "]") + type;
        for (std::size_t k = from; k < to; ++k)
            text += element(k);
        out.push_back(std::move(text));
    }
}

void meshStatements(const MObject& node, std::vector<std::string>& out, std::string& unsaved)
{
    const MeshGeometry* g = meshOf(node);
    // A mesh with no data at all gets no statements, while one that holds any single kind of data
    // is written as far as it goes.
    if (!g || (g->points.empty() && g->counts.empty() && g->uvSets.empty() && g->edges.empty() && g->normals.empty()))
        return;
    const auto f = [](float v) { return formatFloat(v); };
    const auto i = [](int v) { return std::to_string(v); };
    // The order of the lists is one the reader depends on: uv points, then points, edges, normals
    // and faces. applyMeshPart checks edges against the points, and readFaces checks faces against
    // the edges and uv points already stored.
    for (std::size_t s = 0; s < g->uvSets.size(); ++s) {
        const MeshUvSet& set = g->uvSets[s];
        const std::string prefix = ".uvst[" + std::to_string(s) + "]";
        out.push_back(melQuoted(prefix + ".uvsn") + " -type \"string\" " + melQuoted(set.name));
        rangedStatements(out, prefix + ".uvsp", " -type \"float2\"", std::min(set.u.size(), set.v.size()),
            [&](std::size_t k) { return " " + formatFloat(set.u[k]) + " " + formatFloat(set.v[k]); }, unsaved);
    }
    if (!g->uvSets.empty()) {
        const int last = static_cast<int>(g->uvSets.size()) - 1;
        // Held to the sets that exist, so an index out of range names the nearest set and not one
        // beyond the list.
        const auto current = static_cast<std::size_t>(std::clamp(g->currentUvSet, 0, last));
        out.push_back("\".cuvs\" -type \"string\" " + melQuoted(g->uvSets[current].name));
    }
    const std::size_t vertices = g->points.size() / 3;
    rangedStatements(
        out, ".vt", "", vertices, [&](std::size_t k) { return joined(g->points, 3 * k, 3 * k + 3, f); }, unsaved);
    // Edges: as the file gave them when every face side is one of them, else derived from the faces.
    std::map<std::pair<int, int>, int> byEnds;
    std::vector<int> edges = g->edges;
    const auto index = [&] {
        byEnds.clear();
        // The first edge between two vertices wins, as emplace does not replace an entry.
        for (std::size_t e = 0; e + 2 < edges.size(); e += 3)
            byEnds.emplace(std::make_pair(edges[e], edges[e + 1]), static_cast<int>(e / 3));
    };
    index();
    const std::vector<Face> faces = facesOf(*g);
    // Gives the side from a to b in the form readFaces takes: the edge's number if it runs that
    // way, or -1 minus the number if it runs from b to a. If edge 1 joins 1 and 2, the side 1 to 2
    // is 1 and the side 2 to 1 is -2.
    const auto sideOf = [&](int a, int b) -> std::optional<int> {
        if (auto it = byEnds.find({a, b}); it != byEnds.end())
            return it->second;
        if (auto it = byEnds.find({b, a}); it != byEnds.end())
            return -1 - it->second;
        return std::nullopt;
    };
    bool complete = true;
    for (const Face& face : faces)
        for (std::size_t k = 0; k < face.vertices.size() && complete; ++k)
            complete = sideOf(face.vertices[k], face.vertices[(k + 1) % face.vertices.size()]).has_value();
    // One side without an edge is enough to discard the stored edges and make a new list, numbered
    // in the order the faces first use them. The third number of each new edge is 0.
    if (!complete) {
        edges.clear();
        byEnds.clear();
        for (const Face& face : faces)
            for (std::size_t k = 0; k < face.vertices.size(); ++k) {
                const int a = face.vertices[k], b = face.vertices[(k + 1) % face.vertices.size()];
                // Looks in both directions, so two faces that share a side share one edge, and the
                // second face refers to it as reversed when it runs the other way.
                if (!sideOf(a, b)) {
                    byEnds.emplace(std::make_pair(a, b), static_cast<int>(edges.size() / 3));
                    edges.insert(edges.end(), {a, b, 0});
                }
            }
    }
    rangedStatements(
        out, ".ed", "", edges.size() / 3, [&](std::size_t k) { return joined(edges, 3 * k, 3 * k + 3, i); },
        unsaved);
    const std::size_t faceVertices = g->connects.size();
    if (!faceVertices && g->normals.size() >= 3) {
        // Normals given before any face: kept as they are.
        rangedStatements(out, ".n", " -type \"float3\"", g->normals.size() / 3,
            [&](std::size_t k) { return joined(g->normals, 3 * k, 3 * k + 3, f); }, unsaved);
    } else if (faceVertices && g->normalIds.size() == faceVertices) {
        // Written out by corner, so a normal shared by several corners is repeated and no id list
        // has to be saved. This is the layout applyMeshPart gives its counting ids to.
        rangedStatements(out, ".n", " -type \"float3\"", faceVertices, [&](std::size_t k) {
            const auto at = static_cast<std::size_t>(g->normalIds[k]) * 3;
            std::string text;
            for (std::size_t c = 0; c < 3; ++c)
                text += " " + formatFloat(at + c < g->normals.size() ? g->normals[at + c] : 0.0f);
            return text;
        }, unsaved);
    }
    rangedStatements(out, ".fc", " -type \"polyFaces\"", faces.size(), [&](std::size_t n) {
        const Face& face = faces[n];
        std::string text = " f " + std::to_string(face.vertices.size());
        // The side found here always exists, because either the stored edges were complete or the
        // list was just built from these same faces. Dereferencing without a test depends on that.
        // The remainder closes the face: with 4 corners, k = 3 pairs the last vertex with the
        // first.
        for (std::size_t k = 0; k < face.vertices.size(); ++k)
            text += " " + std::to_string(*sideOf(face.vertices[k], face.vertices[(k + 1) % face.vertices.size()]));
        for (const auto& [set, ids] : face.uvs)
            text += " mu " + std::to_string(set) + " " + std::to_string(ids.size()) + joined(ids, 0, ids.size(), i);
        return text;
    }, unsaved);
}

// One statement being put together. The value and the flags of a plug come from separate maps and
// meet here, so that both end up on the same line. order is the attribute's place in allAttributes
// and is what the output is sorted by.
struct Item {
    std::size_t order = 0;
    std::vector<int> indices;
    std::string name;
    std::string value;
    PlugFlags flags;
    bool hasFlags = false;
};

} // namespace

std::vector<std::string> storedValueStatements(const MObject& node, std::string* unsaved)
{
    std::vector<std::string> out;
    Lock lock(scene().mutex);
    const NodeData* data = nodeData(node);
    if (!data)
        return out;
    const bool meshData = data->type->name == "mesh" && !meshHasHistory(node);
    // A node every new scene has may hold values of its own there (a default
    // camera that does not render), so each value it holds is written, even
    // one equal to its attribute's default.
    const bool everyValue = data->defaultNode;
    const std::vector<MObject> all = allAttributes(*data);
    std::map<const Record*, std::size_t> order;
    for (std::size_t k = 0; k < all.size(); ++k)
        order.emplace(Access::record(all[k]), k);
    // Keyed like the stored values, by attribute record and indices, so asking for the same plug
    // again returns the same item.
    std::map<PlugKey, Item> items;
    const auto itemFor = [&](const Record* attribute, const std::vector<int>& indices) -> Item& {
        Item& item = items[{attribute, indices}];
        item.order = order.count(attribute) ? order[attribute] : all.size();
        item.indices = indices;
        item.name = relativeName(attributeChain(attribute), indices);
        return item;
    };
    for (const auto& [key, value] : data->values) {
        const Record* record = key.first;
        const AttributeData* a = record->attribute.get();
        // Skips values whose attribute the node does not list now and those marked as not to be
        // stored.
        if (!a || !order.count(record) || !a->storable)
            continue;
        // The mesh's uv set names are written with its geometry.
        if (meshData && (a->longName == "uvSetName" || a->longName == "uvSet"))
            continue;
        // An object group's faces are written from those the mesh holds now (below).
        if (a->longName == "objectGrpCompList" && key.second.size() == 3
            && data->groupFaces.count({key.second[0], key.second[1]}))
            continue;
        const MObject attribute = wrap(const_cast<Record*>(record));
        const Record* parent = a->parent;
        // The values map holds the children of a compound, so this branch runs for each child that
        // has a value. Each run builds the same text for the same parent item, so repeats change
        // nothing.
        if (parent && isNumericCompound(parent->attribute.get())) {
            // A numeric compound is written whole, with its type.
            std::vector<int> indices = key.second;
            // Drops the child's own index, which leaves the indices of the parent plug.
            indices.pop_back();
            const AttributeData* pa = parent->attribute.get();
            bool differs = false;
            std::string text = std::string("-type \"") + numericName(pa->numericType) + "\"";
            for (const MObject& child : pa->children) {
                const AttributeData* ca = attributeData(child);
                std::vector<int> childIndices = indices;
                childIndices.push_back(-1);
                const auto it = data->values.find({Access::record(child), childIndices});
                // A child without a stored value is written with its default, since the statement
                // needs all components. If only the second of three differs, all three are still
                // written.
                const double v = it != data->values.end() ? it->second.number : ca->defaults[0];
                differs = differs || everyValue || v != ca->defaults[0];
                text += " " + numberText(ca, child, v);
            }
            if (differs)
                itemFor(parent, indices).value = text;
            continue;
        }
        if (isNumericLeaf(a)) {
            if (everyValue || value.number != a->defaults[0])
                itemFor(record, key.second).value = numberText(a, attribute, value.number);
        } else if (a->dataType == MFnData::kString) {
            const DataObject* d = dataObject(a->defaultData);
            if (everyValue || value.text != (d ? d->text : std::string()))
                itemFor(record, key.second).value = dataText(a->dataType, value);
        } else if (a->dataType != MFnData::kInvalid && *dataName(a->dataType) && dataObject(value.data)) {
            // Data values are written without a comparison with the default, unlike numbers and
            // strings.
            itemFor(record, key.second).value = dataText(a->dataType, value);
        }
    }
    // The faces of each per-face membership, made in the session or read
    // from a file alike, as the component list of its object group.
    const auto faceList = std::find_if(all.begin(), all.end(),
        [](const MObject& a) { return attributeData(a)->longName == "objectGrpCompList"; });
    if (faceList != all.end())
        for (const auto& [group, faces] : data->groupFaces)
            if (!faces.empty())
                itemFor(Access::record(*faceList), {group.first, group.second, -1}).value =
                    listText(MFnData::kComponentList, faceComponentItems(faces), {});
    for (const auto& [key, flags] : data->plugFlags) {
        if (!order.count(key.first))
            continue;
        // Finds the item made for the plug's value or makes one without a value, whose statement
        // then only sets flags.
        Item& item = itemFor(key.first, key.second);
        item.flags = flags;
        item.hasFlags = true;
    }
    std::vector<const Item*> sorted;
    for (const auto& [key, item] : items)
        sorted.push_back(&item);
    // The items map is ordered by record address, which can differ between runs. Sorting by
    // attribute order and then by indices gives the same file each time, with index -1, the whole
    // array, ahead of its elements.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Item* a, const Item* b) {
        return a->order != b->order ? a->order < b->order : a->indices < b->indices;
    });
    for (const Item* item : sorted) {
        std::string text = item->hasFlags ? flagText(item->flags) : std::string();
        text += melQuoted(item->name);
        if (!item->value.empty())
            text += " " + item->value;
        out.push_back(text);
    }
    if (meshData) {
        std::string tooLong;
        meshStatements(node, out, tooLong);
        // Told to the caller only, and only if it asked. The returned statements then lack the
        // list that was too long, so a caller that saves should look at this text first.
        if (unsaved && !tooLong.empty())
            *unsaved = "the mesh " + Access::record(node)->name + " cannot be saved: " + tooLong;
    }
    if (data->type->name == "nurbsSurface" && !surfaceHasHistory(node))
        surfaceStatements(node, out);
    // Kept statements come last, after all modelled values, in the order in which they were first
    // given.
    out.insert(out.end(), data->keptValues.begin(), data->keptValues.end());
    return out;
}

} // namespace tovra_host::detail

namespace tovra_host {

// Passes no place for the reason a mesh could not be written, so a caller of this form gets the
// statements alone.
std::vector<std::string> storedValues(const MObject& node) { return detail::storedValueStatements(node); }
std::vector<std::string> addedAttributes(const MObject& node) { return detail::addedAttributeStatements(node); }

void setSelection(const std::vector<MObject>& nodes)
{
    detail::Lock lock(detail::scene().mutex);
    // Replaces the whole selection. resolvePlugs reads it for plug names that start with a dot, so
    // it decides which nodes such statements act on.
    detail::scene().selection = nodes;
}

} // namespace tovra_host
