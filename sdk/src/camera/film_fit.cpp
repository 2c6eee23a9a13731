// Film fit and render-region clipping.

#include <tovra_sdk/film_fit.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ox::tovra_sdk {

namespace {

// At least floor; a NaN gives floor too.
double atLeast(double v, double floor)
{
    return v > floor ? v : floor;
}

// The two candidate films and which one the fit picks.
struct FitChoice {
    math::VecT<2, double> horizontal;
    math::VecT<2, double> vertical;
    bool useHorizontal = true;
};

FitChoice chooseFit(FilmFit fit, const math::VecT<2, double>& size, const math::VecT<2, double>& res, double pa)
{
    const double pixelAspect = atLeast(pa, 0.001);
    const double aspect = atLeast(res.x / res.y, 0.001);

    // The round trips through aspect are kept: they decide ties the way
    // existing scenes were framed.
    FitChoice c;
    const double width = size.x / aspect;
    c.horizontal = {width * aspect, width / pixelAspect};
    const double height = size.y * aspect;
    c.vertical = {height * pixelAspect, height / aspect};

    const bool horizontalLarger = c.horizontal.x * c.horizontal.y > c.vertical.x * c.vertical.y;
    switch (fit) {
    case FilmFit::Vertical:
        c.useHorizontal = false;
        break;
    case FilmFit::Fill:
        c.useHorizontal = !horizontalLarger;
        break;
    case FilmFit::Overscan:
        c.useHorizontal = horizontalLarger;
        break;
    default:
        c.useHorizontal = true;
        break;
    }
    return c;
}

// Halves away from zero, clamped to [lo, hi] (lo <= 0); NaN gives 0.
i64 roundClamped(double v, double lo, double hi)
{
    if (std::isnan(v))
        return 0;
    const double r = std::round(v);
    if (r < lo)
        return static_cast<i64>(lo);
    if (r > hi)
        return static_cast<i64>(hi);
    return static_cast<i64>(r);
}

} // namespace

FilmFit filmFitFromString(const String& text)
{
    const String t = text.trim();
    if (t.compareNoCase(String("vertical")) == 0)
        return FilmFit::Vertical;
    if (t.compareNoCase(String("fill")) == 0)
        return FilmFit::Fill;
    if (t.compareNoCase(String("overscan")) == 0)
        return FilmFit::Overscan;
    return FilmFit::Horizontal;
}

String filmFitToString(FilmFit fit)
{
    switch (fit) {
    case FilmFit::Vertical:
        return String("vertical");
    case FilmFit::Fill:
        return String("fill");
    case FilmFit::Overscan:
        return String("overscan");
    default:
        return String("horizontal");
    }
}

math::VecT<2, double> fitFilmToResolution(FilmFit fit, const math::VecT<2, double>& sensorSize,
                                          const math::VecT<2, double>& resolution, double pixelAspect)
{
    const FitChoice c = chooseFit(fit, sensorSize, resolution, pixelAspect);
    return c.useHorizontal ? c.horizontal : c.vertical;
}

bool isFilmFitHorizontal(FilmFit fit, const math::VecT<2, double>& sensorSize,
                         const math::VecT<2, double>& resolution, double pixelAspect)
{
    return chooseFit(fit, sensorSize, resolution, pixelAspect).useHorizontal;
}

math::RegionT<int> constrainRegion(const math::VecT<2, unsigned int>& size, const math::VecT<2, int>& offset,
                                   const math::VecT<2, unsigned int>& resolution)
{
    // Every value is read as a signed 32-bit number; the arithmetic runs in
    // 64 bits so that sums of large values cannot overflow.
    i64 w = static_cast<i32>(size.x);
    i64 h = static_cast<i32>(size.y);
    i64 x = offset.x;
    i64 y = offset.y;
    const i64 resW = static_cast<i32>(resolution.x);
    const i64 resH = static_cast<i32>(resolution.y);

    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    if (w > 0 && h > 0 && x < resW && y < resH) {
        if (x + w > resW)
            w = resW - x;
        if (y + h > resH)
            h = resH - y;
    } else {
        x = std::max<i64>(std::min(x, resW), 0);
        y = std::max<i64>(std::min(y, resH), 0);
        w = 0;
        h = 0;
    }

    math::RegionT<int> r;
    r.width = static_cast<int>(std::max<i64>(w, 0));
    r.height = static_cast<int>(std::max<i64>(h, 0));
    r.x = static_cast<int>(std::max<i64>(x, 0));
    r.y = static_cast<int>(std::max<i64>(y, 0));
    return r;
}

math::RegionT<int> constrainRegion(const math::VecT<2, double>& size, const math::VecT<2, double>& offset,
                                   const math::VecT<2, double>& resolution)
{
    // Sizes stop at the largest signed value: the integer form reads them as
    // signed, and a huge size must still cover the image, not wrap negative.
    constexpr double uMax = std::numeric_limits<int>::max();
    constexpr double iMin = std::numeric_limits<int>::min();
    constexpr double iMax = std::numeric_limits<int>::max();
    const math::VecT<2, unsigned int> s(static_cast<unsigned int>(roundClamped(size.x, 0, uMax)),
                                        static_cast<unsigned int>(roundClamped(size.y, 0, uMax)));
    const math::VecT<2, int> o(static_cast<int>(roundClamped(offset.x, iMin, iMax)),
                               static_cast<int>(roundClamped(offset.y, iMin, iMax)));
    const math::VecT<2, unsigned int> res(static_cast<unsigned int>(roundClamped(resolution.x, 0, uMax)),
                                          static_cast<unsigned int>(roundClamped(resolution.y, 0, uMax)));
    return constrainRegion(s, o, res);
}

} // namespace ox::tovra_sdk
