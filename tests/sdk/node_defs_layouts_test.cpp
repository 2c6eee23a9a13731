// Node-definition documents: the "layout" member, its references into a base
// type's layout, inherited layouts and the messages of malformed layouts.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input_test_support.h"
#include "attributes/layout.h"
#include "defs/node_defs.h"

namespace {

using namespace input_test;

// A layout tree as one line: inputs by name, "-" for separators, H:label,
// O:name and A:name (object, object array) with their children in braces; a
// trailing "!" marks an item that starts folded.
std::string describe(const impl::Layout* l)
{
    std::string s;
    switch (l->type()) {
    case LayoutType::Separator:
        return "-";
    case LayoutType::Header:
        s = "H:" + std::string(l->name().buf());
        break;
    case LayoutType::Object:
        s = "O:" + std::string(l->name().buf());
        break;
    case LayoutType::ObjectArray:
        s = "A:" + std::string(l->name().buf());
        break;
    case LayoutType::Layout:
        s = "root";
        break;
    default:
        s = l->name().buf();
        break;
    }
    if (!l->expand())
        s += "!";
    if (l->layoutCount() > 0 || l->type() != LayoutType::Input) {
        s += "{";
        for (u64 i = 0; i < l->layoutCount(); ++i)
            s += (i ? " " : "") + describe(l->child(i));
        s += "}";
    }
    return s;
}

// The inputs every test type carries: plain ones, an object and an object
// array, so layouts can name inherited and nested inputs.
const char* const kBaseInputs = R"("inputs": {
    "a": {"type": "real"}, "b": {"type": "int"},
    "obj": {"type": "object", "inputs": {"u": {"type": "real"}, "v": {"type": "real"}}},
    "steps": {"type": "object[]", "inputs": {"xform": {"type": "mat4"}, "time": {"type": "real"}}}})";

class KndLayouts : public ::testing::Test {
protected:
    void SetUp() override { sceneImpl()->defineNode("node"); }
    void fresh()
    {
        scene = Scene();
        SetUp();
    }
    impl::Scene* sceneImpl() { return static_cast<impl::Scene*>(scene.impl()); }
    bool read(const std::string& text) { return impl::parseNodeDefs(sceneImpl(), String(text.c_str()), nullptr); }
    // A document with the base type "b" (the shared inputs and baseLayout) and
    // the type "t" deriving from it with layout.
    bool readPair(const std::string& layout, const std::string& baseLayout = "[]")
    {
        return read(std::string(R"({"b": {)") + kBaseInputs + R"(, "layout": )" + baseLayout +
                    R"(}, "t": {"bases": ["b"], "layout": )" + layout + "}}");
    }
    impl::Layout* layoutOf(const char* type = "t")
    {
        impl::Node* def = sceneImpl()->lookupDef(type);
        return def ? def->m_layout : nullptr;
    }
    std::string tree(const char* type = "t")
    {
        impl::Layout* l = layoutOf(type);
        return l ? describe(l) : "<none>";
    }

    Scene scene;
};

struct TreeCase {
    std::string layout;
    std::string expected;
};

TEST_F(KndLayouts, ItemsBuildTheTree)
{
    const TreeCase cases[] = {
        {"[]", "root{name}"},
        // Any string starting with a dash is a separator; names ignore case.
        {R"(["a", "-", "---", "----", "B"])", "root{name a - - - b}"},
        {R"([{"object": "obj", "layout": ["-", "v", "u"]}])", "root{name O:obj{- v u}}"},
        {R"([{"object": "obj", "expand": false, "layout": []}])", "root{name O:obj!{}}"},
        // A non-boolean "expand" is ignored.
        {R"([{"object": "obj", "expand": 0, "layout": ["u"]}])", "root{name O:obj{u}}"},
        // Object arrays lay out the members of their first element.
        {R"([{"header": {"en": "Motion"}, "expand": false,
              "layout": [{"object": "steps", "expand": false, "layout": ["time", "xform"]}]}])",
         "root{name H:Motion!{A:steps!{time xform}}}"},
        // A header keeps the container: names inside an object's header are members.
        {R"([{"object": "obj", "layout": [{"header": {"en": "In"}, "layout": ["u"]}]}])",
         "root{name O:obj{H:In{u}}}"},
        // A name that is no direct input is resolved as a path of the type.
        {R"(["steps[0].xform"])", "root{name xform}"},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.layout);
        fresh();
        LogCapture log;
        ASSERT_TRUE(readPair(c.layout));
        EXPECT_EQ(tree(), c.expected);
        EXPECT_EQ(log.countOf(ox::LogType::Error), 0u);
    }
}

TEST_F(KndLayouts, ItemsCarryPathsAndLabels)
{
    ASSERT_TRUE(readPair(R"([
        "steps[0].xform",
        {"header": {"es": "Movimiento"}, "layout": []},
        {"header": {"fr": "Mouvement", "en": "Motion"}, "layout": []},
        {"object": "steps", "layout": ["time"]}])"));
    impl::Layout* root = layoutOf();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->layoutCount(), 5u);
    // Items made through element 0 stand for every element.
    EXPECT_EQ(root->child(1)->path(), String("t.steps[*].xform"));
    // A header with only "es" takes that text as its name and English label.
    EXPECT_EQ(root->child(2)->name(), String("Movimiento"));
    EXPECT_EQ(root->child(2)->label("en"), String("Movimiento"));
    EXPECT_EQ(root->child(3)->name(), String("Motion"));
    EXPECT_EQ(root->child(3)->label("fr"), String("Mouvement"));
    EXPECT_EQ(root->child(4)->child(0)->path(), String("t.steps[*].time"));
}

TEST_F(KndLayouts, HeaderReferencesReuseTheBaseHeader)
{
    const std::string base = R"([
        "a",
        {"header": {"en": "Outer", "es": "Fuera"}, "layout": [
            {"header": {"en": "Inner"}, "expand": false, "layout": ["b", "-"]}]},
        {"object": "obj", "layout": [{"header": {"en": "Deep"}, "layout": ["v"]}]}])";
    const TreeCase cases[] = {
        {R"([{"header": "Outer", "base": "b"}])", "root{name H:Outer{H:Inner!{b -}}}"},
        // Found inside another header; the base's "expand": false wins.
        {R"([{"header": "Inner", "base": "b", "expand": true}])", "root{name H:Inner!{b -}}"},
        // Found inside an object item; its items name the referring container's inputs.
        // The search passes the folded "Inner" on its way, and the last
        // "expand" it visits is the one that counts.
        {R"([{"object": "obj", "layout": [{"header": "Deep", "base": "b"}]}])", "root{name O:obj{H:Deep!{v}}}"},
        {R"([{"object": "obj", "base": "b"}])", "root{name O:obj{H:Deep{v}}}"},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.layout);
        fresh();
        ASSERT_TRUE(readPair(c.layout, base));
        EXPECT_EQ(tree(), c.expected);
    }
    // The reused labels come along, all languages.
    fresh();
    ASSERT_TRUE(readPair(R"([{"header": "Outer", "base": "b"}])", base));
    EXPECT_EQ(layoutOf()->child(1)->label("es"), String("Fuera"));
}

TEST_F(KndLayouts, TypesWithoutLayoutInheritTheLastBaseLayout)
{
    ASSERT_TRUE(read(R"({
        "p": {"inputs": {"a": {"type": "real"}}, "layout": ["a"]},
        "q": {"inputs": {"c": {"type": "real"}}, "layout": ["c"]},
        "plain": {},
        "both": {"bases": ["p", "q"]},
        "none": {"bases": ["plain"]}})"));
    ASSERT_NE(layoutOf("q"), nullptr);
    // The base list reads node, q, p: p is the last base with a layout.
    EXPECT_TRUE(implOf(sceneImpl()->findDef("both"))->m_bases.equalTo(StringVector{"node", "q", "p"}));
    EXPECT_EQ(layoutOf("both"), layoutOf("p")); // shared, not copied
    EXPECT_EQ(layoutOf("none"), nullptr);
}

struct LayoutErrorCase {
    std::string layout;
    std::vector<std::string> messages;
};

TEST_F(KndLayouts, MalformedLayoutsFailWithMessages)
{
    const std::string base = R"([{"header": {"en": "H"}, "layout": ["a"]}, {"object": "obj", "layout": ["u"]}])";
    const LayoutErrorCase cases[] = {
        {R"({"a": 1})", {"KND: expected 'layout' to be array, found object in 't'."}},
        {R"([3])", {"KND: expected 'layout' item to be string or object in 't', found number."}},
        {R"([null])", {"KND: expected 'layout' item to be string or object in 't', found null."}},
        {R"(["nope"])", {"KND: could not find attribute 'nope' for layout in 't'."}},
        {R"([{"expand": false}])", {"KND: missing 'object' or 'header' element in layout for 't'."}},
        {R"([{"object": 3, "layout": []}])", {"KND: expected string at 't', found number."}},
        {R"([{"object": "zz", "layout": []}])", {"KND: could not find attribute 'zz' for layout in 't'."}},
        {R"([{"object": "obj", "layout": ["w"]}])",
         {"KND: could not find attribute 'w' for layout in 't.obj'.", "KND: failed to parse 'object' layout at 't'."}},
        {R"([{"object": "obj"}])", {"KND: expected array 'layout' or string 'base' at 't', found null."}},
        {R"([{"object": "obj", "base": "zz"}])",
         {"KND: attempting to reference layout object for 'zz' from 't', but that is not a base node."}},
        {R"([{"object": "steps", "base": "b"}])",
         {"KND: failed to find layout object reference 'steps' for 'b' in 't'."}},
        {R"([{"header": 3, "layout": []}])", {"KND: expected object or string at 't', found number."}},
        {R"([{"header": {}, "layout": []}])",
         {"KND: 'header' cannot be empty at 't'.", "KND: failed to parse layout header at 't'."}},
        {R"([{"header": {"en": 1}, "layout": []}])", {"KND: expected string in header at 't', found number."}},
        {R"([{"header": {"en": "X"}}])",
         {"KND: expected 'layout' to be array, found null in 't'.", "KND: failed to parse layout at 't'."}},
        {R"([{"header": "H"}])", {"KND: expected string 'base' at layout header reference 't', found 'null'."}},
        {R"([{"header": "H", "base": "zz"}])",
         {"KND: attempting to reference layout header for 'zz' from 't', but that is not a base node."}},
        // Labels are compared exactly.
        {R"([{"header": "h", "base": "b"}])", {"KND: failed to find layout header reference 'h' for 'b' in 't'."}},
    };
    for (const LayoutErrorCase& c : cases) {
        SCOPED_TRACE(c.layout);
        fresh();
        LogCapture log;
        EXPECT_FALSE(readPair(c.layout, base));
        for (const std::string& m : c.messages)
            EXPECT_TRUE(log.has(m)) << m;
        EXPECT_TRUE(log.has("KND: failed to parse 'layout' for node type 't'."));
        // What was added before the failure stays.
        ASSERT_NE(layoutOf(), nullptr);
        EXPECT_EQ(std::string(layoutOf()->child(0)->name().buf()), "name");
    }
}

TEST_F(KndLayouts, ReferenceToABaseOfAnEarlierDocumentFindsNoLayout)
{
    ASSERT_TRUE(read(std::string(R"({"b": {)") + kBaseInputs + R"(, "layout": [{"header": {"en": "H"}, "layout": []}]}})"));
    LogCapture log;
    EXPECT_FALSE(read(R"({"t": {"bases": ["b"], "layout": [{"header": "H", "base": "b"}]}})"));
    EXPECT_TRUE(log.has("KND: cannot reference layout header 'H' for 'b' from 't', as it has no layout."));
    // Such a base lends no inputs either: t2 declares its own object.
    EXPECT_FALSE(read(R"({"t2": {"bases": ["b"], "inputs": {"obj": {"type": "object"}},
                              "layout": [{"object": "obj", "base": "b"}]}})"));
    EXPECT_TRUE(log.has("KND: cannot reference layout object 'obj' for 'b' from 't2', as it has no layout."));
}

TEST_F(KndLayouts, DeeplyNestedLayoutsFailInsteadOfExhaustingTheStack)
{
    std::string layout = R"(["a"])";
    for (int i = 0; i < 5000; ++i)
        layout = R"([{"header": {"en": "h"}, "layout": )" + layout + "}]";
    LogCapture log;
    EXPECT_FALSE(readPair(layout));
    EXPECT_TRUE(log.has("KND: layout nested more than 64 levels deep in 't'."));
    EXPECT_TRUE(log.has("KND: failed to parse 'layout' for node type 't'."));

    // The same depth inside a base's layout, reached through a reference.
    fresh();
    std::string base = R"(["a"])";
    for (int i = 0; i < 5000; ++i)
        base = R"([{"object": "obj", "layout": )" + base + "}]";
    base = R"([{"header": {"en": "Top"}, "layout": []}, {"object": "obj", "layout": )" + base + "}]";
    EXPECT_FALSE(readPair(R"([{"header": "Missing", "base": "b"}])", base));
}

} // namespace
