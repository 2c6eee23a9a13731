// Extension attributes on Maya's own node classes (see extensions.h).

#include "src/extensions.h"

#include <maya/MNodeClass.h>
#include <maya/MObject.h>
#include <maya/MString.h>

#include <cstring>
#include <initializer_list>
#include <utility>

#include <ox/ds/hashmap.h>
#include <ox/log.h>

#include "src/node_attributes.h"
#include "src/predicates.h"
#include "src/node_type_info.h"

namespace ox::tovra_maya {

namespace {

// Given to pAPIerror together with __LINE__ in extendMayaNodes, so that a Maya API error names its
// place in the source.
constexpr const char* kSource = "maya/src/extensions";

using TextListMap = ox::ds::HashMap<ox::String, ox::ds::Vector<ox::String>>;
using TextRows = std::initializer_list<std::pair<const char*, std::initializer_list<const char*>>>;

// Copies every literal into owned ox::String objects. The nested initializer lists live only until
// the call's full expression ends, so the table must not keep pointers or references into them.
TextListMap makeTable(TextRows rows)
{
    TextListMap table;
    for (const auto& [key, texts] : rows) {
        ox::ds::Vector<ox::String> list;
        for (const char* text : texts)
            list.push_back(ox::String(text));
        table.set(ox::String(key), list);
    }
    return table;
}

// The ids of each enum attribute, keyed by the attribute's long name. The label table has the same
// keys, with as many texts per key and in the same order: the second id of "tovraDiffraction" is
// "atEnd" and its second label is "Enabled". An id that is added, removed or moved here needs the
// same change there, because the two lists go to the enum factory side by side.
const TextListMap& extensionEnumValueTable()
{
    // Built on the first call, not at load, so a caller that runs during another file's static
    // initialization still finds a filled table. The language makes this first construction happen
    // once, even with several threads.
    static const TextListMap table = makeTable({
        {"tovraExposureMode", {"aperture", "shutter", "both", "manual"}},
        {"tovraLensType", {"pinhole", "thin", "thick"}},
        {"tovraAperture", {"circular", "straight"}},
        {"tovraDiffraction", {"never", "atEnd"}},
        {"tovraBloom", {"never", "eachLevel", "atEnd"}},
        {"tovraOutput", {"absolute", "scaleByArea"}},
        {"tovraRounding", {"relative", "absolute"}},
        {"tovraNormals", {"smooth", "flat", "recompute"}},
        {"tovraTerminator", {"smooth", "geometric"}},
        {"tovraSubdivScheme", {"catmark", "bilinear"}},
        {"tovraShape", {"rectangle", "disk", "polygon"}},
    });
    return table;
}

// Labels for the ids of extensionEnumValueTable, matched by position. These texts are the display
// side; the defaults in the rows below are given as ids, never as labels.
const TextListMap& extensionEnumLabelTable()
{
    static const TextListMap table = makeTable({
        {"tovraExposureMode",
            {"A (Aperture Priority)", "S (Shutter Priority)", "A+S (Modulate ISO)", "M (Manual)"}},
        {"tovraLensType", {"Pinhole", "Thin", "Thick"}},
        {"tovraAperture", {"Circular", "Straight Blades"}},
        {"tovraDiffraction", {"Disabled", "Enabled"}},
        {"tovraBloom", {"Never", "At each level", "At end of rendering"}},
        {"tovraOutput", {"Absolute", "Scale by Area"}},
        {"tovraRounding", {"Relative", "Absolute"}},
        {"tovraNormals", {"Smooth", "Flat", "Recompute"}},
        {"tovraTerminator", {"Smooth", "Geometric"}},
        {"tovraSubdivScheme", {"Catmark", "Bilinear"}},
        {"tovraShape", {"Rectangle", "Disk", "Polygon"}},
    });
    return table;
}

// The node types listed for each message attribute, keyed by its long name. Every message and
// messageArray row made below has an entry, but create() does not consult this table: a new
// message row without an entry is still created, and hasConcreteTypes then answers false for it.
const TextListMap& concreteTypeTable()
{
    static const TextListMap table = makeTable({
        {"tovraEmitter", {"tovraEmitter"}},
        {"tovraCamera", {"tovraCamera"}},
        {"tovraLens", {"tovraThinLens", "tovraThickLens"}},
        {"tovraSensor", {"tovraSensor"}},
        {"tovraTonemapping", {"tovraAces", "tovraCameraResponse", "tovraFalseColor", "tovraFilmicHable", "tovraReinhard"}},
        {"tovraLensFilters", {"tovraNdFilter", "tovraGratingFilter"}},
        {"tovraIesLight", {"tovraIesLight"}},
        {"tovraDisplacement", {"tovraDisplacementMap"}},
        {"tovraGrass", {"tovraGrass"}},
    });
    return table;
}

// A copy whose elements share the stored texts; empty when there is no entry.
ox::ds::Vector<ox::String> lookup(const TextListMap& table, const ox::String& name)
{
    // The pointer leads into the static table; returning by value means no caller ever holds a
    // reference to it.
    const ox::ds::Vector<ox::String>* found = table.find(name);
    return found ? *found : ox::ds::Vector<ox::String>();
}

// Picks the factory that create() calls. Message and MessageArray use the same factory and differ
// in one flag.
enum class Kind { Real, UInt, Bool, Enum, Message, MessageArray };

// One extension attribute. Numbers: default, min, max, soft min, soft max
// (a bool's default is value != 0); enums give their default id.
struct Row {
    Kind kind;
    // The text pointers are not owned. The builders below store what they are given, so pass
    // string literals or texts that outlive the call to create().
    const char* longName;
    const char* niceName;
    // Integer settings are held as double too and cast back in create(). That is exact for whole
    // numbers of this size; the largest integer bound here is 4096.
    double value = 0;
    double min = 0;
    double max = 0;
    double softMin = 0;
    double softMax = 0;
    // Set by enumeration() alone and read only for Kind::Enum; null in the other rows.
    const char* defaultId = nullptr;
};

// The arguments follow the field order of Row, which is filled by position. For "tovraEV" the
// numbers 14, 1, 30, 5, 15 mean default 14, limits 1 to 30 and soft range 5 to 15. Reordering the
// fields of Row would silently swap these numbers, since they are all doubles.
Row real(const char* l, const char* n, double v, double mn, double mx, double smn, double smx)
{
    return {Kind::Real, l, n, v, mn, mx, smn, smx};
}
Row uint(const char* l, const char* n, double v, double mn, double mx, double smn, double smx)
{
    return {Kind::UInt, l, n, v, mn, mx, smn, smx};
}
Row boolean(const char* l, const char* n, bool v)
{
    return {Kind::Bool, l, n, v ? 1.0 : 0.0};
}
Row enumeration(const char* l, const char* n, const char* defaultId)
{
    // The five zeros fill value to softMax, so that the id lands in defaultId, the last field.
    return {Kind::Enum, l, n, 0, 0, 0, 0, 0, defaultId};
}
Row message(const char* l, const char* n)
{
    return {Kind::Message, l, n};
}
Row messageArray(const char* l, const char* n)
{
    return {Kind::MessageArray, l, n};
}

// A failed attribute is reported by its factory; the next one is still made.
void create(const Row& row, const nodes::NodeTypeInfo& scratch, MNodeClass& nodeClass)
{
    const nodes::NodeTypeInfo* info = &scratch;
    const MString longName(row.longName);
    // A class whose marker failed to be added last time may hold some of the
    // others already: those are not added twice.
    if (nodeClass.hasAttribute(longName))
        return;
    const MString niceName(row.niceName);
    // A null object, passed to the factories in place of a parent attribute; the attribute goes to
    // nodeClass instead.
    const MObject none;
    switch (row.kind) {
    case Kind::Real:
        nodes::addRealAttribute(info, longName, niceName, none, true, false, &nodeClass, row.value, row.min, row.max,
            row.softMin, row.softMax);
        break;
    case Kind::UInt:
        nodes::addUIntAttribute(info, longName, niceName, none, true, false, &nodeClass, static_cast<i64>(row.value),
            static_cast<i64>(row.min), static_cast<i64>(row.max), static_cast<i64>(row.softMin),
            static_cast<i64>(row.softMax));
        break;
    case Kind::Bool:
        nodes::addBoolAttribute(info, longName, niceName, none, true, false, &nodeClass, row.value != 0);
        break;
    case Kind::Enum: {
        // The enum lists are found by long name alone, without the class. Light classes that share
        // "tovraOutput" therefore share its ids, and an enum row whose name is missing from the
        // tables would reach the factory with empty lists.
        const ox::String key(row.longName);
        nodes::addEnumAttribute(info, longName, niceName, none, true, false, &nodeClass, ox::String(row.defaultId),
            extensionEnumValues(key), extensionEnumLabels(key));
        break;
    }
    case Kind::Message:
        nodes::addMessageAttribute(info, longName, niceName, none, true, false, &nodeClass);
        break;
    case Kind::MessageArray:
        // The second true is the only difference from the single message above: it asks for an
        // array, as "tovraLensFilters" needs to hold several filters.
        nodes::addMessageAttribute(info, longName, niceName, none, true, true, &nodeClass);
        break;
    }
}

// Rows are created in list order. Each caller puts its marker attribute first.
void createAll(std::initializer_list<Row> rows, MNodeClass& nodeClass)
{
    // The scratch record names no registered type, so the enum factories
    // record nothing in the registry: the tables above are the record.
    const nodes::NodeTypeInfo scratch;
    for (const Row& row : rows)
        create(row, scratch, nodeClass);
}

// The class of that name, or false (logged by the caller) when Maya has none.
bool sameTypeName(const MNodeClass& nodeClass, const char* name)
{
    // Building an MNodeClass from an unknown name does not stop the caller, so the name it reports
    // back is what tells whether the class was found.
    return nodeClass.typeName() == name;
}

// For classes that must exist in Maya: a missing one is an error and a failure, unlike in
// openTableClass, where it is skipped. The marker must be the long name of one of the rows, or a
// reload would go through the whole list again.
MStatus extendNamedClass(const char* className, const char* marker, std::initializer_list<Row> rows)
{
    // The braces matter: with parentheses, MNodeClass nodeClass(MString(className)) would declare
    // a function.
    MNodeClass nodeClass{MString(className)};
    if (!sameTypeName(nodeClass, className)) {
        ox::logError("Cannot extend class '%s'.", className);
        return MS::kFailure;
    }
    // The plug-in never removes its extension attributes: after an unload and
    // reload within one Maya session they are still there.
    if (nodeClass.hasAttribute(MString(marker)))
        return MS::kSuccess;
    createAll(rows, nodeClass);
    // Success means that the class was found and every row was tried. An attribute that its
    // factory could not add does not change the result.
    return MS::kSuccess;
}

// Opens the row's class for the table extenders; false (logged) when Maya has
// no such class, or when it already carries the marker. A class that is absent
// belongs to a plug-in this Maya has not loaded (aiPhotometricLight without
// its renderer): a note, not an error. A class Maya has under another name is
// an error.
bool openTableClass(MNodeClass& nodeClass, const char* typeName, const char* marker)
{
    if (!sameTypeName(nodeClass, typeName)) {
        if (nodeClass.typeName().length() == 0)
            ox::logInfo("Cannot extend class '%s'", typeName);
        else
            ox::logError("Cannot extend class '%s'", typeName);
        return false;
    }
    // True tells the caller to add its attributes. A class that is already extended gives false
    // without a log line, as it is the normal case after a reload.
    return !nodeClass.hasAttribute(MString(marker));
}

} // namespace

ox::ds::Vector<ox::String> extensionEnumValues(const ox::String& name)
{
    return lookup(extensionEnumValueTable(), name);
}

ox::ds::Vector<ox::String> extensionEnumLabels(const ox::String& name)
{
    return lookup(extensionEnumLabelTable(), name);
}

ox::ds::Vector<ox::String> concreteTypesOf(const ox::String& name)
{
    return lookup(concreteTypeTable(), name);
}

// No stored list is empty, so this is true exactly when extensionEnumValues would return
// something, but without copying the list.
bool hasExtensionEnumValues(const ox::String& name)
{
    return extensionEnumValueTable().contains(name);
}

bool hasExtensionEnumLabels(const ox::String& name)
{
    return extensionEnumLabelTable().contains(name);
}

bool hasConcreteTypes(const ox::String& name)
{
    return concreteTypeTable().contains(name);
}

// Attribute names are unique per class, not across classes: "tovraRadius" here defaults to 4
// within 0.1 to 30, while polyCube and spotLight have their own with other ranges. Enum names are
// different, since their lists are shared by name.
MStatus extendCamera()
{
    return extendNamedClass("camera", "tovraExposureMode",
        {
            enumeration("tovraExposureMode", "Mode", "both"),
            real("tovraEV", "EV", 14, 1, 30, 5, 15),
            real("tovraFStop", "fStop", 5.6, 0.0001, 100000000000.0, 1, 32),
            real("tovraShutter", "Shutter", 522.45, 0.0001, 64000, 20, 200),
            real("tovraIso", "ISO", 100, 0.00001, 100000000, 100, 1600),
            real("tovraSharpness", "Sharpness", 50, 0.00001, 100, 0.00001, 100),
            message("tovraTonemapping", "Tonemapping"),
            enumeration("tovraBloom", "Apply Bloom", "never"),
            real("tovraBloomUniform", "Uniform", 0.5, 0, 1, 0, 1),
            real("tovraBloomVertical", "Vertical", 0, 0, 1, 0, 1),
            enumeration("tovraLensType", "Type", "thin"),
            real("tovraRadius", "Radius", 4, 0.1, 30, 0.1, 30),
            real("tovraThickness", "Thickness", 0.1, 0.0001, 20, 0.0001, 20),
            boolean("tovraDispersion", "Dispersion", true),
            real("tovraAbbe", "Abbe", 30, 1, 100, 1, 100),
            real("tovraNaturalVignetting", "Natural", 0, 0, 100, 0, 100),
            real("tovraOpticalVignetting", "Optical", 0, 0, 400, 0, 100),
            boolean("tovraUseFocusDist", "Use Focus Dist.", false),
            real("tovraFocusDist", "Focus Dist.", 10, 0, 1000000000, 1, 100),
            enumeration("tovraAperture", "Aperture", "circular"),
            uint("tovraBlades", "Blades", 6, 3, 16, 3, 16),
            real("tovraRotation", "Rotation", 60, 0, 360, 0, 360),
            enumeration("tovraDiffraction", "Diffraction", "never"),
            messageArray("tovraLensFilters", "Filters"),
            message("tovraCamera", "Camera"),
            message("tovraLens", "Lens"),
            message("tovraSensor", "Sensor"),
        });
}

// Every switch defaults to true, so a transform that nobody has edited has them all on.
MStatus extendTransform()
{
    return extendNamedClass("transform", "tovraVisibleToCamera",
        {
            boolean("tovraVisibleToCamera", "Visible to Camera", true),
            boolean("tovraVisibleInReflection", "Visible in Reflection", true),
            boolean("tovraVisibleInRefraction", "Visible in Refraction", true),
            boolean("tovraVisibleToIndirect", "Visible to Indirect", true),
            boolean("tovraCastShadows", "Cast Shadows", true),
        });
}

// The enum defaults must be ids from extensionEnumValueTable, such as "catmark", not the label
// "Catmark".
MStatus extendMesh()
{
    return extendNamedClass("mesh", "tovraExportTangents",
        {
            boolean("tovraExportTangents", "Export Tangents", false),
            message("tovraDisplacement", "Displacement"),
            message("tovraGrass", "Grass"),
            enumeration("tovraTerminator", "Terminator", "smooth"),
            enumeration("tovraNormals", "Normals", "smooth"),
            real("tovraSmoothAngle", "Smooth Angle", 40, 0, 180, 0, 180),
            enumeration("tovraSubdivScheme", "Scheme", "catmark"),
            uint("tovraSubdivMaxMemory", "Max. Memory", 128, 0, 4096, 0, 256),
            boolean("tovraSubdivTesselate", "Tesselate", false),
        });
}

MStatus extendPrimitives()
{
    for (const PolyPrimitiveInfo& row : polyPrimitiveTypes()) {
        // Points into the table row's own string, so it is valid for this iteration only.
        const char* typeName = row.mayaType.buf();
        MNodeClass nodeClass{MString(typeName)};
        // The marker is the attribute that every primitive class gets, so it works for cubes,
        // planes and the rest alike.
        if (!openTableClass(nodeClass, typeName, "tovraRenderPerfect"))
            continue;
        const bool cube = std::strcmp(typeName, "polyCube") == 0;
        const bool plane = std::strcmp(typeName, "polyPlane") == 0;
        const nodes::NodeTypeInfo scratch;
        create(boolean("tovraRenderPerfect", "Render Perfect", false), scratch, nodeClass);
        // polyCube ends up with three attributes (render perfect, rounding, radius), polyPlane
        // with three others (render perfect, clip plane, opaque), and each remaining class with
        // "tovraRenderPerfect" alone.
        if (cube) {
            create(enumeration("tovraRounding", "Rounding", "relative"), scratch, nodeClass);
            create(real("tovraRadius", "Radius", 0, 0, 100000000000.0, 0, 1), scratch, nodeClass);
        }
        if (plane) {
            create(boolean("tovraClipPlane", "Render as Clip Plane", false), scratch, nodeClass);
            create(boolean("tovraClipPlaneOpaque", "Opaque", false), scratch, nodeClass);
        }
    }
    // Skipped classes are logged by openTableClass and do not count as a failure.
    return MS::kSuccess;
}

// Each light class gets the multiplier, then what suits its type: areaLight adds shape, sides,
// output and emitter; spotLight adds radius, output, emitter and IES light; directionalLight adds
// size and output. Any other class in the table has the multiplier only, which is why that
// attribute is the marker.
MStatus extendLights()
{
    for (const TypeNameEntry& row : supportedLightTypes()) {
        const char* typeName = row.typeName.buf();
        MNodeClass nodeClass{MString(typeName)};
        if (!openTableClass(nodeClass, typeName, "tovraMultiplier"))
            continue;
        // Compares the characters, since the name comes from the table's own string and not from
        // these literals.
        const bool area = std::strcmp(typeName, "areaLight") == 0;
        const bool spot = std::strcmp(typeName, "spotLight") == 0;
        const bool directional = std::strcmp(typeName, "directionalLight") == 0;
        const nodes::NodeTypeInfo scratch;
        create(real("tovraMultiplier", "Multiplier", 1, 0, 100000000000.0, 0, 10), scratch, nodeClass);
        if (area) {
            create(enumeration("tovraShape", "Shape", "rectangle"), scratch, nodeClass);
            create(uint("tovraSides", "Sides", 4, 0, 1000, 2, 12), scratch, nodeClass);
        }
        if (spot)
            create(real("tovraRadius", "Radius", 0, 0, 1000000, 0, 100), scratch, nodeClass);
        if (directional)
            create(real("tovraSize", "Size", 1, 0, 1000000, 0, 10), scratch, nodeClass);
        if (area || spot || directional)
            create(enumeration("tovraOutput", "Output", "absolute"), scratch, nodeClass);
        if (area || spot)
            create(message("tovraEmitter", "Emitter Override"), scratch, nodeClass);
        if (spot)
            create(message("tovraIesLight", "IES Light"), scratch, nodeClass);
    }
    return MS::kSuccess;
}

MStatus extendMayaNodes()
{
    // Pairs an extender with the text logged when it fails.
    struct Extender {
        MStatus (*run)();
        const char* failure;
    };
    static const Extender kExtenders[] = {
        {extendCamera, "Failed to extend Maya camera with Tovra attributes."},
        {extendTransform, "Failed to extend Maya transform with Tovra attributes."},
        {extendMesh, "Failed to extend Maya mesh with Tovra attributes."},
        {extendPrimitives, "Failed to extend Maya primitives with Tovra attributes."},
        {extendLights, "Failed to extend Maya lights with Tovra attributes."},
    };
    bool allSucceeded = true;
    for (const Extender& extender : kExtenders) {
        // A failure does not end the loop. If "mesh" cannot be extended, primitives and lights
        // still are, and the function returns failure at the end.
        const MStatus status = extender.run();
        if (status != MS::kSuccess) {
            ox::logError("%s", extender.failure);
            // The line number is the same for all the extenders, so the message logged just before
            // is what tells them apart.
            status.pAPIerror(kSource, __LINE__);
            allSucceeded = false;
        }
    }
    // Only the camera, transform and mesh extenders can turn this into a failure, as the two table
    // extenders return success in every case.
    return allSucceeded ? MStatus(MS::kSuccess) : MStatus(MS::kFailure);
}

} // namespace ox::tovra_maya
