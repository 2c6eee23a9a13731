// One invocation per pixel of the render region, row by row: false for the
// invocations past the region (or a region reaching past the image), else the
// pixel and its offset in the image.
bool regionPixel(out ivec2 p, out uint o)
{
    const uint i = gl_GlobalInvocationID.x;
    const uvec2 size = ctes.sizeRegion;
    p = ivec2(0);
    o = 0u;
    if (size.x == 0u || i >= size.x * size.y)
        return false;
    const uvec2 q = ctes.beginRegion + uvec2(i % size.x, i / size.x);
    if (q.x >= ctes.sizeImage.x || q.y >= ctes.sizeImage.y)
        return false;
    p = ivec2(q);
    o = q.y * ctes.sizeImage.x + q.x;
    return true;
}

vec3 readXyz(uint o)
{
    return vec3(bufXYZ1x1.v[3u * o], bufXYZ1x1.v[3u * o + 1u], bufXYZ1x1.v[3u * o + 2u]);
}

void writeRgb(uint o, vec3 rgb)
{
    bufRgb1x1.v[3u * o] = rgb.x;
    bufRgb1x1.v[3u * o + 1u] = rgb.y;
    bufRgb1x1.v[3u * o + 2u] = rgb.z;
}
