// The image handle over a plain reference-counted record.

#include <tovra_sdk/image.h>

namespace ox::tovra_sdk {

Image::Image() : RefersTo(new impl::Image()) {}

// Without a region argument the record gets a default-constructed one.
Image::Image(u64 width, u64 height, math::RgbaT<unsigned char>* rgba8, math::RgbT<float>* rgbf)
    : RefersTo(new impl::Image(width, height, math::RegionT<int>(), rgba8, rgbf))
{
}

Image::Image(u64 width, u64 height, math::RegionT<int> region, math::RgbaT<unsigned char>* rgba8,
             math::RgbT<float>* rgbf)
    : RefersTo(new impl::Image(width, height, region, rgba8, rgbf))
{
}

// Any reference-counted record is accepted; its type is checked on each access through record().
Image::Image(IRefCounted* record) : RefersTo(record) {}

// A dynamic_cast of null is null too, so the one test in each accessor covers both an empty handle
// and a record of another type.
const impl::Image* Image::record() const
{
    // Checked so that a handle over some other record answers as empty rather
    // than reading foreign memory.
    return dynamic_cast<const impl::Image*>(m_impl);
}

u64 Image::width() const
{
    const impl::Image* r = record();
    return r ? r->width : 0;
}

u64 Image::height() const
{
    const impl::Image* r = record();
    return r ? r->height : 0;
}

math::RegionT<int> Image::region() const
{
    const impl::Image* r = record();
    return r ? r->region : math::RegionT<int>();
}

// The stored pointer is handed out as it is and may be null even when the sizes are not.
math::RgbaT<unsigned char>* Image::rgba8() const
{
    const impl::Image* r = record();
    return r ? r->rgba8 : nullptr;
}

math::RgbT<float>* Image::rgbf() const
{
    const impl::Image* r = record();
    return r ? r->rgbf : nullptr;
}

// Both pixel buffers are required; an image with just one of them is not valid.
bool Image::isValid() const
{
    const impl::Image* r = record();
    return r && r->width != 0 && r->height != 0 && r->rgba8 && r->rgbf;
}

} // namespace ox::tovra_sdk
