// A tiny plug-in for the host program's tests: one node type and one callback.
// With TOVRA_TEST_MODULE_FORGET=1 it forgets to remove its callback on unload,
// and with TOVRA_TEST_MODULE_FAIL=1 its start-up fails after registering.
#include <maya/MCommonSystemUtils.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnPlugin.h>
#include <maya/MGlobal.h>
#include <maya/MPxNode.h>
#include <maya/MSceneMessage.h>
#include <maya/MTypeId.h>


namespace {

// Registers a node type and two scene callbacks when the module is loaded and takes them back when
// it is unloaded. The callback ids are kept here because initializePlugin obtains them and
// uninitializePlugin needs them for removal. Two environment variables switch on the failing start
// and the callback left behind.
MCallbackId g_callback = 0;
MCallbackId g_exitingCallback = 0;
// Raised and lowered by TestNode's constructor and destructor, so it is the number of nodes alive
// now, not of those ever made.
int g_instances = 0;

class TestNode : public MPxNode {
public:
    TestNode() { ++g_instances; }
    ~TestNode() override { --g_instances; }
    static void* creator() { return new TestNode; }
    static MStatus initialize()
    {
        MFnNumericAttribute fn;
        MObject value = fn.create("value", "val", MFnNumericData::kFloat, 0.5);
        fn.setKeyable(true);
        return addAttribute(value);
    }
};

const MTypeId kTestNodeId(0x0013c8c0);

void onAfterNew(void*) { MGlobal::displayInfo("test module saw a new scene"); }
void onExiting(void*) { MGlobal::displayInfo("test module saw the host exit"); }

// Just the exact text 1 switches a flag on; other values count as off.
bool flag(const char* name) { return MCommonSystemUtils::getEnv(name) == "1"; }

} // namespace

PLUGIN_EXPORT int testModuleInstances() { return g_instances; }

PLUGIN_EXPORT MStatus initializePlugin(MObject object)
{
    MFnPlugin plugin(object, "Tovra", "1.0", "Any");
    MStatus status = plugin.registerNode("hostTestNode", kTestNodeId, TestNode::creator, TestNode::initialize);
    if (!status)
        return status;
    g_callback = MSceneMessage::addCallback(MSceneMessage::kAfterNew, onAfterNew, nullptr, &status);
    // Each failing step undoes what the earlier steps registered, newest first, so a failed load
    // leaves nothing of this module in the host.
    if (!status) {
        plugin.deregisterNode(kTestNodeId);
        return status;
    }
    g_exitingCallback = MSceneMessage::addCallback(MSceneMessage::kMayaExiting, onExiting, nullptr, &status);
    if (!status) {
        MMessage::removeCallback(g_callback);
        plugin.deregisterNode(kTestNodeId);
        return status;
    }
    // Checked after all registrations have succeeded, so the start fails at its latest point and
    // has the most to undo.
    if (flag("TOVRA_TEST_MODULE_FAIL")) {
        MMessage::removeCallback(g_exitingCallback);
        MMessage::removeCallback(g_callback);
        plugin.deregisterNode(kTestNodeId);
        return MS::kFailure;
    }
    MGlobal::displayInfo(MString("test module loaded from ") + plugin.loadPath());
    return MS::kSuccess;
}

PLUGIN_EXPORT MStatus uninitializePlugin(MObject object)
{
    MFnPlugin plugin(object);
    MMessage::removeCallback(g_exitingCallback);
    // The exit callback above is removed in either case; the flag affects g_callback alone.
    if (!flag("TOVRA_TEST_MODULE_FORGET"))
        MMessage::removeCallback(g_callback);
    return plugin.deregisterNode(kTestNodeId);
}
