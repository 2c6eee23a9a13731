// The node-definition reader: documents, bases and definition order, type
// entries and their texts, and input entries (types, nested objects, arrays).

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "attributes/attr_info.h"
#include "attributes/layout.h"
#include "defs/node_defs.h"
#include "scene_test_support.h"
#include "defs/sdk_tables.h"

using namespace scene_test;
using ox::DataType;

namespace {

// A scene that defines only the type "node", as every type without "bases"
// derives from it; documents are read straight into it.
class NodeDefs : public ::testing::Test {
protected:
    // The fixture's scene thus starts with a definition count of 1. Tests that expect nothing to
    // be defined compare with 1, and a document that gives its own "node" entry is refused here as
    // a duplicate.
    NodeDefs() { impl()->defineNode("node"); }

    impl::Scene* impl() { return implOf(scene); }
    // Only the c_str() pointer is passed on, so a text with an embedded zero byte would be read
    // just up to that byte.
    bool read(const std::string& text) { return impl::parseNodeDefs(impl(), String(text.c_str()), nullptr); }
    impl::Node* def(const char* type) { return impl()->lookupDef(type); }
    // Gives null both for an unknown type and for a missing input, so one null check in a test
    // covers both.
    impl::Input* input(const char* type, const char* name)
    {
        impl::Node* d = def(type);
        return d ? d->findNamedInput(name, false) : nullptr;
    }
    // Turns the SDK's list into standard strings, so that EXPECT_EQ compares by content and in
    // order, and gtest can print both lists when they differ.
    static std::vector<std::string> names(const StringVector& list)
    {
        std::vector<std::string> out;
        for (const String& s : list)
            out.emplace_back(s.buf());
        return out;
    }

    // Members are constructed before the constructor's body runs, so the scene exists by the time
    // defineNode() is called on it. gtest builds a new fixture for each test, so definitions do
    // not carry over from one to the next.
    Scene scene;
};

// One row of the table of refused documents. The name does two jobs: it becomes the gtest name of
// the row, so it must be unique and made of letters, digits or underscores, and the test body
// compares it to pick out two rows by name.
struct BadDocument {
    const char* name;
    const char* text;
    const char* message; // the innermost message, logged exactly
    // Null has a second effect: the test then also requires that the definition count did not
    // change, except for the two rows it names. A new row that fails after some types were defined
    // needs an outer line or a place among those exceptions.
    const char* outer;   // the caller's line, or null
};

// Messages are matched whole, so changing a text in the reader means changing its row here. The
// last row also fixes the order of work: "a" declares x as int and its base "b" as real, and the
// message says Int is being redefined to Real. The type's own entry is therefore applied first and
// the base's entry is laid over it afterwards.
const BadDocument kBadDocuments[] = {
    {"NotAnObjectArray", "[]", "KND: json input is invalid (not an object).", nullptr},
    {"NotAnObjectNumber", "3", "KND: json input is invalid (not an object).", nullptr},
    {"Duplicate", R"({"node": {}})", "KND: duplicate definition of type 'node' in scene.", nullptr},
    {"BasesString", R"({"a": {"bases": "node"}})", "KND: expected array for bases element, found string.", nullptr},
    {"BasesNumberElement", R"({"a": {"bases": [3]}})", "KND: expected string for bases child-element, found number.",
     nullptr},
    {"SelfBase", R"({"a": {"bases": ["a"]}})", "KND: type 'a' cannot have itself as a base.", nullptr},
    {"UnknownBase", R"({"a": {"bases": ["zz"]}})", "KND: unknown base node type 'zz'.", nullptr},
    {"RepeatedBase", R"({"a": {"bases": ["node", "node"]}})", "KND: node base 'node' specified more than once.",
     nullptr},
    {"Cycle", R"({"a": {"bases": ["b"]}, "b": {"bases": ["c"]}, "c": {"bases": ["a"]}})",
     "KND: dependency cycle detected.", nullptr},
    {"EntryNotObject", R"({"a": 3})", "KND: malformed json, expected object, found number.",
     "KND: failed to parse node type 'a'."},
    {"BadTypeName", R"({"2a": {}})", "KND: '2a' is not a valid node type name.", nullptr},
    {"CaseOfDefinedType", R"({"Node": {}})", "KND: failed to find or define node type 'Node'.", nullptr},
    {"InputsArray", R"({"a": {"inputs": []}})", "KND: 'inputs' must be an obejct, not array.",
     "KND: failed to parse node type 'a'."},
    {"OutputsNumber", R"({"a": {"outputs": 1}})", "KND: 'outputs' must be an obejct, not number.",
     "KND: failed to parse node type 'a'."},
    {"LabelNotText", R"({"a": {"label": {"en": 1}}})", "KND: failed to parse ''label' for node type 'a'.",
     "KND: failed to parse node type 'a'."},
    {"HelpArray", R"({"a": {"help": ["x"]}})", "KND: failed to parse 'help' for node type 'a'.",
     "KND: failed to parse node type 'a'."},
    {"AbstractNotBoolean", R"({"a": {"abstract": 1}})", "KND: expected boolean at a.abstract, found number.",
     "KND: failed to parse node type 'a'."},
    {"BadInputEntry", R"({"a": {"inputs": {"x": {"type": "float"}}}})",
     "KND: invalid type 'float' specified for input 'x'.", "KND: failed to parse 'inputs' for node type 'a'."},
    {"LayoutObject", R"({"a": {"layout": {}}})", "KND: expected 'layout' to be array, found object in 'a'.",
     "KND: failed to parse 'layout' for node type 'a'."},
    {"ExtendConflict", R"({"b": {"inputs": {"x": {"type": "real"}}}, "a": {"bases": ["b"], "inputs": {"x": {"type": "int"}}}})",
     "KND: attempting to redefine Int a.x to Real.", "KND: failed to extend node 'a' with definition 'b'."},
};

// Combines the prepared scene with a table row, so each row runs against its own scene that holds
// just "node".
class NodeDefsBadDocument : public NodeDefs, public ::testing::WithParamInterface<BadDocument> {};

TEST_P(NodeDefsBadDocument, FailsWithItsMessage)
{
    const BadDocument& c = GetParam();
    LogCapture log;
    // Taken after the fixture has defined "node", so it is 1 for each row.
    const u64 before = impl()->defCount();
    EXPECT_FALSE(read(c.text));
    // On failure this prints the first message that was logged instead. The empty check is needed
    // because front() on an empty vector is undefined.
    EXPECT_TRUE(log.has(c.message)) << (log.messages.empty() ? std::string("(no message)") : log.messages.front());
    if (c.outer) {
        EXPECT_TRUE(log.has(c.outer));
    }
    // Failures in the passes over the whole document define nothing.
    if (!c.outer && std::string(c.name) != "BadTypeName" && std::string(c.name) != "CaseOfDefinedType") {
        // Rows with an outer line fail inside the entry of one type, when definitions may already
        // have been made, so no count is asserted for them.
        EXPECT_EQ(impl()->defCount(), before);
    }
}

// ValuesIn copies the rows when the suite is registered, but the copies hold only pointers. That
// works because they point to string literals, which live as long as the program. The lambda makes
// names such as Table/NodeDefsBadDocument.FailsWithItsMessage/Cycle.
INSTANTIATE_TEST_SUITE_P(Table, NodeDefsBadDocument, ::testing::ValuesIn(kBadDocuments),
                         [](const auto& info) { return std::string(info.param.name); });

// Bytes that are not a document at all end in the JSON reader's own text and
// a false result, never a crash or an exception.
TEST_F(NodeDefs, SyntaxErrorsLogTheJsonReadersText)
{
    // Among these are an empty text, an object left open, a missing comma, extra bytes after a
    // complete object, and the byte 0xff, which cannot occur in UTF-8.
    const char* texts[] = {"", "{", R"({"a": {} "b": {}})", R"({"a": {}} x)", "{\"a\": \"\xff\"}",
                           R"({"a": {"help": {"en": "say \"hi // there"}}})"};
    for (const char* text : texts) {
        // A new capture for each text, so that front() below is the first message of this text and
        // not of an earlier one.
        LogCapture log;
        EXPECT_FALSE(read(text)) << text;
        // Has to be an ASSERT, as the next line takes front() of the list.
        ASSERT_FALSE(log.messages.empty()) << text;
        // rfind with start position 0 can match only at the beginning, so this is a "starts with"
        // test. The prefix stops before the library's error number, which differs between kinds of
        // syntax error.
        EXPECT_EQ(log.messages.front().rfind("KND: [json.exception.parse_error", 0), 0u) << log.messages.front();
        EXPECT_EQ(impl()->defCount(), 1u);
    }
    // A null scene is answered with false, even for a document that would be valid.
    EXPECT_FALSE(impl::parseNodeDefs(nullptr, "{}", nullptr));
}

TEST_F(NodeDefs, CommentsAreRemovedAndAnEmptyObjectDefinesNothing)
{
    // The line comment ends at the newline, so the brace after it is still read. An object without
    // types counts as success, unlike the empty text in the test above.
    EXPECT_TRUE(read("// nothing here\n{ /* no types */ }"));
    EXPECT_EQ(impl()->defCount(), 1u);
    // Comments are placed before a key, between key and colon, and between colon and value. The
    // two slashes inside the help string must survive, or the string would lose its end.
    EXPECT_TRUE(read("{ // the type\n \"a\" /* name */ : /* entry */ { \"help\": {\"en\": \"x//y\"} } }"));
    ASSERT_NE(def("a"), nullptr);
    EXPECT_STREQ(def("a")->m_helps.find("en")->buf(), "x//y");
}

TEST_F(NodeDefs, TypeEntryFlagsAndTexts)
{
    // The "$remark" entry must not make the type fail.
    ASSERT_TRUE(read(R"({
        "thinLens": {"abstract": true, "internal": true, "label": {"es": "Lente"}, "help": {"en": "A lens."},
                     "$remark": "ignored"},
        "derived": {"bases": ["thinLens"], "label": {"en": "Mine"}}
    })"));
    impl::Node* lens = def("thinLens");
    impl::Node* derived = def("derived");
    ASSERT_TRUE(lens && derived);
    EXPECT_TRUE(lens->isAbstract());
    EXPECT_TRUE(lens->isInternal());
    // The entry gives no English label, so one is built from the type name: "thinLens" becomes
    // "Thin Lens".
    EXPECT_STREQ(lens->label("en").buf(), "Thin Lens");
    EXPECT_STREQ(lens->label("es").buf(), "Lente");
    // Flags are the type's own; texts come from the bases unless given.
    EXPECT_FALSE(derived->isAbstract());
    EXPECT_FALSE(derived->isInternal());
    EXPECT_STREQ(derived->label("en").buf(), "Mine");
    // Texts are merged per language, not as a whole: the type's own English label leaves the
    // Spanish one of its base in place.
    EXPECT_STREQ(derived->label("es").buf(), "Lente");
    EXPECT_STREQ(derived->help("en").buf(), "A lens.");
}

TEST_F(NodeDefs, BasesDefaultToNodeAndEmptyNamesAreSkipped)
{
    // For these keys null counts as absent, while any other wrong kind, such as a string for
    // "bases", is an error in the table above. For "b", skipping the empty name leaves no base, so
    // the default "node" applies.
    ASSERT_TRUE(read(R"({"a": {}, "b": {"bases": [""]}, "c": {"bases": null, "inputs": null, "outputs": null},
                         "d": {"bases": ["c", "a"]}})"));
    EXPECT_EQ(names(def("a")->m_bases), (std::vector<std::string>{"node"}));
    EXPECT_EQ(names(def("b")->m_bases), (std::vector<std::string>{"node"}));
    EXPECT_EQ(names(def("c")->m_bases), (std::vector<std::string>{"node"}));
    // The reachable names reversed: the last declared base's line comes first.
    EXPECT_EQ(names(def("d")->m_bases), (std::vector<std::string>{"node", "a", "c"}));
}

TEST_F(NodeDefs, DefinitionOrderPutsEveryBaseFirst)
{
    // Neither the order in the text (z, a, m) nor the alphabetical order (a, m, z) gives the
    // expected result, so the test passes only if the order follows the bases.
    ASSERT_TRUE(read(R"({"z": {}, "a": {"bases": ["m"]}, "m": {"bases": ["z"]}})"));
    std::vector<std::string> order;
    for (impl::Node* d : impl()->defList)
        order.emplace_back(d->m_type.buf());
    EXPECT_EQ(order, (std::vector<std::string>{"node", "z", "m", "a"}));
    // The list is transitive: "a" names only "m", but "z" and "node" are reached through it, and
    // the most distant base comes first.
    EXPECT_EQ(names(def("a")->m_bases), (std::vector<std::string>{"node", "z", "m"}));
}

// Without a definition of "node", a document can make one: the other types
// derive from it and take its inputs.
TEST_F(NodeDefs, ADocumentMayDefineTheRootType)
{
    // The fixture's scene already has "node" and would refuse this document as a duplicate, so an
    // untouched scene is needed.
    Scene fresh;
    impl::Scene* s = implOf(fresh);
    ASSERT_TRUE(impl::parseNodeDefs(s, R"({"node": {"inputs": {"v": {"type": "real"}}}, "a": {}})", nullptr));
    impl::Node* root = s->lookupDef("node");
    impl::Node* a = s->lookupDef("a");
    ASSERT_TRUE(root && a);
    // The root lists itself as its base, so code that follows base names from type to type must
    // stop at "node" or it would go round for good.
    EXPECT_EQ(names(root->m_bases), (std::vector<std::string>{"node"}));
    EXPECT_EQ(names(a->m_bases), (std::vector<std::string>{"node"}));
    EXPECT_NE(a->findNamedInput("v", false), nullptr);
}

TEST_F(NodeDefs, LayoutsStartWithTheNameAndAreInheritedFromTheLastBase)
{
    // The three bases cover the cases that matter for inheritance: a layout with an input, an
    // empty layout, and no layout at all.
    ASSERT_TRUE(read(R"({
        "b1": {"inputs": {"x": {"type": "real"}}, "layout": ["x"]},
        "b2": {"layout": []},
        "b3": {},
        "a": {"bases": ["b1", "b2", "b3"]}
    })"));
    impl::Layout* own = def("b1")->m_layout;
    ASSERT_NE(own, nullptr);
    // Two children from a one-element array: "name" is put in front of the listed "x".
    ASSERT_EQ(own->layoutCount(), 2u);
    EXPECT_STREQ(own->child(0)->name().buf(), "name");
    EXPECT_STREQ(own->child(1)->name().buf(), "x");
    // An empty array still makes a layout, while a missing key leaves the pointer null. The
    // difference counts when a derived type looks for a layout to take over.
    ASSERT_NE(def("b2")->m_layout, nullptr);
    EXPECT_EQ(def("b3")->m_layout, nullptr);
    // The base list is node, b3, b2, b1 (reachable bases reversed): the last
    // one with a layout lends its tree, shared, not copied.
    EXPECT_EQ(names(def("a")->m_bases), (std::vector<std::string>{"node", "b3", "b2", "b1"}));
    // Going through node, b3, b2, b1, both b2 and b1 have a layout, and b1 is the later one. Since
    // the pointers are equal, a change made to the layout through one type shows in the other.
    EXPECT_EQ(def("a")->m_layout, def("b1")->m_layout);
}

// Each level names both types of the level below: the number of paths doubles
// per level, the base list must still name each type once (and be quick).
TEST_F(NodeDefs, DiamondShapedBasesAreCollectedOnce)
{
    // The bottom level has no "bases", so both of its types derive from "node".
    std::string text = R"({"l0a": {}, "l0b": {})";
    // With 40 levels, a walk that followed each path separately would take about 2^40 steps, and
    // the test would not finish in any useful time.
    const int levels = 40;
    for (int i = 1; i <= levels; ++i) {
        const std::string below = "l" + std::to_string(i - 1);
        for (const char* side : {"a", "b"})
            text += ", \"l" + std::to_string(i) + side + "\": {\"bases\": [\"" + below + "a\", \"" + below + "b\"]}";
    }
    text += "}";
    ASSERT_TRUE(read(text));
    const impl::Node* top = def(("l" + std::to_string(levels) + "a").c_str());
    ASSERT_NE(top, nullptr);
    // The list holds "node" and both types of levels 0 to 39, which is 1 + 2 * 40 = 81 names. The
    // top type itself and its sibling on level 40 are not in it.
    EXPECT_EQ(top->m_bases.size(), 1u + 2u * levels);
}

TEST_F(NodeDefs, ALongChainOfBasesFailsInsteadOfGrowingWithoutBound)
{
    std::string text = "{\"t0\": {}";
    // Type t<i> has i + 1 bases: "node" and t0 to t<i-1>. The extra ten links carry the chain well
    // past the limit.
    for (u64 i = 1; i <= impl::kKndMaxBases + 10; ++i)
        text += ", \"t" + std::to_string(i) + "\": {\"bases\": [\"t" + std::to_string(i - 1) + "\"]}";
    text += "}";
    LogCapture log;
    EXPECT_FALSE(read(text));
    // t<kKndMaxBases - 1> has exactly the permitted number of bases and must still be accepted.
    // The next type has one more, so it is the one named in the message.
    const std::string msg = "KND: node type 't" + std::to_string(impl::kKndMaxBases) + "' has more than " +
                            std::to_string(impl::kKndMaxBases) + " bases.";
    EXPECT_TRUE(log.has(msg));
}

TEST_F(NodeDefs, BaseEntriesFillInWhatTheOwnEntryLeaves)
{
    // Both entries declare x as real, since a different type would be refused. The base adds the
    // value and the Spanish label, and the own entry keeps its maximum and its English label.
    ASSERT_TRUE(read(R"({
        "b": {"inputs": {"x": {"type": "real", "value": 1, "label": {"en": "Ex", "es": "Equis"}}}},
        "a": {"bases": ["b"], "inputs": {"x": {"type": "real", "max": 5, "label": {"en": "Own"}}}}
    })"));
    impl::Node* a = def("a");
    // These are "name" and x: the base's x is merged into the existing input and does not become a
    // second one.
    ASSERT_EQ(a->inputCount(), 2u);
    EXPECT_STREQ(a->input(u64(0))->nameRef().buf(), "name");
    impl::Input* x = input("a", "x");
    ASSERT_NE(x, nullptr);
    double v = 0;
    // The variable v is used for both reads, so the result of asReal() must be checked, or the
    // comparison could see an old value.
    ASSERT_TRUE(x->info()->defaultValue.asReal(&v));
    EXPECT_EQ(v, 1.0);
    ASSERT_TRUE(x->info()->max.asReal(&v));
    EXPECT_EQ(v, 5.0);
    EXPECT_STREQ(x->info()->label("en").buf(), "Own");
    EXPECT_STREQ(x->info()->label("es").buf(), "Equis");
}

// The built-in document: definition order and the base list of sun.
TEST_F(NodeDefs, BuiltInDocumentOrdersBasesByDependency)
{
    Scene fresh;
    impl::Scene* s = implOf(fresh);
    // Tells a missing built-in document apart from one that fails to parse.
    ASSERT_FALSE(impl::coreNodeDefs().isEmpty());
    ASSERT_TRUE(impl::parseNodeDefs(s, impl::coreNodeDefs(), nullptr));
    // Counts every definition after the read, "node" included, so this number and the one at the
    // end change whenever the built-in document gains or loses a type.
    EXPECT_EQ(s->defCount(), 164u);
    std::vector<std::string> first;
    // The second bound keeps a short list from being indexed past its end; the comparison below
    // then fails and prints what was there.
    for (u64 i = 0; i < 10 && i < s->defList.size(); ++i)
        first.emplace_back(s->defList[i]->m_type.buf());
    EXPECT_EQ(first, (std::vector<std::string>{"node", "tonemapping", "aces", "renderPass", "albedoPass", "alphaPass",
                                                "geometry", "procedural", "light", "areaLight"}));
    impl::Node* sun = s->lookupDef("sun");
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(names(sun->m_bases), (std::vector<std::string>{"node", "maths", "solarContext", "geometry", "procedural",
                                                             "light", "directionalLight"}));
    // Reading it again is refused as a whole.
    LogCapture log;
    // The types exist by now, so the document is refused before anything is added, and the count
    // stays as it was.
    EXPECT_FALSE(impl::parseNodeDefs(s, impl::coreNodeDefs(), nullptr));
    EXPECT_EQ(s->defCount(), 164u);
}

// ---- inputs -----------------------------------------------------------------------

struct TypeCase {
    const char* text;
    // At most one of the two element types below is set in a row; Null there means that the input
    // is not of that kind.
    AttrType type;         // of the input
    AttrType arrayType;    // element type of an array
    DataType bufferType;   // element type of a buffer
};

TEST_F(NodeDefs, InputTypesMakeTheirKindOfInput)
{
    // The word before the brackets decides the kind: "real[]" and "node[]" become arrays of
    // values, while "float[]", "vec3f[]" and "rgba8[]" become buffers.
    const TypeCase cases[] = {
        {"real", AttrType::Real, AttrType::Null, DataType::Null},
        {"string", AttrType::String, AttrType::Null, DataType::Null},
        {"node", AttrType::Node, AttrType::Null, DataType::Null},
        {"rgba", AttrType::Rgba, AttrType::Null, DataType::Null},
        {"real[]", AttrType::Array, AttrType::Real, DataType::Null},
        {"node[]", AttrType::Array, AttrType::Node, DataType::Null},
        {"float[]", AttrType::Buffer, AttrType::Null, DataType::Float},
        {"vec3f[]", AttrType::Buffer, AttrType::Null, DataType::Vec3f},
        {"rgba8[]", AttrType::Buffer, AttrType::Null, DataType::Rgba8},
    };
    // Inputs are named i0, i1 and so on by their row, because a type text such as "real[]" is not
    // a valid input name.
    std::string text = R"({"t": {"inputs": {)";
    for (size_t i = 0; i < std::size(cases); ++i)
        text += (i ? ", " : "") + std::string("\"i") + std::to_string(i) + "\": {\"type\": \"" + cases[i].text + "\"}";
    text += "}}}";
    ASSERT_TRUE(read(text));
    for (size_t i = 0; i < std::size(cases); ++i) {
        impl::Input* in = input("t", ("i" + std::to_string(i)).c_str());
        ASSERT_NE(in, nullptr) << cases[i].text;
        EXPECT_EQ(in->valueType(), cases[i].type) << cases[i].text;
        EXPECT_EQ(in->arrayType(), cases[i].arrayType) << cases[i].text;
        EXPECT_EQ(in->bufferType(), cases[i].bufferType) << cases[i].text;
        ASSERT_NE(in->info(), nullptr) << cases[i].text;
        // The default cell carries the kind, element types included.
        EXPECT_EQ(in->info()->defaultValue.type, cases[i].type) << cases[i].text;
        if (cases[i].type == AttrType::Buffer) {
            EXPECT_EQ(in->info()->defaultValue.bufferType(), cases[i].bufferType);
        }
    }
}

struct BadInput {
    // Spliced in unquoted as JSON, so a row can also be something other than an object, such as 3.
    const char* entry;   // the value of input "x" of type "t"
    const char* message; // logged exactly
};

class NodeDefsBadInput : public NodeDefs, public ::testing::WithParamInterface<BadInput> {};

TEST_P(NodeDefsBadInput, FailsWithItsMessageAndTheCallersLines)
{
    LogCapture log;
    EXPECT_FALSE(read(std::string(R"({"t": {"inputs": {"x": )") + GetParam().entry + "}}}"));
    EXPECT_TRUE(log.has(GetParam().message)) << (log.messages.empty() ? std::string("(none)") : log.messages.front());
    // An error is reported once per level, from the input to its "inputs" object to the type, and
    // all three lines are expected for each row.
    EXPECT_TRUE(log.has("KND: failed to parse 'inputs' for node type 't'."));
    EXPECT_TRUE(log.has("KND: failed to parse node type 't'."));
}

// Values are not converted: 1 is no boolean, "2" is no number, and null is refused for "step".
// Type names are case-sensitive and take one pair of brackets at most. The index in "accepts[1]"
// counts from 0, so it means the 2 in ["a", 2]. Tests are named by position, so a row added in the
// middle renames those after it.
const BadInput kBadInputs[] = {
    {R"(3)", "KND: jsonInput must be an an object."},
    {R"({})", "KND: jsonInput missing 'type' attribute."},
    {R"({"type": 3})", "KND: jsonInput missing 'type' attribute."},
    {R"({"type": "float"})", "KND: invalid type 'float' specified for input 'x'."},
    {R"({"type": "foo[]"})", "KND: invalid type 'foo[]' specified for input 'x'."},
    {R"({"type": "real[][]"})", "KND: invalid type 'real[][]' specified for input 'x'."},
    {R"({"type": "Real"})", "KND: invalid type 'Real' specified for input 'x'."},
    {R"({"type": "real", "rt": 1})", "KND: failed to parse t.x.rt, expected bool, found number."},
    {R"({"type": "real", "prec": "2"})", "KND: failed to parse t.x.prec, expected number, found string."},
    {R"({"type": "real", "step": null})", "KND: failed to parse t.x.step, expected number, found null."},
    {R"({"type": "real", "units": 3})", "KND: expected string at t.x.units, found number."},
    {R"({"type": "real", "min": "3"})", "KND: failed to parse t.x.min, expected number, found string."},
    {R"({"type": "real", "label": {"en": 1}})", "KND: failed to parse t.x.label."},
    {R"({"type": "real", "help": "x"})", "KND: failed to parse t.x.help."},
    {R"({"type": "object", "inputs": []})", "KND: failed to parse t.x.inputs."},
    {R"({"type": "object", "inputs": {"y": {"type": "bad"}}})", "KND: failed to parse t.x.inputs."},
    {R"({"type": "string[]", "accepts": "material"})", "KND: expected array at t.x.accepts, found string."},
    {R"({"type": "string[]", "accepts": ["a", 2]})", "KND: expected string at t.x.accepts[1], found number."},
    {R"({"type": "real", "value": "x"})", "KND: failed to parse 'value' input element."},
    {R"({"type": "int", "enum": 3})", "KND: Failed to parse 'enum' element."},
};

// Names by position: the parameters hold pointers, which would make names
// that change from one run to the next.
INSTANTIATE_TEST_SUITE_P(Table, NodeDefsBadInput, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(NodeDefs, InputNamesMustBeIdentifiers)
{
    LogCapture log;
    EXPECT_FALSE(read(R"({"t": {"inputs": {"2x": {"type": "real"}}}})"));
    EXPECT_TRUE(log.has("KND: string '2x' is not a valid Input name."));
    // A different type name is used here, so this document cannot be refused as a duplicate of
    // "t".
    EXPECT_FALSE(read(R"({"u": {"inputs": 5}})"));
    EXPECT_TRUE(log.has("KND: 'inputs' must be an obejct, not number."));
}

TEST_F(NodeDefs, ElementsAreAppliedAndUnknownOnesWarn)
{
    LogCapture log;
    // An unknown element such as "foo" is only warned about and the read still succeeds, while
    // elements starting with "$" give no warning.
    ASSERT_TRUE(read(R"({"t": {"inputs": {
        "x": {"type": "real", "prec": 2.7, "step": 0.5, "rt": false, "units": "cm",
              "label": {"es": "equis"}, "help": {"en": "Ex."}, "$comment": "silent", "foo": 1},
        "big": {"type": "real", "prec": 1e300},
        "neg": {"type": "real", "prec": -4}
    }}})"));
    impl::Input* x = input("t", "x");
    ASSERT_NE(x, nullptr);
    // The fraction is dropped, not rounded: 2.7 gives 2.
    EXPECT_EQ(x->info()->precision(), 2u);
    EXPECT_EQ(x->info()->step(), 0.5);
    EXPECT_FALSE(x->info()->realtime());
    EXPECT_STREQ(x->info()->units().buf(), "cm");
    EXPECT_STREQ(x->info()->label("es").buf(), "equis");
    EXPECT_STREQ(x->info()->help("en").buf(), "Ex.");
    EXPECT_TRUE(log.has("unrecognized element at t.x: foo"));
    for (const std::string& m : log.messages)
        EXPECT_EQ(m.find("$comment"), std::string::npos) << m;
    // Values outside the range are held at its ends: 1e300 gives the largest u64 and -4 gives 0.
    // The check must come before the cast, as converting such a double to an unsigned integer is
    // undefined in C++.
    EXPECT_EQ(input("t", "big")->info()->precision(), ~u64(0));
    EXPECT_EQ(input("t", "neg")->info()->precision(), 0u);
}

TEST_F(NodeDefs, AnExistingInputIsCheckedNotRecreated)
{
    // "Name" is the "name" input every definition starts with.
    ASSERT_TRUE(read(R"({"t": {"inputs": {"Name": {"type": "string", "help": {"en": "The name."}}}}})"));
    // Still one input: "Name" was matched to "name" without regard to case, although type names
    // are case-sensitive.
    ASSERT_EQ(def("t")->inputCount(), 1u);
    EXPECT_STREQ(input("t", "name")->info()->help("en").buf(), "The name.");

    LogCapture log;
    EXPECT_FALSE(read(R"({"u": {"inputs": {"Name": {"type": "real"}}}})"));
    // The message uses the stored spelling "name", not the "Name" of the document.
    EXPECT_TRUE(log.has("KND: attempting to redefine String u.name to Real."));

    // A second application keeps the input's place and changes only what it gives.
    impl::Node* t = def("t");
    ASSERT_TRUE(impl::parseInputs(t, nlohmann::json::parse(R"({"a": {"type": "real", "units": "m"},
                                                               "b": {"type": "int"}})"), nullptr));
    // Only the step is given this time, so the units "m" from the first call must remain.
    ASSERT_TRUE(impl::parseInputs(t, nlohmann::json::parse(R"({"a": {"type": "real", "step": 2}})"), nullptr));
    // "name", a and b; applying a twice added nothing.
    EXPECT_EQ(t->inputCount(), 3u);
    EXPECT_STREQ(t->input(u64(1))->nameRef().buf(), "a");
    EXPECT_STREQ(input("t", "a")->info()->units().buf(), "m");
    EXPECT_EQ(input("t", "a")->info()->step(), 2.0);
    EXPECT_FALSE(impl::parseInputs(t, nlohmann::json::parse(R"({"b": {"type": "real[]"}})"), nullptr));
    EXPECT_FALSE(impl::parseInputs(t, nlohmann::json::parse(R"({"a": {"type": "float[]"}})"), nullptr));
    // A buffer is shown with its element type and brackets, here Float[].
    EXPECT_TRUE(log.has("KND: attempting to redefine Real t.a to Float[]."));
}

TEST_F(NodeDefs, NestedObjectInputs)
{
    ASSERT_TRUE(read(R"({"t": {"inputs": {
        "o": {"type": "object", "label": {"en": "Obj"}, "inputs": {
            "inner": {"type": "object", "inputs": {"depth": {"type": "int", "value": 3}}},
            "w": {"type": "real"}}},
        "steps": {"type": "object[]", "label": {"en": "Steps"}, "help": {"en": "Per step."},
                  "inputs": {"xform": {"type": "mat4"}, "time": {"type": "real"}}}
    }}})"));
    impl::Input* o = input("t", "o");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->valueType(), AttrType::Object);
    EXPECT_STREQ(o->info()->label("en").buf(), "Obj");
    // findInput() follows a dotted path through nested objects, one name per level.
    impl::Input* depth = def("t")->findInput("o.inner.depth");
    ASSERT_NE(depth, nullptr);
    i64 d = 0;
    // The "value" of the entry is what the input itself returns, not just metadata.
    ASSERT_TRUE(depth->asInt(&d));
    EXPECT_EQ(d, 3);
    ASSERT_NE(def("t")->findInput("o.w"), nullptr);

    // An object array gets one element; the entry's texts go to the element,
    // the array's own metadata only says Array of Object.
    impl::Input* steps = input("t", "steps");
    ASSERT_NE(steps, nullptr);
    EXPECT_EQ(steps->arrayType(), AttrType::Object);
    ASSERT_EQ(steps->inputCount(), 1u);
    // The cast selects access by index. A plain 0 is also a null pointer constant, and input()
    // accepts names as well.
    impl::Input* element = steps->input(u64(0));
    EXPECT_EQ(element->valueType(), AttrType::Object);
    EXPECT_STREQ(element->info()->label("en").buf(), "Steps");
    EXPECT_STREQ(element->info()->help("en").buf(), "Per step.");
    EXPECT_EQ(steps->info()->defaultValue.type, AttrType::Array);
    EXPECT_EQ(steps->info()->defaultValue.elemType(), AttrType::Object);
    // compare() gives 0 for equal texts, so this requires the array's label to differ from its
    // element's.
    EXPECT_NE(steps->info()->label("en").compare("Steps"), 0);
    EXPECT_NE(element->input("xform"), nullptr);
    EXPECT_NE(element->input("time"), nullptr);
}

TEST_F(NodeDefs, NestingDeeperThanTheLimitFails)
{
    std::string open, close;
    // Both ends are included, so the loop makes kKndMaxDepth + 2 nested objects. Each step opens
    // two braces, the enclosing object and the entry of "o", which is why two are closed.
    for (u64 i = 0; i <= impl::kKndMaxDepth + 1; ++i) {
        open += R"({"o": {"type": "object", "inputs": )";
        close += "}}";
    }
    LogCapture log;
    EXPECT_FALSE(read(R"({"t": {"inputs": )" + open + "{}" + close + "}}"));
    // Only the presence of a message is checked, so its wording may change freely.
    EXPECT_FALSE(log.messages.empty());
}

TEST_F(NodeDefs, AcceptedTypesOfArrays)
{
    ASSERT_TRUE(read(R"({"t": {"inputs": {
        "plain": {"type": "node[]"},
        "mats": {"type": "node[]", "accepts": ["material", "pbr"]},
        "names": {"type": "string[]", "accepts": ["a"]}
    }}})"));
    EXPECT_EQ(names(input("t", "plain")->accepted()), (std::vector<std::string>{"node"}));
    // For node arrays the listed names are added after "node", while a string array holds just
    // what its entry lists.
    EXPECT_EQ(names(input("t", "mats")->accepted()), (std::vector<std::string>{"node", "material", "pbr"}));
    EXPECT_EQ(names(input("t", "names")->accepted()), (std::vector<std::string>{"a"}));

    // A failed list keeps the names before the bad element.
    impl::Input* names_ = input("t", "names");
    EXPECT_FALSE(impl::parseAccepts(names_, nlohmann::json::parse(R"(["x", 2, "y"])")));
    // The earlier "a" is gone as well, so the old list is dropped before the new one is read, and
    // a failure does not bring it back.
    EXPECT_EQ(names(names_->accepted()), (std::vector<std::string>{"x"}));
}

TEST_F(NodeDefs, TypeNamesOfTheFormat)
{
    EXPECT_EQ(impl::valueTypeOf("node"), AttrType::Node);
    EXPECT_EQ(impl::valueTypeOf("null"), AttrType::Null);
    // "null" is itself a name of the format, so a Null result from valueTypeOf() does not prove
    // that a name is unknown; this function answers that question.
    EXPECT_TRUE(impl::isValueTypeName("null"));
    EXPECT_FALSE(impl::isValueTypeName("float"));
    EXPECT_FALSE(impl::isValueTypeName(""));
    EXPECT_TRUE(impl::isScalarBufferTypeName("float"));
    // "vec3f" is a buffer type but not a scalar one, so the two checks cannot replace each other.
    EXPECT_FALSE(impl::isScalarBufferTypeName("vec3f"));
    EXPECT_TRUE(impl::isBufferTypeName("vec3f"));
    EXPECT_EQ(impl::bufferTypeOf("hsld"), DataType::Hsld);
    // "real" is a value type and not a buffer type, and a name without a buffer type gives Null.
    EXPECT_EQ(impl::bufferTypeOf("real"), DataType::Null);
}

} // namespace
