#pragma once
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

#include <vector>

namespace MHWRender {

class MTextureManager;

// A texture the viewport holds, made from an image file.
class TOVRA_HOST_API MTexture {
public:
    MString name() const { return m_name; }
    unsigned int width() const { return m_width; }
    unsigned int height() const { return m_height; }
    // New pixels of the texture's whole size (RGBA, 8 bits a channel, rows
    // bottom up; rowPitch 0 for tightly packed rows).
    MStatus update(const void* pixelData, bool generateMipMaps, unsigned int rowPitch = 0);
    // How many times update replaced the pixels (for tests of conversions).
    unsigned int updates() const { return m_updates; }
    // The pixels held now (the host's own, for tests).
    const std::vector<unsigned char>& pixelBytes() const { return m_pixels; }

private:
    friend class MTextureManager;
    MTexture() = default;
    MString m_name;
    unsigned int m_width = 0;
    unsigned int m_height = 0;
    std::vector<unsigned char> m_pixels;
    unsigned int m_updates = 0;
    int m_references = 0;
};

// A texture as a shader parameter's value; no texture clears the parameter.
struct TOVRA_HOST_API MTextureAssignment {
    MTexture* texture = nullptr;
};

// The viewport's textures by file: acquiring a file already held shares its
// texture, and each acquire is given back with releaseTexture.
class TOVRA_HOST_API MTextureManager {
public:
    // Null when the file cannot be read as an image.
    MTexture* acquireTexture(const MString& filePath, const MString& contextNodeFullName, int mipmapLevels = 0,
        bool useExposureControl = true, const MString& layerName = MString(), int alphaChannelIdx = -1);
    void releaseTexture(MTexture* texture);

private:
    friend class MRenderer;
    MTextureManager() = default;
    std::vector<MTexture*> m_textures;
};

} // namespace MHWRender
