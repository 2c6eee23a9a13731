/*
 * Builds and tests empty boxes, and owns the light records' storage, which reserve and the
 * destructor both free through release.
 */
#include "engine/scene/world_data.h"

#include <cfloat>
#include <new>

#include "engine/geometry/intersector.h"

namespace ox::tovra {

math::AabbT<float> emptyBox()
{
    return math::AabbT<float>(math::Vec3f(FLT_MAX, FLT_MAX, FLT_MAX), math::Vec3f(-FLT_MAX, -FLT_MAX, -FLT_MAX));
}

bool isEmptyBox(const math::AabbT<float>& box)
{
    // Strict comparisons: a flat box, max equal to min, is not empty.
    return box.max.x < box.min.x || box.max.y < box.min.y || box.max.z < box.min.z;
}

LightRecordArray::~LightRecordArray() { release(); }

bool LightRecordArray::reserve(u64 count)
{
    release();
    // A count of 0 still allocates the spare record.
    records_ = new (std::nothrow) LightRecord[count + 1];
    if (!records_)
        return false;
    size_ = count;
    capacity_ = count;
    return true;
}

void LightRecordArray::release()
{
    delete[] records_;
    // Keeps a later release from deleting the records twice.
    records_ = nullptr;
    size_ = capacity_ = 0;
}

} // namespace ox::tovra
