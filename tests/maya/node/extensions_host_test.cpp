// The extension attributes on the stand-in host's own node classes: which
// class gets which attribute, added once however often the plug-in loads, and
// the messages of a class the host does not have and of a failed attribute.
// Skipped while the stand-in has no attribute behaviour.

#include <gtest/gtest.h>

#include <maya/MFnNumericAttribute.h>
#include <maya/MFnStringData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MNodeClass.h>

#include <algorithm>
#include <string>
#include <vector>

#include <ox/log.h>
#include <tovra_host/host.h>

#include "src/extensions.h"
#include "support/host_support.h"

namespace ox::tovra_maya {
namespace {

struct LogCollector {
    std::vector<std::string> errors;
    std::vector<std::string> infos;
    static void receive(void* context, ox::LogType type, const char* text)
    {
        if (type == ox::LogType::Error)
            static_cast<LogCollector*>(context)->errors.emplace_back(text);
        if (type == ox::LogType::Info)
            static_cast<LogCollector*>(context)->infos.emplace_back(text);
    }
    LogCollector()
    {
        ox::flushStartupMessages(); // otherwise messages stay in the start-up buffer
        ox::subscribeLog(this, receive);
        // The log drops an exact repeat of the message before it: an earlier run
        // of the extenders in this process must not hide this run's notes.
        ox::logCustom("extension attributes: collecting");
    }
    ~LogCollector() { ox::unsubscribeLog(this); }
    static bool holds(const std::vector<std::string>& lines, const std::string& text)
    {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& e) { return e.find(text) != std::string::npos; });
    }
    bool has(const std::string& text) const { return holds(errors, text); }
    bool noted(const std::string& text) const { return holds(infos, text); }
};

const std::vector<std::string> kLightAttributes = {"tovraMultiplier", "tovraShape", "tovraSides", "tovraRadius",
    "tovraSize", "tovraOutput", "tovraEmitter", "tovraIesLight"};
const std::vector<std::string> kPrimitiveAttributes = {
    "tovraRenderPerfect", "tovraRounding", "tovraRadius", "tovraClipPlane", "tovraClipPlaneOpaque"};

std::vector<std::string> present(const char* className, const std::vector<std::string>& names)
{
    MNodeClass nodeClass{MString(className)};
    std::vector<std::string> out;
    for (const std::string& name : names)
        if (nodeClass.hasAttribute(MString(name.c_str())))
            out.push_back(name);
    return out;
}

unsigned int attributeCount(const char* className)
{
    return MNodeClass(MString(className)).attributeCount();
}

TEST(ExtensionsInHost, EachClassGetsItsAttributesOnceAndFailuresAreReported)
{
    if (!test_support::hostHasAttributes())
        GTEST_SKIP() << "the stand-in host does not create attributes yet";

    LogCollector log;
    const bool fresh = !MNodeClass(MString("camera")).hasAttribute(MString("tovraExposureMode"));
    if (fresh) // the second camera attribute (tovraEV) fails to be added
        tovra_host::injectFailure("MNodeClass::addExtensionAttribute", MS::kFailure, 1, 1);

    EXPECT_EQ(extendMayaNodes(), MS::kSuccess);
    tovra_host::clearInjectedFailures();

    if (fresh) {
        EXPECT_TRUE(log.has("MNodeClass::addExtensionAttribute failed: could not add attr 'tovraEV' to node class "
                            "'camera'."));
        EXPECT_FALSE(MNodeClass(MString("camera")).hasAttribute(MString("tovraEV")));
        // The remaining attributes were still made.
        EXPECT_TRUE(MNodeClass(MString("camera")).hasAttribute(MString("tovraSensor")));
    }

    // A host without the Arnold light type: that row is skipped with a note,
    // as a host without that plug-in shows it, not with an error.
    if (MNodeClass(MString("aiPhotometricLight")).typeName() != "aiPhotometricLight") {
        EXPECT_TRUE(log.noted("Cannot extend class 'aiPhotometricLight'"));
        EXPECT_FALSE(log.has("Cannot extend class"));
    }

    using V = std::vector<std::string>;
    EXPECT_EQ(present("pointLight", kLightAttributes), (V{"tovraMultiplier"}));
    EXPECT_EQ(present("spotLight", kLightAttributes),
        (V{"tovraMultiplier", "tovraRadius", "tovraOutput", "tovraEmitter", "tovraIesLight"}));
    EXPECT_EQ(present("areaLight", kLightAttributes),
        (V{"tovraMultiplier", "tovraShape", "tovraSides", "tovraOutput", "tovraEmitter"}));
    EXPECT_EQ(present("directionalLight", kLightAttributes), (V{"tovraMultiplier", "tovraSize", "tovraOutput"}));
    EXPECT_EQ(present("polySphere", kPrimitiveAttributes), (V{"tovraRenderPerfect"}));
    EXPECT_EQ(present("polyCube", kPrimitiveAttributes), (V{"tovraRenderPerfect", "tovraRounding", "tovraRadius"}));
    EXPECT_EQ(present("polyPlane", kPrimitiveAttributes),
        (V{"tovraRenderPerfect", "tovraClipPlane", "tovraClipPlaneOpaque"}));
    EXPECT_EQ(present("transform",
                  {"tovraVisibleToCamera", "tovraVisibleInReflection", "tovraVisibleInRefraction",
                      "tovraVisibleToIndirect", "tovraCastShadows"})
                  .size(),
        5u);

    // Stored as the id, with the table's default.
    MObject diffraction = MNodeClass(MString("camera")).attribute(MString("tovraDiffraction"));
    MObject text;
    MFnTypedAttribute(diffraction).getDefault(text);
    EXPECT_STREQ(MFnStringData(text).string().asChar(), "never");
    double shutter = 0;
    MFnNumericAttribute(MNodeClass(MString("camera")).attribute(MString("tovraShutter"))).getDefault(shutter);
    EXPECT_FLOAT_EQ(float(shutter), 522.45f);
    EXPECT_TRUE(MFnAttribute(MNodeClass(MString("camera")).attribute(MString("tovraLensFilters"))).isArray());

    // A reload within the session adds nothing: the marker attributes are there.
    const char* const classes[] = {"camera", "transform", "mesh", "polyCube", "polyPlane", "spotLight", "areaLight"};
    std::vector<unsigned int> before;
    for (const char* c : classes)
        before.push_back(attributeCount(c));
    EXPECT_EQ(extendMayaNodes(), MS::kSuccess);
    for (size_t i = 0; i < std::size(classes); ++i)
        EXPECT_EQ(attributeCount(classes[i]), before[i]) << classes[i];
}

} // namespace
} // namespace ox::tovra_maya
