// The built-in icons: the embedded documents themselves, their getters and the
// by-name lookup with its text cache, and the icons node types receive when
// definitions load (built-in ones by type or nearest base, library ones from the
// folder beside the definition file).

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <ox/path.h>

#include "defs/sdk_tables.h"
#include "icons/svg_icons.h"
#include "scene_test_support.h"

namespace {

using namespace scene_test;
namespace sdk = ox::tovra_sdk;
using sdk::impl::builtinSvgIcons;
using sdk::impl::builtinSvgIconsCount;
using sdk::impl::SvgBytes;

// The UTF-8 byte order mark. kProlog repeats these three bytes and runs on to the opening "<svg ",
// so one prefix match against it fixes the mark, the declaration, the doctype and the start of the
// root element together.
const char* const kBom = "\xEF\xBB\xBF";
const char* const kProlog = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                            "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                            "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n<svg ";

// Copies by explicit size, so a zero byte inside the data survives into the string and can be
// searched for afterwards.
std::string text(const SvgBytes& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Goes through a std::string so that comparisons cover the full length and a failure prints
// readable text.
std::string str(const String& s)
{
    return std::string(s.buf(), s.len());
}

// Takes the full registry key, suffix included. An unknown key yields a static empty value, so the
// returned reference stays valid, but two unknown keys would also share one address: a test that
// compares addresses has to check for content as well.
const SvgBytes& iconBytes(const char* key)
{
    const sdk::impl::SvgGetter* getter = sdk::impl::svgIconRegistry().find(String(key));
    static const SvgBytes none;
    return getter ? (*getter)() : none;
}

// ---- the embedded set -------------------------------------------------------------

TEST(IconsTest, RegistryHoldsEveryBuiltInIconUnderItsKey)
{
    // An exact count, to be changed whenever an icon is added or removed. It is fatal because the
    // lines below index the table directly.
    ASSERT_EQ(builtinSvgIconsCount, 123u);
    // Registration order starts with the area light and the product logo.
    EXPECT_STREQ(builtinSvgIcons[0].key, "areaLight_svg");
    EXPECT_STREQ(builtinSvgIcons[1].key, "tovra_svg");
    std::set<std::string> keys;
    for (u64 i = 0; i < builtinSvgIconsCount; ++i) {
        // The set catches a key listed twice, which a lookup by key alone would not reveal.
        const std::string key = builtinSvgIcons[i].key;
        EXPECT_TRUE(keys.insert(key).second) << key << " twice";
        // Must stay fatal and ahead of the substr: for a key shorter than four characters, size()
        // - 4 would wrap around and substr would throw. Exactly four would be a bare "_svg" with
        // no name before it.
        ASSERT_GT(key.size(), 4u);
        EXPECT_EQ(key.substr(key.size() - 4), "_svg");
        const sdk::impl::SvgGetter* getter = sdk::impl::svgIconRegistry().find(String(key.c_str()));
        ASSERT_NE(getter, nullptr) << key;
        // Compares the getters without calling them, so this test asks for no icon's bytes.
        EXPECT_EQ(*getter, builtinSvgIcons[i].getter) << key;
    }
    // The editor's own icons and the ones no type is named after are there too.
    for (const char* key : {"closeNormal_svg", "closeHovered_svg", "closePressed_svg", "closeDisabled_svg", "copy_svg",
                            "export_svg", "import_svg", "remove_svg", "cloneAll_svg", "cloneOne_svg", "inherit_svg",
                            "visible_svg", "hidden_svg", "misc_svg", "missing_svg", "nodeHelp_svg", "cube_svg",
                            "disableDome_svg", "layeredConductor_svg", "layeredDielectric_svg", "nullMaterial_svg",
                            "stackMaterial_svg"})
        EXPECT_EQ(keys.count(key), 1u) << key;
}

// Canvas of an icon: the close-button states and "remove" are 224 wide, the
// logo is a narrow upright mark, all others 288.
struct Canvas {
    // Kept as text because the attributes are compared character for character: "288" and "288.00"
    // would count as different.
    const char* width;
    const char* height;
    const char* viewBox;
};

Canvas canvasOf(const std::string& key)
{
    if (key == "tovra_svg")
        return {"34", "50", "0 0 34.00 50.00"};
    // rfind with position 0 is a prefix test, so "closePressed_svg" matches, and so would any
    // later icon whose key begins with "close".
    if (key.rfind("close", 0) == 0 || key == "remove_svg")
        return {"224", "224", "0 0 224.00 224.00"};
    return {"288", "288", "0 0 288.00 288.00"};
}

// Every id inside an icon is SVGID_<n>_, the form help pages rename per node.
void expectIdsRenameable(const TiXmlElement* element, const std::string& key)
{
    // Siblings are handled by the loop and children by recursion; a null element ends both, so a
    // leaf needs no special case.
    for (; element; element = element->NextSiblingElement()) {
        if (const char* id = element->Attribute("id")) {
            const std::string s = id;
            // The search for a non-digit starts after the six characters of "SVGID_" and has to
            // stop at the last one. "SVGID_12_" has 9 characters and stops at index 8, so it
            // passes; "SVGID_1a_" stops at 7 and fails. The length check rejects "SVGID__", which
            // has no digits at all.
            const bool digits = s.size() > 7 && s.find_first_not_of("0123456789", 6) == s.size() - 1;
            EXPECT_TRUE(s.rfind("SVGID_", 0) == 0 && s.back() == '_' && digits) << key << ": " << s;
        }
        expectIdsRenameable(element->FirstChildElement(), key);
    }
}

TEST(IconsTest, EveryDocumentIsOneSvg11ElementBehindABomAndProlog)
{
    for (u64 i = 0; i < builtinSvgIconsCount; ++i) {
        const std::string key = builtinSvgIcons[i].key;
        SCOPED_TRACE(key);
        const std::string doc = text(builtinSvgIcons[i].getter());
        ASSERT_FALSE(doc.empty());
        EXPECT_EQ(doc.rfind(kProlog, 0), 0u);
        // The parser below receives a plain C string, so a zero byte would hide everything after
        // it from the remaining checks.
        EXPECT_EQ(doc.find('\0'), std::string::npos);

        TiXmlDocument xml;
        xml.Parse(doc.c_str(), nullptr, TIXML_ENCODING_UTF8);
        ASSERT_FALSE(xml.Error()) << xml.ErrorDesc() << " at row " << xml.ErrorRow();
        const TiXmlNode* first = xml.FirstChild();
        ASSERT_TRUE(first && first->ToDeclaration());
        EXPECT_STREQ(first->ToDeclaration()->Encoding(), "utf-8");

        // RootElement returns just the first top-level element, so a second one would go unnoticed
        // without this count.
        int elements = 0;
        for (const TiXmlElement* e = xml.FirstChildElement(); e; e = e->NextSiblingElement())
            ++elements;
        EXPECT_EQ(elements, 1);
        const TiXmlElement* svg = xml.RootElement();
        ASSERT_TRUE(svg);
        EXPECT_STREQ(svg->Value(), "svg");
        ASSERT_TRUE(svg->Attribute("version") && svg->Attribute("xmlns") && svg->Attribute("viewBox"));
        EXPECT_STREQ(svg->Attribute("version"), "1.1");
        EXPECT_STREQ(svg->Attribute("xmlns"), "http://www.w3.org/2000/svg");
        const Canvas canvas = canvasOf(key);
        EXPECT_STREQ(svg->Attribute("viewBox"), canvas.viewBox);
        ASSERT_TRUE(svg->Attribute("width") && svg->Attribute("height"));
        EXPECT_STREQ(svg->Attribute("width"), canvas.width);
        EXPECT_STREQ(svg->Attribute("height"), canvas.height);
        EXPECT_TRUE(svg->FirstChildElement()) << "an empty drawing";
        expectIdsRenameable(svg, key);
    }
}

TEST(IconsTest, GetterInflatesOnceAndReturnsTheSameBytes)
{
    const SvgBytes& first = iconBytes("areaLight_svg");
    // Read after the first request, which may or may not have inflated the icon depending on which
    // tests ran earlier in the process. From here on the count has to stand still.
    const u64 inflations = sdk::impl::svgIconInflations();
    const SvgBytes& second = iconBytes("areaLight_svg");
    // Equal addresses show that the getter hands out one stored object; equal contents alone would
    // not.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(sdk::impl::svgIconInflations(), inflations);
    EXPECT_GT(first.size(), 0u);

    // The by-name lookup reads the same bytes and inflates nothing more.
    const String svg = sdk::impl::findSvg("areaLight");
    EXPECT_EQ(str(svg), text(first));
    EXPECT_EQ(sdk::impl::svgIconInflations(), inflations);
}

// ---- lookup by name ------------------------------------------------------------------

TEST(IconsTest, FindSvgAppendsTheSuffixAndKeepsTheBom)
{
    const std::string area = str(sdk::Scene::findSvg("areaLight"));
    EXPECT_EQ(area.rfind(kBom, 0), 0u);
    EXPECT_NE(area.find("<svg"), std::string::npos);
    EXPECT_EQ(area, str(sdk::impl::findSvg("areaLight")));

    struct Case {
        const char* name;
        bool found;
    };
    // The name is matched exactly after the suffix is added: "areaLight_svg" becomes
    // "areaLight_svg_svg", and the empty name becomes "_svg", which the registry test rules out as
    // a key.
    const Case cases[] = {
        {"areaLight_svg", false}, // the suffix is appended again
        {"smart", false},         // a type without an icon
        {"", false},
        {"AreaLight", false}, // names are case-sensitive
        {"closePressed", true},
        {"tovra", true},
        {"cube", true}, // no type of that name, still an icon
    };
    for (const Case& c : cases) {
        // Twice: the second answer comes from the cache.
        for (int round = 0; round < 2; ++round)
            EXPECT_EQ(sdk::Scene::findSvg(c.name).isEmpty(), !c.found) << c.name << " round " << round;
    }
}

TEST(IconsTest, ConcurrentFirstRequestsInflateOnceAndAgree)
{
    // An icon no other test asks for by name, so in a fresh process the
    // threads below make the first request together.
    const char* const name = "layeredDielectric";
    const u64 before = sdk::impl::svgIconInflations();
    constexpr int kThreads = 8;
    // A starting gate: each thread counts itself down and then yields until the counter reaches
    // zero, so the eight requests begin as close together as possible. The countdown has to come
    // before the wait, or no thread would ever get through.
    std::atomic<int> waiting{kThreads};
    // Sized up front so that each thread writes only to its own slot, without a lock and without
    // the vectors reallocating under another thread.
    std::vector<std::string> texts(kThreads);
    std::vector<const SvgBytes*> vectors(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop goes on changing its own copy while the
        // threads run.
        threads.emplace_back([&, t] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
                std::this_thread::yield();
            texts[t] = str(sdk::impl::findSvg(name));
            vectors[t] = &iconBytes("layeredDielectric_svg");
        });
    }
    // Joining comes before any result is read: it makes the threads' writes visible here and ends
    // their use of the captured locals.
    for (std::thread& th : threads)
        th.join();
    // At most one, not exactly one: when the test that walks all documents has already run in this
    // process, the icon is inflated and the count does not move.
    EXPECT_LE(sdk::impl::svgIconInflations(), before + 1);
    ASSERT_FALSE(texts[0].empty());
    for (int t = 1; t < kThreads; ++t) {
        EXPECT_EQ(texts[t], texts[0]) << t;
        EXPECT_EQ(vectors[t], vectors[0]) << t;
    }
    EXPECT_EQ(texts[0], text(*vectors[0]));
}

// ---- icons of the built-in node types ---------------------------------------------------

class IconsCoreDefsTest : public ::testing::Test {
protected:
    // Definitions are loaded once and shared by the tests of this suite, which only read them. A
    // test that loads further definitions belongs in a fixture with its own scene, since it would
    // change what the others see.
    static void SetUpTestSuite()
    {
        scene = new Scene();
        ASSERT_TRUE(scene->loadDefs(String()));
    }
    static void TearDownTestSuite()
    {
        delete scene;
        scene = nullptr;
    }
    // An unknown type is recorded as a failure, so it cannot pass for a type without an icon,
    // although both return an empty string. The check is non-fatal because ASSERT macros need a
    // function returning void.
    static std::string iconOf(const char* type)
    {
        Node def = scene->findDef(type);
        EXPECT_TRUE(def) << type;
        return def ? str(def.svgIcon(true)) : std::string();
    }
    static Scene* scene;
};

Scene* IconsCoreDefsTest::scene = nullptr;

TEST_F(IconsCoreDefsTest, TypesShowTheirOwnIconOrTheNearestBasesOne)
{
    struct Case {
        const char* type;
        const char* icon; // the name findSvg knows it by; null: no icon
    };
    const Case cases[] = {
        {"areaLight", "areaLight"},
        {"sphere", "sphere"},
        {"camera", "camera"},
        {"checker", "checker"},
        {"xform", "xform"},
        {"aces", "tonemapping"},
        {"thinLens", "lens"},
        {"thickLens", "lens"},
        {"beautyPass", "renderPass"},
        {"alphaPass", "renderPass"},
        {"node", nullptr},
        {"smart", nullptr},
        {"modifier", nullptr},
        {"surface", nullptr},
        {"medium", nullptr},
        {"global", nullptr},
        {"state", nullptr},
        {"defaultUVs", nullptr},
        {"namedUV", nullptr},
        {"impactInfo", nullptr},
    };
    for (const Case& c : cases) {
        const std::string icon = iconOf(c.type);
        if (c.icon) {
            // Comparing alone would also succeed if both sides were empty, hence the second check
            // that there is an icon.
            EXPECT_EQ(icon, str(sdk::Scene::findSvg(c.icon))) << c.type;
            EXPECT_FALSE(icon.empty()) << c.type;
        } else {
            EXPECT_TRUE(icon.empty()) << c.type;
            // Without an icon the node shows the question mark.
            EXPECT_EQ(str(scene->findDef(c.type).svgIcon(false)), str(sdk::impl::defaultSvgIcon())) << c.type;
        }
    }
}

TEST_F(IconsCoreDefsTest, EveryTypeFollowsTheRuleAndHundredKeysNameATypeOwnIcon)
{
    // Counts types whose own name finds an icon; it is raised before the bases are tried, so
    // inherited icons are left out.
    u64 own = 0;
    const u64 count = scene->defCount();
    ASSERT_GT(count, 100u);
    for (u64 i = 0; i < count; ++i) {
        Node def = scene->findDef(i);
        ASSERT_TRUE(def);
        const String type = def.type();
        String expected = sdk::Scene::findSvg(type);
        if (!expected.isEmpty())
            ++own;
        // Works out the expected icon independently of the loader: bases are tried from the last
        // entry to the first, stopping at the first with an icon. With three bases the indices are
        // 2, 1, 0; counting b down to 1 and reading b - 1 keeps the unsigned index from wrapping.
        const StringVector bases = def.bases();
        for (u64 b = bases.size(); expected.isEmpty() && b > 0; --b)
            expected = sdk::Scene::findSvg(bases[b - 1]);
        EXPECT_EQ(str(def.svgIcon(true)), str(expected)) << type.buf();
    }
    EXPECT_EQ(own, 100u);
}

// ---- icons of further libraries ----------------------------------------------------------

class IconsLibraryTest : public sdk_test::TempFolderTest {
protected:
    IconsLibraryTest() : TempFolderTest("tovra_icons_") {}
    void SetUp() override { ASSERT_TRUE(scene.loadDefs(String())); }
    std::string iconOf(const char* type) { return str(scene.findDef(type).svgIcon(true)); }

    // A member, not a shared static: the test framework builds a new fixture for each test, so
    // icons replaced by one library do not reach the next test.
    Scene scene;
};

TEST_F(IconsLibraryTest, FolderIconsReplaceAnyTypesIconAndOthersKeepTheirs)
{
    // The icon folder carries the definition file's name without its extension and sits beside it.
    // Everything is written before loadDefs, which is when types receive their icons.
    const String doc = write("mylib.knd", R"({"iconTestLamp": {"bases": ["light"]}, "iconTestPlain": {}})");
    write("mylib/iconTestLamp.svg", "<svg>lamp</svg>");
    write("mylib/areaLight.svg", "<svg>restyled area light</svg>");
    // Matches no type, and loading must still succeed with it in the folder.
    write("mylib/notAType.svg", "<svg>unused</svg>");
    const std::string sphereBefore = iconOf("sphere");

    ASSERT_TRUE(scene.loadDefs(doc));

    EXPECT_EQ(iconOf("iconTestLamp"), "<svg>lamp</svg>");
    EXPECT_EQ(iconOf("areaLight"), "<svg>restyled area light</svg>");
    // No file: built-in types keep theirs, the library's own type has none
    // (base icons are looked up for the built-in definitions only).
    EXPECT_EQ(iconOf("sphere"), sphereBefore);
    EXPECT_TRUE(iconOf("iconTestPlain").empty());
    // The built-in icon itself is untouched.
    EXPECT_NE(str(sdk::Scene::findSvg("areaLight")), "<svg>restyled area light</svg>");
}

TEST_F(IconsLibraryTest, EmptyFolderLoadsAndKeepsIcons)
{
    const String doc = write("bare.knd", R"({"iconTestBare": {}})");
    // The folder exists but holds no files, which is a different case from a library that has no
    // folder.
    std::filesystem::create_directories(dir / "bare");
    const std::string areaBefore = iconOf("areaLight");

    ASSERT_TRUE(scene.loadDefs(doc));
    EXPECT_TRUE(scene.findDef("iconTestBare"));
    EXPECT_TRUE(iconOf("iconTestBare").empty());
    EXPECT_EQ(iconOf("areaLight"), areaBefore);
}

} // namespace
