// The viewport's fragment manager and its drawing of a node over several
// frames, as the host behaves: the host's own surface fragment is there and
// stays; a graph must name fragments the manager holds; a shader built from a
// fragment has that fragment's parameters, so only mappings of those resolve;
// the shader is built again only when the override asks for it.
#include "host_fixture.h"

#include <tovra_host/viewport_session.h>

#include <maya/MDrawRegistry.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFragmentManager.h>
#include <maya/MPxNode.h>
#include <maya/MPxShadingNodeOverride.h>
#include <maya/MRenderer.h>
#include <maya/MTypeId.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using ViewportFragments = HostTest;

MHWRender::MFragmentManager& manager() { return *MHWRender::MRenderer::theRenderer()->getFragmentManager(); }

TEST_F(ViewportFragments, TheHostsLambertFragmentIsThereAndStays)
{
    EXPECT_TRUE(manager().hasFragment("mayaLambertSurface"));
    EXPECT_FALSE(manager().removeFragment("mayaLambertSurface"));
    EXPECT_TRUE(manager().hasFragment("mayaLambertSurface"));
    const std::vector<std::string> parameters = tovra_host::fragmentParameters("mayaLambertSurface");
    EXPECT_NE(std::find(parameters.begin(), parameters.end(), "color"), parameters.end());
}

TEST_F(ViewportFragments, AGraphMustNameFragmentsTheManagerHolds)
{
    // This text breaks two rules at once: vfPart is not held yet, and the connection ends at
    // vfOther, which no fragment_ref names. The test lifts them one at a time, so the second
    // refusal can only come from the connection.
    const std::string graph = "<fragment_graph name=\"vfGraph\" ref=\"vfGraph\" class=\"FragmentGraph\" "
                              "version=\"1.0\"><fragments><fragment_ref name=\"vfPart\" ref=\"vfPart\" />"
                              "</fragments><connections><connect from=\"vfPart.output\" to=\"vfOther.x\" />"
                              "</connections><properties><float name=\"k\" ref=\"vfPart.k\" /></properties>"
                              "</fragment_graph>";
    // Taken as a starting value because the count may not begin at zero. Three requests follow,
    // two refused and one accepted, and the difference of 3 shows that refused ones are counted
    // too.
    const unsigned int before = tovra_host::fragmentAddRequests("vfGraph");
    EXPECT_EQ(manager().addFragmentGraphFromBuffer(graph.c_str()).length(), 0u) << "vfPart is not held";
    ASSERT_EQ(manager().addShadeFragmentFromBuffer("<fragment name=\"vfPart\" class=\"ShadeFragment\">"
                                                   "<properties><float name=\"k\" /></properties></fragment>",
                  false),
        "vfPart");
    EXPECT_EQ(manager().addFragmentGraphFromBuffer(graph.c_str()).length(), 0u)
        << "the connection names a fragment the graph does not refer to";
    std::string fixed = graph;
    // 9 is the length of "vfOther.x". The shorter "vfPart.k" takes its place, so both ends of the
    // connection now name the one fragment the graph refers to.
    fixed.replace(fixed.find("vfOther.x"), 9, "vfPart.k");
    EXPECT_EQ(manager().addFragmentGraphFromBuffer(fixed.c_str()), "vfGraph");
    EXPECT_EQ(tovra_host::fragmentAddRequests("vfGraph"), before + 3);
    EXPECT_EQ(tovra_host::fragmentParameters("vfGraph"), (std::vector<std::string>{"k"}));
    EXPECT_EQ(tovra_host::fragmentText("vfGraph"), fixed);
    EXPECT_EQ(manager().addShadeFragmentFromBuffer("<fragment name=\"vfOpen\">", false).length(), 0u)
        << "an unclosed document is refused";
}

// Maps "k" (which its fragment has) and "missing" (which it has not); asks
// for a rebuild when the "rebuild" attribute changes.
class SessionOverride : public MHWRender::MPxShadingNodeOverride {
public:
    explicit SessionOverride(const MObject& node) : MPxShadingNodeOverride(node) { ++made; }
    MString fragmentName() const override
    {
        // Counts how often the host asks for the fragment, which the session test compares with
        // the number of shaders built. The counters are static because the host makes the override
        // and they must be readable without it.
        ++asked;
        return "vsPart";
    }
    void getCustomMappings(MHWRender::MAttributeParameterMappingList& mappings) override
    {
        // The empty second argument binds no attribute, so the value has to come from
        // updateShader. The last argument allows the parameter to be renamed in the final shader,
        // which is why updateShader goes by resolvedParameterName() and not by "k".
        mappings.append(MHWRender::MAttributeParameterMapping("k", "", false, true));
        mappings.append(MHWRender::MAttributeParameterMapping("missing", "", false, true));
    }
    bool valueChangeRequiresFragmentRebuild(const MPlug* plug) const override
    {
        // A null plug asks for no rebuild. The attributes are created with the same long and short
        // name, so partialName() gives "rebuild" in full.
        return plug && plug->partialName() == "rebuild";
    }
    void updateShader(MHWRender::MShaderInstance& shader, const MHWRender::MAttributeParameterMappingList& mappings) override
    {
        const MHWRender::MAttributeParameterMapping* k = mappings.findByParameterName("k");
        const MHWRender::MAttributeParameterMapping* missing = mappings.findByParameterName("missing");
        // A mapping the shader has no parameter for is still in the list, only with an empty
        // resolved name. The value is set just when that holds for "missing", so the 2 the test
        // reads back also proves this condition.
        if (k && missing && missing->resolvedParameterName().length() == 0) {
            // The bool goes first and must be refused for its type; the int 2 after it is the
            // value that stays.
            boolRefused = shader.setParameter(k->resolvedParameterName(), true) == MS::kInvalidParameter;
            shader.setParameter(k->resolvedParameterName(), 2);
        }
    }
    static MHWRender::MPxShadingNodeOverride* creator(const MObject& node) { return new SessionOverride(node); }
    static inline int made = 0;
    static inline int asked = 0;
    static inline bool boolRefused = false;
};

class SessionNode : public MPxNode {
public:
    static void* creator() { return new SessionNode; }
    static MStatus initialize()
    {
        MFnNumericAttribute fn;
        for (const char* name : {"rebuild", "other"}) {
            MObject a = fn.create(name, name, MFnNumericData::kFloat, 0.0);
            addAttribute(a);
        }
        return MS::kSuccess;
    }
};

TEST_F(ViewportFragments, ASessionBuildsTheShaderOnceUntilTheOverrideAsksAgain)
{
    ASSERT_EQ(manager().addShadeFragmentFromBuffer("<fragment name=\"vsPart\" class=\"ShadeFragment\">"
                                                   "<properties><int name=\"k\" /></properties></fragment>",
                  false),
        "vsPart");
    const MString classification("texture/2d:drawdb/shader/texture/2d/vsProbe");
    ASSERT_TRUE(MFnPlugin(plugin).registerNode("vsProbe", MTypeId(0x7f000, 41), SessionNode::creator,
        SessionNode::initialize, MPxNode::kDependNode, &classification));
    // The key is the part of the node's classification after the colon, character for character;
    // the session finds the override through it. It is registered before the session opens.
    ASSERT_TRUE(MHWRender::MDrawRegistry::registerShadingNodeOverrideCreator("drawdb/shader/texture/2d/vsProbe",
        "vsProbeShader", SessionOverride::creator));
    const MObject node = tovra_host::createNode("vsProbe");

    SessionOverride::made = 0;
    SessionOverride::asked = 0;
    tovra_host::ViewportSession session(node);
    ASSERT_NE(session.override(), nullptr);
    const tovra_host::ViewportDraw first = session.draw();
    ASSERT_EQ(first.parameters.size(), 1u) << "only the fragment's own parameter resolves";
    EXPECT_EQ(first.parameters[0].name, "k");
    EXPECT_EQ(first.parameters[0].value, "2");
    EXPECT_TRUE(SessionOverride::boolRefused) << "k is an int parameter";
    session.draw();
    EXPECT_EQ(session.builds(), 1u);
    EXPECT_EQ(SessionOverride::asked, 1);

    EXPECT_FALSE(session.plugChanged(MPlug(node, MFnDependencyNode(node).attribute("other"))));
    session.draw();
    EXPECT_EQ(session.builds(), 1u);
    // plugChanged hands back the override's own answer, true for "rebuild" and false for "other"
    // above. The next draw then makes the second shader with the same override, so builds and
    // asked go to 2 while made stays at 1.
    EXPECT_TRUE(session.plugChanged(MPlug(node, MFnDependencyNode(node).attribute("rebuild"))));
    session.draw();
    EXPECT_EQ(session.builds(), 2u);
    EXPECT_EQ(SessionOverride::asked, 2) << "the fragment is asked again for the new shader";
    EXPECT_EQ(SessionOverride::made, 1) << "one override for the node's whole session";
    EXPECT_TRUE(MHWRender::MDrawRegistry::deregisterShadingNodeOverrideCreator("drawdb/shader/texture/2d/vsProbe",
        "vsProbeShader"));
}

} // namespace
