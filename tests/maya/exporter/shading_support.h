#pragma once
// What the shading exporter tests share: a fresh host scene with an exporter,
// host nodes made and set by name, and missing host attributes added the way
// the plug-in extends the host's own node types.

#include <maya/MFnDependencyNode.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnPlugin.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MNodeClass.h>
#include <maya/MObjectHandle.h>
#include <maya/MPlug.h>
#include <ox/log.h>
#include <tovra_host/host.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/exporter/exporter.h"
#include "support/host_support.h"
#include "support/log_capture.h"

namespace shading_test {

using LogLines = test_support::LogCapture;

inline MObjectHandle node(const std::string& type, const std::string& name, const MObject& parent = MObject::kNullObj)
{
    MStatus status;
    const MObject object = tovra_host::createNode(type, name, parent, &status);
    EXPECT_TRUE(status) << "cannot create " << type;
    return MObjectHandle(object);
}

inline MPlug plug(const std::string& name)
{
    MStatus status;
    MPlug p = tovra_host::findPlug(name, &status);
    EXPECT_TRUE(status && !p.isNull()) << "no plug " << name;
    return p;
}

inline void setColor(const std::string& name, float r, float g, float b)
{
    MPlug p = plug(name);
    ASSERT_GE(p.numChildren(), 3u) << name;
    ASSERT_TRUE(p.child(0).setValue(r));
    ASSERT_TRUE(p.child(1).setValue(g));
    ASSERT_TRUE(p.child(2).setValue(b));
}

inline void setDouble(const std::string& name, double value) { ASSERT_TRUE(plug(name).setValue(value)) << name; }
inline void setFloat(const std::string& name, float value) { ASSERT_TRUE(plug(name).setValue(value)) << name; }
inline void setBool(const std::string& name, bool value) { ASSERT_TRUE(plug(name).setValue(value)) << name; }
inline void setInt(const std::string& name, int value) { ASSERT_TRUE(plug(name).setValue(value)) << name; }
inline void setString(const std::string& name, const char* value)
{
    ASSERT_TRUE(plug(name).setValue(MString(value))) << name;
}

inline bool hasAttribute(const std::string& type, const char* attribute)
{
    MStatus status;
    const MObject a = MNodeClass(MString(type.c_str())).attribute(MString(attribute), &status);
    return status && !a.isNull();
}

// Gives the host type an attribute it lacks, as an extension attribute.
inline void extend(const std::string& type, const char* name, const char* shortName, MFnNumericData::Type kind,
    double value)
{
    if (hasAttribute(type, name))
        return;
    MFnNumericAttribute fn;
    const MObject attribute = fn.create(name, shortName, kind, value);
    MNodeClass(MString(type.c_str())).addExtensionAttribute(attribute);
}
inline void extendColor(const std::string& type, const char* name, const char* shortName)
{
    if (hasAttribute(type, name))
        return;
    MFnNumericAttribute fn;
    const MObject attribute = fn.createColor(name, shortName);
    MNodeClass(MString(type.c_str())).addExtensionAttribute(attribute);
}
inline void extendString(const std::string& type, const char* name, const char* shortName)
{
    if (hasAttribute(type, name))
        return;
    MFnTypedAttribute fn;
    const MObject attribute = fn.create(name, shortName, MFnData::kString, MFnStringData().create(""));
    MNodeClass(MString(type.c_str())).addExtensionAttribute(attribute);
}

// Registers a node type unless the host knows it (a host reset drops the
// registrations of earlier tests); probe is one of the type's attributes.
inline bool ensureType(const char* typeName, const MTypeId& id, MCreatorFunction creator,
    MInitializeFunction initializer, const char* probe)
{
    if (hasAttribute(typeName, probe))
        return true;
    static const MObject pluginObject = tovra_host::pluginObject("tovra_shading_tests", ".");
    MFnPlugin plugin(pluginObject, "Tovra shading tests", "1.0");
    return plugin.registerNode(MString(typeName), id, creator, initializer) && hasAttribute(typeName, probe);
}

// A fresh host scene and an exporter bound to a fresh engine scene.
class ShadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test_support::hostHasAttributes())
            GTEST_SKIP() << "this host makes no nodes";
        // A new scene only: the node types registered by the tests stay.
        tovra_host::newScene();
        exporter = std::make_unique<ox::tovra_maya::Exporter>();
    }
    void TearDown() override { exporter.reset(); }

    std::unique_ptr<ox::tovra_maya::Exporter> exporter;
};

} // namespace shading_test
