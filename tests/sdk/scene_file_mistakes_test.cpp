// Mistakes in scene files: every one is an error that names the file, the
// line (text scenes only) and the node, input or type concerned, while the
// scene still loads wherever the format lets it.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ox/log.h>

#include "scene_test_support.h"

using namespace scene_test;

namespace {

class SceneFileMistakes : public sdk_test::TempFolderTest {
protected:
    SceneFileMistakes() : TempFolderTest("tovra_scene_mistakes_") {}

    // A scene that knows the built-in node types.
    static Scene defsScene()
    {
        Scene scene;
        EXPECT_TRUE(implOf(scene)->loadDefs(String()));
        return scene;
    }
};

struct Mistake {
    const char* label;
    const char* text;
    bool loads;        // the read succeeds
    int line;          // of the error
    const char* names; // in the error after the place
    const char* what;  // a further part of the error
};

// The text of the errors that begin with prefix.
std::vector<std::string> errorsAt(const LogCapture& log, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& e : log.errors())
        if (e.rfind(prefix, 0) == 0)
            found.push_back(e);
    return found;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    return all;
}

TEST_F(SceneFileMistakes, TextMistakesNameFileLineAndName)
{
    const Mistake cases[] = {
        {"unknown node type", "sphere ball;\nlambart mat;\n", true, 2, "'mat'", "ad hoc 'lambart' type"},
        {"unknown input", "sphere ball:\n  .radius = 1;\n  .raduis = 2;\n", true, 3,
         "Node 'ball', input 'raduis'", "type 'sphere' has no input of that name"},
        {"unknown member of a declared object", "xform x:\n  .steps[0].pionts = 1;\n", true, 2,
         "Node 'x', input 'steps[0].pionts'", "type 'xform'"},
        {"unknown input in a connection", "sphere ball:\n\n  .raduis |= null;\n", true, 3,
         "Node 'ball', input 'raduis'", "no input of that name"},
        {"connection to a missing node", "lambert l:\n  .reflectance |= nobody.color;\n", true, 2, "nobody",
         "Cannot connect nonexistent node"},
        {"connection to a missing output", "lambert l:\n  .reflectance |= l.nothing;\n", true, 2, "l.nothing",
         "Cannot connect nonexistent output"},
        {"reference to a missing node", "xform x:\n  .material = white;\n  .children[0] = nomat;\n", true, 2,
         "white", "Cannot assign nonexistent node"},
        {"wrong value type", "sphere ball:\n  .radius = \"big\";\n", true, 2, "ball.radius",
         "TYPE ERROR (2,17): expected Real"},
        {"syntax error", "sphere ball:\n  .radius = 1;\n  .radius = ;\n", false, 3, "'(scalar|buffer|reference)'",
         "BAD TOKEN"},
        {"unknown character", "sphere ball:\n  .radius = 1 @;\n", false, 2, "'@'", "INVALID TOKEN"},
        {"statement of no kind", "sphere ball;\n\nball radius = 1;\n", false, 3, "'ball'", "unrecognized token"},
        {"string left open", "sphere ball;\n\"open\n\n", false, 3, "STRING", "UNEXPECTED EOF"},
        {"group left open", "sphere ball;\n{ 1 2\n", false, 2, "BRACES", "UNEXPECTED EOF"},
    };
    for (const Mistake& c : cases) {
        SCOPED_TRACE(c.label);
        const String path = write("mistake.kfa", c.text);
        Scene scene = defsScene();
        LogCapture log;
        EXPECT_EQ(implOf(scene)->read(path, false), c.loads);
        const std::string at = std::string(path.buf()) + ":" + std::to_string(c.line) + ": ";
        const std::vector<std::string> errors = errorsAt(log, at);
        ASSERT_EQ(errors.size(), 1u) << joined(log.errors());
        EXPECT_NE(errors[0].find(c.names), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(c.what), std::string::npos) << errors[0];
        // What loads keeps the statements around the mistake; what fails
        // leaves nothing of the file behind.
        EXPECT_EQ(scene.findNode("ball").isNull() && scene.findNode("x").isNull() && scene.findNode("l").isNull(),
                  !c.loads);
    }
}

// A misspelt type or input is offered the nearest declared name, as a
// misspelt choice is; a name far from every declared one is offered none.
TEST_F(SceneFileMistakes, MisspeltTypesAndInputsAreOfferedTheNearestName)
{
    struct Case {
        const char* label;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"type with two letters swapped", "dielectirc glassy;\n",
         "Node type missing for 'glassy': an ad hoc 'dielectirc' type will be created; did you mean 'dielectric'?"},
        {"type with a letter doubled", "spheere ball;\n",
         "Node type missing for 'ball': an ad hoc 'spheere' type will be created; did you mean 'sphere'?"},
        {"type like no other", "gizmoWidget w;\n",
         "Node type missing for 'w': an ad hoc 'gizmoWidget' type will be created."},
        {"input with a letter missing", "dielectric glassy:\n  .roughnes = 0.2;\n",
         "Node 'glassy', input 'roughnes': type 'dielectric' has no input of that name (did you mean "
         "'roughness'?); it is kept as an extra input that nothing reads."},
        {"input like no other", "sphere ball:\n  .wobbliness = 1;\n",
         "Node 'ball', input 'wobbliness': type 'sphere' has no input of that name; it is kept as an extra input "
         "that nothing reads."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const String path = write("misspelt.kfa", c.text);
        Scene scene = defsScene();
        LogCapture log;
        EXPECT_TRUE(implOf(scene)->read(path, false));
        const std::vector<std::string> errors = log.errors();
        ASSERT_EQ(errors.size(), 1u) << joined(errors);
        EXPECT_EQ(errors[0].substr(errors[0].find(": ", std::string(path.buf()).size()) + 2), c.message);
    }
}

// Each node of a made-up type is named once; its inputs, which no definition
// declares, add nothing more.
TEST_F(SceneFileMistakes, EveryNodeOfAnUnknownTypeIsNamedOnce)
{
    const String path = write("types.kfa", "lambart a:\n  .color = 1;\nlambart b;\n");
    Scene scene = defsScene();
    LogCapture log;
    EXPECT_TRUE(implOf(scene)->read(path, false));
    const std::string file = path.buf();
    EXPECT_TRUE(log.has(file + ":1: Node type missing for 'a': an ad hoc 'lambart' type will be created; did you "
                               "mean 'lambert'?"))
        << joined(log.messages);
    EXPECT_TRUE(log.has(file + ":3: Node type missing for 'b': an ad hoc 'lambart' type will be created; did you "
                               "mean 'lambert'?"));
    EXPECT_EQ(log.errors().size(), 2u) << joined(log.errors());
    EXPECT_EQ(scene.findNode("a").input("color").asInt(), 1);
    EXPECT_FALSE(scene.findNode("b").isNull());
}

// A file of many mistakes shows the first hundred and counts the rest; the
// error that ends the reading is shown all the same.
TEST_F(SceneFileMistakes, ManyMistakesAreCountedNotAllListed)
{
    std::string text = "sphere ball:\n";
    for (int i = 0; i < 150; ++i)
        text += "  .extra" + std::to_string(i) + " = 1;\n";
    const String path = write("many.kfa", text + "  .radius = ;\n");
    Scene scene = defsScene();
    LogCapture log;
    EXPECT_FALSE(implOf(scene)->read(path, false));
    const std::vector<std::string> errors = log.errors();
    ASSERT_EQ(errors.size(), 102u);
    const std::string file = path.buf();
    EXPECT_EQ(errors[99], file + ":101: Node 'ball', input 'extra99': type 'sphere' has no input of that name; it "
                                 "is kept as an extra input that nothing reads.");
    EXPECT_EQ(errors[100].rfind(file + ":152: BAD TOKEN", 0), 0u) << errors[100];
    EXPECT_EQ(errors[101], file + ": 50 more messages about this file were left out.");
}

// What the format accepts as written stays quiet: known names, a file's own
// definitions with their inputs, renamed inputs of older files, and the
// inputs the system adds to nodes for itself.
TEST_F(SceneFileMistakes, WhatTheFormatAcceptsLoadsWithoutErrors)
{
    const String path = write("good.kfa", "# tovra scene\n"
                                          "define gadget;\n"
                                          "with gadget:\n"
                                          "  .size = 2;\n"
                                          "gadget g;\n"
                                          "lambert white:\n"
                                          "  .reflectance = rgba(1 1 1 1);\n"
                                          "sphere ball;\n"
                                          "xform x:\n"
                                          "  .material = white;\n"
                                          "  .children[0] = ball;\n"
                                          "  .steps[0].xform = mat4(1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1);\n"
                                          "layer coat:\n"
                                          "  .opacity = 0.5;\n"
                                          "  ._meta.note = \"kept\";\n"
                                          "  .weight_stash = 1;\n");
    Scene scene = defsScene();
    LogCapture log;
    EXPECT_TRUE(implOf(scene)->read(path, false));
    EXPECT_TRUE(log.errors().empty()) << joined(log.errors());
    EXPECT_EQ(scene.findNode("coat").input("surfaceOpacity").asReal(), 0.5);
}

struct WrongType {
    const char* type;  // of the node, named "ball", on line 1
    const char* input;
    const char* value; // written on line 2
    const char* expected;
    const char* found;
};

// A value that cannot be converted to its input's type is refused with an
// error naming the place, the input and both types; the input keeps its type
// and its default, like a node of the same type that was given nothing.
TEST_F(SceneFileMistakes, WrongTypedValuesKeepTheInputsTypeAndDefault)
{
    const WrongType cases[] = {
        {"sphere", "radius", "\"big\"", "Real", "String"},
        {"sphere", "radius", "vec3(1 2 3)", "Real", "Vec3"},
        {"lambert", "reflectance", "\"red\"", "Rgba", "String"},
        {"lambert", "reflectance", "mat3(1 0 0  0 1 0  0 0 1)", "Rgba", "Mat3"},
        {"renderFlags", "castShadows", "0.5", "Bool", "Real"},
        {"renderFlags", "castShadows", "\"no\"", "Bool", "String"},
        {"renderFlags", "boolean", "2.5", "String", "Real"},
        {"string", "value", "3", "String", "Int"},
        {"randomNumber", "seed", "\"one\"", "Int", "String"},
        {"xform", "material", "2", "Node", "Int"},
    };
    for (const WrongType& c : cases) {
        const std::string text = std::string(c.type) + " ball:\n  ." + c.input + " = " + c.value + ";\n" + c.type +
                                 " fresh;\n";
        SCOPED_TRACE(text);
        const String path = write("wrong.kfa", text);
        Scene scene = defsScene();
        LogCapture log;
        ASSERT_TRUE(implOf(scene)->read(path, false));
        const std::vector<std::string> errors = log.errors();
        ASSERT_EQ(errors.size(), 1u) << joined(log.messages);
        const std::string want = std::string(path.buf()) + ":2: TYPE ERROR (2,";
        const std::string rest = std::string("expected ") + c.expected + " @ ball." + c.input + " but found " +
                                 c.found + ".";
        EXPECT_EQ(errors[0].rfind(want, 0), 0u) << errors[0];
        EXPECT_EQ(errors[0].substr(errors[0].size() - std::min(errors[0].size(), rest.size())), rest) << errors[0];

        impl::Input* given = implOf(scene.findNode("ball"))->input(String(c.input));
        impl::Input* fresh = implOf(scene.findNode("fresh"))->input(String(c.input));
        ASSERT_TRUE(given && fresh);
        EXPECT_EQ(given->type(), fresh->type());
        EXPECT_EQ(given->hash({}), fresh->hash({}));
        // No message says the input changed its type.
        for (const std::string& w : log.warnings())
            EXPECT_EQ(w.find("Changing input"), std::string::npos) << w;
    }
}

struct ChoiceSlip {
    const char* text;    // a node with one misspelt choice, on line 2
    const char* node;
    const char* input;
    const char* value;   // as written, and as the input still holds it
    const char* nearest; // offered; empty: none is near enough
};

// A choice the definitions do not offer is an error that names the input,
// lists its choices and offers the nearest; the value still reads as
// written, so the file opens.
TEST_F(SceneFileMistakes, MisspeltChoicesNameTheChoicesAndTheNearest)
{
    const ChoiceSlip cases[] = {
        {"beautyPass beauty:\n  .solver = \"orvan\";\n", "beauty", "solver", "orvan", "orvane"},
        {"complexIor metal:\n  .type = \"kupfer\";\n", "metal", "type", "kupfer", "copper"},
        {"fileTexture glass:\n  .interpolation = \"bilinar\";\n", "glass", "interpolation", "bilinar",
         "bilinear"},
        {"thinLens lens:\n  .aperture.shape = \"circle\";\n", "lens", "aperture.shape", "circle", "circular"},
        {"fileTexture glass:\n  .interpolation = \"smooth\";\n", "glass", "interpolation", "smooth", ""},
    };
    for (const ChoiceSlip& c : cases) {
        SCOPED_TRACE(c.text);
        const String path = write("choice.kfa", c.text);
        Scene scene = defsScene();
        LogCapture log;
        ASSERT_TRUE(implOf(scene)->read(path, false));
        // The input, through the objects its path names.
        const char* dot = std::strchr(c.input, '.');
        const auto input = dot ? scene.findNode(c.node).input(std::string(c.input, dot).c_str()).input(dot + 1)
                               : scene.findNode(c.node).input(c.input);
        EXPECT_EQ(std::string(input.asString().buf()), c.value);

        // The choices as the node's definition lists them.
        std::string choices;
        for (u64 i = 0; i < input.enumItemCount(); ++i)
            choices += std::string(i == 0 ? "\"" : ", \"") + input.enumItem(i).strValue().buf() + "\"";
        ASSERT_FALSE(choices.empty());
        std::string want = std::string(path.buf()) + ":2: ENUM ERROR (2,";
        std::string rest = std::string(c.node) + "." + c.input + ": \"" + c.value + "\" is not one of " + choices +
                           (*c.nearest ? std::string("; did you mean \"") + c.nearest + "\"?" : std::string("."));
        const std::vector<std::string> errors = log.errors();
        ASSERT_EQ(errors.size(), 1u) << joined(log.messages);
        EXPECT_EQ(errors[0].rfind(want, 0), 0u) << errors[0];
        EXPECT_EQ(errors[0].substr(errors[0].size() - std::min(errors[0].size(), rest.size())), rest) << errors[0];
        EXPECT_TRUE(log.warnings().empty()) << joined(log.warnings());
    }
}

TEST_F(SceneFileMistakes, BinaryMistakesNameFileAndNode)
{
    // A scene with an unknown type and an input its type lacks, saved and
    // read again into a scene that knows the built-in types.
    const std::string file = (dir / "mistake.kfx").string();
    {
        Scene scene = defsScene();
        scene.createNode("lambart", "mat");
        Node ball = scene.createNode("sphere", "ball");
        ball.createInput("raduis", AttrType::Real).set(2.0);
        ASSERT_TRUE(implOf(scene)->write(String(file.c_str())));
    }
    Scene scene = defsScene();
    LogCapture log;
    EXPECT_TRUE(implOf(scene)->read(String(file.c_str()), false));
    EXPECT_TRUE(log.has(file + ": Node type missing for 'mat': an ad hoc 'lambart' type will be created; did you "
                               "mean 'lambert'?"))
        << joined(log.messages);
    EXPECT_TRUE(log.has(file + ": Node 'ball', input 'raduis': type 'sphere' has no input of that name (did you "
                               "mean 'radius'?); it is kept as an extra input that nothing reads."));
    EXPECT_EQ(scene.findNode("ball").input("raduis").asReal(), 2.0);
}

// A binary scene's value of the wrong type is refused the same way: the
// input keeps its declared type and its default.
TEST_F(SceneFileMistakes, BinaryWrongTypedValuesKeepTheInputsTypeAndDefault)
{
    const std::string file = (dir / "typed.kfx").string();
    {
        // Written by a scene that does not know the built-in types.
        Scene scene;
        Node ball = scene.createNode("sphere", "ball");
        ball.createInput("radius", AttrType::String).set(String("big"));
        ASSERT_TRUE(implOf(scene)->write(String(file.c_str())));
    }
    Scene scene = defsScene();
    scene.createNode("sphere", "fresh");
    LogCapture log;
    EXPECT_TRUE(implOf(scene)->read(String(file.c_str()), false));
    EXPECT_TRUE(log.startsWith(file + ": Attempting to change ball.radius from Real to String."))
        << joined(log.messages);
    impl::Input* given = implOf(scene.findNode("ball"))->input(String("radius"));
    impl::Input* fresh = implOf(scene.findNode("fresh"))->input(String("radius"));
    ASSERT_TRUE(given && fresh);
    EXPECT_EQ(given->type(), AttrType::Real);
    EXPECT_EQ(given->hash({}), fresh->hash({}));
}

} // namespace
