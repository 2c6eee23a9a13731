// The host's built-in node types with their standard attributes, long and
// short names and defaults: one row per type, one row per attribute, made in
// the order the rows give.
#include "scene/scene.h"

#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnEnumAttribute.h>
#include <maya/MFnMessageAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>

namespace tovra_host::detail {

namespace {

using N = MFnNumericData;
using Names = std::vector<std::pair<const char*, const char*>>;

// How a row's attribute is made.
enum class Form {
    // The builder passes the default as a double whatever the numeric kind, so a boolean row holds
    // 0.0 or 1.0 and an integer row a whole number such as 640.0.
    Number,       // a numeric value of `numeric`, its default values[0]
    Color,        // a colour, its default values[0..2]
    // Needs two or three parts and at least as many values, matched by position: the camera's
    // "cameraAperture" gives 1.41732 to its horizontal part and 0.94488 to its vertical one.
    Group,        // a numeric compound of `parts` ("translate" of "translateX", ...), children first
    // The numbering comes from position alone, so inserting or reordering field names changes the
    // value each later name stands for.
    Enum,         // `fields` numbered from 0, its default values[0]
    Text,         // a string, its default `text`
    Message,
    Typed,        // data of `data`, without a default
    // Children start at 0.0 and the row's values stay empty. The array mark is set by make()
    // itself, so no kArray flag is needed on such a row.
    List,         // a compound array of numeric `parts`, the compound first
    MessagePairs, // a compound array of the two message `parts` (the light linker's "link[i].light", ...)
    // Unlike Group, the numeric kind is fixed to float and both defaults to 0.0, so a row of this
    // form fills in neither numeric nor values.
    NumberPair,   // a float compound of the two `parts`
    // Child rows may themselves be of any form, since make() calls itself for each: "uvSet" holds
    // a Text row and a List row.
    Compound,     // a compound of the `children` rows, made before it
};

// What a row adds to its attribute once made.
enum Flag : unsigned {
    // Rows must give such a default in radians: the spot light's cone is written 0.698..., not 40.
    // Flags are single bits so that they can be combined with |, as the set member lists do with
    // kArray | kAnySource.
    kAngle = 1,     // radians here, the scene's angle unit in MEL and scene files (children too)
    kArray = 2,     // an array ("shaders[i]", ...)
    kAnySource = 4, // takes connections from any kind of plug (a set's member lists)
};

// One attribute as plain data, turned into a real attribute by make(). It is an aggregate that the
// builder functions below fill by position, so moving, inserting or removing a member means going
// through each builder's brace list. Members a form doesn't use keep their defaults and make()
// doesn't read them for that form.
struct AttributeRow {
    Form form;
    // The name pointers are not owned. The tables pass string literals, which live as long as the
    // program; a pointer into a temporary string would dangle by the time make() reads it.
    const char* longName;
    const char* shortName;
    // Read for Number, Group and List only. NumberPair names float itself, and the other forms
    // have no numeric kind to choose.
    MFnNumericData::Type numeric = MFnNumericData::kInvalid;
    // Defaults for all the numeric forms and for Enum, kept as doubles and converted when the
    // attribute is made. Number and Enum read element 0 without a size check, Color reads 0 to 2,
    // and Group reads one per part.
    std::vector<double> values{};
    // Long and short name of each child, in child order. MessagePairs and NumberPair read exactly
    // elements 0 and 1, while List takes however many there are.
    Names parts{};
    std::vector<const char*> fields{};
    const char* text = "";
    MFnData::Type data = MFnData::kInvalid;
    // A vector of the type being defined is allowed since C++17, because AttributeRow is complete
    // before any member of the vector is used. This is what lets compound rows nest.
    std::vector<AttributeRow> children{};
    unsigned flags = 0;
};

// The builders below exist so that a table row states just what its form needs; each sets the form
// and puts its arguments in the members make() reads for that form.
AttributeRow number(const char* longName, const char* shortName, MFnNumericData::Type kind, double value,
    unsigned flags = 0)
{
    // The braces around value make a vector of one element. The empty places between it and flags
    // have to be spelled out, because aggregate initialisation goes by position and cannot skip to
    // the last member.
    return {Form::Number, longName, shortName, kind, {value}, {}, {}, "", MFnData::kInvalid, {}, flags};
}
// Takes no flags: the brace list stops after the values, and the members after them fall back to
// their default initialisers, which leaves flags at 0.
AttributeRow color(const char* longName, const char* shortName, double r, double g, double b)
{
    return {Form::Color, longName, shortName, MFnNumericData::kInvalid, {r, g, b}};
}
// The kind comes before the names here, the other way round from list(). Names and values are
// separate lists, so adding a part means extending both.
AttributeRow group(const char* longName, const char* shortName, MFnNumericData::Type kind, Names names,
    std::vector<double> values, unsigned flags = 0)
{
    // Both lists were taken by value, so moving them here leaves the caller's tables untouched and
    // saves a second copy.
    return {Form::Group, longName, shortName, kind, std::move(values), std::move(names), {}, "", MFnData::kInvalid, {},
        flags};
}
AttributeRow enumeration(const char* longName, const char* shortName, short value, std::vector<const char*> fields)
{
    // The explicit double() is required: inside braces, turning a short variable into a double
    // counts as narrowing and would not compile.
    return {Form::Enum, longName, shortName, MFnNumericData::kInvalid, {double(value)}, {}, std::move(fields)};
}
// The default lands in the text member rather than in values; make() wraps it in a string data
// object when it creates the attribute.
AttributeRow text(const char* longName, const char* shortName, const char* value, unsigned flags = 0)
{
    return {Form::Text, longName, shortName, MFnNumericData::kInvalid, {}, {}, {}, value, MFnData::kInvalid, {}, flags};
}
AttributeRow message(const char* longName, const char* shortName, unsigned flags = 0)
{
    return {Form::Message, longName, shortName, MFnNumericData::kInvalid, {}, {}, {}, "", MFnData::kInvalid, {}, flags};
}
// The kind here is an MFnData type and goes into data, not into numeric, although both builders
// call their parameter kind.
AttributeRow typed(const char* longName, const char* shortName, MFnData::Type kind, unsigned flags = 0)
{
    return {Form::Typed, longName, shortName, MFnNumericData::kInvalid, {}, {}, {}, "", kind, {}, flags};
}
// There are no defaults to pass, since make() starts each child at 0.0. For "edge" this gives a
// compound array whose elements hold the integers "edg1", "edg2" and "edgh".
AttributeRow list(const char* longName, const char* shortName, Names names, MFnNumericData::Type kind)
{
    return {Form::List, longName, shortName, kind, {}, std::move(names)};
}
// Each pair is one message child, long name first. Taking two separate pairs instead of a list
// fixes the count at the two that make() indexes.
AttributeRow messagePairs(const char* longName, const char* shortName, std::pair<const char*, const char*> first,
    std::pair<const char*, const char*> second)
{
    return {Form::MessagePairs, longName, shortName, MFnNumericData::kInvalid, {}, {first, second}};
}
// As with messagePairs(), two separate parameters guarantee the two parts make() reads.
AttributeRow numberPair(const char* longName, const char* shortName, std::pair<const char*, const char*> x,
    std::pair<const char*, const char*> y)
{
    return {Form::NumberPair, longName, shortName, MFnNumericData::kInvalid, {}, {x, y}};
}
// Does not make an array by itself; pass kArray for that, as "uvSet" and "tabGraphInfo" do.
AttributeRow compound(const char* longName, const char* shortName, std::vector<AttributeRow> children,
    unsigned flags = 0)
{
    return {Form::Compound, longName, shortName, MFnNumericData::kInvalid, {}, {}, {}, "", MFnData::kInvalid,
        std::move(children), flags};
}

// Creates a new attribute from a row on each call, in two steps: the switch builds it by form,
// then the flags are applied to its AttributeData whatever the form was. Calling it again for the
// same row gives a separate attribute, which matters because TypeBuilder::add() writes the owning
// type's name into it. A new Form needs a case here, or the attribute stays null when the flags
// are reached.
MObject make(const AttributeRow& row)
{
    MObject a;
    switch (row.form) {
    case Form::Number:
        // The function set is a temporary, which is fine because the returned MObject is the
        // handle that is kept.
        a = MFnNumericAttribute().create(row.longName, row.shortName, row.numeric, row.values[0]);
        break;
    case Form::Color: {
        MFnNumericAttribute fn;
        a = fn.createColor(row.longName, row.shortName);
        // createColor() takes no default, so it is set afterwards through the same function set,
        // which is still attached to the new colour. The values are narrowed to the floats
        // setDefault() takes.
        fn.setDefault(static_cast<float>(row.values[0]), static_cast<float>(row.values[1]),
            static_cast<float>(row.values[2]));
        break;
    }
    case Form::Group: {
        // One function set makes the children and then the parent. Each create() attaches it to
        // the newest attribute, so a setting meant for a child would have to be applied before the
        // next create() call.
        MFnNumericAttribute fn;
        std::vector<MObject> children;
        // parts and values run in step by index; a row with fewer values than parts would read
        // past the end of values.
        for (std::size_t i = 0; i < row.parts.size(); ++i)
            children.push_back(fn.create(row.parts[i].first, row.parts[i].second, row.numeric, row.values[i]));
        // The numeric compound is created from its children, so they must exist by now. Any count
        // other than two takes the three-child call, which reads children[2]; "uvCoord" with two
        // parts goes one way and "translate" with three the other.
        a = children.size() == 2 ? fn.create(row.longName, row.shortName, children[0], children[1])
                                 : fn.create(row.longName, row.shortName, children[0], children[1], children[2]);
        break;
    }
    case Form::Enum: {
        MFnEnumAttribute fn;
        // The default is given as a number before any field exists, so nothing here ties it to a
        // name. Rows pass 0, which is the first field added below.
        a = fn.create(row.longName, row.shortName, static_cast<short>(row.values[0]));
        // For "filmFit" this gives fill 0, horizontal 1, vertical 2 and overscan 3.
        for (std::size_t i = 0; i < row.fields.size(); ++i)
            fn.addField(row.fields[i], static_cast<short>(i));
        break;
    }
    case Form::Text: {
        // A typed attribute takes its default as a data object, not as a raw string, so the text
        // is wrapped first.
        MObject data = MFnStringData().create(row.text);
        a = MFnTypedAttribute().create(row.longName, row.shortName, MFnData::kString, data);
        break;
    }
    case Form::Message:
        a = MFnMessageAttribute().create(row.longName, row.shortName);
        break;
    case Form::Typed:
        // With no default object passed, the plug has no initial data from here; compare the Text
        // case, which passes one.
        a = MFnTypedAttribute().create(row.longName, row.shortName, row.data);
        break;
    case Form::List: {
        // Two function sets are kept apart on purpose: fn must stay attached to the compound while
        // numeric makes the children, because addChild() and setArray() act on whatever fn is
        // attached to.
        MFnNumericAttribute numeric;
        MFnCompoundAttribute fn;
        a = fn.create(row.longName, row.shortName);
        // Each part pair unpacks as long name, then short name, and all children share the row's
        // one numeric kind.
        for (const auto& [childLong, childShort] : row.parts)
            fn.addChild(numeric.create(childLong, childShort, row.numeric, 0.0));
        // Marks the compound, not its children: each element holds one full set of them, so vertex
        // i of "vrts" is read as "vrts[i].vrtx", "vrts[i].vrty" and "vrts[i].vrtz".
        fn.setArray(true);
        break;
    }
    case Form::MessagePairs: {
        MFnCompoundAttribute fn;
        a = fn.create(row.longName, row.shortName);
        // The order of the two calls is the order of the children, so for "link" the light is
        // child 0 and the object child 1.
        fn.addChild(MFnMessageAttribute().create(row.parts[0].first, row.parts[0].second));
        fn.addChild(MFnMessageAttribute().create(row.parts[1].first, row.parts[1].second));
        fn.setArray(true);
        break;
    }
    case Form::NumberPair: {
        MFnNumericAttribute fn;
        const auto& x = row.parts[0];
        const auto& y = row.parts[1];
        // Both inner create() calls finish before the outer one runs, so the shared function set
        // ends up on the compound. The language does not fix which child is made first, but the
        // child order comes from the argument positions: x, then y.
        a = fn.create(row.longName, row.shortName, fn.create(x.first, x.second, MFnNumericData::kFloat, 0.0),
            fn.create(y.first, y.second, MFnNumericData::kFloat, 0.0));
        break;
    }
    case Form::Compound: {
        // The children are made in full before the compound exists, then attached in row order.
        std::vector<MObject> children;
        // The recursive call applies the child row's own flags as well, so a child can be an array
        // or an angle independently of its parent. Nesting depth is bounded by the table, as rows
        // hold their children by value and cannot form a cycle.
        for (const AttributeRow& child : row.children)
            children.push_back(make(child));
        MFnCompoundAttribute fn;
        a = fn.create(row.longName, row.shortName);
        for (const MObject& child : children)
            fn.addChild(child);
        break;
    }
    }
    // Fetched after the switch so that one piece of code serves all forms. It refers to the
    // finished attribute, so its children are already listed for the angle step below.
    AttributeData* data = attributeData(a);
    if (row.flags & kAngle) {
        data->angle = true;
        // Each child has its own AttributeData, so marking the parent alone would leave "rotateX"
        // a plain number while "rotate" was an angle. This goes one level down and no further.
        for (const MObject& child : data->children)
            attributeData(child)->angle = true;
    }
    // Adds the array mark for forms that don't set it themselves; without the flag nothing is
    // cleared, so the arrays made by List and MessagePairs stay arrays.
    if (row.flags & kArray)
        data->array = true;
    if (row.flags & kAnySource)
        data->acceptsAnySource = true;
    return a;
}

// One node type as plain data, read by buildTypes(). The attributes listed are those beyond what
// TypeBuilder gives each node, and the kinds in fns are those beyond the general ones it appends.
// Rows are written as positional brace lists, so the two bools are easy to swap: dag comes first,
// then shape.
struct TypeRow {
    const char* name;
    // The node's own, most specific kind. Types without one of their own, such as "partition", use
    // kDependencyNode.
    MFn::Type fn;
    // Further kinds the node also counts as, such as kLambert for "blinn". The dependency node,
    // DAG and shape kinds are left out because TypeBuilder adds them.
    std::vector<MFn::Type> fns;
    bool dag;
    // Shape rows in the table set dag as well. TypeBuilder does not derive one from the other, so
    // a shape row with dag false would miss both kDagNode and the DAG attributes.
    bool shape;
    std::vector<AttributeRow> attributes;
};

// The rows of `first`, then those of `then`.
std::vector<AttributeRow> join(std::vector<AttributeRow> first, const std::vector<AttributeRow>& then)
{
    // The first list was taken by value, so a shared table such as kLight is copied and stays as
    // it was for the next type. Entries are simply appended: a name present in both lists would be
    // made twice, not overridden.
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// What every node of the host has; scene files set them on default nodes.
const std::vector<AttributeRow> kEveryNode = {
    message("message", "msg"),
    number("caching", "cch", N::kBoolean, 0.0),
    number("frozen", "fzn", N::kBoolean, 0.0),
    number("isHistoricallyInteresting", "ihi", N::kByte, 2.0),
    enumeration("nodeState", "nds", 0, {"normal", "passThrough", "blocking", "internallyDisabled", "waiting"}),
    text("binMembership", "bnm", ""),
};
// Added by TypeBuilder after kEveryNode for rows with dag set, transforms and shapes alike, so
// those rows must not list these names again.
const std::vector<AttributeRow> kDagNode = {
    number("visibility", "v", N::kBoolean, 1.0),
    number("template", "tmp", N::kBoolean, 0.0),
    number("intermediateObject", "io", N::kBoolean, 0.0),
};

// Assembles one NodeType: the constructor fills in the kinds and the common attributes, add()
// appends the type's own, and done() registers the result. Until done() is called the type is not
// in the scene's table, so a lookup there can't find it half built.
struct TypeBuilder {
    // Shared with the scene once done() has run; the scene's reference keeps the type alive after
    // the builder goes out of scope.
    std::shared_ptr<NodeType> type;

    // The order of the body matters for the attribute list: the common attributes come first, then
    // the DAG ones, then those added by the caller. That puts six attributes ahead of a lambert's
    // "color" and ten ahead of a transform's "translate" (six common, three from kDagNode and
    // "instObjGroups").
    TypeBuilder(const std::string& name, MFn::Type fn, std::vector<MFn::Type> fns, bool dag = false,
        bool shape = false)
        : type(std::make_shared<NodeType>())
    {
        type->name = name;
        type->fn = fn;
        // The list was received as a copy, so moving it and appending to it below does not alter
        // the constant row it came from.
        type->fns = std::move(fns);
        // Appended after the specific kinds, so the list runs from specific to general. A spot
        // light ends with kNonAmbientLight, kNonExtendedLight, kLight, kDependencyNode, kDagNode,
        // kShape, while its own kSpotLight is kept in type->fn and not repeated.
        type->fns.push_back(MFn::kDependencyNode);
        if (dag)
            type->fns.push_back(MFn::kDagNode);
        if (shape)
            type->fns.push_back(MFn::kShape);
        type->builtin = true;
        type->dag = dag;
        type->shape = shape;
        // The rows are made anew for each type instead of sharing one set of attributes, since
        // each attribute records a single owner.
        for (const AttributeRow& row : kEveryNode)
            add(make(row));
        if (dag) {
            for (const AttributeRow& row : kDagNode)
                add(make(row));
            // Set membership of each instance, whole ("instObjGroups[i]") or by
            // components ("instObjGroups[i].objectGroups[k]": the faces in
            // "objectGrpCompList", the group's id and the set's colour fed in).
            MFnNumericAttribute numeric;
            // Built by hand rather than from a row because the structure is an array of compounds
            // inside another array of compounds, with a typed child next to numeric ones.
            MObject id = numeric.create("objectGroupId", "gid", MFnNumericData::kInt, 0.0);
            // Starts at -1, the same default as "memberWireframeColor" in kSet.
            MObject color = numeric.create("objectGrpColor", "gco", MFnNumericData::kShort, -1.0);
            MObject faces = MFnTypedAttribute().create("objectGrpCompList", "gcl", MFnData::kComponentList);
            MFnCompoundAttribute compound;
            // The three children were made beforehand and are attached below in the order faces,
            // id, colour, which differs from the order they were created in.
            MObject groups = compound.create("objectGroups", "og");
            compound.addChild(faces);
            compound.addChild(id);
            compound.addChild(color);
            // Must come before the next create(), which attaches the same function set to
            // "instObjGroups"; called later, it would mark the outer compound instead and leave
            // "objectGroups" a single element.
            compound.setArray(true);
            // The function set moves on to the outer compound here. The groups handle still refers
            // to the inner one, which is then added as its child.
            MObject instances = compound.create("instObjGroups", "iog");
            compound.addChild(groups);
            // The outer index picks the instance and the inner one the group, so both levels need
            // their own array mark.
            compound.setArray(true);
            // Only the outermost compound is added; "objectGroups" and its parts are reached
            // through it.
            add(instances);
        }
    }

    // Takes over an attribute fresh from make(). An attribute must go to one type only, because a
    // second add() elsewhere would overwrite the owner name. Returns the builder so that calls can
    // be chained.
    TypeBuilder& add(const MObject& attribute)
    {
        // Written on the attribute passed in and not on its children, so code that holds a child
        // has to look at its parent for the owner.
        attributeData(attribute)->ownerType = type->name;
        // The list holds top-level attributes in the order added; "translateX" is not an entry of
        // its own but a child of "translate".
        type->attributes.push_back(attribute);
        return *this;
    }
    // Keyed by type name: registering a name that is already present replaces the earlier entry,
    // so names in kTypes need to be distinct.
    void done() { scene().types[type->name] = type; }
};

// The position is the stored value, from xyz 0 and yzx 1 up to zyx 5, and both the transform's
// "rotateOrder" and the instancer's "rotationOrder" use it, so reordering changes the meaning of
// both. Like the other shared lists it must stay above kTypes, because objects in one source file
// are initialised in order of definition and kTypes copies from them.
const std::vector<const char*> kRotateOrders = {"xyz", "yzx", "zxy", "xzy", "yxz", "zyx"};

// The Lambert family's shared attributes.
const std::vector<AttributeRow> kLambert = {
    color("color", "c", 0.5, 0.5, 0.5),
    color("transparency", "it", 0.0, 0.0, 0.0),
    color("ambientColor", "ac", 0.0, 0.0, 0.0),
    color("incandescence", "ic", 0.0, 0.0, 0.0),
    number("diffuse", "dc", N::kFloat, 0.8),
    number("translucence", "tc", N::kFloat, 0.0),
    group("normalCamera", "n", N::kFloat, {{"normalCameraX", "nx"}, {"normalCameraY", "ny"}, {"normalCameraZ", "nz"}},
        {0.0, 0.0, 0.0}),
    color("outColor", "oc", 0.0, 0.0, 0.0),
    color("outTransparency", "ot", 0.0, 0.0, 0.0),
};

// Shared by "checker", "grid" and "file", which join their own rows after these. The default gain
// of 1 and offset of 0 are the values that leave a colour or alpha unchanged when multiplied and
// added. An attribute added here reaches all three types.
const std::vector<AttributeRow> kTexture = {
    group("uvCoord", "uv", N::kFloat, {{"uCoord", "u"}, {"vCoord", "v"}}, {0.0, 0.0}),
    color("defaultColor", "dc", 0.5, 0.5, 0.5),
    color("colorGain", "cg", 1.0, 1.0, 1.0),
    color("colorOffset", "co", 0.0, 0.0, 0.0),
    number("alphaGain", "ag", N::kFloat, 1.0),
    number("alphaOffset", "ao", N::kFloat, 0.0),
    number("invert", "i", N::kBoolean, 0.0),
    color("outColor", "oc", 0.0, 0.0, 0.0),
    number("outAlpha", "oa", N::kFloat, 0.0),
};

// What a 2D placement feeds a file texture, on both ends ("coverage" ... "vertexCameraOne").
const std::vector<AttributeRow> kPlacement = {
    group("coverage", "c", N::kFloat, {{"coverageU", "cu"}, {"coverageV", "cv"}}, {1.0, 1.0}),
    group("translateFrame", "tf", N::kFloat, {{"translateFrameU", "tfu"}, {"translateFrameV", "tfv"}}, {0.0, 0.0}),
    number("rotateFrame", "rf", N::kFloat, 0.0, kAngle),
    number("mirrorU", "mu", N::kBoolean, 0.0),
    number("mirrorV", "mv", N::kBoolean, 0.0),
    number("stagger", "s", N::kBoolean, 0.0),
    number("wrapU", "wu", N::kBoolean, 1.0),
    number("wrapV", "wv", N::kBoolean, 1.0),
    group("repeatUV", "re", N::kFloat, {{"repeatU", "reu"}, {"repeatV", "rev"}}, {1.0, 1.0}),
    group("offset", "of", N::kFloat, {{"offsetU", "ofu"}, {"offsetV", "ofv"}}, {0.0, 0.0}),
    group("noiseUV", "n", N::kFloat, {{"noiseU", "nu"}, {"noiseV", "nv"}}, {0.0, 0.0}),
    group("vertexUvOne", "vt1", N::kFloat, {{"vertexUvOneU", "t1u"}, {"vertexUvOneV", "t1v"}}, {0.0, 0.0}),
    group("vertexUvTwo", "vt2", N::kFloat, {{"vertexUvTwoU", "t2u"}, {"vertexUvTwoV", "t2v"}}, {0.0, 0.0}),
    group("vertexUvThree", "vt3", N::kFloat, {{"vertexUvThreeU", "t3u"}, {"vertexUvThreeV", "t3v"}}, {0.0, 0.0}),
    group("vertexCameraOne", "vc1", N::kFloat,
        {{"vertexCameraOneX", "c1x"}, {"vertexCameraOneY", "c1y"}, {"vertexCameraOneZ", "c1z"}}, {0.0, 0.0, 0.0}),
};

// The attributes of every set: its members, how it shows and what it may hold.
const std::vector<AttributeRow> kSet = {
    message("dagSetMembers", "dsm", kArray | kAnySource),
    message("dnSetMembers", "dnsm", kArray | kAnySource),
    number("memberWireframeColor", "mwc", N::kShort, -1.0),
    text("annotation", "an", ""),
    number("isLayer", "il", N::kBoolean, 0.0),
    number("verticesOnlySet", "vo", N::kBoolean, 0.0),
    number("edgesOnlySet", "eo", N::kBoolean, 0.0),
    number("facetsOnlySet", "fo", N::kBoolean, 0.0),
    number("editPointsOnlySet", "epo", N::kBoolean, 0.0),
    number("renderableOnlySet", "ro", N::kBoolean, 0.0),
    message("groupNodes", "gn", kArray),
    message("partition", "pa"),
};

// What every poly creator feeds its mesh through.
const std::vector<AttributeRow> kPolyPrimitive = {message("output", "out")};

// Shared by the five light types. "decayRate" is not here because the ambient light does not have
// it; the other four add it in their own rows. The same goes for sizes and angles, which differ
// from light to light.
const std::vector<AttributeRow> kLight = {
    color("color", "cl", 1.0, 1.0, 1.0),
    number("intensity", "in", N::kFloat, 1.0),
    number("emitDiffuse", "de", N::kBoolean, 1.0),
    number("emitSpecular", "sn", N::kBoolean, 1.0),
    color("shadowColor", "shc", 0.0, 0.0, 0.0),
    number("useRayTraceShadows", "urs", N::kBoolean, 0.0),
    // What the light hands the scene's light list ("lightList1.lights").
    message("lightData", "ltd"),
};

// Extra kinds for all the poly creators. "polyDisc" and "polyCone" also use kPolyPrimitive as
// their own kind, so for them it appears both in fn and in fns.
const std::vector<MFn::Type> kPolyCreator = {MFn::kPolyCreator, MFn::kPolyPrimitive};
// Used by the point, spot, area and directional lights. The ambient light lists kLight alone, so a
// search by kNonAmbientLight passes it over while one by kLight finds all five.
const std::vector<MFn::Type> kNonExtendedLight = {MFn::kNonAmbientLight, MFn::kNonExtendedLight, MFn::kLight};

// The host's built-in types, in the order they are made.
const std::vector<TypeRow> kTypes = {
    {"transform", MFn::kTransform, {}, true, false,
        {
            group("translate", "t", N::kDouble, {{"translateX", "tx"}, {"translateY", "ty"}, {"translateZ", "tz"}},
                {0.0, 0.0, 0.0}),
            group("rotate", "r", N::kDouble, {{"rotateX", "rx"}, {"rotateY", "ry"}, {"rotateZ", "rz"}},
                {0.0, 0.0, 0.0}, kAngle),
            group("scale", "s", N::kDouble, {{"scaleX", "sx"}, {"scaleY", "sy"}, {"scaleZ", "sz"}}, {1.0, 1.0, 1.0}),
            enumeration("rotateOrder", "ro", 0, kRotateOrders),
            group("rotatePivot", "rp", N::kDouble,
                {{"rotatePivotX", "rpx"}, {"rotatePivotY", "rpy"}, {"rotatePivotZ", "rpz"}}, {0.0, 0.0, 0.0}),
            group("rotatePivotTranslate", "rpt", N::kDouble,
                {{"rotatePivotTranslateX", "rptx"}, {"rotatePivotTranslateY", "rpty"},
                    {"rotatePivotTranslateZ", "rptz"}},
                {0.0, 0.0, 0.0}),
            group("scalePivot", "sp", N::kDouble,
                {{"scalePivotX", "spx"}, {"scalePivotY", "spy"}, {"scalePivotZ", "spz"}}, {0.0, 0.0, 0.0}),
            group("scalePivotTranslate", "spt", N::kDouble,
                {{"scalePivotTranslateX", "sptx"}, {"scalePivotTranslateY", "spty"},
                    {"scalePivotTranslateZ", "sptz"}},
                {0.0, 0.0, 0.0}),
            // The local matrix as a plug, for what takes a transform by it (an
            // instancer's prototypes); its value is not held here.
            typed("matrix", "m", MFnData::kMatrix),
        }},
    {"camera", MFn::kCamera, {}, true, true,
        {
            number("focalLength", "fl", N::kDouble, 35.0),
            number("nearClipPlane", "ncp", N::kDouble, 0.1),
            number("farClipPlane", "fcp", N::kDouble, 10000.0),
            group("cameraAperture", "cap", N::kDouble,
                {{"horizontalFilmAperture", "hfa"}, {"verticalFilmAperture", "vfa"}}, {1.41732, 0.94488}),
            group("filmOffset", "fio", N::kDouble, {{"horizontalFilmOffset", "hfo"}, {"verticalFilmOffset", "vfo"}},
                {0.0, 0.0}),
            number("shakeEnabled", "se", N::kBoolean, 0.0),
            number("horizontalShake", "hs", N::kDouble, 0.0),
            number("verticalShake", "vs", N::kDouble, 0.0),
            enumeration("filmFit", "ff", 0, {"fill", "horizontal", "vertical", "overscan"}),
            number("cameraScale", "cs", N::kDouble, 1.0),
            number("centerOfInterest", "coi", N::kDouble, 5.0),
            number("fStop", "fs", N::kDouble, 5.6),
            number("focusDistance", "fd", N::kDouble, 5.0),
            number("depthOfField", "dof", N::kBoolean, 0.0),
            number("orthographic", "o", N::kBoolean, 0.0),
            number("orthographicWidth", "ow", N::kDouble, 30.0),
            number("renderable", "rnd", N::kBoolean, 1.0),
            text("imageName", "imn", ""),
            text("depthName", "den", ""),
            text("maskName", "man", ""),
            text("homeCommand", "hc", ""),
            group("tumblePivot", "tp", N::kDouble,
                {{"tumblePivotX", "tpx"}, {"tumblePivotY", "tpy"}, {"tumblePivotZ", "tpz"}}, {0.0, 0.0, 0.0}),
            number("displayResolution", "dr", N::kBoolean, 0.0),
        }},
    {"mesh", MFn::kMesh, {}, true, true,
        {
            message("inMesh", "i"),
            message("outMesh", "o"),
            number("displaySmoothMesh", "dsm", N::kInt, 0.0),
            number("smoothLevel", "lev", N::kInt, 2.0),
            number("renderSmoothLevel", "rsl", N::kInt, 2.0),
            number("useSmoothPreviewForRender", "uspr", N::kBoolean, 1.0),
            number("osdVertBoundary", "ovb", N::kInt, 1.0),
            number("osdFvarBoundary", "ofb", N::kInt, 2.0),
            number("osdFvarPropagateCorners", "ofc", N::kBoolean, 0.0),
            number("osdSmoothTriangles", "ost", N::kBoolean, 0.0),
            number("osdCreaseMethod", "ocr", N::kInt, 0.0),
            text("currentUVSet", "cuvs", "map1"),
            text("displayColorChannel", "dcc", "Ambient+Diffuse"),
            number("visibleInReflections", "vir", N::kBoolean, 0.0),
            number("visibleInRefractions", "vif", N::kBoolean, 0.0),
            number("castsShadows", "csh", N::kBoolean, 1.0),
            number("receiveShadows", "rcsh", N::kBoolean, 1.0),
            number("primaryVisibility", "vis", N::kBoolean, 1.0),
            number("doubleSided", "ds", N::kBoolean, 1.0),
            number("backfaceCulling", "bck", N::kInt, 0.0),
            group("uvPivot", "pv", N::kDouble, {{"uvPivotX", "pvx"}, {"uvPivotY", "pvy"}}, {0.0, 0.0}),
            // A mesh saved without history holds its own points, edges, faces,
            // normals and uv points ("vrts", "edge", "face", "normals", "uvSetPoints").
            list("vrts", "vt", {{"vrtx", "vx"}, {"vrty", "vy"}, {"vrtz", "vz"}}, N::kFloat),
            list("edge", "ed", {{"edg1", "e1"}, {"edg2", "e2"}, {"edgh", "eh"}}, N::kInt),
            list("normals", "n", {{"normalx", "nx"}, {"normaly", "ny"}, {"normalz", "nz"}}, N::kFloat),
            list("pnts", "pt", {{"pntx", "px"}, {"pnty", "py"}, {"pntz", "pz"}}, N::kFloat),
            typed("face", "fc", MFnData::kInvalid, kArray),
            // The mesh's uv sets by name and points, as "uvSet[i].uvSetName".
            compound("uvSet", "uvst",
                {text("uvSetName", "uvsn", "map1"),
                    list("uvSetPoints", "uvsp", {{"uvSetPointsU", "uvspu"}, {"uvSetPointsV", "uvspv"}}, N::kFloat)},
                kArray),
        }},
    // NURBS surfaces: the surface comes from the creator feeding "create"
    // (or is the shape's own); the tessellation settings a renderer reads.
    {"nurbsSurface", MFn::kNurbsSurface, {}, true, true,
        {
            message("create", "cr"),
            message("worldSpace", "ws"),
            number("explicitTessellationAttributes", "eta", N::kBoolean, 1.0),
            number("modeU", "mu", N::kInt, 3.0),
            number("modeV", "mv", N::kInt, 3.0),
            number("numberU", "nu", N::kInt, 3.0),
            number("numberV", "nv", N::kInt, 3.0),
            number("edgeSwap", "es", N::kBoolean, 0.0),
            number("smoothEdge", "ues", N::kBoolean, 0.0),
            number("smoothEdgeRatio", "sdr", N::kDouble, 0.99),
            number("curvatureTolerance", "cvto", N::kInt, 2.0),
            number("castsShadows", "csh", N::kBoolean, 1.0),
            number("receiveShadows", "rcsh", N::kBoolean, 1.0),
            number("primaryVisibility", "vis", N::kBoolean, 1.0),
            number("visibleInReflections", "vir", N::kBoolean, 1.0),
            number("visibleInRefractions", "vif", N::kBoolean, 1.0),
            number("doubleSided", "ds", N::kBoolean, 1.0),
        }},
    {"makeNurbSphere", MFn::kDependencyNode, {}, false, false,
        {
            number("radius", "r", N::kDouble, 1.0),
            number("sections", "s", N::kInt, 8.0),
            number("spans", "nsp", N::kInt, 4.0),
            number("degree", "d", N::kInt, 3.0),
            message("outputSurface", "os"),
        }},
    {"makeNurbPlane", MFn::kDependencyNode, {}, false, false,
        {
            number("width", "w", N::kDouble, 1.0),
            number("lengthRatio", "lr", N::kDouble, 1.0),
            number("patchesU", "u", N::kInt, 1.0),
            number("patchesV", "v", N::kInt, 1.0),
            number("degree", "d", N::kInt, 3.0),
            message("outputSurface", "os"),
        }},
    // Subdivision surfaces: the cage is the mesh feeding the polyToSubdiv
    // node that feeds "create"; "depth" and "sampleCount" say how finely a
    // renderer should show it.
    {"subdiv", MFn::kSubdiv, {}, true, true,
        {
            message("create", "cr"),
            message("worldSubdiv", "ws"),
            number("depth", "dpt", N::kInt, 0.0),
            number("sampleCount", "sc", N::kInt, 4.0),
            number("castsShadows", "csh", N::kBoolean, 1.0),
            number("receiveShadows", "rcsh", N::kBoolean, 1.0),
            number("primaryVisibility", "vis", N::kBoolean, 1.0),
            number("doubleSided", "ds", N::kBoolean, 1.0),
        }},
    {"polyToSubdiv", MFn::kDependencyNode, {}, false, false,
        {
            message("inMesh", "im"),
            message("outSubdiv", "os"),
            number("maxPolyCount", "mpc", N::kInt, 1000.0),
            number("maxEdgesPerVert", "me", N::kInt, 32.0),
        }},
    {"polyPlane", MFn::kPolyPlane, kPolyCreator, false, false,
        join(kPolyPrimitive,
            {
                number("width", "w", N::kDouble, 1.0),
                number("height", "h", N::kDouble, 1.0),
                number("subdivisionsWidth", "sw", N::kInt, 10.0),
                number("subdivisionsHeight", "sh", N::kInt, 10.0),
                number("createUVs", "cuv", N::kInt, 1.0),
            })},
    {"polySphere", MFn::kPolySphere, kPolyCreator, false, false,
        join(kPolyPrimitive,
            {
                number("radius", "r", N::kDouble, 1.0),
                number("subdivisionsAxis", "sa", N::kInt, 20.0),
                number("subdivisionsHeight", "sh", N::kInt, 20.0),
                number("createUVs", "cuv", N::kInt, 1.0),
            })},
    {"polyDisc", MFn::kPolyPrimitive, kPolyCreator, false, false,
        join(kPolyPrimitive, {number("sides", "s", N::kInt, 3.0)})},
    {"polyCylinder", MFn::kPolyCylinder, kPolyCreator, false, false,
        join(kPolyPrimitive,
            {
                number("radius", "r", N::kDouble, 1.0),
                number("height", "h", N::kDouble, 2.0),
                number("subdivisionsAxis", "sa", N::kInt, 20.0),
                number("subdivisionsHeight", "sh", N::kInt, 1.0),
                number("subdivisionsCaps", "sc", N::kInt, 0.0),
                number("roundCap", "rcp", N::kBoolean, 0.0),
                number("createUVs", "cuv", N::kInt, 1.0),
            })},
    {"polyCone", MFn::kPolyPrimitive, kPolyCreator, false, false,
        join(kPolyPrimitive,
            {
                number("radius", "r", N::kDouble, 1.0),
                number("height", "h", N::kDouble, 2.0),
                number("subdivisionsAxis", "sa", N::kInt, 20.0),
                number("subdivisionsHeight", "sh", N::kInt, 1.0),
                number("subdivisionsCap", "sc", N::kInt, 0.0),
                number("roundCap", "rcp", N::kBoolean, 0.0),
                number("createUVs", "cuv", N::kInt, 1.0),
            })},
    {"polyCube", MFn::kPolyCube, kPolyCreator, false, false,
        join(kPolyPrimitive,
            {
                number("width", "w", N::kDouble, 1.0),
                number("height", "h", N::kDouble, 1.0),
                number("depth", "d", N::kDouble, 1.0),
                number("subdivisionsWidth", "sw", N::kInt, 1.0),
                number("subdivisionsHeight", "sh", N::kInt, 1.0),
                number("subdivisionsDepth", "sd", N::kInt, 1.0),
                number("createUVs", "cuv", N::kInt, 1.0),
            })},
    {"pointLight", MFn::kPointLight, kNonExtendedLight, true, true,
        join(kLight, {number("decayRate", "dr", N::kShort, 0.0), number("lightRadius", "lr", N::kFloat, 0.0)})},
    // Angles in radians: 40 and 0 degrees.
    {"spotLight", MFn::kSpotLight, kNonExtendedLight, true, true,
        join(kLight,
            {
                number("decayRate", "dr", N::kShort, 0.0),
                number("lightRadius", "lr", N::kFloat, 0.0),
                number("coneAngle", "ca", N::kDouble, 0.6981317007977318, kAngle),
                number("penumbraAngle", "pa", N::kDouble, 0.0, kAngle),
                number("dropoff", "dro", N::kDouble, 0.0),
            })},
    {"ambientLight", MFn::kAmbientLight, {MFn::kLight}, true, true,
        join(kLight, {number("ambientShade", "as", N::kFloat, 0.45)})},
    {"areaLight", MFn::kAreaLight, kNonExtendedLight, true, true,
        join(kLight, {number("decayRate", "dr", N::kShort, 0.0)})},
    {"directionalLight", MFn::kDirectionalLight, kNonExtendedLight, true, true,
        join(kLight, {number("decayRate", "dr", N::kShort, 0.0), number("lightAngle", "lang", N::kFloat, 0.0)})},
    {"lambert", MFn::kLambert, {}, false, false, kLambert},
    {"blinn", MFn::kBlinn, {MFn::kLambert}, false, false,
        join(kLambert,
            {
                color("specularColor", "sc", 0.5, 0.5, 0.5),
                number("eccentricity", "ec", N::kFloat, 0.3),
                number("specularRollOff", "sro", N::kFloat, 0.7),
                number("reflectivity", "rfl", N::kFloat, 0.5),
                color("reflectedColor", "rc", 0.0, 0.0, 0.0),
            })},
    {"phong", MFn::kPhong, {MFn::kLambert}, false, false,
        join(kLambert,
            {
                color("specularColor", "sc", 0.5, 0.5, 0.5),
                number("cosinePower", "cp", N::kFloat, 20.0),
                number("reflectivity", "rfl", N::kFloat, 0.5),
                color("reflectedColor", "rc", 0.0, 0.0, 0.0),
            })},
    // Shapes the host has whose geometry is not modelled here: a scene can hold
    // them (and a plug-in can find them by kind and name), nothing more.
    // A particle instancer holds its particles' data itself (instancer.cpp):
    // positions, rotations (in its angle unit, turned in its order), scales
    // and prototype indices, one element per particle; the prototypes arrive
    // from their "matrix" plugs.
    {"instancer", MFn::kInstancer, {}, true, false,
        {
            typed("inputHierarchy", "ih", MFnData::kMatrix, kArray),
            typed("position", "pos", MFnData::kVectorArray),
            typed("rotation", "rot", MFnData::kVectorArray),
            typed("scale", "sc", MFnData::kVectorArray),
            typed("objectIndex", "oi", MFnData::kDoubleArray),
            enumeration("rotationOrder", "ro", 0, kRotateOrders),
            enumeration("rotationAngleUnits", "rau", 0, {"degrees", "radians"}),
        }},
    {"standardSurface", MFn::kStandardSurface, {}, false, false,
        {
            number("base", "b", N::kFloat, 0.8),
            color("baseColor", "bc", 0.8, 0.8, 0.8),
            number("diffuseRoughness", "dr", N::kFloat, 0.0),
            number("metalness", "m", N::kFloat, 0.0),
            number("specular", "s", N::kFloat, 1.0),
            color("specularColor", "sc", 1.0, 1.0, 1.0),
            number("specularRoughness", "sr", N::kFloat, 0.2),
            number("specularIOR", "sior", N::kFloat, 1.5),
            number("transmission", "t", N::kFloat, 0.0),
            color("transmissionColor", "tc", 1.0, 1.0, 1.0),
            number("transmissionExtraRoughness", "ter", N::kFloat, 0.0),
            number("subsurface", "sss", N::kFloat, 0.0),
            color("subsurfaceColor", "sssc", 1.0, 1.0, 1.0),
            number("coat", "c", N::kFloat, 0.0),
            color("coatColor", "cc", 1.0, 1.0, 1.0),
            number("coatRoughness", "cr", N::kFloat, 0.1),
            number("emission", "e", N::kFloat, 0.0),
            color("emissionColor", "ec", 1.0, 1.0, 1.0),
            color("opacity", "o", 1.0, 1.0, 1.0),
            number("thinWalled", "tw", N::kBoolean, 0.0),
            color("outColor", "oc", 0.0, 0.0, 0.0),
        }},
    {"checker", MFn::kChecker, {MFn::kTexture2d}, false, false,
        join(kTexture,
            {
                color("color1", "c1", 1.0, 1.0, 1.0),
                color("color2", "c2", 0.0, 0.0, 0.0),
                number("contrast", "ct", N::kFloat, 1.0),
            })},
    {"grid", MFn::kGrid, {MFn::kTexture2d}, false, false,
        join(kTexture,
            {
                color("lineColor", "lc", 1.0, 1.0, 1.0),
                color("fillerColor", "fc", 0.0, 0.0, 0.0),
                number("uWidth", "uw", N::kFloat, 0.1),
                number("vWidth", "vw", N::kFloat, 0.1),
                number("contrast", "ct", N::kFloat, 1.0),
            })},
    {"file", MFn::kFileTexture, {MFn::kTexture2d}, false, false,
        join(join(kTexture,
                 {
                     text("fileTextureName", "ftn", ""),
                     text("colorSpace", "cs", "sRGB"),
                     number("ignoreColorSpaceFileRules", "ifr", N::kBoolean, 0.0),
                     number("uvTilingMode", "uvt", N::kInt, 0.0),
                     number("filterType", "ft", N::kInt, 3.0),
                     number("alphaIsLuminance", "ail", N::kBoolean, 0.0),
                     number("colorManagementEnabled", "cme", N::kBoolean, 1.0),
                     number("colorManagementConfigFileEnabled", "cmcf", N::kBoolean, 0.0),
                     text("colorManagementConfigFilePath", "cmcp", ""),
                     text("workingSpace", "ws", ""),
                     number("rotateUV", "ro", N::kFloat, 0.0, kAngle),
                     group("uvFilterSize", "fs", N::kFloat, {{"uvFilterSizeX", "fsx"}, {"uvFilterSizeY", "fsy"}},
                         {0.0, 0.0}),
                 }),
            kPlacement)},
    {"place2dTexture", MFn::kPlace2dTexture, {}, false, false,
        join(kPlacement,
            {
                number("rotateUV", "r", N::kFloat, 0.0, kAngle),
                group("uvCoord", "uv", N::kFloat, {{"uCoord", "u"}, {"vCoord", "v"}}, {0.0, 0.0}),
                group("outUV", "o", N::kFloat, {{"outU", "ou"}, {"outV", "ov"}}, {0.0, 0.0}),
                group("outUvFilterSize", "ofs", N::kFloat,
                    {{"outUvFilterSizeX", "ofsx"}, {"outUvFilterSizeY", "ofsy"}}, {0.0, 0.0}),
            })},
    {"shadingEngine", MFn::kShadingEngine, {MFn::kSet}, false, false,
        join(
            {
                color("surfaceShader", "ss", 0.0, 0.0, 0.0),
                color("volumeShader", "vs", 0.0, 0.0, 0.0),
                number("displacementShader", "ds", N::kFloat, 0.0),
                message("miMaterialShader", "mims"),
            },
            kSet)},
    {"objectSet", MFn::kSet, {}, false, false, kSet},
    {"renderLayer", MFn::kRenderLayer, {}, false, false,
        {
            number("global", "g", N::kBoolean, 0.0),
            number("renderable", "rndr", N::kBoolean, 1.0),
            number("renderLayerId", "rlid", N::kInt, 0.0),
        }},
    // The bookkeeping nodes every scene has. They hold no render content;
    // only what scene files connect is modelled, the values a file sets
    // beyond it are kept as written.
    {"renderLayerManager", MFn::kDependencyNode, {}, false, false,
        {
            number("currentRenderLayer", "crl", N::kShort, 0.0),
            number("renderLayerId", "rlmi", N::kInt, 0.0, kArray),
        }},
    {"displayLayerManager", MFn::kDependencyNode, {}, false, false,
        {
            number("currentDisplayLayer", "cdl", N::kShort, 0.0),
            number("displayLayerId", "dli", N::kInt, 0.0, kArray),
        }},
    {"displayLayer", MFn::kDisplayLayer, {}, false, false,
        {
            number("identification", "id", N::kShort, 0.0),
            enumeration("displayType", "dt", 0, {"normal", "template", "reference"}),
            number("visibility", "v", N::kBoolean, 1.0),
        }},
    {"groupId", MFn::kDependencyNode, {}, false, false, {number("groupId", "id", N::kInt, 0.0)}},
    {"materialInfo", MFn::kDependencyNode, {}, false, false,
        {
            message("shadingGroup", "sg"),
            message("material", "m"),
            message("texture", "t", kArray),
        }},
    {"partition", MFn::kDependencyNode, {}, false, false,
        {
            message("sets", "st", kArray),
            number("partitionType", "pt", N::kInt, 0.0),
            text("annotation", "an", ""),
        }},
    {"lightLinker", MFn::kDependencyNode, {}, false, false,
        {
            messagePairs("link", "lnk", {"light", "llnk"}, {"object", "olnk"}),
            messagePairs("ignore", "ign", {"lightIgnored", "lli"}, {"objectIgnored", "oli"}),
            messagePairs("shadowLink", "slnk", {"shadowLight", "sllk"}, {"shadowObject", "solk"}),
            messagePairs("shadowIgnore", "sign", {"shadowLightIgnored", "slli"}, {"shadowObjectIgnored", "soli"}),
        }},
    {"script", MFn::kDependencyNode, {}, false, false,
        {
            text("before", "b", ""),
            text("after", "a", ""),
            enumeration("scriptType", "st", 0,
                {"demand", "openClose", "guiOpenClose", "uiConfiguration", "softwareRender", "softwareFrameRender",
                    "time"}),
            enumeration("sourceType", "stp", 0, {"mel", "python"}),
        }},
    {"nodeGraphEditorInfo", MFn::kDependencyNode, {}, false, false,
        {
            compound("tabGraphInfo", "tgi",
                {text("tabName", "tn", ""),
                    numberPair("viewRectLow", "vl", {"viewRectLowX", "vlx"}, {"viewRectLowY", "vly"}),
                    numberPair("viewRectHigh", "vh", {"viewRectHighX", "vhx"}, {"viewRectHighY", "vhy"})},
                kArray),
        }},
    {"time", MFn::kDependencyNode, {}, false, false,
        {
            number("outTime", "o", N::kDouble, 1.0),
            number("unwarpedTime", "unw", N::kDouble, 1.0),
        }},
    {"colorManagementGlobals", MFn::kDependencyNode, {}, false, false,
        {
            number("cmEnabled", "cme", N::kBoolean, 1.0),
            number("configFileEnabled", "cfe", N::kBoolean, 0.0),
            text("configFilePath", "cfp", ""),
            text("workingSpaceName", "wsn", "scene-linear Rec.709-sRGB"),
            text("viewTransformName", "vtn", ""),
        }},
    // Lists of the scene's shaders, textures, utilities and lights, each a message array.
    {"defaultShaderList", MFn::kDependencyNode, {}, false, false, {message("shaders", "s", kArray)}},
    {"defaultTextureList", MFn::kDependencyNode, {}, false, false, {message("textures", "tx", kArray)}},
    {"defaultRenderUtilityList", MFn::kDependencyNode, {}, false, false, {message("utilities", "u", kArray)}},
    {"defaultRenderingList", MFn::kDependencyNode, {}, false, false, {message("rendering", "r", kArray)}},
    {"postProcessList", MFn::kDependencyNode, {}, false, false, {message("postProcesses", "p", kArray)}},
    {"lightList", MFn::kDependencyNode, {}, false, false, {message("lights", "l", kArray)}},
    {"renderGlobalsList", MFn::kDependencyNode, {}, false, false, {message("renderGlobals", "rg", kArray)}},
    {"shapeEditorManager", MFn::kDependencyNode, {}, false, false, {}},
    {"poseInterpolatorManager", MFn::kDependencyNode, {}, false, false, {}},
    {"hardwareRenderingGlobals", MFn::kDependencyNode, {}, false, false, {}},
    {"hwRenderGlobals", MFn::kDependencyNode, {}, false, false, {}},
    {"ikSystem", MFn::kDependencyNode, {}, false, false, {}},
    // Picks a mesh's uv set by name for the textures it feeds.
    {"uvChooser", MFn::kDependencyNode, {}, false, false,
        {
            text("uvSets", "uvs", "", kArray),
            group("outUv", "ouv", N::kFloat, {{"outU", "ou"}, {"outV", "ov"}}, {0.0, 0.0}),
            group("outVertexUvOne", "ov1", N::kFloat, {{"outVertexUvOneU", "ov1u"}, {"outVertexUvOneV", "ov1v"}},
                {0.0, 0.0}),
        }},
    {"unitConversion", MFn::kUnitConversion, {}, false, false,
        {
            number("conversionFactor", "cf", N::kDouble, 1.0),
            number("input", "i", N::kDouble, 0.0),
            number("output", "o", N::kDouble, 0.0),
        }},
    {"renderGlobals", MFn::kDependencyNode, {}, false, false,
        {
            text("currentRenderer", "ren", "mayaSoftware"),
            text("imageFilePrefix", "ifp", ""),
            number("startFrame", "fs", N::kDouble, 1.0),
            number("endFrame", "ef", N::kDouble, 10.0),
            number("byFrameStep", "bfs", N::kDouble, 1.0),
            number("animation", "an", N::kBoolean, 0.0),
            number("imageFormat", "if", N::kInt, 7.0),
            number("extensionPadding", "ep", N::kInt, 1.0),
            number("outFormatControl", "oft", N::kInt, 0.0),
            text("imfPluginKey", "ifk", ""),
            message("resolution", "res"),
        }},
    {"resolution", MFn::kDependencyNode, {}, false, false,
        {
            number("width", "w", N::kInt, 640.0),
            number("height", "h", N::kInt, 480.0),
            number("deviceAspectRatio", "dar", N::kFloat, 1.333f),
            number("pixelAspect", "pa", N::kFloat, 1.0),
        }},
};

} // namespace

// Fills the scene's type table from kTypes. The tables above are built during the program's static
// initialisation, so this must run after that: called from another source file's static
// initialiser, it could find them still empty. A second call builds new types and replaces the
// registered ones under the same names.
void buildTypes()
{
    for (const TypeRow& row : kTypes) {
        // Copies the row's extra kinds and makes the common attributes straight away, so the type
        // already has those when the loop below starts.
        TypeBuilder type(row.name, row.fn, row.fns, row.dag, row.shape);
        // The row's own attributes follow the common ones in table order. A row with an empty
        // list, such as "ikSystem", ends up with just the six that every node has.
        for (const AttributeRow& attribute : row.attributes)
            type.add(make(attribute));
        // Registered last, once the attribute list is complete; leaving this out would drop the
        // type when the builder is destroyed at the end of the iteration.
        type.done();
    }
}

} // namespace tovra_host::detail
