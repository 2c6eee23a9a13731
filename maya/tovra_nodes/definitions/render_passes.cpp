// Attributes of the extra output passes a render writes beside the beauty
// image. Every pass has its name, override path, colour space, extension and
// depth; most have their own sample count, and the light pass its lists of
// included and excluded lights.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

// Builds the attribute sets of eleven pass types from a few templates, so that shared attributes
// have the same names, defaults and choices on each pass. Every template works on the type it is
// given, through that type's nodeTypeInfo and attribute functions. Seven passes take name, image
// and sample attributes, two leave the samples out, and the light and shadow passes call the
// pieces themselves. The name has a template of its own because the light pass creates another
// attribute between it and the image attributes.
template <class T>
void addOutputName()
{
    T::attribute("outputName") =
        addStringAttribute(&T::nodeTypeInfo(), "outputName", "Name", MObject(), true, false, nullptr, "");
}

// Creates the four attributes that follow the name on a pass. A change here reaches all eleven
// pass types, including light and shadow.
template <class T>
void addImageAttributes()
{
    const NodeTypeInfo* info = &T::nodeTypeInfo();
    const MObject none;
    // A message attribute, so it links to another node and holds no path text itself.
    T::attribute("overridePath") = addMessageAttribute(info, "overridePath", "Override Path", none, true, false, nullptr);
    // The host's own display transform, where the engine would choose by itself.
    T::attribute("colorSpace") = addColorSpaceAttribute(info, "colorSpace", "Color Space", none, true, false, nullptr,
        "renderPass_colorSpace_enumValues", "Maya Display Transform");
    // Keys and labels are two lists matched by position, so an extension has to be added to both
    // at the same place. The default is given as a key, leading dot included.
    T::attribute("outputExt") = addEnumAttribute(info, "outputExt", "Ext", none, true, false, nullptr, ".png",
        {".png", ".jpg", ".bmp", ".tga", ".tif", ".iff", ".dpx", ".exr", ".hdr"},
        {".png", ".jpg", ".bmp", ".tga", ".tif", ".iff", ".dpx", ".exr", ".hdr"});
    // The integer variant takes the real value as its default, not a position: 8 selects "8 bit",
    // and 16 would select "16 bit".
    T::attribute("outputDepth") = addIntEnumAttribute(
        info, "outputDepth", "Depth", none, true, false, nullptr, 8, {8, 16, 32}, {"8 bit", "16 bit", "32 bit"});
}

// Offers fixed steps from 1 to 1024 with 32 as the default, the third choice. The steps are not
// all doublings, since 1 is followed by 16. The default has to be one of the listed values.
template <class T>
void addSamples()
{
    T::attribute("samples") = addIntEnumAttribute(&T::nodeTypeInfo(), "samples", "Samples", MObject(), true, false,
        nullptr, 32, {1, 16, 32, 64, 128, 256, 512, 1024}, {"1", "16", "32", "64", "128", "256", "512", "1024"});
}

template <class T>
MStatus initializeSampledPass()
{
    addOutputName<T>();
    addImageAttributes<T>();
    addSamples<T>();
    return MS::kSuccess;
}

template <class T>
MStatus initializeUnsampledPass()
{
    addOutputName<T>();
    addImageAttributes<T>();
    return MS::kSuccess;
}

} // namespace

// The wrappers below only pick a template; the type named in the angle brackets must be the class
// itself, or the attributes would be stored on another pass.
MStatus tovraAlbedoPass::initialize() { return initializeSampledPass<tovraAlbedoPass>(); }
MStatus tovraAlphaPass::initialize() { return initializeSampledPass<tovraAlphaPass>(); }
MStatus tovraMaterialPass::initialize() { return initializeSampledPass<tovraMaterialPass>(); }
MStatus tovraNormalPass::initialize() { return initializeSampledPass<tovraNormalPass>(); }
MStatus tovraObjectPass::initialize() { return initializeSampledPass<tovraObjectPass>(); }
MStatus tovraTangentPass::initialize() { return initializeSampledPass<tovraTangentPass>(); }
MStatus tovraZPass::initialize() { return initializeSampledPass<tovraZPass>(); }
MStatus tovraFalsePass::initialize() { return initializeUnsampledPass<tovraFalsePass>(); }
MStatus tovraUvPass::initialize() { return initializeUnsampledPass<tovraUvPass>(); }

// Calls the pieces one by one, because excludes goes between the name and the image attributes. It
// adds no samples attribute.
MStatus tovraLightPass::initialize()
{
    using T = tovraLightPass;
    addOutputName<T>();
    // The second flag is true here and on includes, where the single links of this program pass
    // false: these attributes take a list of connections.
    attribute("excludes") = addMessageAttribute(&nodeTypeInfo(), "excludes", "Excludes", MObject(), true, true, nullptr);
    addImageAttributes<T>();
    attribute("includes") = addMessageAttribute(&nodeTypeInfo(), "includes", "Includes", MObject(), true, true, nullptr);
    return MS::kSuccess;
}

// Shares name and image attributes with the other passes but creates samples itself instead of
// calling addSamples. The long name stays the same while the choices run from 64 to 8192, so a
// value such as 32 is valid on an albedo pass and not offered here.
MStatus tovraShadowPass::initialize()
{
    using T = tovraShadowPass;
    addOutputName<T>();
    addImageAttributes<T>();
    // Shadows want many more samples than the other passes.
    attribute("samples") = addIntEnumAttribute(&nodeTypeInfo(), "samples", "Samples", MObject(), true, false, nullptr,
        256, {64, 128, 256, 512, 1024, 2048, 4096, 8192},
        {"64", "128", "256", "512", "1024", "2048", "4096", "8192"});
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
