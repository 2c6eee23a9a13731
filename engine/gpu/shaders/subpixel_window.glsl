// The 4 x 4 sub-pixels a pixel's reconstruction kernel covers: rows 2y-1 ..
// 2y+2 and columns 2x-1 .. 2x+2, which reach one sub-pixel into each
// neighbour. A neighbour pixel outside [lo, hi) is replaced by the pixel
// itself (its sub-pixel at the same place).

// Pixel step and place within the pixel of kernel row or column k (0..3).
ivec2 windowStep(int k)
{
    const int offset = k - 1;              // -1 .. 2 from the pixel's first sub-pixel
    const int step = offset < 0 ? -1 : offset / 2;
    return ivec2(step, offset - 2 * step); // (pixel step, sub-pixel 0 or 1)
}

// The pixel the kernel entry (row, column) reads from, within [lo, hi).
ivec2 windowPixel(ivec2 p, int row, int column, ivec2 lo, ivec2 hi)
{
    const ivec2 q = p + ivec2(windowStep(column).x, windowStep(row).x);
    if (q.x < lo.x || q.y < lo.y || q.x >= hi.x || q.y >= hi.y)
        return p;
    return q;
}

// The sub-pixel offset of kernel entry (row, column) in the doubled image of
// an image `width` pixels wide.
uint windowSubPixel(ivec2 p, int row, int column, ivec2 lo, ivec2 hi, uint width)
{
    const ivec2 q = windowPixel(p, row, column, lo, hi);
    const ivec2 s = 2 * q + ivec2(windowStep(column).y, windowStep(row).y);
    return uint(s.y) * (2u * width) + uint(s.x);
}
