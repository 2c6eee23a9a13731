#pragma once
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

#include <vector>

// An image in memory: bytes or floats, four channels (RGBA).
class TOVRA_HOST_API MImage {
public:
    enum MPixelType {
        kUnknown = 0,
        kByte = 1,
        kFloat = 2,
    };

    MImage() = default;

    MStatus create(unsigned int width, unsigned int height, unsigned int channels = 4, MPixelType type = kByte);
    MStatus readFromFile(const MString& pathName, MPixelType type = kByte);
    MStatus writeToFile(const MString& pathName, const MString& outputFormat = MString("iff")) const;
    MStatus release();
    MStatus getSize(unsigned int& width, unsigned int& height) const;
    MStatus resize(int width, int height, bool preserveAspectRatio = true);
    unsigned int depth(MStatus* status = nullptr) const;
    MPixelType pixelType(MStatus* status = nullptr) const;
    bool isRGBA(MStatus* status = nullptr) const;
    unsigned char* pixels(MStatus* status = nullptr) const;
    float* floatPixels(MStatus* status = nullptr) const;
    MStatus setPixels(const unsigned char* pixels, unsigned int width, unsigned int height);
    MStatus setFloatPixels(const float* pixels, unsigned int width, unsigned int height, unsigned int channels = 4);

private:
    unsigned int m_width = 0;
    unsigned int m_height = 0;
    unsigned int m_channels = 0;
    MPixelType m_type = kUnknown;
    mutable std::vector<unsigned char> m_bytes;
    mutable std::vector<float> m_floats;
};
