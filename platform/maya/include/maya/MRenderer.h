#pragma once
#include <maya/MFragmentManager.h>
#include <maya/MTypes.h>

namespace MHWRender {

// The viewport renderer; only its fragment manager is offered here.
class TOVRA_HOST_API MRenderer {
public:
    static MRenderer* theRenderer(bool initializeRenderer = true);
    MFragmentManager* getFragmentManager() const;

private:
    MRenderer() = default;
};

} // namespace MHWRender
