#include "engine/sampling/lds_tiki.h"

#include <bit>

namespace ox::tovra {

namespace {

// A table coordinate plus jitter, kept below 1 so that an f32 sample stays
// in [0, 1) whatever the table holds.
float belowOne(float v)
{
    return v < 1.0f ? v : std::bit_cast<float>(u32(0x3f7fffffu));
}

} // namespace

void LdsSystemTiki2::Sampler::bind(const LdsSystemTiki2* pointSet, u32 worker)
{
    system = pointSet;
    pcg32Seed(state, increment, pointSet != nullptr ? pointSet->seed : 0, worker);
}

void LdsSystemTiki2::Sampler::startSample(u32 word, u32 s)
{
    lowDiscrepancy = true;
    pointOffset = s;
    scramble = word >> 5;
    pairIndex = static_cast<u16>(word & 0x1f);
    pendingPair = 0;
}

bool LdsSystemTiki2::Sampler::hasTable() const
{
    return lowDiscrepancy && system != nullptr && system->points.size() >= u64(pairCount) * pointsPerPair;
}

const math::Vec2f& LdsSystemTiki2::Sampler::drawPoint(u32 pair)
{
    scramble *= 0xb5262c85u;
    const u32 p = (scramble + pointOffset) & 0xfffu;
    return system->points[(pair & 0x3fu) * pointsPerPair + p];
}

float LdsSystemTiki2::Sampler::jitter()
{
    // u 2^-38 (1 - 2^-24): [0, 1/64).
    return static_cast<float>(pcg32Step(state, increment)) * std::bit_cast<float>(u32(0x2c7fffffu));
}

double LdsSystemTiki2::Sampler::sampleDouble()
{
    if (!hasTable())
        return randomDouble();
    float c;
    if (pendingPair == 0) {
        const u16 k = pairIndex;
        c = drawPoint(k).x;
        ++pairIndex;
        pendingPair = static_cast<u16>(k | 0x8000u);
    } else {
        c = drawPoint(pendingPair & 0x3fu).y;
        pendingPair = 0;
    }
    return belowOne(c + jitter());
}

math::Vec2d LdsSystemTiki2::Sampler::sampleDouble2()
{
    if (!hasTable())
        return randomDouble2();
    const math::Vec2f& point = drawPoint(pairIndex);
    math::Vec2d r;
    r.x = belowOne(point.x + jitter());
    r.y = belowOne(point.y + jitter());
    ++pairIndex;
    return r;
}

float LdsSystemTiki2::Sampler::sampleFloat()
{
    return sampleToFloat(sampleDouble());
}

math::Vec2f LdsSystemTiki2::Sampler::sampleFloat2()
{
    return drawLastFirst<math::Vec2f>([this] { return sampleFloat(); });
}

} // namespace ox::tovra
