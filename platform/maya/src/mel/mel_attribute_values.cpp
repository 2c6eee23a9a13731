// The attribute-value commands: setAttr, getAttr, addAttr, listAttr and
// attributeQuery, and the attributes added to single nodes (addAttr and
// MFnDependencyNode::addAttribute).
#include "mel/attribute_values.h"
#include "scene/geometry.h"
#include "mel/mel.h"
#include "scene_file/scene_file.h"

#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnEnumAttribute.h>
#include <maya/MFnMessageAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnTypedAttribute.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace tovra_host::detail {

// Both callers below cut one leading ':' (the root namespace) from the name before they call this.
// A null result means no such node, and they test for it before they touch the node's data.
MObject nodeByName(const std::string& name);

namespace {

using M = MSyntax;

// Reports the message with the command's name in front and hands back the failure status, so that
// a command can report and leave in one return statement.
MStatus fail(const std::string& command, const std::string& message)
{
    melError(command + ": " + message);
    return MS::kFailure;
}

// The first argument of the flag's first use. An absent flag and an empty argument both give an
// empty string, so callers that must tell them apart ask count() first.
std::string flagArg(const ArgData& a, const char* flag)
{
    const FlagUse* u = a.use(flag);
    return u && !u->args.empty() ? u->args[0] : std::string();
}

// The result is a DoubleArray even for one number or none, so a caller that wants a scalar kind
// has to build the value itself.
MelValue doubles(const std::vector<double>& values)
{
    MelValue v;
    v.kind = MelValue::Kind::DoubleArray;
    for (double d : values)
        v.items.push_back(formatNumber(d));
    return v;
}

// Selects the types that appendValue prints as whole numbers. The other numeric types go through
// formatValue, which depends on their precision.
bool integral(MFnNumericData::Type type)
{
    return type == MFnNumericData::kBoolean || type == MFnNumericData::kByte || type == MFnNumericData::kChar
        || type == MFnNumericData::kShort || type == MFnNumericData::kInt || type == MFnNumericData::kInt64;
}

// The nodes a command names, or the selection when it names none.
bool targetNodes(const std::string& command, const ArgData& a, std::vector<MObject>& nodes)
{
    // Stops at the first unknown name with the error already reported. The list may then be half
    // filled, so callers return on false without using it or reporting again.
    nodes.clear();
    for (const std::string& name : a.objects) {
        MObject node = nodeByName(!name.empty() && name[0] == ':' ? name.substr(1) : name);
        if (node.isNull()) {
            fail(command, "No object matches name: " + name);
            return false;
        }
        nodes.push_back(node);
    }
    // The selection counts only when no name was given at all; names never add to it.
    if (a.objects.empty())
        nodes = scene().selection;
    if (nodes.empty()) {
        fail(command, "No object was specified and nothing is selected.");
        return false;
    }
    return true;
}

// --- getAttr ----------------------------------------------------------------------------------

std::string meshPartType(MeshPart part)
{
    // Answers from the kind of part alone, so the type of a geometry plug can be asked even when
    // the mesh has no data yet.
    switch (part) {
    case MeshPart::Points:
    case MeshPart::Normals:
    case MeshPart::Tweaks: return "float3";
    case MeshPart::UvPoints: return "float2";
    case MeshPart::Edges: return "long3";
    case MeshPart::Faces: return "polyFaces";
    default: return "string";
    }
}

// Reads the stored geometry directly instead of through a plug. The answers come in a fixed order:
// the type, then the two uv set names, then the size, and last the numbers as one flat list.
MStatus getMeshPart(const ArgData& a, const PlugTarget& t, MelValue& result)
{
    // A node without geometry is read as an empty mesh, so every size below is 0 and no later line
    // has to test for null. The empty mesh lives as long as the function, which keeps the pointer
    // to it valid.
    const MeshGeometry* g = meshOf(t.node);
    const MeshGeometry empty;
    if (!g)
        g = &empty;
    if (a.count("typ")) {
        result = MelValue::ofString(meshPartType(t.meshPart));
        return MS::kSuccess;
    }
    // Null when the mesh has no uv set of that index. The uv cases then report a size of 0 or an
    // empty name.
    const MeshUvSet* set = t.uvSet < static_cast<int>(g->uvSets.size()) ? &g->uvSets[static_cast<std::size_t>(t.uvSet)]
                                                                        : nullptr;
    std::size_t size = 0;
    const std::vector<float>* list = nullptr;
    int per = 3;
    // The size counts elements and not stored numbers: 12 floats of points are 4 elements, and 9
    // edge integers are 3 edges. Points and tweaks read the same array.
    switch (t.meshPart) {
    case MeshPart::Points:
    case MeshPart::Tweaks: size = g->points.size() / 3; list = &g->points; break;
    case MeshPart::Normals: size = g->normals.size() / 3; list = &g->normals; break;
    case MeshPart::Edges: size = g->edges.size() / 3; break;
    case MeshPart::Faces: size = g->counts.size(); break;
    case MeshPart::UvPoints: size = set ? set->u.size() : 0; per = 2; break;
    case MeshPart::UvName:
        result = MelValue::ofString(set ? set->name : std::string());
        return MS::kSuccess;
    // A stored index outside the list is pulled to the nearest set: index 5 with two sets names
    // set 1. With no sets the last index is -1, max() lifts the upper bound to 0 so that clamp
    // gets a valid range, and the size test then gives an empty name.
    case MeshPart::CurrentUv: {
        const int last = static_cast<int>(g->uvSets.size()) - 1;
        const std::size_t current = static_cast<std::size_t>(std::clamp(g->currentUvSet, 0, std::max(last, 0)));
        result = MelValue::ofString(current < g->uvSets.size() ? g->uvSets[current].name : std::string());
        return MS::kSuccess;
    }
    case MeshPart::Surface:
    case MeshPart::None: break;
    }
    // Asked before the test for empty data, so that a mesh without such elements answers 0 and not
    // an error.
    if (a.count("s")) {
        result = MelValue::ofInt(static_cast<long long>(size));
        return MS::kSuccess;
    }
    // Without a range the whole list is read. The test on size keeps size - 1 from wrapping round
    // to a huge unsigned number when the list is empty.
    const std::size_t first = t.hasRange ? static_cast<std::size_t>(t.first) : 0;
    const std::size_t last = t.hasRange ? static_cast<std::size_t>(t.last) : (size ? size - 1 : 0);
    // A range that ends past the data is refused whole and not cut short: [2:4] of a list with 4
    // elements fails, since 4 is not below 4.
    if (size == 0 || last >= size)
        return fail("getAttr", "No data for " + t.fullName + ".");
    std::vector<double> values;
    // Components follow one another element by element. The range [2:3] of the points reads floats
    // 6 to 11, and the range [0:1] of the uvs gives u0, v0, u1, v1.
    for (std::size_t e = first; e <= last; ++e) {
        if (t.meshPart == MeshPart::UvPoints) {
            values.push_back(set->u[e]);
            values.push_back(set->v[e]);
        } else if (t.meshPart == MeshPart::Edges) {
            for (int c = 0; c < 3; ++c)
                values.push_back(g->edges[e * 3 + static_cast<std::size_t>(c)]);
        } else if (list) {
            for (int c = 0; c < per; ++c)
                values.push_back((*list)[e * 3 + static_cast<std::size_t>(c)]);
        } else {
            // Faces arrive here because they set a size but no list, so their count can be asked
            // while their contents cannot.
            return fail("getAttr", "The faces of " + t.fullName + " are read through the mesh's function set.");
        }
    }
    result = doubles(values);
    return MS::kSuccess;
}

// The value of one element-free plug, appended to the lists.
MStatus appendValue(const MPlug& plug, const MObject& attribute, bool asString, MelValue& result, std::string& error)
{
    // Called once for a single plug and once per element for a range or a multi. The lists grow
    // from call to call, and the kind is worked out from what they hold already, so it has to be
    // set before the new item is pushed.
    const AttributeData* a = attributeData(attribute);
    if (a->numericType != MFnNumericData::kInvalid && a->children.empty()) {
        double v = 0;
        plug.getValue(v);
        // The first field with the plug's value gives its name. A value that no field carries
        // falls through and is returned as its number.
        if (asString && Access::record(attribute)->type == MFn::kEnumAttribute) {
            for (const auto& [name, value] : a->fields)
                if (value == static_cast<short>(v)) {
                    result.kind = MelValue::Kind::String;
                    result.items.push_back(name);
                    return MS::kSuccess;
                }
        }
        // The first number makes a scalar and the second turns the value into an array: after 3
        // the kind is Int, after 3 and 4 it is IntArray.
        if (integral(a->numericType)) {
            result.kind = result.items.empty() ? MelValue::Kind::Int : MelValue::Kind::IntArray;
            result.items.push_back(std::to_string(static_cast<long long>(v)));
        } else {
            result.kind = result.items.empty() ? MelValue::Kind::Double : MelValue::Kind::DoubleArray;
            // Angles are held in radians and divided by the size of the scene's unit on the way
            // out, so with degrees a stored pi reads as 180.
            result.items.push_back(formatValue(a->numericType, a->angle ? v / radiansPerAngleUnit() : v));
        }
        return MS::kSuccess;
    }
    // A numeric compound gives its children's values in order. The kind is DoubleArray whatever
    // the children's type, but each child is formatted by its own type and converted by its own
    // angle mark.
    if (a->numericType != MFnNumericData::kInvalid) {
        result.kind = MelValue::Kind::DoubleArray;
        for (unsigned int c = 0; c < a->children.size(); ++c) {
            double v = 0;
            plug.child(c).getValue(v);
            const AttributeData* child = attributeData(a->children[c]);
            result.items.push_back(formatValue(child->numericType, child->angle ? v / radiansPerAngleUnit() : v));
        }
        return MS::kSuccess;
    }
    if (a->dataType == MFnData::kString) {
        result.kind = result.items.empty() ? MelValue::Kind::String : MelValue::Kind::StringArray;
        result.items.push_back(plug.asString().asChar());
        return MS::kSuccess;
    }
    // The other data types carry lists, so the kind follows from the data type and not from the
    // number of items.
    if (a->dataType != MFnData::kInvalid) {
        const DataObject* d = dataObject(plug.asMObject());
        const bool texts = a->dataType == MFnData::kStringArray || a->dataType == MFnData::kComponentList;
        result.kind = texts ? MelValue::Kind::StringArray
            : a->dataType == MFnData::kIntArray ? MelValue::Kind::IntArray
                                                 : MelValue::Kind::DoubleArray;
        // A plug that holds no data object leaves an empty list of the right kind, which is a
        // success.
        if (d) {
            for (const std::string& s : d->strings)
                result.items.push_back(s);
            // Numbers are held as doubles for every data type, so those of an integer array are
            // turned back into whole numbers before they are printed.
            for (double v : d->numbers)
                result.items.push_back(a->dataType == MFnData::kIntArray ? std::to_string(static_cast<long long>(v))
                                                                          : formatNumber(v));
        }
        return MS::kSuccess;
    }
    // Reached by attributes with neither a numeric nor a data type. The message goes back through
    // error, and the caller reports it.
    error = "The value of " + std::string(plug.partialName(true).asChar()) + " is not a data type getAttr reads ("
        + attributeTypeName(attribute) + ").";
    return MS::kFailure;
}

// Geometry parts are answered first, then the type, the plug's flags and the size, and only then
// is a value read. The first flag that matches in this order decides the answer when several are
// given.
MStatus getAttrCommand(const ArgData& a, MelValue& result)
{
    Lock lock(scene().mutex);
    if (a.objects.size() != 1)
        return fail("getAttr", "One attribute is to be named.");
    std::vector<PlugTarget> targets;
    std::string error;
    if (!resolvePlugs(a.objects[0], targets, error))
        return fail("getAttr", error);
    // Only the first target is read, even when a name such as ".attr" stands for a plug on each
    // selected node.
    const PlugTarget& t = targets.front();
    // The whole surface in one value has no form as a list of numbers, so its type is the one
    // thing that can be asked of it.
    if (t.meshPart == MeshPart::Surface) {
        if (!a.count("typ"))
            return fail("getAttr", "The value of " + t.fullName + " is not a data type getAttr reads (nurbsSurface).");
        result = MelValue::ofString("nurbsSurface");
        return MS::kSuccess;
    }
    if (t.meshPart != MeshPart::None && t.meshPart != MeshPart::UvName)
        return getMeshPart(a, t, result);
    // resolvePlugs also succeeds for an attribute that is not modelled and leaves it null. This
    // test has to come before attributeData(), whose result is used without a check from here on.
    if (t.attribute.isNull())
        return fail("getAttr", "No object matches name: " + t.fullName);
    const AttributeData* attr = attributeData(t.attribute);
    if (a.count("typ")) {
        // The general type name does not tell what these two plugs carry, so on a mesh node they
        // are named by hand.
        std::string type = attributeTypeName(t.attribute);
        // A mesh's geometry plugs carry the mesh.
        if (nodeData(t.node)->type->name == "mesh" && (attr->longName == "inMesh" || attr->longName == "outMesh"))
            type = "mesh";
        result = MelValue::ofString(type);
        return MS::kSuccess;
    }
    // Flags are stored per plug under the attribute's record and the element indices together, so
    // a flag set on element 2 is not found when element 3 is asked.
    const MPlug plug = Access::makePlug(t.node, t.attribute, t.indices);
    const auto flags = nodeData(t.node)->plugFlags.find({Access::record(t.attribute), t.indices});
    // Null when nothing was set on this very plug. Lock and channel box then answer 0, while
    // keyable falls back to the attribute.
    const PlugFlags* f = flags == nodeData(t.node)->plugFlags.end() ? nullptr : &flags->second;
    if (a.count("l")) {
        result = MelValue::ofInt(f && f->locked.value_or(false) ? 1 : 0);
        return MS::kSuccess;
    }
    if (a.count("k")) {
        // A setting on the plug wins even when it is false: an attribute that is keyable by
        // default answers 0 once the plug was set to not keyable.
        result = MelValue::ofInt(f && f->keyable ? *f->keyable : attr->keyable);
        return MS::kSuccess;
    }
    if (a.count("cb")) {
        result = MelValue::ofInt(f && f->channelBox.value_or(false) ? 1 : 0);
        return MS::kSuccess;
    }
    if (a.count("s") || a.count("mi")) {
        // For a multi the size is the number of elements that exist, not the highest index plus
        // one. With elements 0 and 5 the size is 2 and the index list is 0, 5. The size wins when
        // both flags are given.
        if (plug.isArray()) {
            if (a.count("s")) {
                result = MelValue::ofInt(plug.numElements());
                return MS::kSuccess;
            }
            MelValue list;
            list.kind = MelValue::Kind::IntArray;
            // The physical index runs without gaps over the existing elements; the logical index
            // is the number written in brackets in a plug's name.
            for (unsigned int i = 0; i < plug.numElements(); ++i)
                list.items.push_back(std::to_string(plug.elementByPhysicalIndex(i).logicalIndex()));
            result = list;
            return MS::kSuccess;
        }
        // Only list-like data has a size of its own. A string, a matrix or a plain number goes on
        // to the answer 1 below.
        if (a.count("s") && attr->dataType != MFnData::kInvalid && attr->dataType != MFnData::kString
            && attr->dataType != MFnData::kMatrix) {
            const DataObject* d = dataObject(plug.asMObject());
            // The larger of the two lists is taken, which gives the right one whether the data
            // keeps texts or numbers. A plug without data has size 0.
            result = MelValue::ofInt(d ? static_cast<long long>(std::max(d->strings.size(), d->numbers.size())) : 0);
            return MS::kSuccess;
        }
        result = MelValue::ofInt(1);
        return MS::kSuccess;
    }
    MelValue value;
    const bool asString = a.count("as") != 0;
    // A range names its elements itself, while a whole multi gives those that exist. Both are
    // gathered as plugs first, so that one loop reads them.
    if (t.hasRange || plug.isArray()) {
        std::vector<MPlug> elements;
        if (t.hasRange) {
            for (int e = t.first; e <= t.last; ++e) {
                // The range replaces the index at its own level only, so the indices of the other
                // levels stay as the statement gave them. The range [0:2] makes three plugs.
                std::vector<int> indices = t.indices;
                indices[static_cast<std::size_t>(t.rangeLevel)] = e;
                elements.push_back(Access::makePlug(t.node, t.attribute, indices));
            }
        } else {
            for (unsigned int i = 0; i < plug.numElements(); ++i)
                elements.push_back(plug.elementByPhysicalIndex(i));
        }
        for (const MPlug& element : elements)
            if (!appendValue(element, t.attribute, asString, value, error))
                return fail("getAttr", error);
        // One element leaves a scalar kind behind, because appendValue makes an array only from
        // the second item on. A range or a multi is to answer as an array whatever its length, so
        // the kind is raised here. Enum names need it too, since appendValue marks them as String
        // each time.
        if (value.kind == MelValue::Kind::Int)
            value.kind = MelValue::Kind::IntArray;
        else if (value.kind == MelValue::Kind::Double)
            value.kind = MelValue::Kind::DoubleArray;
        else if (value.kind == MelValue::Kind::String)
            value.kind = MelValue::Kind::StringArray;
    } else if (!appendValue(plug, t.attribute, asString, value, error)) {
        return fail("getAttr", error);
    }
    result = value;
    return MS::kSuccess;
}

// --- addAttr ----------------------------------------------------------------------------------------

bool validName(const std::string& name)
{
    // Allows letters, digits and underscores, with no digit in front. The casts matter because the
    // character tests are undefined for negative values, which a plain char can hold.
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    return std::all_of(name.begin(), name.end(),
        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Either name can be used to find an attribute, so the long and the short names are compared
// crosswise too: a new long name "size" clashes with an existing short name "size". The attribute
// itself is skipped, so one already on the node does not clash with itself.
bool nameTaken(const NodeData& node, const AttributeData* a)
{
    for (const MObject& other : allAttributes(node)) {
        const AttributeData* o = attributeData(other);
        if (o == a)
            continue;
        if (o->longName == a->longName || o->shortName == a->shortName || o->longName == a->shortName
            || o->shortName == a->longName)
            return true;
    }
    return false;
}

// Makes only the shell of a double3 and its like, without children. Those come from later addAttr
// statements with -parent. The extra function set and the numeric type are what mark it as a
// numeric compound for the code that adopts children and writes statements.
MObject numericCompoundAttribute(const std::string& longName, const std::string& shortName, MFnNumericData::Type type)
{
    MObject object = newAttribute(MFn::kNumericAttribute, longName.c_str(), shortName.c_str(), nullptr);
    Access::record(object)->fns.push_back(compoundFn(type));
    attributeData(object)->numericType = type;
    return object;
}

// A new attribute of the type addAttr names; null with a message when the type is not one.
MObject attributeOfType(const ArgData& a, const std::string& longName, const std::string& shortName,
    std::string& error)
{
    // The data type is looked at first and the attribute type second; the caller has already
    // refused both together. With neither flag the attribute is a double.
    const MString ln(longName.c_str());
    const MString sn(shortName.c_str());
    // The default value is 0 when the flag is absent. It is used by the plain numbers, the angle
    // and the enum, and by no other type.
    const double dv = [&] {
        double v = 0;
        parseDouble(flagArg(a, "dv"), v);
        return v;
    }();
    if (a.count("dt")) {
        const std::string type = flagArg(a, "dt");
        static const std::pair<const char*, MFnData::Type> dataTypes[] = {{"string", MFnData::kString},
            {"stringArray", MFnData::kStringArray}, {"matrix", MFnData::kMatrix},
            {"doubleArray", MFnData::kDoubleArray}, {"floatArray", MFnData::kFloatArray},
            {"Int32Array", MFnData::kIntArray}, {"componentList", MFnData::kComponentList},
            {"pointArray", MFnData::kPointArray}, {"vectorArray", MFnData::kVectorArray}, {"mesh", MFnData::kMesh}};
        for (const auto& [name, kind] : dataTypes)
            if (type == name)
                return MFnTypedAttribute().create(ln, sn, kind, MObject());
        error = "Unknown data type \"" + type + "\" for -dataType.";
        return MObject();
    }
    const std::string type = a.count("at") ? flagArg(a, "at") : "double";
    // The default arrives in the scene's angle unit and is stored in radians, so 180 with degrees
    // becomes pi. The angle mark makes getAttr divide by the same unit again.
    if (type == "doubleAngle") {
        MObject object = MFnNumericAttribute().create(ln, sn, MFnNumericData::kDouble, dv * radiansPerAngleUnit());
        attributeData(object)->angle = true;
        return object;
    }
    static const std::pair<const char*, MFnNumericData::Type> numbers[] = {{"bool", MFnNumericData::kBoolean},
        {"long", MFnNumericData::kInt}, {"short", MFnNumericData::kShort}, {"byte", MFnNumericData::kByte},
        {"char", MFnNumericData::kChar}, {"float", MFnNumericData::kFloat}, {"double", MFnNumericData::kDouble},
        {"doubleLinear", MFnNumericData::kDouble},
        {"time", MFnNumericData::kDouble}};
    for (const auto& [name, kind] : numbers)
        if (type == name)
            return MFnNumericAttribute().create(ln, sn, kind, dv);
    static const std::pair<const char*, MFnNumericData::Type> compounds[] = {{"double2", MFnNumericData::k2Double},
        {"double3", MFnNumericData::k3Double}, {"double4", MFnNumericData::k4Double},
        {"float2", MFnNumericData::k2Float}, {"float3", MFnNumericData::k3Float}, {"long2", MFnNumericData::k2Int},
        {"long3", MFnNumericData::k3Int}, {"short2", MFnNumericData::k2Short}, {"short3", MFnNumericData::k3Short}};
    for (const auto& [name, kind] : compounds)
        if (type == name)
            return numericCompoundAttribute(longName, shortName, kind);
    if (type == "enum") {
        MFnEnumAttribute fn;
        MObject object = fn.create(ln, sn, static_cast<short>(dv));
        // A field without a number takes the value after the one before it: "Red:Green=5:Blue"
        // gives Red 0, Green 5 and Blue 6. enumText writes the list back in the same form.
        short next = 0;
        std::string fields = flagArg(a, "en");
        std::size_t at = 0;
        while (at < fields.size()) {
            std::size_t colon = fields.find(':', at);
            std::string field = fields.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
            // Moves past the colon before the field is examined, so the skip of an empty field
            // below cannot loop for ever. "A::B" gives A 0 and B 1.
            at = colon == std::string::npos ? fields.size() : colon + 1;
            if (field.empty())
                continue;
            const std::size_t equals = field.find('=');
            if (equals != std::string::npos) {
                long long v = 0;
                // Field values are kept as short, so a larger number is refused here and not cut
                // down by the cast that follows.
                if (!parseInt(field.substr(equals + 1), v) || v < SHRT_MIN || v > SHRT_MAX) {
                    error = "Invalid enum field \"" + field + "\".";
                    return MObject();
                }
                next = static_cast<short>(v);
                field = field.substr(0, equals);
            }
            if (!fn.addField(field.c_str(), next)) {
                error = "Invalid enum field \"" + field + "\".";
                return MObject();
            }
            ++next;
        }
        return object;
    }
    if (type == "message")
        return MFnMessageAttribute().create(ln, sn);
    if (type == "compound")
        return MFnCompoundAttribute().create(ln, sn);
    if (type == "matrix" || type == "fltMatrix")
        return MFnTypedAttribute().create(ln, sn, MFnData::kMatrix, MObject());
    error = "Unknown attribute type \"" + type + "\" for -attributeType.";
    return MObject();
}

// The names and the clash of the two type flags are checked once, before any node is changed. Then
// each node gets an attribute of its own, either at its top level or, with -parent, inside a
// compound that was added to it earlier.
MStatus addAttrCommand(const ArgData& a, MelValue&)
{
    Lock lock(scene().mutex);
    std::vector<MObject> nodes;
    if (!targetNodes("addAttr", a, nodes))
        return MS::kFailure;
    std::string longName = flagArg(a, "ln");
    std::string shortName = flagArg(a, "sn");
    // One name is enough and serves as both. When neither is given both stay empty, and validName
    // refuses them.
    if (longName.empty())
        longName = shortName;
    if (shortName.empty())
        shortName = longName;
    if (!validName(longName) || !validName(shortName))
        return fail("addAttr", "A valid -longName or -shortName is expected, not \"" + longName + "\".");
    if (a.count("at") && a.count("dt"))
        return fail("addAttr", "-attributeType and -dataType cannot be used together.");
    for (const MObject& node : nodes) {
        NodeData* data = nodeData(node);
        std::string error;
        // Made anew for every node, because addDynamicAttribute refuses an attribute object that
        // is on a node already.
        MObject attribute = attributeOfType(a, longName, shortName, error);
        if (attribute.isNull())
            return fail("addAttr", error);
        AttributeData* attr = attributeData(attribute);
        // Changes the member only when the flag is present, so an attribute keeps the defaults it
        // was created with for whatever the statement leaves out.
        const auto boolFlag = [&](const char* flag, bool& member) {
            if (a.count(flag)) {
                bool v = false;
                parseBool(flagArg(a, flag), v);
                member = v;
            }
        };
        boolFlag("k", attr->keyable);
        boolFlag("h", attr->hidden);
        boolFlag("r", attr->readable);
        boolFlag("w", attr->writable);
        boolFlag("s", attr->storable);
        boolFlag("im", attr->indexMatters);
        if (a.count("m"))
            attr->array = true;
        if (a.count("uac"))
            attr->usedAsColor = true;
        if (a.count("nn"))
            attr->niceName = flagArg(a, "nn");
        // A limit stays unset, which differs from a limit of 0, unless its flag is given with a
        // readable number.
        const auto optional = [&](const char* flag, std::optional<double>& member) {
            double v = 0;
            if (a.count(flag) && parseDouble(flagArg(a, flag), v))
                member = v;
        };
        optional("min", attr->min);
        optional("max", attr->max);
        optional("smn", attr->softMin);
        optional("smx", attr->softMax);
        // Checked here for both ways of adding. An attribute that goes to a compound leaves the
        // loop before addDynamicAttribute, which has its own check, is called.
        if (nameTaken(*data, attr))
            return fail("addAttr", "Node '" + Access::record(node)->name + "' already has an attribute named '"
                    + longName + "' or '" + shortName + "'.");
        if (a.count("p")) {
            // A child of a compound added before.
            const std::string parentName = flagArg(a, "p");
            MObject parent;
            for (const MObject& top : allAttributes(*data)) {
                const AttributeData* p = attributeData(top);
                if (p->longName == parentName || p->shortName == parentName)
                    parent = top;
            }
            const AttributeData* pa = attributeData(parent);
            // The parent qualifies when the top of its chain is one of the attributes added to
            // this node. A compound nested in an added compound therefore takes children, while a
            // compound of the node's type does not.
            const bool dynamic = !parent.isNull()
                && std::any_of(data->dynamicAttributes.begin(), data->dynamicAttributes.end(), [&](const MObject& d) {
                       const std::vector<Record*> chain = attributeChain(Access::record(parent));
                       return Access::record(d) == chain.front();
                   });
            // Two kinds take children: a free compound, and a numeric one such as double3.
            const bool compound = pa && (Access::record(parent)->type == MFn::kCompoundAttribute
                                            || (pa->numericType != MFnNumericData::kInvalid
                                                && compoundFn(pa->numericType) != MFn::kInvalid));
            if (!dynamic || !compound)
                return fail("addAttr", "No compound attribute named '" + parentName + "' was added to '"
                        + Access::record(node)->name + "'.");
            if (compoundFn(pa->numericType) != MFn::kInvalid) {
                // The number of children is read from the last character of the type name:
                // "double3" gives '3' - '0' = 3. A fourth child is refused, and so is one that is
                // not numeric or has children itself. A free compound has no such limit.
                const int wanted = attributeTypeName(parent).back() - '0';
                if (attr->numericType == MFnNumericData::kInvalid || !attr->children.empty()
                    || static_cast<int>(pa->children.size()) >= wanted)
                    return fail("addAttr", "The compound '" + parentName + "' takes " + std::to_string(wanted)
                            + " numeric children.");
            }
            // The child is linked to its parent only. The node's own list holds top-level
            // attributes, and the code that writes or removes them reaches children through the
            // parent.
            adopt(parent, attribute);
            continue;
        }
        if (!addDynamicAttribute(node, attribute, &error))
            return fail("addAttr", error);
    }
    return MS::kSuccess;
}

// --- listAttr and attributeQuery ----------------------------------------------------------------------

MStatus listAttrCommand(const ArgData& a, MelValue& result)
{
    // The names of all nodes go into one list in node order, and a name that occurs on two nodes
    // appears twice. The keyable and multi filters both have to pass when both are given.
    Lock lock(scene().mutex);
    std::vector<MObject> nodes;
    if (!targetNodes("listAttr", a, nodes))
        return MS::kFailure;
    std::vector<std::string> names;
    for (const MObject& node : nodes) {
        const NodeData* data = nodeData(node);
        std::vector<MObject> list;
        if (a.count("ud")) {
            // The node keeps only the top-level attributes that were added, so the direct children
            // of each are put in behind it by hand.
            for (const MObject& d : data->dynamicAttributes) {
                list.push_back(d);
                for (const MObject& c : attributeData(d)->children)
                    list.push_back(c);
            }
        } else {
            list = allAttributes(*data);
        }
        for (const MObject& attribute : list) {
            const AttributeData* attr = attributeData(attribute);
            if (a.count("k")) {
                // The key of the plug without any element has one -1 for each level of the
                // attribute's chain, so a child of a compound needs two. A shorter list would not
                // match the stored key.
                std::vector<int> indices(attributeChain(Access::record(attribute)).size(), -1);
                const auto f = data->plugFlags.find({Access::record(attribute), indices});
                const bool own = f != data->plugFlags.end() && f->second.keyable;
                const bool keyable = own ? *f->second.keyable : attr->keyable;
                if (!keyable)
                    continue;
            }
            if (a.count("m") && !attr->array)
                continue;
            names.push_back(a.count("sn") ? attr->shortName : attr->longName);
        }
    }
    result = MelValue::ofStrings(std::move(names));
    return MS::kSuccess;
}

// Writes a number only where the value is not the one the next field would get anyway. Red 0,
// Green 5, Blue 6 becomes "Red:Green=5:Blue": Green differs from the expected 1, Blue is the
// expected 6. attributeOfType reads the text with the same counting rule.
std::string enumText(const AttributeData* a)
{
    std::string text;
    short expected = 0;
    for (const auto& [name, value] : a->fields) {
        if (!text.empty())
            text += ":";
        text += name;
        if (value != expected)
            text += "=" + std::to_string(value);
        expected = static_cast<short>(value + 1);
    }
    return text;
}

// Finds the attribute on a node or on a node type, then answers the first query flag that matches
// in the order of the tests below. When both a node and a type are given, the node is used.
MStatus attributeQueryCommand(const ArgData& a, MelValue& result)
{
    Lock lock(scene().mutex);
    if (a.objects.size() != 1)
        return fail("attributeQuery", "One attribute is to be named.");
    const std::string name = a.objects[0];
    MObject attribute;
    std::string owner;
    if (a.count("n")) {
        owner = flagArg(a, "n");
        MObject node = nodeByName(!owner.empty() && owner[0] == ':' ? owner.substr(1) : owner);
        if (node.isNull())
            return fail("attributeQuery", "No object matches name: " + owner);
        attribute = findAttribute(*nodeData(node), name);
    } else if (a.count("typ")) {
        owner = flagArg(a, "typ");
        const std::shared_ptr<NodeType> type = findType(owner);
        if (!type)
            return fail("attributeQuery", "Unknown node type: " + owner);
        attribute = findAttribute(*type, name);
    } else {
        return fail("attributeQuery", "-node or -type is to be given.");
    }
    // Must come before the null test: here a name that is not found is the answer 0 and no error.
    // An unknown node or type has failed already by this point.
    if (a.count("ex")) {
        result = MelValue::ofInt(attribute.isNull() ? 0 : 1);
        return MS::kSuccess;
    }
    if (attribute.isNull())
        return fail("attributeQuery", "'" + owner + "' has no attribute '" + name + "'.");
    const AttributeData* attr = attributeData(attribute);
    // Reads whichever limit the member pointer names and answers an array, which is empty when no
    // limit is set. For a compound, children without that limit are left out, so the array can be
    // shorter than the list of children.
    const auto limit = [&](std::optional<double> AttributeData::*member, bool lower) {
        std::vector<double> values;
        // An enum is limited by its fields, and the stored limits are not looked at: fields 0, 5
        // and 6 give a minimum of 0 and a maximum of 6. The soft limits get the same answers. Only
        // this branch uses the lower argument.
        if (Access::record(attribute)->type == MFn::kEnumAttribute && !attr->fields.empty()) {
            short v = attr->fields.front().second;
            for (const auto& field : attr->fields)
                v = lower ? std::min(v, field.second) : std::max(v, field.second);
            values.push_back(v);
        } else if (!attr->children.empty()) {
            for (const MObject& c : attr->children)
                if (const auto& value = attributeData(c)->*member)
                    values.push_back(*value);
        } else if (attr->*member) {
            values.push_back(*(attr->*member));
        }
        return doubles(values);
    };
    // A nice name that was given wins; otherwise one is derived from the long name.
    if (a.count("nn"))
        result = MelValue::ofString(attr->niceName.empty() ? niceNameOf(attr->longName) : attr->niceName);
    else if (a.count("min"))
        result = limit(&AttributeData::min, true);
    else if (a.count("max"))
        result = limit(&AttributeData::max, false);
    else if (a.count("smn"))
        result = limit(&AttributeData::softMin, true);
    else if (a.count("smx"))
        result = limit(&AttributeData::softMax, false);
    else if (a.count("le"))
        result = MelValue::ofStrings({enumText(attr)});
    else if (a.count("lc")) {
        std::vector<std::string> names;
        for (const MObject& c : attr->children)
            names.push_back(attributeData(c)->longName);
        result = MelValue::ofStrings(std::move(names));
    } else if (a.count("lp"))
        result = MelValue::ofStrings(attr->parent ? std::vector<std::string>{attr->parent->attribute->longName}
                                                  : std::vector<std::string>{});
    else if (a.count("at")) {
        // Any data type is answered as "typed" here, whereas getAttr -type gives its actual name.
        // The internal name of a free compound is replaced by the word addAttr takes.
        std::string type = attributeTypeName(attribute);
        if (attr->dataType != MFnData::kInvalid)
            type = "typed";
        else if (type == "TdataCompound")
            type = "compound";
        result = MelValue::ofString(type);
    } else if (a.count("ln"))
        result = MelValue::ofString(attr->longName);
    else if (a.count("sn"))
        result = MelValue::ofString(attr->shortName);
    else if (a.count("k"))
        result = MelValue::ofInt(attr->keyable);
    else if (a.count("h"))
        result = MelValue::ofInt(attr->hidden);
    else if (a.count("m"))
        result = MelValue::ofInt(attr->array);
    else if (a.count("uac"))
        result = MelValue::ofInt(attr->usedAsColor);
    else if (a.count("w"))
        result = MelValue::ofInt(attr->writable);
    else if (a.count("r"))
        result = MelValue::ofInt(attr->readable);
    else if (a.count("s"))
        result = MelValue::ofInt(attr->storable);
    else if (a.count("c"))
        result = MelValue::ofInt(attr->connectable);
    else
        return fail("attributeQuery", "Nothing to query.");
    return MS::kSuccess;
}

// The words of an addAttr statement that makes the attribute again.
void addStatements(const MObject& attribute, const std::string& parent, std::vector<std::string>& out)
{
    // Builds one line of flags without the command word or a node name. Flags are written only
    // where they differ from the value taken as the default: keyable and hidden when true,
    // storable, readable and writable when false.
    const AttributeData* a = attributeData(attribute);
    std::string text = "-ci true";
    if (a->keyable)
        text += " -k true";
    if (a->hidden)
        text += " -h true";
    if (!a->storable)
        text += " -s false";
    if (!a->readable)
        text += " -r false";
    if (!a->writable)
        text += " -w false";
    if (a->array)
        text += " -m";
    if (a->indexMatters)
        text += " -im true";
    if (a->usedAsColor)
        text += " -uac";
    text += " -sn " + melQuoted(a->shortName) + " -ln " + melQuoted(a->longName);
    if (!a->niceName.empty())
        text += " -nn " + melQuoted(a->niceName);
    const bool enumeration = Access::record(attribute)->type == MFn::kEnumAttribute;
    // Separates double3 and its like from single numbers. They have a numeric type too, but are
    // written with a number of children and without a default value of their own.
    const bool numericCompound
        = a->numericType != MFnNumericData::kInvalid && compoundFn(a->numericType) != MFn::kInvalid;
    // The count is written for a compound without children as well, as "-nc 0".
    if (!a->children.empty() || numericCompound || Access::record(attribute)->type == MFn::kCompoundAttribute)
        text += " -nc " + std::to_string(a->children.size());
    // A default of 0 is left out because attributeOfType starts from 0 when the flag is absent.
    // The children of a numeric compound write their own defaults.
    if (a->numericType != MFnNumericData::kInvalid && !numericCompound && a->defaults[0] != 0.0)
        text += " -dv " + formatNumber(a->defaults[0]);
    const std::pair<const char*, std::optional<double>> limits[] = {
        {"-min", a->min}, {"-max", a->max}, {"-smn", a->softMin}, {"-smx", a->softMax}};
    // Tests whether the limit is set and not what it is, so a limit of exactly 0 is written.
    for (const auto& [flag, value] : limits)
        if (value)
            text += std::string(" ") + flag + " " + formatNumber(*value);
    if (enumeration)
        text += " -en " + melQuoted(enumText(a));
    std::string type = attributeTypeName(attribute);
    // The two flags exclude each other in addAttr, so exactly one is written. The name of a free
    // compound is translated because attributeOfType knows only "compound".
    if (a->dataType != MFnData::kInvalid)
        text += " -dt " + melQuoted(type);
    else
        text += " -at " + melQuoted(type == "TdataCompound" ? "compound" : type);
    if (!parent.empty())
        text += " -p " + melQuoted(parent);
    // The compound goes out before its children, since -parent is looked up among the attributes
    // that exist when the child's statement runs. The recursion passes the long name down, so
    // nested compounds keep the same order at every depth.
    out.push_back(text);
    for (const MObject& child : a->children)
        addStatements(child, a->longName, out);
}

} // namespace

// The short flag names given here are the keys that the commands above pass to count() and
// flagArg(). Renaming one means changing both places, as a name that does not match simply reads
// as a flag that was not given.
void addAttributeValueCommands(BuiltinTable& table)
{
    {
        // Sets no syntax and no run function, so the statement reaches setAttrCommand with its
        // words unparsed.
        Builtin b;
        b.runStatement = setAttrCommand;
        table["setAttr"] = b;
    }
    {
        // These flags take no argument: they ask for a property. In addAttr the flags "k" and "s"
        // carry a boolean, because there they set one.
        SyntaxData s;
        s.add("typ", "type");
        s.add("s", "size");
        s.add("as", "asString");
        s.add("mi", "multiIndices");
        s.add("l", "lock");
        s.add("k", "keyable");
        s.add("cb", "channelBox");
        s.add("sl", "silent");
        s.objectFormat = M::kStringObjects;
        s.minObjects = 1;
        s.maxObjects = 1;
        table["getAttr"] = {s, getAttrCommand, nullptr};
    }
    {
        SyntaxData s;
        s.add("ln", "longName", {M::kString});
        s.add("sn", "shortName", {M::kString});
        s.add("nn", "niceName", {M::kString});
        s.add("at", "attributeType", {M::kString});
        s.add("dt", "dataType", {M::kString});
        s.add("dv", "defaultValue", {M::kDouble});
        s.add("min", "minValue", {M::kDouble});
        s.add("max", "maxValue", {M::kDouble});
        s.add("smn", "softMinValue", {M::kDouble});
        s.add("smx", "softMaxValue", {M::kDouble});
        s.add("k", "keyable", {M::kBoolean});
        s.add("h", "hidden", {M::kBoolean});
        s.add("r", "readable", {M::kBoolean});
        s.add("w", "writable", {M::kBoolean});
        s.add("s", "storable", {M::kBoolean});
        // This flag, internalSet and numberOfChildren are part of the syntax but are not read by
        // addAttrCommand. They have to stay, since the statements built by addStatements contain
        // "-ci" and "-nc" and would not parse without them.
        s.add("ci", "cachedInternally", {M::kBoolean});
        s.add("is", "internalSet", {M::kBoolean});
        s.add("im", "indexMatters", {M::kBoolean});
        s.add("m", "multi");
        s.add("uac", "usedAsColor");
        s.add("p", "parent", {M::kString});
        s.add("nc", "numberOfChildren", {M::kUnsigned});
        s.add("en", "enumName", {M::kString});
        s.objectFormat = M::kStringObjects;
        // Works together with targetNodes, which falls back to the selection when the statement
        // names no node.
        s.selectionDefault = true;
        table["addAttr"] = {s, addAttrCommand, nullptr};
    }
    {
        SyntaxData s;
        s.add("ud", "userDefined");
        s.add("k", "keyable");
        s.add("sn", "shortNames");
        s.add("m", "multi");
        s.objectFormat = M::kStringObjects;
        s.selectionDefault = true;
        table["listAttr"] = {s, listAttrCommand, nullptr};
    }
    {
        // Only the node and the type flag take a value, as they say where to look. All the others
        // are bare and pick the question.
        SyntaxData s;
        s.add("n", "node", {M::kString});
        s.add("typ", "type", {M::kString});
        s.add("ex", "exists");
        s.add("nn", "niceName");
        s.add("min", "minimum");
        s.add("max", "maximum");
        s.add("smn", "softMin");
        s.add("smx", "softMax");
        s.add("le", "listEnum");
        s.add("lc", "listChildren");
        s.add("lp", "listParent");
        s.add("at", "attributeType");
        s.add("ln", "longName");
        s.add("sn", "shortName");
        s.add("k", "keyable");
        s.add("h", "hidden");
        s.add("m", "multi");
        s.add("uac", "usedAsColor");
        s.add("w", "writable");
        s.add("r", "readable");
        s.add("s", "storable");
        s.add("c", "connectable");
        s.objectFormat = M::kStringObjects;
        s.minObjects = 1;
        s.maxObjects = 1;
        table["attributeQuery"] = {s, attributeQueryCommand, nullptr};
    }
}

// A null node or one without data gives an empty list. Only top-level attributes are walked here,
// as addStatements follows their children itself.
std::vector<std::string> addedAttributeStatements(const MObject& node)
{
    std::vector<std::string> out;
    Lock lock(scene().mutex);
    if (const NodeData* data = nodeData(node))
        for (const MObject& attribute : data->dynamicAttributes)
            addStatements(attribute, std::string(), out);
    return out;
}

// Makes every check before it changes the node, so a refusal leaves the node as it was. It neither
// shows an error nor sends a message: addAttr reports the text it gets back, and
// MFnDependencyNode::addAttribute sends the notification. addAttrCommand calls it with the scene's
// lock already held.
MStatus addDynamicAttribute(const MObject& node, const MObject& attribute, std::string* error)
{
    Scene& s = scene();
    Lock lock(s.mutex);
    NodeData* data = nodeData(node);
    AttributeData* attr = attributeData(attribute);
    // The text is optional, as the API call passes no string and uses only the status.
    const auto refuse = [&](const std::string& message) {
        if (error)
            *error = message;
        return MStatus(MS::kInvalidParameter);
    };
    // Also refuses a handle whose node is no longer valid. The attribute is tested here too,
    // before its name is used in the messages below.
    if (!data || !Access::record(node)->valid || !attr)
        return refuse("No node or attribute to add.");
    // An attribute with a parent can only come along with that parent, and one with an owner type
    // is part of every node of that type.
    if (attr->parent || !attr->ownerType.empty())
        return refuse("The attribute '" + attr->longName + "' belongs to a type or compound already.");
    // An attribute object sits on one node at most. Every node of the scene is searched, so adding
    // it a second time to the same node is refused as well.
    for (const MObject& other : s.nodes)
        for (const MObject& d : nodeData(other)->dynamicAttributes)
            if (d == attribute)
                return refuse("The attribute '" + attr->longName + "' was added to a node already.");
    // Collects the attribute and all its descendants, level by level. The loop goes by index
    // because the list grows while it runs, which would invalidate iterators.
    std::vector<MObject> family{attribute};
    for (std::size_t i = 0; i < family.size(); ++i)
        for (const MObject& c : attributeData(family[i])->children)
            family.push_back(c);
    // Every member is tested against the node, as a child's name can clash even when the
    // compound's own name is free.
    for (const MObject& member : family)
        if (nameTaken(*data, attributeData(member)))
            return refuse("Node '" + Access::record(node)->name + "' already has an attribute named '"
                + attributeData(member)->longName + "'.");
    data->dynamicAttributes.push_back(attribute);
    return MS::kSuccess;
}

// Works in a fixed order: check that the attribute was added to this node, tell the listeners, cut
// the connections, drop the stored values and only then take the attribute off the node.
MStatus removeDynamicAttribute(const MObject& node, const MObject& attribute)
{
    Scene& s = scene();
    NodeData* data = nodeData(node);
    if (!data)
        return MS::kInvalidParameter;
    {
        // The block ends this lock before the message below is sent, so the listeners do not run
        // under a lock taken here.
        Lock lock(s.mutex);
        if (std::find(data->dynamicAttributes.begin(), data->dynamicAttributes.end(), attribute)
            == data->dynamicAttributes.end())
            return MS::kInvalidParameter;
    }
    // Sent while the attribute and its values are still in place, so a listener can still look at
    // the plug it is told about.
    sendAttributeChanged(MPlug(node, attribute), MPlug(), MNodeMessage::kAttributeRemoved);
    Lock lock(s.mutex);
    // The children belong to the set because connections and stored values can hang on a child and
    // not on the compound itself.
    std::vector<const Record*> family{Access::record(attribute)};
    for (std::size_t i = 0; i < family.size(); ++i)
        for (const MObject& c : family[i]->attribute->children)
            family.push_back(Access::record(c));
    // Compares the top of the plug's chain, so a plug on a child at any depth counts as part of
    // the removed attribute. The node has to match as well.
    const auto inFamily = [&](const MPlug& plug) {
        return plug.node() == node
            && std::find(family.begin(), family.end(), attributeChain(Access::record(plug.attribute())).front())
            != family.end();
    };
    // The connections are copied out first, so that disconnectPlugs does not change the scene's
    // list while it is being walked. One with both ends in the family is collected once.
    std::vector<Connection> touching;
    for (const Connection& c : s.connections)
        if (inFamily(c.source) || inFamily(c.destination))
            touching.push_back(c);
    for (const Connection& c : touching)
        disconnectPlugs(c.source, c.destination);
    // The three maps have keys that begin with the attribute's record, so one test serves them all
    // and catches every element index of every family member.
    const auto owned = [&](const auto& entry) {
        return std::find(family.begin(), family.end(), entry.first.first) != family.end();
    };
    std::erase_if(data->values, owned);
    std::erase_if(data->elements, owned);
    std::erase_if(data->plugFlags, owned);
    // Done last, since the steps before it still work with the attribute as part of the node. Its
    // children need no erasing here, because the list holds only the top level.
    data->dynamicAttributes.erase(std::find(data->dynamicAttributes.begin(), data->dynamicAttributes.end(), attribute));
    return MS::kSuccess;
}

} // namespace tovra_host::detail

using namespace tovra_host::detail;

// The notification goes out only after success, and after addDynamicAttribute has let go of its
// own lock. A listener therefore finds the attribute already on the node.
MStatus MFnDependencyNode::addAttribute(const MObject& attribute)
{
    checkMainThread("MFnDependencyNode::addAttribute");
    const MStatus status = addDynamicAttribute(m_object, attribute);
    if (status)
        sendAttributeChanged(MPlug(m_object, attribute), MPlug(), MNodeMessage::kAttributeAdded);
    return status;
}

// Sends no message itself, unlike addAttribute: removeDynamicAttribute has to send it in the
// middle of its work, before the data is gone.
MStatus MFnDependencyNode::removeAttribute(const MObject& attribute)
{
    checkMainThread("MFnDependencyNode::removeAttribute");
    return removeDynamicAttribute(m_object, attribute);
}
