#pragma once
#include <maya/MFragmentManager.h>
#include <maya/MTextureManager.h>
#include <maya/MTypes.h>

namespace MHWRender {

// The viewport renderer: its fragment and texture managers.
class TOVRA_HOST_API MRenderer {
public:
    static MRenderer* theRenderer(bool initializeRenderer = true);
    MFragmentManager* getFragmentManager() const;
    MTextureManager* getTextureManager() const;

private:
    MRenderer() = default;
};

} // namespace MHWRender
