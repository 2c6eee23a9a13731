/*
 * Every draw here, the "sample" ones included, advances one shared PCG32 state, so adding,
 * dropping or reordering a call changes all values drawn after it.
 */
#include "engine/sampling/random_manager.h"

namespace ox::tovra {

// Rejected outputs make the number of steps vary: for n = 6 the threshold is 4, so outputs 0 to 3
// are redrawn.
u32 StandardRandomManager::uniformUInt(u32 n)
{
    return pcg32UniformUInt(state, increment, n);
}

u32 StandardRandomManager::nextUInt32()
{
    return pcg32Step(state, increment);
}

double StandardRandomManager::sampleDouble()
{
    return randomDouble();
}

math::Vec2d StandardRandomManager::sampleDouble2()
{
    return randomDouble2();
}

float StandardRandomManager::sampleFloat()
{
    return randomFloat();
}

math::Vec2f StandardRandomManager::sampleFloat2()
{
    return randomFloat2();
}

float StandardRandomManager::randomFloat()
{
    return pcg32ToFloat(pcg32Step(state, increment));
}

math::Vec2f StandardRandomManager::randomFloat2()
{
    math::Vec2f r;
    // Separate statements fix the order; as constructor arguments the two draws would have no
    // specified order.
    r.y = pcg32ToFloat(pcg32Step(state, increment));
    r.x = pcg32ToFloat(pcg32Step(state, increment));
    return r;
}

math::Vec3f StandardRandomManager::randomFloat3()
{
    math::Vec3f r;
    r.z = randomFloat();
    r.y = randomFloat();
    r.x = randomFloat();
    return r;
}

math::Vec4f StandardRandomManager::randomFloat4()
{
    math::Vec4f r;
    r.w = randomFloat();
    r.z = randomFloat();
    r.y = randomFloat();
    r.x = randomFloat();
    return r;
}

double StandardRandomManager::randomDouble()
{
    // One 32-bit output per value, so results lie about 2^-32 apart despite the f64 type.
    return pcg32ToDouble(pcg32Step(state, increment));
}

math::Vec2d StandardRandomManager::randomDouble2()
{
    math::Vec2d r;
    r.y = pcg32ToDouble(pcg32Step(state, increment));
    r.x = pcg32ToDouble(pcg32Step(state, increment));
    return r;
}

math::Vec3d StandardRandomManager::randomDouble3()
{
    math::Vec3d r;
    // Outputs 0, 2^31, 2^32 - 1 give z = 0, y just above 0.5, x = 1.
    r.z = randomDouble();
    r.y = randomDouble();
    r.x = randomDouble();
    return r;
}

math::Vec4d StandardRandomManager::randomDouble4()
{
    math::Vec4d r;
    r.w = randomDouble();
    r.z = randomDouble();
    r.y = randomDouble();
    r.x = randomDouble();
    return r;
}

} // namespace ox::tovra
