// The node types that each connectable input accepts, as the records carry them.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "src/node_type_info.h"

using namespace ox::tovra_maya::nodes;

namespace {

// Reads the accepted-type lists from the registry and holds them against lists written out here.
// The helpers turn a record's keys and lists into plain string vectors, so a failed comparison
// prints readable names. The tests then check the keys of a type, the order within the lists, that
// no list or key repeats, and that the registry agrees with the table builder. Nothing here
// registers a node or needs a running host scene.
const NodeTypeInfo& record(const char* name)
{
    return nodeTypeInfoOrEmpty(nodeTypeTable(), MString(name));
}

// Keeps the keys in the order the map iterates them; a caller that does not care about the order
// sorts them itself.
std::vector<std::string> keysOf(const NodeTypeInfo& info)
{
    std::vector<std::string> keys;
    for (const auto& e : info.acceptedTypes)
        keys.push_back(e.key.buf());
    return keys;
}

// The list for one input, in its stored order. An absent key is told apart from an empty list: it
// records a failure of its own, then returns nothing.
std::vector<std::string> accepted(const char* type, const char* key)
{
    const ox::StringVector* list = record(type).acceptedTypes.find(key);
    std::vector<std::string> out;
    if (!list) {
        // Does not end the test, so the remaining cases of a table still run; the early return
        // keeps the null list from being read below.
        ADD_FAILURE() << type << " has no key " << key;
        return out;
    }
    for (const ox::String& s : *list)
        out.push_back(s.buf());
    return out;
}

// Spells node type names without their common prefix: "Lens" becomes "tovraLens". The host's own
// "transform" is the one word left as it is.
std::vector<std::string> tovra(std::initializer_list<const char*> words)
{
    std::vector<std::string> out;
    for (const char* w : words)
        out.push_back(std::string(w) == "transform" ? w : std::string("tovra") + w);
    return out;
}

} // namespace

TEST(AcceptedConnections, KeysOfAType)
{
    // The order of keys is not part of this check, so both sides are compared as sets.
    const auto sorted = [](std::vector<std::string> v) { return std::set<std::string>(v.begin(), v.end()); };
    EXPECT_EQ(sorted(keysOf(record("tovraSun"))),
        (std::set<std::string>{"direction", "modifiers", "location", "dateTime"}));
    EXPECT_EQ(sorted(keysOf(record("tovraSettings"))),
        (std::set<std::string>{"noiseAndGrain", "liveLights", "camera", "environment", "sun", "groundPlane",
            "beautyPass", "defaultMaterial", "overrideMaterial", "extraPasses"}));
    // A set hides repeats, so the plain count shows that none of the ten keys occurs twice.
    EXPECT_EQ(keysOf(record("tovraSettings")).size(), 10u);
}

// Listed lists against the tables they come from: expansions of node inputs,
// exact lists of value inputs, names that occur once.
TEST(AcceptedConnections, ListsInTheirOrder)
{
    // The lists compare as vectors: a type that moves within its list fails just as a missing one
    // does.
    struct Case {
        const char* type;
        const char* key;
        std::vector<std::string> expected;
    };
    // A node input lists the base type along with its kinds, as "lens" on the camera gives Lens,
    // ThickLens and ThinLens. The same input name can differ by node type: a thin film's
    // "thickness" also takes a ThicknessMap, which "thinFilm_thickness" on Uber does not.
    const Case cases[] = {
        {"tovraSun", "direction", tovra({"transform", "Instancer"})},
        {"tovraImageDome", "overrides_illumination",
            tovra({"Environment", "SkyDome", "ImageDome", "ColorDome", "InputImagePath", "FileTexture", "BumpMap", "Pbr",
                "NormalMap", "DisplacementMap"})},
        {"tovraPbr", "normal", tovra({"NormalTexture"})},
        {"tovraPbr", "uvCoord", tovra({"Texform"})},
        {"tovraPbr", "overrides_bump", tovra({"InputImagePath", "BumpMap"})},
        {"tovraConductor", "reflectance", tovra({"Texture", "Maths", "ComplexIor"})},
        {"tovraLightPass", "includes",
            tovra({"transform", "Instancer", "Light", "DirectionalLight", "AreaLight", "SpotLight", "Sun", "PointLight",
                "IesLight", "Emitter", "LiveLights"})},
        {"tovraSettings", "beautyPass", tovra({"BeautyPass", "BeautyPassOrvaneDev", "BeautyPassDev2"})},
        {"tovraSettings", "sun", tovra({"Sun"})},
        {"tovraCamera", "lens", tovra({"Lens", "ThickLens", "ThinLens"})},
        {"tovraBlendMaterial", "materials_material",
            tovra({"Substrate", "Subsurface", "Dielectric", "ComplexMaterial", "Conductor", "OrenNayar", "Sheet",
                "QuickMaterial", "Principled", "Uber", "Pbr", "CarPaint"})},
        {"tovraInstancer", "children",
            tovra({"transform", "Instancer", "Camera", "Geometry", "Procedural", "Disk", "ClipPlane", "Plane",
                "GrassPlane", "Light", "DirectionalLight", "AreaLight", "SpotLight", "Terrain", "Ribbon", "Sun",
                "PointLight", "Box", "GroundPlane", "Mesh", "Cylinder", "BlobSystem", "IesLight", "Sphere", "Spheres",
                "Polygon"})},
        {"tovraUber", "thinFilm_thickness", tovra({"RampInOut"})},
        {"tovraThinFilm", "thickness", tovra({"RampInOut", "ThicknessMap"})},
        {"tovraSpectrum", "fileData",
            tovra({"InputPath", "InputImagePath", "FileTexture", "BumpMap", "Pbr", "ComplexIor", "NormalMap",
                "ImageDome", "Emitter", "ComplexMaterial", "ComplexLayer", "IesLight", "ComplexSheet",
                "DisplacementMap"})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(accepted(c.type, c.key), c.expected) << c.type << " " << c.key;
}

TEST(AcceptedConnections, InputsDeclaredOnSeveralBasesHaveOneEntry)
{
    // uvCoord is declared on Texform and on Texture; tovraMayaTexform has both.
    const NodeTypeInfo& info = record("tovraMayaTexform");
    // Counted by walking the entries, since a lookup by key would return one match even if there
    // were two. Each comparison adds 0 or 1.
    int count = 0;
    for (const auto& e : info.acceptedTypes)
        count += e.key == "uvCoord";
    EXPECT_EQ(count, 1);
    // The single entry that remains holds Texform alone.
    EXPECT_EQ(accepted("tovraMayaTexform", "uvCoord"), tovra({"Texform"}));
}

TEST(AcceptedConnections, EmptyMapsAndAbsentKeys)
{
    // Counts the types that accept no connection at all, over the whole table.
    int empty = 0;
    for (const NodeTypeEntry& e : nodeTypeTable()) {
        empty += e.value.acceptedTypes.empty();
        EXPECT_FALSE(e.value.acceptedTypes.contains("scatteringRadius")) << e.key.asUTF8();
        for (const auto& a : e.value.acceptedTypes) {
            std::set<std::string> seen;
            // insert reports false for a name already in the set, so a type listed twice for one
            // input fails here and is named. The set starts afresh for each input, as different
            // inputs may share types.
            for (const ox::String& s : a.value)
                EXPECT_TRUE(seen.insert(s.buf()).second) << e.key.asUTF8() << " " << a.key.buf() << " " << s.buf();
        }
    }
    // Changes when a type gains its first connectable input, loses its last one, or when a type
    // without any is added; update it together with the table.
    EXPECT_EQ(empty, 40);
    for (const char* type : {"tovraAces", "tovraCompare", "tovraNumber"})
        EXPECT_TRUE(record(type).acceptedTypes.empty()) << type;
}

TEST(AcceptedConnections, RegistryCarriesTheBuildersLists)
{
    // The registry copy and the pristine table carry the same lists.
    const NodeTypeInfo& a = nodeTypeInfoOrEmpty(buildNodeTypeTable(), "tovraPbr");
    const NodeTypeInfo& b = record("tovraPbr");
    // Not sorted here: the keys have to come in the same order from both tables.
    EXPECT_EQ(keysOf(a), keysOf(b));
    // A value input takes exactly its listed types, unexpanded.
    EXPECT_EQ(accepted("tovraPbr", "overrides_color"), tovra({"InputImagePath", "FileTexture"}));
}
