#pragma once
// A stand-in random manager whose numbers a test sets out: the manager's
// fourteen operations written once, for the tests that say what a material or
// a path step draws. Its numbers come from a script, then from a fallback
// (one for the "sample" operations and one for the others, where they
// differ), or from a PCG32 stream drawn as the engine's managers draw it; the
// calls can be written down, one letter each.

#include <algorithm>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>

#include "engine/sampling/random_manager.h"

namespace random_test {

using ox::u32;
using ox::u64;

// The manager's operations, in its slot order.
enum class Draw {
    UniformUInt,
    NextUInt32,
    SampleDouble,
    SampleDouble2,
    SampleFloat,
    SampleFloat2,
    RandomFloat,
    RandomFloat2,
    RandomFloat3,
    RandomFloat4,
    RandomDouble,
    RandomDouble2,
    RandomDouble3,
    RandomDouble4,
};

// Whether the operation draws from the path's sample sequence.
constexpr bool isSample(Draw kind)
{
    return kind == Draw::SampleDouble || kind == Draw::SampleDouble2 || kind == Draw::SampleFloat ||
        kind == Draw::SampleFloat2;
}

// How the two integer operations follow from a number x: uniformUInt(n) as
// x times n and nextUInt32 as x times 2^32 (Scaled); the same kept below n
// and x times 2^32 - 1 (Clamped); or both 0, drawing nothing (Zero). A
// stream's integers are its own.
enum class Integers { Scaled, Clamped, Zero };

class ScriptedRandom final : public ox::tovra::RandomManager {
public:
    ScriptedRandom() = default;
    explicit ScriptedRandom(std::initializer_list<double> values) : script(values) {}

    // The next number of a call of the kind: the script's first, past it the
    // stream's or the fallback. Every number counts as a draw.
    template <class T = double>
    T next(Draw kind)
    {
        ++draws;
        if (!script.empty()) {
            const double v = script.front();
            script.pop_front();
            return T(v);
        }
        if (stream) {
            if constexpr (std::is_same_v<T, float>)
                return stream->randomFloat();
            else
                return stream->randomDouble();
        }
        return T(isSample(kind) && sampleFallback ? *sampleFallback : fallback);
    }

    u32 uniformUInt(u32 n) override
    {
        note(Draw::UniformUInt);
        if (stream && script.empty())
            return ++draws, stream->uniformUInt(n);
        switch (integers) {
        case Integers::Zero:
            return 0;
        case Integers::Clamped:
            return std::min(u32(next(Draw::UniformUInt) * n), n - 1);
        case Integers::Scaled:
            break;
        }
        return u32(next(Draw::UniformUInt) * n);
    }
    u32 nextUInt32() override
    {
        note(Draw::NextUInt32);
        if (stream && script.empty())
            return ++draws, stream->nextUInt32();
        switch (integers) {
        case Integers::Zero:
            return 0;
        case Integers::Clamped:
            return u32(next(Draw::NextUInt32) * 4294967295.0);
        case Integers::Scaled:
            break;
        }
        return u32(next(Draw::NextUInt32) * 4294967296.0);
    }
    double sampleDouble() override { return scalar<double>(Draw::SampleDouble); }
    ox::math::Vec2d sampleDouble2() override { return vector<ox::math::Vec2d>(Draw::SampleDouble2); }
    float sampleFloat() override { return scalar<float>(Draw::SampleFloat); }
    ox::math::Vec2f sampleFloat2() override { return vector<ox::math::Vec2f>(Draw::SampleFloat2); }
    float randomFloat() override { return scalar<float>(Draw::RandomFloat); }
    ox::math::Vec2f randomFloat2() override { return vector<ox::math::Vec2f>(Draw::RandomFloat2); }
    ox::math::Vec3f randomFloat3() override { return vector<ox::math::Vec3f>(Draw::RandomFloat3); }
    ox::math::Vec4f randomFloat4() override { return vector<ox::math::Vec4f>(Draw::RandomFloat4); }
    double randomDouble() override { return scalar<double>(Draw::RandomDouble); }
    ox::math::Vec2d randomDouble2() override { return vector<ox::math::Vec2d>(Draw::RandomDouble2); }
    ox::math::Vec3d randomDouble3() override { return vector<ox::math::Vec3d>(Draw::RandomDouble3); }
    ox::math::Vec4d randomDouble4() override { return vector<ox::math::Vec4d>(Draw::RandomDouble4); }

    // The numbers handed out first, whatever the call.
    std::deque<double> script;
    // Past the script, every number; the "sample" operations' where set.
    double fallback = 0.5;
    std::optional<double> sampleFallback;
    // Past the script, the numbers of this stream instead, each operation
    // drawing from it as the engine's managers do.
    std::optional<ox::tovra::StandardRandomManager> stream;
    Integers integers = Integers::Scaled;
    // One letter per operation, in slot order: each call writes its letter
    // to the log. None where null.
    const char* letters = nullptr;
    std::string log;
    // The numbers drawn.
    u32 draws = 0;

private:
    void note(Draw kind)
    {
        if (letters)
            log += letters[int(kind)];
    }

    template <class T>
    T scalar(Draw kind)
    {
        note(kind);
        return next<T>(kind);
    }

    // Scripted numbers fill a vector first component first; a stream's, last
    // component first, as the engine's managers fill theirs.
    template <class Vec>
    Vec vector(Draw kind)
    {
        note(kind);
        const auto draw = [this, kind] { return next<typename Vec::Component>(kind); };
        if (stream && script.empty())
            return ox::tovra::drawLastFirst<Vec>(draw);
        Vec v;
        for (int i = 0; i < Vec::size; ++i)
            v[i] = draw();
        return v;
    }
};

// Every number `value` and every integer 0.
inline ScriptedRandom fixedRandom(double value)
{
    ScriptedRandom r;
    r.fallback = value;
    r.integers = Integers::Zero;
    return r;
}

// The "sample" operations give `sample`, the others `random`, an integer in
// [0, n) being `random` times n kept below n.
inline ScriptedRandom splitRandom(double sample, double random)
{
    ScriptedRandom r;
    r.fallback = random;
    r.sampleFallback = sample;
    r.integers = Integers::Clamped;
    return r;
}

// The numbers of PCG32 stream 3 from the seed, each call written to the log
// as its letter of `letters` (one per operation, in slot order).
inline ScriptedRandom loggedStream(u64 seed, const char* letters)
{
    ScriptedRandom r;
    r.stream.emplace(seed, 3);
    r.letters = letters;
    return r;
}

} // namespace random_test
