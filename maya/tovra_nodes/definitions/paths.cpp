// Attributes of the path nodes: a file path given as directory, file name and
// extension, handed on whole and in parts through four text outputs. Input
// paths name files the renderer reads, output paths files it writes; the image
// paths offer the image extensions only. The image paths make the file name
// before the directory, as their scene files were written.

#include <utility>

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/definitions/output_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

namespace {

ox::ds::Vector<ox::String> allExtensions()
{
    return {".kfa", ".kfx", ".kfz", ".kfi", ".png", ".jpg", ".jpeg", ".bmp", ".tga", ".tif", ".tiff", ".iff", ".dpx",
        ".exr", ".hdr", ".txt", ".yml", ".ies", ".ldt", ".ocio", "*"};
}

ox::ds::Vector<ox::String> imageExtensions()
{
    return {".png", ".jpg", ".jpeg", ".bmp", ".tga", ".tif", ".tiff", ".iff", ".dpx", ".exr", ".hdr", "*"};
}

template <class T>
void initializePath(bool image)
{
    const MObject none;
    // Each extension is its own label.
    ox::ds::Vector<ox::String> labels = image ? imageExtensions() : allExtensions();
    ox::ds::Vector<ox::String> ids = image ? imageExtensions() : allExtensions();
    T::attribute("ext") = addEnumAttribute(&T::nodeTypeInfo(), "ext", "Ext", none, true, false, nullptr,
        image ? ".png" : ".kfa", std::move(ids), std::move(labels));
    const char* const inputs[2] = {image ? "file" : "dir", image ? "dir" : "file"};
    for (const char* input : inputs)
        T::attribute(input) = addStringAttribute(
            &T::nodeTypeInfo(), input, input[0] == 'f' ? "File" : "Dir", none, true, false, nullptr, "");
    addOutputAttributes<T>(kFileNameOutputs);
    for (const auto& output : kFileNameOutputs)
        for (const char* input : {"ext", inputs[0], inputs[1]})
            declareAffects(T::attribute(input), T::attribute(output.longName), __LINE__);
}

} // namespace

MStatus tovraInputPath::initialize()
{
    initializePath<tovraInputPath>(false);
    return MS::kSuccess;
}

MStatus tovraInputImagePath::initialize()
{
    initializePath<tovraInputImagePath>(true);
    return MS::kSuccess;
}

MStatus tovraOutputPath::initialize()
{
    initializePath<tovraOutputPath>(false);
    return MS::kSuccess;
}

MStatus tovraOutputImagePath::initialize()
{
    initializePath<tovraOutputImagePath>(true);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
