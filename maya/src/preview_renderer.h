#pragma once
// The material-preview renderer "Tovra". Rendering previews lands with the
// exporter; until then it renders nothing and is always safe to unload.
//
// While a preview renders, the event callbacks hand it the changes they
// record for the interactive render too (under the change lists' mutex, so
// the preview's own lock comes second). With no preview rendering yet, it is
// never active and takes nothing.
#include <maya/MObjectHandle.h>
#include <maya/MPxRenderer.h>

namespace ox::tovra_maya {

struct AttributeChange;

class PreviewRenderer : public MPxRenderer {
public:
    ~PreviewRenderer() override;
    static void* creator();

    // Whether a preview is rendering now.
    static bool isActive() { return false; }
    static void forwardConnect(const AttributeChange&) {}
    static void forwardDisconnect(const AttributeChange&) {}
    static void forwardAttributeChange(const AttributeChange&) {}
    static void forwardSetMembers(MObjectHandle) {}
};

} // namespace ox::tovra_maya
