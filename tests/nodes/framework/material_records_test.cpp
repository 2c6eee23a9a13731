// Records of the spectral, grating-filter, smart-material and PBR types: each
// node binds its record without a complaint and prepares; records live and
// die without a node.

#include "nodes_test_support.h"

#include <string>

#include <ox/os.h>

#include "framework/material_records.h"
#include "graph/node.h"

// Declared here so that the tests can call these procedures directly, with a null node and a slot
// of their own.
TOVRA_NODE_API bool glassInit(ox::nodes::INode* node, void** userData);
TOVRA_NODE_API bool glassFree(ox::nodes::INode* node, void** userData);
TOVRA_NODE_API bool complexIorInit(ox::nodes::INode* node, void** userData);
TOVRA_NODE_API bool complexIorFree(ox::nodes::INode* node, void** userData);
TOVRA_NODE_API bool gratingFilterFree(ox::nodes::INode* node, void** userData);

namespace nodes_test {
namespace {

namespace impl = ox::tovra_sdk::impl;
using namespace ox::nodes;
using sdk_test::implOf;

// Each entry serves as the type name for a node and as the stem of its procedure names: "glass"
// leads to glassInit, glassPrep and glassFree.
const char* const kTypes[] = {"complexIor", "spd",     "temperature",   "gratingFilter", "ceramic",
                              "glass",      "metal",   "plastic",       "polypropylene", "urethane",
                              "water",      "quickMaterial", "pbr"};

TEST(MaterialRecordsTest, NodesBindTheirRecordsAndPrepare)
{
    // A colour configuration named in the environment could otherwise influence what the nodes do
    // and log.
    unsetenv("OCIO");
    for (const char* type : kTypes) {
        // Capturing starts before the node is created, so complaints made while its record is
        // bound are caught as well.
        LogCapture log;
        NodeScope node(type);
        ASSERT_TRUE(node.node) << type;
        impl::Node* n = implOf(node.node);
        // The type's own procedures, not a base's (complexIor and pbr derive
        // from path, whose set is complete).
        const std::string t(type);
        const auto own = [&](const char* suffix) { return ox::os::dlSym((t + suffix).c_str(), ox::os::dlOpen("")); };
        // Without this check, a missing symbol and an unbound procedure would compare equal as two
        // nulls on the next line.
        EXPECT_NE(own("Init"), nullptr) << type;
        EXPECT_EQ(reinterpret_cast<void*>(n->m_procs.init), own("Init")) << type;
        EXPECT_EQ(reinterpret_cast<void*>(n->m_procs.prep), own("Prep")) << type;
        EXPECT_EQ(reinterpret_cast<void*>(n->m_procs.free), own("Free")) << type;
        EXPECT_NE(n->data(), nullptr) << type;
        EXPECT_TRUE(node.prep()) << type;
        // The message is built just when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(log.errors().empty()) << type << ": " << log.errors().front();
    }
}

// Values set on an input show up in the record after Prep, as the constant of the matching field;
// an unconnected input is marked with isConstant 1.
TEST(MaterialRecordsTest, ConstantsAreReadAtPrep)
{
    NodeScope glass("glass");
    glass.in("ior").setReal(1.7);
    ASSERT_TRUE(glass.prep());
    const auto* g = static_cast<const GlassRecord*>(implOf(glass.node)->data());
    EXPECT_EQ(g->ior.constant, 1.7);
    EXPECT_EQ(g->ior.isConstant, 1);
    // Prep names the top node of the network it made.
    EXPECT_EQ(g->outNodeName, glass.node.name() + String("_base"));

    NodeScope ior("complexIor");
    ior.in("type").setString(String("copper"));
    ASSERT_TRUE(ior.prep());
    const auto* c = static_cast<const ComplexIorRecord*>(implOf(ior.node)->data());
    EXPECT_STREQ(c->type.constant.buf(), "copper");
    // The inherited pattern coordinate is never a constant.
    EXPECT_EQ(c->uvCoord.isConstant, 0);
    // Binding also ties the record's output fields to the outputs of the node.
    EXPECT_NE(c->outTC.output, nullptr);
    EXPECT_NE(c->outColor.output, nullptr);
}

// Looks at records that no node has touched: inputs are null and count as constant, tables are
// empty, and the output fields already carry the names they are to be bound by.
TEST(MaterialRecordsTest, ConstructionValues)
{
    ComplexIorRecord c;
    EXPECT_TRUE(c.color == Rgba(0.5, 0.5, 0.5, 1.0));
    EXPECT_TRUE(c.iorN.empty() && c.iorK.empty());
    EXPECT_FALSE(c.externalReflection.valid || c.internalReflection.valid || c.transmission.valid);
    EXPECT_EQ(c.type.isConstant, 1);
    EXPECT_EQ(c.type.input, nullptr);
    EXPECT_STREQ(c.outHaveTabulatedData.outputName.buf(), "outHaveTabulatedData");

    SpdRecord s;
    EXPECT_TRUE(s.color == Rgba(1.0, 1.0, 0.0, 1.0));
    EXPECT_EQ(s.path.constant, nullptr);
    EXPECT_TRUE(s.unit.isEmpty() && s.spectrum.empty());

    GratingFilterRecord g;
    EXPECT_EQ(g.buffer.pixels, nullptr);
    EXPECT_EQ(g.buffer.owned, 0u);

    PbrRecord p;
    EXPECT_TRUE(p.textureSet.summary().isEmpty());
    // Index 13 requires the array of override keys to have at least 14 entries.
    EXPECT_TRUE(p.outNodeName.isEmpty() && p.resolvedPath.isEmpty() && p.overrideKeys[13].isEmpty());
    EXPECT_STREQ(p.outAoPath.outputName.buf(), "outAoPath");
}

// Fills the tables, the colour and parts of the curves with leftovers, then expects the reset to
// bring back the constructed state, including the grey colour and the cleared valid flag and
// message.
TEST(MaterialRecordsTest, ResetComplexIorTables)
{
    ComplexIorRecord c;
    c.iorN.push_back({400, 0.2});
    c.iorK.push_back({400, 3.1});
    c.color = Rgba(1, 0, 0, 1);
    c.transmission.values.push_back({400, 1});
    c.transmission.valid = 1;
    c.externalReflection.message = "old";
    resetComplexIorTables(c);
    EXPECT_TRUE(c.iorN.empty() && c.iorK.empty());
    EXPECT_TRUE(c.color == Rgba(0.5, 0.5, 0.5, 1.0));
    EXPECT_TRUE(c.transmission.values.empty());
    EXPECT_FALSE(c.transmission.valid);
    EXPECT_TRUE(c.externalReflection.message.isEmpty());
}

// Records made and freed through the exported procedures, without a node.
TEST(MaterialRecordsTest, RecordsWithoutANodeReleaseCleanly)
{
    LogCapture log;
    void* slot = nullptr;
    // A failed Init must leave the slot as it was, so there is nothing to free afterwards.
    EXPECT_FALSE(glassInit(nullptr, &slot));
    EXPECT_TRUE(log.has("Null node passed to initNodeInfo."));
    EXPECT_EQ(slot, nullptr);

    // The slot takes ownership of the record. It is a void pointer, so the Free called on it has
    // to belong to the type that was allocated; Free deletes the record and sets the slot to null.
    slot = new ComplexIorRecord();
    auto* c = static_cast<ComplexIorRecord*>(slot);
    c->iorN.push_back({500, 1.0});
    c->transmission.values.push_back({500, 1.0});
    c->transmission.message = "kept";
    EXPECT_TRUE(complexIorFree(nullptr, &slot));
    EXPECT_EQ(slot, nullptr);
    // A second Free finds the slot empty.
    EXPECT_TRUE(complexIorFree(nullptr, &slot));
    // The empty slot is accepted by the Free of another type too, since there is no record to
    // interpret.
    EXPECT_TRUE(glassFree(nullptr, &slot));
    EXPECT_EQ(slot, nullptr);

    slot = new GlassRecord();
    EXPECT_TRUE(glassFree(nullptr, &slot));
    EXPECT_EQ(slot, nullptr);

    // A grating record frees pixels it owns and leaves borrowed ones alone.
    slot = new GratingFilterRecord();
    ASSERT_TRUE(static_cast<GratingFilterRecord*>(slot)->buffer.allocate(16, 8));
    EXPECT_TRUE(gratingFilterFree(nullptr, &slot));
    EXPECT_EQ(slot, nullptr);
    // This array is not on the heap, so an attempt to free it would be an error. The inner scope
    // ends the record's life, and the destructor has to go by the owned flag, not by the
    // dimensions.
    static ox::u8 borrowed[4] = {1, 2, 3, 4};
    {
        GratingFilterRecord g;
        g.buffer.pixels = borrowed;
        g.buffer.width = 0; // a zero dimension does not make a borrowed array ours
        g.buffer.height = 2;
    }
    EXPECT_EQ(borrowed[3], 4);
}

TEST(MaterialRecordsTest, PixelBufferAllocation)
{
    PixelBuffer b;
    // A zero dimension is refused and leaves the buffer without an array.
    EXPECT_FALSE(b.allocate(0, 10));
    EXPECT_EQ(b.pixels, nullptr);
    ASSERT_TRUE(b.allocate(4, 3, 4));
    EXPECT_EQ(b.width, 4u);
    EXPECT_EQ(b.height, 3u);
    EXPECT_EQ(b.owned, 1u);
    // 4 * 3 pixels with 4 channels make 48 elements, so index 47 is the last one; new arrays start
    // out zeroed.
    EXPECT_EQ(b.pixels[47], 0);
    // Reallocating returns the previous array first.
    ASSERT_TRUE(b.allocate(2, 2));
    // Releasing resets the pointer and the width as well, so the buffer reads as empty afterwards.
    b.release();
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(b.width, 0u);
}

} // namespace
} // namespace nodes_test
