#pragma once

// How a NURBS surface is cut into polygons (MFnNurbsSurface::tesselate). The
// enumerations keep the host's values, which callers may pass as numbers.
// This host tessellates on a grid of parameter lines (see MFnNurbsSurface);
// the adaptive criteria the subdivision flags select are kept but not applied.
class MTesselationParams {
public:
    enum TessFormat { kTriangleCountFormat = 0, kStandardFitFormat = 1, kGeneralFormat = 2 };
    enum OutputType { kTriangles = 0, kQuads = 1 };
    enum IsoparmType {
        kSurface3DEquiSpaced = 0,
        kSurfaceEquiSpaced = 1,
        kSurfaceEquiCurvature = 2,
        // The number of steps is per knot span rather than over the whole range.
        kSpanEquiSpaced = 3,
    };
    enum SubdivisionFlag {
        kUseFractionalTolerance = 0,
        kUseChordHeightRatio = 1,
        kUseMinEdgeLength = 2,
        kUseMaxEdgeLength = 3,
        kUseMaxNumberPolys = 4,
        kUseMaxSubdivisionLevel = 5,
        kUseMinScreenSize = 6,
        kUseMaxUVRectangleSize = 7,
        kUseTriangleEdgeSwapping = 8,
        kUseRelativeTolerance = 9,
        kUseEdgeSmooth = 10,
        kSubdivisionFlagCount = 11,
    };

    explicit MTesselationParams(TessFormat format = kStandardFitFormat, OutputType outputType = kTriangles)
        : m_format(format), m_output(outputType)
    {
    }

    void setFormatType(TessFormat format) { m_format = format; }
    void setOutputType(OutputType type) { m_output = type; }
    void setUIsoparmType(IsoparmType type) { m_isoparmU = type; }
    void setVIsoparmType(IsoparmType type) { m_isoparmV = type; }
    void setUNumber(int number) { m_numberU = number; }
    void setVNumber(int number) { m_numberV = number; }
    void setSubdivisionFlag(SubdivisionFlag flag, bool value)
    {
        if (flag >= 0 && flag < kSubdivisionFlagCount)
            m_flags[flag] = value;
    }
    void setEdgeSmoothFactor(double factor) { m_edgeSmoothFactor = factor; }

    TessFormat formatType() const { return m_format; }
    OutputType outputType() const { return m_output; }
    IsoparmType uIsoparmType() const { return m_isoparmU; }
    IsoparmType vIsoparmType() const { return m_isoparmV; }
    int uNumber() const { return m_numberU; }
    int vNumber() const { return m_numberV; }
    bool subdivisionFlag(SubdivisionFlag flag) const
    {
        return flag >= 0 && flag < kSubdivisionFlagCount && m_flags[flag];
    }
    double edgeSmoothFactor() const { return m_edgeSmoothFactor; }

private:
    TessFormat m_format;
    OutputType m_output;
    IsoparmType m_isoparmU = kSurface3DEquiSpaced;
    IsoparmType m_isoparmV = kSurface3DEquiSpaced;
    int m_numberU = 1;
    int m_numberV = 1;
    bool m_flags[kSubdivisionFlagCount] = {};
    double m_edgeSmoothFactor = 0.5;
};
