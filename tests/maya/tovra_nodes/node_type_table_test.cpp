// The node-type records and the registry: every row as a table, its base
// types against the node definitions', the counts start-up relies on, the
// registry functions and the record's copy semantics.

#include <maya/MTypeId.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <tovra_sdk/handles.h>

#include "src/node_type_info.h"

using namespace ox::tovra_maya::nodes;

namespace {

// One expected record, written out by hand so that the table is compared with values that are not
// computed from it. The engine name, classification, draw classification and registrant id are not
// listed, because the tests derive them from mayaTypeName, deprecated and family.
struct ExpectedRow {
    const char* mayaTypeName;
    // The number that MTypeId combines with kTypeIdPrefix into the full id. Saved scenes refer to
    // node types by id, so a number must stay with its type once it is in use.
    unsigned int n;
    bool deprecated;
    // Selects the example in expectedClassification and the override a type must have: "S" and "T"
    // a surface override, "TS" and "R" a shading override, "U" neither. A family unknown there is
    // reported as a test failure.
    std::string family;
};

// clang-format off
const std::vector<ExpectedRow> kRows = {
    {"tovraAces", 93, false, "U"},
    {"tovraAlbedoPass", 53, false, "U"},
    {"tovraAlphaPass", 62, false, "U"},
    {"tovraAreaLight", 120, false, "U"},
    {"tovraBeautyPass", 1, false, "U"},
    {"tovraBeautyPassDev2", 121, true, "U"},
    {"tovraBeautyPassOrvaneDev", 122, true, "U"},
    {"tovraBevel", 109, false, "U"},
    {"tovraBitmapTexture", 123, true, "T"},
    {"tovraBlendMaterial", 51, false, "S"},
    {"tovraBlobSystem", 124, true, "U"},
    {"tovraBox", 125, false, "U"},
    {"tovraBumpMap", 2, false, "TS"},
    {"tovraCamera", 3, false, "U"},
    {"tovraCameraResponse", 94, false, "U"},
    {"tovraCarPaint", 118, false, "S"},
    {"tovraCeramic", 73, true, "S"},
    {"tovraChecker", 4, false, "TS"},
    {"tovraClipPlane", 126, false, "U"},
    {"tovraColor", 58, false, "TS"},
    {"tovraColorBlend", 89, false, "T"},
    {"tovraColorDome", 6, false, "U"},
    {"tovraColorRamp", 114, false, "T"},
    {"tovraCompare", 115, false, "U"},
    {"tovraComplexIor", 66, false, "T"},
    {"tovraComplexLayer", 70, true, "T"},
    {"tovraComplexMaterial", 69, true, "S"},
    {"tovraComplexSheet", 71, true, "S"},
    {"tovraConductor", 8, false, "S"},
    {"tovraCylinder", 127, false, "U"},
    {"tovraDateTime", 9, false, "U"},
    {"tovraDecimalTime", 80, false, "U"},
    {"tovraDielectric", 10, false, "S"},
    {"tovraDir", 59, false, "U"},
    {"tovraDirectionalLight", 128, false, "U"},
    {"tovraDisk", 12, false, "U"},
    {"tovraDisplacementMap", 101, false, "TS"},
    {"tovraEmitter", 14, false, "S"},
    {"tovraEmitterProjector", 47, false, "U"},
    {"tovraFalseColor", 95, false, "U"},
    {"tovraFalsePass", 106, true, "U"},
    {"tovraFileTexture", 15, false, "TS"},
    {"tovraFilmGrain", 97, false, "U"},
    {"tovraFilmicHable", 96, false, "U"},
    {"tovraFilterCaustics", 16, false, "U"},
    {"tovraFlakes", 116, false, "T"},
    {"tovraGlass", 55, true, "S"},
    {"tovraGrass", 107, false, "U"},
    {"tovraGrassPlane", 129, true, "U"},
    {"tovraGratingFilter", 11, false, "U"},
    {"tovraGrid", 76, false, "TS"},
    {"tovraGroundPlane", 77, false, "U"},
    {"tovraHair", 130, true, "U"},
    {"tovraIesLight", 102, false, "U"},
    {"tovraImageDome", 17, false, "U"},
    {"tovraInputImagePath", 18, false, "U"},
    {"tovraInputPath", 19, false, "U"},
    {"tovraInstancer", 131, false, "U"},
    {"tovraInvert", 83, false, "U"},
    {"tovraLambert", 20, true, "S"},
    {"tovraLayer", 21, false, "U"},
    {"tovraLightPass", 105, false, "U"},
    {"tovraLiveLights", 104, false, "U"},
    {"tovraLocation", 22, false, "U"},
    {"tovraMaterialPass", 49, false, "U"},
    {"tovraMayaTexform", 23, false, "R"},
    {"tovraMetal", 74, true, "S"},
    {"tovraNdFilter", 24, false, "U"},
    {"tovraNoise", 110, false, "T"},
    {"tovraNormalMap", 25, false, "TS"},
    {"tovraNormalPass", 26, false, "U"},
    {"tovraNumber", 60, false, "U"},
    {"tovraObjectPass", 50, false, "U"},
    {"tovraOrenNayar", 27, false, "S"},
    {"tovraOutputImagePath", 28, false, "U"},
    {"tovraOutputPath", 29, false, "U"},
    {"tovraPbr", 84, false, "S"},
    {"tovraPercent", 92, false, "U"},
    {"tovraPlane", 132, false, "U"},
    {"tovraPlastic", 72, true, "S"},
    {"tovraPointLight", 133, false, "U"},
    {"tovraPolygon", 134, false, "U"},
    {"tovraPolypropylene", 78, true, "S"},
    {"tovraPrincipled", 85, true, "S"},
    {"tovraQuickMaterial", 99, false, "S"},
    {"tovraRampInOut", 30, false, "U"},
    {"tovraRandomColor", 31, false, "T"},
    {"tovraRandomNumber", 108, false, "U"},
    {"tovraRegion", 52, false, "U"},
    {"tovraReinhard", 64, false, "U"},
    {"tovraRenderFlags", 57, false, "U"},
    {"tovraRgbXform", 32, false, "TS"},
    {"tovraRibbon", 135, true, "U"},
    {"tovraScalarOp", 86, false, "U"},
    {"tovraScalarToVector", 33, false, "U"},
    {"tovraScatter", 34, true, "U"},
    {"tovraScattering", 35, false, "U"},
    {"tovraScratches", 117, false, "T"},
    {"tovraSensor", 36, false, "U"},
    {"tovraSensorNoise", 98, false, "U"},
    {"tovraSettings", 37, false, "U"},
    {"tovraShadowPass", 65, false, "U"},
    {"tovraSheet", 38, false, "S"},
    {"tovraSkyDome", 68, false, "U"},
    {"tovraSmoothNormals", 81, true, "U"},
    {"tovraSpd", 90, false, "T"},
    {"tovraSpectrum", 39, true, "U"},
    {"tovraSphere", 136, false, "U"},
    {"tovraSpheres", 137, true, "U"},
    {"tovraSpotLight", 138, false, "U"},
    {"tovraString", 61, false, "U"},
    {"tovraSubdivision", 103, false, "U"},
    {"tovraSubsurface", 79, false, "S"},
    {"tovraSun", 67, false, "U"},
    {"tovraTangentPass", 54, false, "U"},
    {"tovraTemperature", 91, false, "T"},
    {"tovraTerrain", 139, true, "U"},
    {"tovraTexform", 40, false, "R"},
    {"tovraThickLens", 41, false, "U"},
    {"tovraThicknessMap", 42, false, "T"},
    {"tovraThinFilm", 5, false, "U"},
    {"tovraThinLens", 43, false, "U"},
    {"tovraTimeSpan", 44, true, "U"},
    {"tovraTriplanar", 111, false, "T"},
    {"tovraUber", 87, false, "S"},
    {"tovraUrethane", 75, true, "S"},
    {"tovraUvPass", 113, false, "U"},
    {"tovraVectorOp", 88, false, "U"},
    {"tovraVectorToScalar", 45, false, "U"},
    {"tovraVisionTone", 119, false, "U"},
    {"tovraVolumetricMaterial", 100, false, "S"},
    {"tovraVoronoi", 112, false, "T"},
    {"tovraWater", 56, true, "S"},
    {"tovraZPass", 46, false, "U"},};
// clang-format on

std::string text(const MString& s) { return s.asUTF8(); }

// Loads the node definitions on the first call and hands out the same scene afterwards, so
// checking 134 rows costs a single load.
const ox::tovra_sdk::Scene& definitions()
{
    // The initializer runs once per process, so a failed load is reported only in the test that
    // calls first. Later callers get the same scene without a second report and would notice only
    // through the base types they compare.
    static const ox::tovra_sdk::Scene scene = [] {
        ox::tovra_sdk::Scene s;
        EXPECT_TRUE(s.loadDefs());
        return s;
    }();
    return scene;
}

// The host names of every ancestor the node definitions give the engine
// type, without the root every type shares.
std::set<std::string> definedBases(const std::string& engineType)
{
    std::set<std::string> out;
    const ox::tovra_sdk::Node def = definitions().findDef(engineType.c_str());
    // A type that the definitions do not know gives an empty list instead of an error. Its record
    // then matches only if it names no base types either.
    const ox::StringVector list = def ? def.bases() : ox::StringVector();
    for (ox::u64 i = 0; i < list.size(); ++i) {
        std::string base = list[i].buf();
        if (base == "node")
            continue;
        // Definition names start with a lower-case ASCII letter, which this arithmetic relies on.
        // A definition called "checker" becomes "Checker" here and "tovraChecker" on the next
        // line, the form the records use.
        base[0] = static_cast<char>(base[0] - 'a' + 'A');
        out.insert("tovra" + base);
    }
    return out;
}

// Keeps the order and any duplicates of the record's list, because the caller compares the size of
// this vector with that of a set made from it.
std::vector<std::string> baseTypesOf(const NodeTypeInfo& info)
{
    std::vector<std::string> out;
    for (const MString& base : info.baseTypes)
        out.push_back(text(base));
    return out;
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, not at its start. When "rendernode/tovra/" is
    // replaced by "rendernode/tovra/deprecated/", the new text contains the old one, and searching
    // from p again would never end.
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

// Each family's example classification, with the example's name replaced by
// the type's own and "deprecated/" after "rendernode/tovra/" when deprecated.
struct ExpectedClass {
    std::string classification;
    std::string draw;
};

// Builds both expected texts from the row alone. For tovraCeramic, deprecated and of family "S",
// the example prefix turns into
// "shader/surface:rendernode/tovra/deprecated/shader/surface/tovraCeramic:", and the draw text
// "drawdb/shader/surface/tovraCeramic" is appended to it.
ExpectedClass expectedClassification(const ExpectedRow& row)
{
    struct Example {
        const char* family;
        const char* name;
        const char* prefix;
        const char* draw;
    };
    // A prefix ends in a colon exactly where a draw text follows, so the two can simply be joined.
    // Family "U" has neither. "TS" and "R" share the same form of draw text and differ in the
    // leading "texture/2d:", which "R" lacks.
    static const Example examples[] = {
        {"U", "tovraAces", "rendernode/tovra/utility/general/tovraAces", ""},
        {"S", "tovraBlendMaterial", "shader/surface:rendernode/tovra/shader/surface/tovraBlendMaterial:",
            "drawdb/shader/surface/tovraBlendMaterial"},
        {"T", "tovraColorBlend", "texture/2d:rendernode/tovra/texture/2d/tovraColorBlend:",
            "drawdb/texture/2d/tovraColorBlend"},
        {"TS", "tovraBumpMap", "texture/2d:rendernode/tovra/texture/2d/tovraBumpMap:",
            "drawdb/shader/texture/2d/tovraBumpMap"},
        {"R", "tovraTexform", "rendernode/tovra/texture/2d/tovraTexform:", "drawdb/shader/texture/2d/tovraTexform"},
    };
    for (const Example& e : examples) {
        if (row.family != e.family)
            continue;
        std::string prefix = replaceAll(e.prefix, e.name, row.mayaTypeName);
        // Only the prefix gets the deprecated part. The draw text is the same for deprecated and
        // current types, so a deprecated type still matches the draw classification of its family.
        if (row.deprecated)
            prefix = replaceAll(prefix, "rendernode/tovra/", "rendernode/tovra/deprecated/");
        const std::string draw = replaceAll(e.draw, e.name, row.mayaTypeName);
        return {prefix + draw, draw};
    }
    // Records a failure without stopping the test. The empty result then makes the comparisons in
    // the caller fail as well, under the trace of the same row.
    ADD_FAILURE() << "no family " << row.family;
    return {};
}

} // namespace

TEST(NodeTypeTable, EveryRowIsItsRecord)
{
    NodeTypeTable& table = buildNodeTypeTable();
    EXPECT_EQ(table.size(), 134u);
    // With equal sizes and distinct names in kRows, finding every row also shows that the table
    // holds no further type. A new node type therefore needs a row here and a new count in each
    // test that states one.
    ASSERT_EQ(kRows.size(), 134u);
    for (const ExpectedRow& row : kRows) {
        SCOPED_TRACE(row.mayaTypeName);
        const NodeTypeEntry* entry = findNodeTypeInfo(table, MString(row.mayaTypeName));
        // The entry is dereferenced on the next line, so a missing type has to end the test here.
        // The rows after it are then not checked in that run.
        ASSERT_NE(entry, nullptr);
        const NodeTypeInfo& info = entry->value;
        EXPECT_EQ(text(entry->key), row.mayaTypeName);
        EXPECT_EQ(text(info.mayaTypeName), row.mayaTypeName);

        // The engine name is the host name without the five letters of "tovra" and with a
        // lower-case first letter: "tovraUvPass" gives "uvPass". Only that one letter changes.
        std::string engine = std::string(row.mayaTypeName).substr(5);
        engine[0] = static_cast<char>(engine[0] - 'A' + 'a');
        EXPECT_EQ(text(info.engineTypeName), engine);

        EXPECT_EQ(info.deprecated, row.deprecated);
        EXPECT_EQ(info.typeId.id(), MTypeId(kTypeIdPrefix, row.n).id());
        // The bases are the engine type's ancestors in the node definitions,
        // each once.
        const std::vector<std::string> bases = baseTypesOf(info);
        // As sets, the two sides are compared without regard to order or repetition. The next line
        // catches a base that is listed twice, since the set would then be smaller than the
        // vector.
        EXPECT_EQ(std::set<std::string>(bases.begin(), bases.end()), definedBases(engine)) << engine;
        EXPECT_EQ(std::set<std::string>(bases.begin(), bases.end()).size(), bases.size()) << engine;

        EXPECT_NE(info.creator, nullptr);
        EXPECT_NE(info.initializer, nullptr);
        // Zero is MPxNode::kDependNode, the plain dependency node. The field is an integer that is
        // cast to MPxNode::Type when a type is registered.
        EXPECT_EQ(info.nodeType, 0);
        const ExpectedClass expected = expectedClassification(row);
        EXPECT_EQ(text(info.classification), expected.classification);
        EXPECT_EQ(text(info.drawClassification), expected.draw);
        // The surface and shading overrides exclude each other. A type with either of them needs a
        // registrant id, its own name followed by "Shader" as in "tovraPbrShader", while a type
        // with neither must leave the id empty.
        const bool surface = row.family == "S" || row.family == "T";
        const bool shading = row.family == "TS" || row.family == "R";
        EXPECT_EQ(info.surfaceOverrideCreator != nullptr, surface);
        EXPECT_EQ(info.shadingOverrideCreator != nullptr, shading);
        EXPECT_EQ(text(info.registrantId), surface || shading ? std::string(row.mayaTypeName) + "Shader" : "");
        // Nothing is written into a builder's record or the pristine table.
        EXPECT_TRUE(info.enumIds.empty());
        EXPECT_TRUE(info.enumLabels.empty());
    }
}

TEST(NodeTypeTable, IdsNamesAndFamiliesCount)
{
    std::set<unsigned int> ids;
    std::set<std::string> names;
    int deprecated = 0;
    int aboveLimit = 0;
    int overrides[2] = {0, 0};
    for (const NodeTypeEntry& e : buildNodeTypeTable()) {
        ids.insert(e.value.typeId.id());
        names.insert(text(e.key));
        // The flag and the comparisons below count as 0 or 1, so these sums are numbers of types.
        deprecated += e.value.deprecated;
        // All ids share one prefix, so comparing the full ids orders them by their number. The
        // numbers 120 to 139 lie above the limit, which makes the 20 expected below.
        aboveLimit += e.value.typeId.id() > MTypeId(kTypeIdPrefix, 119).id();
        overrides[0] += e.value.surfaceOverrideCreator != nullptr;
        overrides[1] += e.value.shadingOverrideCreator != nullptr;
        EXPECT_FALSE(e.value.surfaceOverrideCreator && e.value.shadingOverrideCreator) << text(e.key);
    }
    EXPECT_EQ(ids.size(), 134u);
    EXPECT_EQ(names.size(), 134u);
    EXPECT_EQ(deprecated, 26);
    // Families "S" and "T" have 23 and 14 types, together 37. Families "TS" and "R" have 8 and 2,
    // together the 10 of the next line.
    EXPECT_EQ(overrides[0], 37);
    EXPECT_EQ(overrides[1], 10);
    // Start-up skips the types above id 119 in normal mode: 20 of them.
    EXPECT_EQ(aboveLimit, 20);
    // The five gaps inside the range and the two numbers next to its ends. From 1 to 139 there are
    // 139 numbers, and without 7, 13, 48, 63 and 82 the 134 types remain, so a type that took one
    // of the gaps would show up here.
    for (unsigned int missing : {0u, 7u, 13u, 48u, 63u, 82u, 140u})
        EXPECT_EQ(ids.count(MTypeId(kTypeIdPrefix, missing).id()), 0u) << missing;
    // The set is sorted, so its first and last elements are the smallest and largest id. Together
    // with the count and the gaps this fixes exactly which ids are in use.
    EXPECT_EQ(*ids.begin(), MTypeId(kTypeIdPrefix, 1).id());
    EXPECT_EQ(*ids.rbegin(), MTypeId(kTypeIdPrefix, 139).id());
}

TEST(NodeTypeTable, DeprecatedDrawnTypesKeepTheirOverride)
{
    const NodeTypeInfo& ceramic = nodeTypeInfoOrEmpty(buildNodeTypeTable(), "tovraCeramic");
    EXPECT_EQ(text(ceramic.classification),
        "shader/surface:rendernode/tovra/deprecated/shader/surface/tovraCeramic:drawdb/shader/surface/tovraCeramic");
    EXPECT_NE(ceramic.surfaceOverrideCreator, nullptr);
    const NodeTypeInfo& bitmap = nodeTypeInfoOrEmpty(buildNodeTypeTable(), "tovraBitmapTexture");
    EXPECT_EQ(text(bitmap.drawClassification), "drawdb/texture/2d/tovraBitmapTexture");
    EXPECT_EQ(text(nodeTypeInfoOrEmpty(buildNodeTypeTable(), "tovraBlobSystem").classification),
        "rendernode/tovra/deprecated/utility/general/tovraBlobSystem");

    // Only the two texture-space transforms are drawn without a "texture/2d:"
    // or "shader/surface:" part.
    std::set<std::string> bare;
    for (const NodeTypeEntry& e : buildNodeTypeTable()) {
        const std::string c = text(e.value.classification);
        // An empty draw classification marks a type of family "U", which has no override and does
        // not belong in this comparison.
        if (!e.value.drawClassification.asUTF8()[0])
            continue;
        // Calling rfind with position 0 tests only the start of the text, so a part that occurs
        // further on does not count. In "rendernode/tovra/texture/2d/tovraTexform:" the words
        // "texture/2d" do occur, but not at the beginning.
        if (c.rfind("texture/2d:", 0) != 0 && c.rfind("shader/surface:", 0) != 0)
            bare.insert(text(e.key));
    }
    EXPECT_EQ(bare, (std::set<std::string>{"tovraMayaTexform", "tovraTexform"}));
}

TEST(NodeTypeTable, BuildersAndTablesAreBuiltOnce)
{
    // Comparing addresses shows that each call returns the same object. Pointers into a table can
    // therefore be kept between calls, as the tests here do.
    EXPECT_EQ(&buildNodeTypeTable(), &buildNodeTypeTable());
    EXPECT_EQ(&nodeTypeTable(), &nodeTypeTable());
    EXPECT_NE(&nodeTypeTable(), &buildNodeTypeTable());

    // The registry is a copy: same keys in the same order, its own records.
    std::vector<std::string> pristine;
    std::vector<std::string> registry;
    for (const NodeTypeEntry& e : buildNodeTypeTable())
        pristine.push_back(text(e.key));
    for (const NodeTypeEntry& e : nodeTypeTable())
        registry.push_back(text(e.key));
    EXPECT_EQ(pristine, registry);
    const NodeTypeEntry* a = findNodeTypeInfo(buildNodeTypeTable(), "tovraPbr");
    const NodeTypeEntry* b = findNodeTypeInfo(nodeTypeTable(), "tovraPbr");
    // Both pointers are dereferenced below. The addresses of the records must differ, because
    // shared records would let a write through the registry change the pristine table.
    ASSERT_TRUE(a && b);
    EXPECT_NE(&a->value, &b->value);
}

TEST(NodeTypeTable, RegistryWritesStayInTheRegistry)
{
    NodeTypeEntry* registry = findNodeTypeInfo(nodeTypeTable(), "tovraSpectrum");
    ASSERT_NE(registry, nullptr);
    // Writes through the pointer into the registry itself. The lookup on the next line must see
    // the key, and the pristine table must not, although the registry was copied from it.
    registry->value.enumLabels.set("registryWriteProbe", ox::StringVector{"One", "Two"});
    EXPECT_TRUE(nodeTypeInfoOrEmpty(nodeTypeTable(), "tovraSpectrum").enumLabels.contains("registryWriteProbe"));
    EXPECT_FALSE(nodeTypeInfoOrEmpty(buildNodeTypeTable(), "tovraSpectrum").enumLabels.contains("registryWriteProbe"));
    // The registry lives as long as the process and is shared by the tests, so the probe is taken
    // out again to leave the record as it was found.
    registry->value.enumLabels.remove("registryWriteProbe");
}

TEST(NodeTypeTable, MissesGiveNullAndTheSharedEmptyRecord)
{
    // A type of the host, an empty name, a name differing from tovraPbr only in case, and the
    // beginning of tovraMaterialPass: a lookup has to match the whole name exactly.
    for (const char* name : {"lambert", "", "tovrapbr", "tovraMaterial"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(findNodeTypeInfo(nodeTypeTable(), MString(name)), nullptr);
        const NodeTypeInfo& empty = nodeTypeInfoOrEmpty(nodeTypeTable(), MString(name));
        // The address is compared, not just the contents: every miss returns the one shared
        // record, so a caller can recognise a miss by it.
        EXPECT_EQ(&empty, &emptyNodeTypeInfo());
        EXPECT_EQ(text(empty.mayaTypeName), "");
        EXPECT_EQ(empty.creator, nullptr);
    }
    EXPECT_EQ(nodeTypeTable().size(), 134u); // a miss inserts nothing
}

TEST(NodeTypeTable, AllNodeTypeIdsFollowTheRegistry)
{
    const ox::ds::Vector<MTypeId>& ids = allNodeTypeIds();
    // The loops below index by position up to this size, so a wrong size must end the test before
    // they run.
    ASSERT_EQ(ids.size(), 134u);
    EXPECT_EQ(&allNodeTypeIds(), &ids); // built once, not appended to again
    EXPECT_EQ(allNodeTypeIds().size(), 134u);
    ox::u64 i = 0;
    std::set<unsigned int> distinct;
    for (const NodeTypeEntry& e : nodeTypeTable()) {
        // Ids are compared position by position, so the list has to keep the registry's order and
        // not merely contain the same ids.
        EXPECT_EQ(ids[i].id(), e.value.typeId.id()) << text(e.key);
        distinct.insert(ids[i].id());
        ++i;
    }
    EXPECT_EQ(distinct.size(), 134u);

    const ox::ds::Vector<MTypeId>& array = allNodeTypeIdArray();
    ASSERT_EQ(array.size(), 134u);
    // The capacity equals the size, so the array holds no spare room. Appending to it would move
    // its elements and invalidate pointers to them.
    EXPECT_EQ(array.capacity(), 134u);
    for (ox::u64 k = 0; k < 134; ++k)
        EXPECT_EQ(array[k].id(), ids[k].id());
}

TEST(NodeTypeInfo, CopyAndMoveSemantics)
{
    const NodeTypeInfo& sun = nodeTypeInfoOrEmpty(buildNodeTypeTable(), "tovraSun");
    const NodeTypeInfo& aces = nodeTypeInfoOrEmpty(buildNodeTypeTable(), "tovraAces");
    // The comparisons further down would also hold for empty lists and prove nothing then. These
    // two lines make sure that the chosen type really has base types and accepted types.
    ASSERT_FALSE(sun.baseTypes.empty());
    ASSERT_FALSE(sun.acceptedTypes.empty());

    NodeTypeInfo copy(sun);
    EXPECT_EQ(text(copy.mayaTypeName), "tovraSun");
    EXPECT_EQ(copy.baseTypes.size(), sun.baseTypes.size());
    EXPECT_EQ(copy.acceptedTypes.size(), sun.acceptedTypes.size());
    // The copy's lists are shared handles; its map is its own.
    copy.acceptedTypes.set("copyOnly", ox::StringVector{"x"});
    EXPECT_FALSE(sun.acceptedTypes.contains("copyOnly"));

    // The move empties its source, so it works on a copy. Moving from sun itself would strip the
    // record in the table that the other tests read.
    NodeTypeInfo source(sun);
    // Starts out with the values of another type, so the assignment has to replace existing
    // contents rather than fill an empty record.
    NodeTypeInfo target(aces);
    target = std::move(source);
    EXPECT_EQ(text(target.mayaTypeName), "tovraSun");
    EXPECT_EQ(target.typeId.id(), sun.typeId.id());
    EXPECT_EQ(target.baseTypes.size(), sun.baseTypes.size());
    EXPECT_EQ(target.acceptedTypes.size(), sun.acceptedTypes.size());
    // Reading the source after the move is intended: the record promises empty lists and maps
    // there, which is more than the standard library promises for its own moved-from containers.
    EXPECT_TRUE(source.baseTypes.empty());
    EXPECT_TRUE(source.acceptedTypes.empty());
    EXPECT_TRUE(source.enumIds.empty());
    EXPECT_TRUE(source.enumLabels.empty());
    EXPECT_EQ(text(source.mayaTypeName), "tovraSun"); // texts are copied, not taken
    // The first copy was made from the same record and must not notice that another copy was moved
    // from.
    EXPECT_EQ(text(copy.mayaTypeName), "tovraSun");
    EXPECT_EQ(copy.baseTypes.size(), sun.baseTypes.size());

    NodeTypeInfo fresh;
    EXPECT_EQ(fresh.creator, nullptr);
    EXPECT_FALSE(fresh.deprecated);
    EXPECT_TRUE(fresh.baseTypes.empty());
    EXPECT_EQ(fresh.nodeType, 0);
}
