// Attributes of tovraCamera, the renderer's physical camera: resolution or a
// named preset, exposure (mode, EV, shutter), projection with zoom and roll,
// and the links to its sensor, lens and optional render region.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

MStatus tovraCamera::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;

    attribute("shutter") =
        addRealAttribute(info, "shutter", "Shutter", none, true, false, nullptr, 522.45, 0.0001, 64000, 20, 1000);
    attribute("pinhole") = addBoolAttribute(info, "pinhole", "Pinhole", none, true, false, nullptr, false);
    attribute("projection") = addEnumAttribute(info, "projection", "Projection", none, true, false, nullptr,
        "perspective", {"perspective", "parallel", "vertical"}, {"Perspective", "Parallel", "Vertical"});
    attribute("sensor") = addMessageAttribute(info, "sensor", "Sensor", none, true, false, nullptr);
    attribute("exposureMode") = addEnumAttribute(info, "exposureMode", "Mode", none, true, false, nullptr, "both",
        {"aperture", "shutter", "both", "manual"},
        {"A (Aperture Priority)", "S (Shutter Priority)", "A+S (Modulate ISO)", "M (Manual)"});
    attribute("zoom") = addRealAttribute(info, "zoom", "Zoom", none, true, false, nullptr, 1, 0.00001, 10000, 0.00001, 2);
    attribute("roll") = addRealAttribute(
        info, "roll", "Roll", none, true, false, nullptr, 0, -100000000000.0, 100000000000.0, -180, 180);
    attribute("lens") = addMessageAttribute(info, "lens", "Lens", none, true, false, nullptr);
    attribute("preset") = addEnumAttribute(info, "preset", "Preset", none, true, false, nullptr, "custom",
        {"custom", "240p", "360p", "480p", "540p", "720p", "1080p", "1440p", "2160p", "4kDCI", "8kUHDTV", "Res320",
            "Res640", "Square1k", "Square2k", "Square3k", "Square4k", "CCIRQuantelPAL", "CCIRQuantelNTSC",
            "Full1024", "Full1280", "HD540", "HD720", "HD1080", "NTSC4d", "PAL768", "PAL780", "Targa486",
            "TargaNTSC", "TargaPAL"},
        {"Custom", "240p (426x240 NTSC WS)", "360p (640x360 YT WS)", "480p (854x480 YT WS)", "540p (960x540 QHD)",
            "720p (1280x720 HDTV WS)", "1080p (1920x1080 FHD)", "1440p (2560x1440 WQHD)",
            "2160p (3840x2160 4K UHD)", "4K DCI (4096x2160)", "8K UHDTV (7680x4320)", "320x240", "640x480",
            "1k Square", "2k Square", "3k Square", "4k Square", "CCIR PAL/Quantel PAL", "CCIR 601/Quantel NTSC",
            "Full 1024", "Full 1280/Screen", "HD 540", "HD 720", "HD 1080", "NTSC 4d", "PAL 768", "PAL 780",
            "Targa 486 (tga)", "Targa NTSC (tga)", "Targa PAL (tga)"});
    attribute("ev") = addRealAttribute(info, "ev", "EV", none, true, false, nullptr, 14, 1, 30, 5, 16);
    attribute("resolution") = addVec2Attribute(info, "resolution", "Resolution", none, true, false, nullptr, 500, 500);
    attribute("region") = addMessageAttribute(info, "region", "Region", none, true, false, nullptr);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
