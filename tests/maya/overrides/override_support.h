#pragma once
// A fresh host with every drawn node type registered as the plug-in entry
// registers it: the type with its classification, and its viewport override
// creator under its draw classification and registrant id.

#include <gtest/gtest.h>

#include <maya/MDrawRegistry.h>
#include <maya/MFnPlugin.h>
#include <maya/MObject.h>
#include <maya/MPxNode.h>
#include <maya/MString.h>

#include <string>
#include <vector>

#include <tovra_host/host.h>
#include <tovra_host/viewport_session.h>

#include "support/host_support.h"
#include "src/node_type_info.h"

namespace override_support {

using ox::tovra_maya::nodes::NodeTypeInfo;

// The records of the types drawn through an override, in registry order.
inline std::vector<const NodeTypeInfo*> drawnTypes(bool surface)
{
    std::vector<const NodeTypeInfo*> out;
    for (const auto& entry : ox::tovra_maya::nodes::nodeTypeTable()) {
        const NodeTypeInfo& info = entry.value;
        if (surface ? info.surfaceOverrideCreator != nullptr : info.shadingOverrideCreator != nullptr)
            out.push_back(&info);
    }
    return out;
}

// A fresh host scene with every drawn type registered; fatal failures on the
// way are the caller's to check (ASSERT_NO_FATAL_FAILURE).
inline void startHostWithDrawnTypes()
{
    ASSERT_TRUE(test_support::hostHasAttributes());
    tovra_host::resetHost();
    tovra_host::newScene();
    static const MObject pluginObject = tovra_host::pluginObject("tovra_override_tests", ".");
    MFnPlugin plugin(pluginObject, "Tovra tests", "1.0");
    for (bool surface : {true, false})
        for (const NodeTypeInfo* info : drawnTypes(surface)) {
            ASSERT_TRUE(plugin.registerNode(info->mayaTypeName, info->typeId, info->creator, info->initializer,
                static_cast<MPxNode::Type>(info->nodeType), &info->classification))
                << info->mayaTypeName.asChar();
            const MStatus registered = surface
                ? MHWRender::MDrawRegistry::registerSurfaceShadingNodeOverrideCreator(info->drawClassification,
                      info->registrantId, info->surfaceOverrideCreator)
                : MHWRender::MDrawRegistry::registerShadingNodeOverrideCreator(info->drawClassification,
                      info->registrantId, info->shadingOverrideCreator);
            ASSERT_EQ(registered, MS::kSuccess) << info->mayaTypeName.asChar();
        }
}

class DrawnTypesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startHostWithDrawnTypes()); }
    void TearDown() override { tovra_host::resetHost(); }
};

} // namespace override_support
