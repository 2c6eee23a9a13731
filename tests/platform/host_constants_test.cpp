// The stand-in speaks the host's numbers: scene messages, function-set kinds,
// attribute-message bits and draw APIs are the values plug-ins and their
// tables hold, and the built-in types carry the kinds the host gives them.
#include "host_fixture.h"

#include <maya/MColor.h>
#include <maya/MDrawRegistry.h>
#include <maya/MFn.h>
#include <maya/MNodeMessage.h>
#include <maya/MSceneMessage.h>

namespace {

// One row of the number tables: the enumerator as the headers define it, beside the number written
// out by hand. Both sides are long long, so enumerators of unrelated enums (scene messages,
// function sets, message bits, draw APIs) convert implicitly and share one struct and one test
// body.
struct Constant {
    const char* name;
    long long value;
    long long expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Constant. Without it a parameter would be printed as raw bytes.
void PrintTo(const Constant& c, std::ostream* out) { *out << c.name; }

class HostConstants : public testing::TestWithParam<Constant> {};

TEST_P(HostConstants, HoldTheHostsNumbers)
{
    EXPECT_EQ(GetParam().value, GetParam().expected) << GetParam().name;
}

// The numbers have gaps, so they cannot come from plain counting: an enum that simply counted on
// from kAfterNew = 2 would give kBeforeOpen 3, and its row, which wants 5, would fail.
INSTANTIATE_TEST_SUITE_P(SceneMessages, HostConstants,
    testing::Values(Constant{"kBeforeNew", MSceneMessage::kBeforeNew, 1},
        Constant{"kAfterNew", MSceneMessage::kAfterNew, 2}, Constant{"kBeforeOpen", MSceneMessage::kBeforeOpen, 5},
        Constant{"kAfterOpen", MSceneMessage::kAfterOpen, 6},
        Constant{"kBeforeFileRead", MSceneMessage::kBeforeFileRead, 7},
        Constant{"kAfterFileRead", MSceneMessage::kAfterFileRead, 8},
        Constant{"kBeforeSave", MSceneMessage::kBeforeSave, 12},
        Constant{"kMayaExiting", MSceneMessage::kMayaExiting, 30}));

// The two- and three-component attribute kinds are neighbours, 748 to 755, in the order Double,
// Float, Short, Int. Swapping two of them would still give plausible numbers, so each has its own
// row.
INSTANTIATE_TEST_SUITE_P(FunctionSets, HostConstants,
    testing::Values(Constant{"kDagNode", MFn::kDagNode, 107}, Constant{"kTransform", MFn::kTransform, 110},
        Constant{"kCamera", MFn::kCamera, 250}, Constant{"kNurbsSurface", MFn::kNurbsSurface, 294},
        Constant{"kMesh", MFn::kMesh, 296}, Constant{"kAreaLight", MFn::kAreaLight, 305},
        Constant{"kDirectionalLight", MFn::kDirectionalLight, 308},
        Constant{"kPointLight", MFn::kPointLight, 309}, Constant{"kSpotLight", MFn::kSpotLight, 310},
        Constant{"kShadingEngine", MFn::kShadingEngine, 320}, Constant{"kShadingNode", MFn::kShadingNode, 386},
        Constant{"kPlace2dTexture", MFn::kPlace2dTexture, 457}, Constant{"kTexture2d", MFn::kTexture2d, 496},
        Constant{"kChecker", MFn::kChecker, 498}, Constant{"kFileTexture", MFn::kFileTexture, 500},
        Constant{"kGrid", MFn::kGrid, 502}, Constant{"kSubdiv", MFn::kSubdiv, 685},
        Constant{"kAttribute2Double", MFn::kAttribute2Double, 748},
        Constant{"kAttribute2Float", MFn::kAttribute2Float, 749},
        Constant{"kAttribute2Short", MFn::kAttribute2Short, 750},
        Constant{"kAttribute2Int", MFn::kAttribute2Int, 751},
        Constant{"kAttribute3Double", MFn::kAttribute3Double, 752},
        Constant{"kAttribute3Float", MFn::kAttribute3Float, 753},
        Constant{"kAttribute3Short", MFn::kAttribute3Short, 754},
        Constant{"kAttribute3Int", MFn::kAttribute3Int, 755}, Constant{"kInstancer", MFn::kInstancer, 763}));

// These are masks that get combined, for example kConnectionMade | kIncomingDirection = 0x801, so
// each needs its own bit. The last row is a draw API mask instead: 7 has the three lowest bits
// set.
INSTANTIATE_TEST_SUITE_P(AttributeMessageBits, HostConstants,
    testing::Values(Constant{"kConnectionMade", MNodeMessage::kConnectionMade, 0x1},
        Constant{"kConnectionBroken", MNodeMessage::kConnectionBroken, 0x2},
        Constant{"kAttributeEval", MNodeMessage::kAttributeEval, 0x4},
        Constant{"kAttributeSet", MNodeMessage::kAttributeSet, 0x8},
        Constant{"kIncomingDirection", MNodeMessage::kIncomingDirection, 0x800},
        Constant{"kAttributeArrayAdded", MNodeMessage::kAttributeArrayAdded, 0x1000},
        Constant{"kAttributeArrayRemoved", MNodeMessage::kAttributeArrayRemoved, 0x2000},
        Constant{"kAllDevices", MHWRender::kAllDevices, 7}));

// The kinds the built-in types carry, as plug-ins test nodes by number.
struct TypeKind {
    const char* typeName;
    // A bare number rather than an MFn name, so a wrong enumerator in the header cannot hide a
    // wrong kind on the node.
    int kind;
};

// Prints the number too, because a type name can occur in more than one row: "camera 250" and
// "camera 107".
void PrintTo(const TypeKind& t, std::ostream* out) { *out << t.typeName << " " << t.kind; }

// HostTest already derives from testing::Test. WithParamInterface adds only the parameter, where
// TestWithParam would bring in a second Test base and make its members ambiguous.
class BuiltinTypeKinds : public HostTest, public testing::WithParamInterface<TypeKind> {};

TEST_P(BuiltinTypeKinds, NodesHaveTheirFunctionSets)
{
    const MObject node = tovra_host::createNode(GetParam().typeName);
    // Ends the test here on an unknown type name, so that the next line reports only a wrong kind.
    ASSERT_FALSE(node.isNull());
    EXPECT_TRUE(node.hasFn(static_cast<MFn::Type>(GetParam().kind)));
}

// Types listed twice must answer to a general and a specific kind at once: file has 496
// (kTexture2d) as well as 500 (kFileTexture).
INSTANTIATE_TEST_SUITE_P(Table, BuiltinTypeKinds,
    testing::Values(TypeKind{"transform", 110}, TypeKind{"camera", 250}, TypeKind{"camera", 107},
        TypeKind{"mesh", 296}, TypeKind{"shadingEngine", 320}, TypeKind{"place2dTexture", 457},
        TypeKind{"checker", 496}, TypeKind{"checker", 498}, TypeKind{"file", 496}, TypeKind{"file", 500},
        TypeKind{"grid", 496}, TypeKind{"grid", 502}, TypeKind{"areaLight", 305},
        TypeKind{"directionalLight", 308}, TypeKind{"pointLight", 309}, TypeKind{"spotLight", 310}));

TEST(HostColours, OpaqueBlackIsBlackWithFullOpacity)
{
    EXPECT_EQ(MColor::kOpaqueBlack, MColor(0.0f, 0.0f, 0.0f, 1.0f));
}

using SceneMessageNumbers = HostTest;

// Counts calls through the client pointer, which must point to an int that lives as long as the
// registration.
void onMessage(void* clientData) { ++*static_cast<int*>(clientData); }

TEST_F(SceneMessageNumbers, OnlyTheHostsMessagesTakeCallbacks)
{
    int count = 0;
    // Numbers the enumeration can hold (0 to kLast) that name no message of the host.
    for (int number : {11, 18, 29, int(MSceneMessage::kLast)}) {
        // Declared inside the loop so that each number starts from success; an error left by the
        // previous number could otherwise satisfy the check below.
        MStatus status;
        // A refusal shows in two ways, an id of 0 and an error status. The cast is needed because
        // these numbers have no enumerator to name them.
        EXPECT_EQ(MSceneMessage::addCallback(static_cast<MSceneMessage::Message>(number), onMessage, &count, &status),
            0u)
            << number;
        EXPECT_EQ(status.statusCode(), MS::kInvalidParameter) << number;
    }
    const MCallbackId id = MSceneMessage::addCallback(MSceneMessage::kBeforeSave, onMessage, &count);
    ASSERT_NE(id, 0u);
    // Fired by bare number while the registration used the enumerator, so the two must agree on
    // 12. A count of exactly 1 also shows that the refused registrations above added no call of
    // their own.
    tovra_host::fireSceneMessage(12);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(MMessage::removeCallback(id));
}

} // namespace
