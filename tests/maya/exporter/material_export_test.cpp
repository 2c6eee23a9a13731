// Every attribute of every material, auxiliary and texture node type, set
// through the stand-in host to a value other than its default, reaches the
// engine input of the same name when the real exporter exports the node:
// numbers, colours, vectors, texts, enumeration ids, transforms, compound
// children, the elements of the blend material's slot array, and message
// connections (the connected node's own export). The attributes and their
// kinds come from the definitions check's tables (tests/maya/definitions), so
// a type joins when its case does.

#include <gtest/gtest.h>

#include <maya/MFnDependencyNode.h>
#include <maya/MPlug.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <tovra_host/host.h>

#include "definitions/type_cases.h"
#include "exporter_support.h"
#include "src/node_type_info.h"

namespace ox::tovra_maya {
namespace {

using expected::ExpectedAttribute;
using expected::Kind;
using nodes::TypeCase;

MObject pluginNode(const std::string& typeName, const std::string& name)
{
    const nodes::NodeTypeEntry* entry = nodes::findNodeTypeInfo(nodes::nodeTypeTable(), MString(typeName.c_str()));
    if (!entry)
        return MObject();
    return exporter_test::createNodeOfType(typeName.c_str(), entry->value.typeId, entry->value.creator,
        entry->value.initializer, name.c_str());
}

// A value inside the attribute's soft range that is not its default.
double numberBesides(const ExpectedAttribute& row)
{
    const double lo = row.range[2];
    const double hi = row.range[3];
    const double value = row.value[0];
    if (row.kind != Kind::Real)
        return value + 1 <= row.range[1] ? value + 1 : value - 1;
    const double a = lo + 0.3 * (hi - lo);
    return std::fabs(a - value) > 1e-3 * std::max(1.0, std::fabs(hi - lo)) ? a : lo + 0.6 * (hi - lo);
}

// The first id of the enumeration that is not the default.
std::string idBesides(const TypeCase& c, const ExpectedAttribute& row)
{
    for (const expected::ExpectedEnum& e : *c.enums)
        if (std::string(e.longName) == row.longName)
            for (const char* id : e.ids)
                if (std::string(id) != row.text)
                    return id;
    return row.text;
}

// The engine input a row feeds: "group_field" of an object input is its
// member, of an object array the member of the first element.
tovra_sdk::Input engineInput(tovra_sdk::Node node, const ExpectedAttribute& row, const TypeCase& c)
{
    if (!row.parent)
        return node.input(ox::String(row.longName));
    const std::string group = row.parent;
    const std::string field = std::string(row.longName).substr(group.size() + 1);
    tovra_sdk::Input container = node.input(ox::String(group.c_str()));
    for (const ExpectedAttribute& parent : *c.rows)
        if (group == parent.longName && parent.array)
            container = container.input(u64(0));
    return container.input(ox::String(field.c_str()));
}

std::string plugPath(const std::string& node, const ExpectedAttribute& row, const TypeCase& c)
{
    // A list of node links takes its first connection at index 0.
    const std::string element = row.kind == Kind::Message && row.array ? "[0]" : "";
    if (row.parent)
        for (const ExpectedAttribute& parent : *c.rows)
            if (std::string(row.parent) == parent.longName && parent.array)
                return node + "." + parent.longName + "[0]." + row.longName + element;
    return node + "." + row.longName + element;
}

struct Expectation {
    const ExpectedAttribute* row;
    std::vector<double> numbers;
    std::string text;
    std::string sourceNode; // the node connected to a message attribute
};

class MaterialExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        tovra_host::resetHost();
        tovra_host::newScene();
    }

    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(probeDir, ec);
    }

    // Sets every input of the node that has an engine counterpart; what each
    // engine input should then hold.
    std::vector<Expectation> setEveryInput(const TypeCase& c, const std::string& name)
    {
        std::vector<Expectation> out;
        int sources = 0;
        for (const ExpectedAttribute& row : *c.rows) {
            // A transform inside a group (an instancer's motion steps) is
            // not one of the Position, Rotation and Scale triples set here.
            if (!row.input || std::string(row.longName) == "vpshader" || row.kind == Kind::Compound ||
                row.kind == Kind::RotationScale || (row.kind == Kind::Xform && row.parent))
                continue;
            const std::string where = std::string(c.typeName) + "." + row.longName;
            // A transform is its Position, Rotation and Scale attributes; an
            // array takes the value or node as its first element.
            const std::string path = plugPath(name, row, c) + (row.kind == Kind::Xform ? "Scale" : "") +
                                     (row.array ? "[0]" : "");
            MStatus status;
            MPlug plug = tovra_host::findPlug(path, &status);
            EXPECT_TRUE(status && !plug.isNull()) << where;
            if (!status || plug.isNull())
                continue;
            Expectation e{&row, {}, {}, {}};
            switch (row.kind) {
            case Kind::Real: e.numbers = {numberBesides(row)}; EXPECT_TRUE(plug.setValue(e.numbers[0])) << where; break;
            case Kind::Int:
            case Kind::UInt:
                e.numbers = {numberBesides(row)};
                EXPECT_TRUE(plug.setValue(int(e.numbers[0]))) << where;
                break;
            case Kind::Bool:
                e.numbers = {row.value[0] != 0 ? 0.0 : 1.0};
                EXPECT_TRUE(plug.setValue(e.numbers[0] != 0)) << where;
                break;
            case Kind::Color:
            case Kind::Vec2:
            case Kind::Vec3:
                e.numbers = {0.25, 0.5, 0.75};
                e.numbers.resize(row.value.size());
                for (unsigned int i = 0; i < e.numbers.size(); ++i)
                    EXPECT_TRUE(plug.child(i).setValue(e.numbers[i])) << where;
                break;
            case Kind::String:
                // A free-text switch the engine reads as "on" or "off" takes
                // the other; any other text a probe of its own.
                if (const std::string now = row.text ? row.text : ""; now == "on" || now == "off")
                    e.text = now == "on" ? "off" : "on";
                else if (std::string(row.longName) == "dir" && !row.parent)
                    e.text = probeDir; // where the probe file is made
                else
                    e.text = std::string("probe_") + row.longName;
                EXPECT_TRUE(plug.setValue(MString(e.text.c_str()))) << where;
                break;
            case Kind::Enum:
                e.text = idBesides(c, row);
                EXPECT_NE(e.text, row.text) << where;
                EXPECT_TRUE(plug.setValue(MString(e.text.c_str()))) << where;
                break;
            case Kind::Xform: {
                e.numbers = {2, 3, 4, 0.25, 0.5, 0.75};
                MPlug position = tovra_host::findPlug(plugPath(name, row, c) + "Position");
                for (unsigned int i = 0; i < 3; ++i) {
                    EXPECT_TRUE(plug.child(i).setValue(e.numbers[i])) << where;
                    EXPECT_TRUE(position.child(i).setValue(e.numbers[3 + i])) << where;
                }
                break;
            }
            case Kind::Message: {
                const ox::StringVector* accepted = c.info().acceptedTypes.find(ox::String(row.longName));
                if (!accepted || accepted->empty())
                    continue; // nothing may be connected
                // The first accepted type the plug-in registers.
                for (const ox::String& type : *accepted) {
                    e.sourceNode = name + "_src" + std::to_string(++sources);
                    if (!pluginNode(type.buf(), e.sourceNode).isNull())
                        break;
                    e.sourceNode.clear();
                }
                EXPECT_FALSE(e.sourceNode.empty()) << where;
                if (e.sourceNode.empty())
                    continue;
                EXPECT_TRUE(tovra_host::connect(e.sourceNode + ".message", path)) << where;
                break;
            }
            default: continue;
            }
            out.push_back(e);
        }
        return out;
    }

    // A path node's folder, name and extension, as set, spell a file that is
    // there: one found nowhere is left out of the export.
    void makeProbeFile(const std::vector<Expectation>& expectations) const
    {
        std::string dir, file, ext;
        for (const Expectation& e : expectations) {
            if (e.row->parent)
                continue;
            const std::string name = e.row->longName;
            if (name == "dir")
                dir = e.text;
            else if (name == "file")
                file = e.text;
            else if (name == "ext")
                ext = e.text;
        }
        if (dir.empty() || file.empty())
            return;
        if (!ext.empty() && ext[0] != '.')
            ext = "." + ext;
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/" + file + ext) << "probe";
    }

    Exporter exporter;
    const std::string probeDir = (std::filesystem::temp_directory_path() /
                                     ("tovra_export_probe_" + std::to_string(::getpid())))
                                     .string();
};

void expectReceived(const Exporter& exporter, const TypeCase& c, tovra_sdk::Node node, const Expectation& e)
{
    const ExpectedAttribute& row = *e.row;
    const std::string where = std::string(c.typeName) + "." + row.longName;
    tovra_sdk::Input input = engineInput(node, row, c);
    ASSERT_TRUE(input) << where;
    if (row.array) {
        ASSERT_GE(input.inputCount(), 1u) << where;
        input = input.input(u64(0));
    }
    switch (row.kind) {
    case Kind::Real:
        EXPECT_NEAR(input.asReal(), e.numbers[0], 1e-5 * std::max(1.0, std::fabs(e.numbers[0]))) << where;
        break;
    case Kind::Int: EXPECT_EQ(double(input.asInt()), e.numbers[0]) << where; break;
    case Kind::UInt: EXPECT_EQ(double(input.asUInt()), e.numbers[0]) << where; break;
    case Kind::Bool: EXPECT_EQ(input.asBool(), e.numbers[0] != 0) << where; break;
    case Kind::Color: {
        const auto rgba = input.asRgba();
        EXPECT_NEAR(rgba.r, e.numbers[0], 1e-6) << where;
        EXPECT_NEAR(rgba.g, e.numbers[1], 1e-6) << where;
        EXPECT_NEAR(rgba.b, e.numbers[2], 1e-6) << where;
        break;
    }
    case Kind::Vec2: {
        const auto v = input.asVec2();
        EXPECT_NEAR(v.x, e.numbers[0], 1e-6) << where;
        EXPECT_NEAR(v.y, e.numbers[1], 1e-6) << where;
        break;
    }
    case Kind::Vec3: {
        const auto v = input.asVec3();
        EXPECT_NEAR(v.x, e.numbers[0], 1e-6) << where;
        EXPECT_NEAR(v.y, e.numbers[1], 1e-6) << where;
        EXPECT_NEAR(v.z, e.numbers[2], 1e-6) << where;
        break;
    }
    case Kind::String:
    case Kind::Enum: EXPECT_EQ(std::string(input.asString().buf()), e.text) << where; break;
    case Kind::Xform: {
        // Scale on the diagonal (no rotation), the position in the last row.
        const auto m = input.asMat4();
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(m.m[i][i], e.numbers[i], 1e-6) << where;
            EXPECT_NEAR(m.m[3][i], e.numbers[3 + i], 1e-6) << where;
        }
        break;
    }
    case Kind::Message: {
        const tovra_sdk::Node source = input.isArray() ? input.input(u64(0)).asNode() : input.asNode();
        ASSERT_TRUE(source) << where;
        const MObject host = tovra_host::findNode(e.sourceNode);
        EXPECT_TRUE(source == exporter.exportedNode(MObjectHandle(host))) << where;
        break;
    }
    default: break;
    }
}

TEST_F(MaterialExport, EveryInputReachesItsEngineInput)
{
    for (const TypeCase& c : nodes::typeCases()) {
        if (c.creationOrder.empty())
            continue;
        const std::string name = std::string("m_") + c.typeName;
        const MObject host = pluginNode(c.typeName, name);
        ASSERT_FALSE(host.isNull()) << c.typeName;
        const std::vector<Expectation> expectations = setEveryInput(c, name);
        makeProbeFile(expectations);
        ASSERT_EQ(exporter.exportPluginNode(MObjectHandle(host)), MS::kSuccess) << c.typeName;
        const tovra_sdk::Node node = exporter.exportedNode(MObjectHandle(host));
        ASSERT_TRUE(node) << c.typeName;
        EXPECT_EQ(std::string(node.type().buf()), std::string(c.info().engineTypeName.asChar()));
        for (const Expectation& e : expectations) {
            // A camera's preset, set here, gives the image its size: its
            // resolution follows the preset (checked on its own below).
            if (node.isTypeOf(ox::String("camera")) && std::string(e.row->longName) == "resolution")
                continue;
            expectReceived(exporter, c, node, e);
        }
    }
}

// A preset chosen in the host sizes the image, whatever the resolution
// attribute holds; the custom preset takes the resolution as set.
TEST_F(MaterialExport, ACameraPresetSizesTheImageAndCustomKeepsTheResolution)
{
    struct Case {
        const char* preset;
        double width, height;
    };
    for (const Case& c : {Case{"240p", 426, 240}, Case{"Res640", 640, 480}, Case{"custom", 300, 200}}) {
        const MObject host = pluginNode("tovraCamera", "cam");
        ASSERT_FALSE(host.isNull());
        ASSERT_TRUE(tovra_host::findPlug("cam.preset").setValue(MString(c.preset))) << c.preset;
        MPlug resolution = tovra_host::findPlug("cam.resolution");
        ASSERT_TRUE(resolution.child(0).setValue(300.0) && resolution.child(1).setValue(200.0));
        Exporter fresh;
        ASSERT_EQ(fresh.exportPluginNode(MObjectHandle(host)), MS::kSuccess) << c.preset;
        const tovra_sdk::Node node = fresh.exportedNode(MObjectHandle(host));
        ASSERT_TRUE(node) << c.preset;
        EXPECT_EQ(std::string(node["preset"].asString().buf()), c.preset);
        EXPECT_EQ(node["resolution"].asVec2().x, c.width) << c.preset;
        EXPECT_EQ(node["resolution"].asVec2().y, c.height) << c.preset;
        tovra_host::resetHost();
        tovra_host::newScene();
    }
}

// A node of a type the input does not accept is left out of the engine input,
// with a warning naming what the input accepts.
TEST_F(MaterialExport, AConnectionOfAnUnacceptedTypeIsLeftOut)
{
    exporter_test::LogCapture log;
    const MObject glass = pluginNode("tovraDielectric", "glass");
    ASSERT_FALSE(pluginNode("tovraBevel", "edges").isNull());
    ASSERT_TRUE(tovra_host::connect("edges.message", "glass.layer"));
    ASSERT_EQ(exporter.exportPluginNode(MObjectHandle(glass)), MS::kSuccess);
    const tovra_sdk::Node node = exporter.exportedNode(MObjectHandle(glass));
    ASSERT_TRUE(node);
    EXPECT_FALSE(node.input(ox::String("layer")).asNode());
    EXPECT_TRUE(log.has("Cannot connect edges of type bevel to glass.layer")) << log.all();
}

// Deleting the auxiliary node a material is connected to leaves a material
// that exports again, without the connection.
TEST_F(MaterialExport, AMaterialWhoseAuxiliaryNodeIsDeletedExportsWithoutIt)
{
    const MObject metal = pluginNode("tovraConductor", "gold");
    const MObject film = pluginNode("tovraThinFilm", "film");
    ASSERT_FALSE(metal.isNull() || film.isNull());
    ASSERT_TRUE(tovra_host::connect("film.message", "gold.thinFilm"));
    ASSERT_EQ(exporter.exportPluginNode(MObjectHandle(metal)), MS::kSuccess);
    const tovra_sdk::Node node = exporter.exportedNode(MObjectHandle(metal));
    ASSERT_TRUE(node);
    ASSERT_TRUE(node.input(ox::String("thinFilm")).asNode());

    // (An interactive session clears the link through the disconnection the
    // deletion reports; a new export starts without it.)
    ASSERT_TRUE(tovra_host::deleteNode(film));
    Exporter fresh;
    ASSERT_EQ(fresh.exportPluginNode(MObjectHandle(metal)), MS::kSuccess);
    const tovra_sdk::Node again = fresh.exportedNode(MObjectHandle(metal));
    ASSERT_TRUE(again);
    EXPECT_FALSE(again.input(ox::String("thinFilm")).asNode());
    EXPECT_EQ(fresh.exportPluginNode(MObjectHandle(metal)), MS::kSuccess);
}

} // namespace
} // namespace ox::tovra_maya
