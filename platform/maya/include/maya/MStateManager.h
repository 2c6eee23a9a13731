#pragma once
#include <maya/MTypes.h>

namespace MHWRender {

// How a texture is filtered and addressed when a shader samples it.
class TOVRA_HOST_API MSamplerState {
public:
    enum TextureFilter {
        kMinMagMipPoint = 0x00,
        kMinMagMipLinear = 0x15,
        kAnisotropic = 0x55,
    };
    enum TextureAddress { kTexWrap = 1, kTexMirror = 2, kTexClamp = 3, kTexBorder = 4 };
};

struct TOVRA_HOST_API MSamplerStateDesc {
    MSamplerState::TextureFilter filter = MSamplerState::kMinMagMipLinear;
    MSamplerState::TextureAddress addressU = MSamplerState::kTexWrap;
    MSamplerState::TextureAddress addressV = MSamplerState::kTexWrap;
    MSamplerState::TextureAddress addressW = MSamplerState::kTexWrap;
    unsigned int maxAnisotropy = 1;
    float mipLODBias = 0.0f;
    float minLOD = 0.0f;
    float maxLOD = 1000.0f;
    float borderColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// The viewport's shared render states. A state acquired is held until released.
class TOVRA_HOST_API MStateManager {
public:
    // A state with the description; equal descriptions share one state.
    static const MSamplerState* acquireSamplerState(const MSamplerStateDesc& desc);
    static void releaseSamplerState(const MSamplerState* state);
};

} // namespace MHWRender
