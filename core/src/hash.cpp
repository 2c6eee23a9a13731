// SpookyHash V2 (Hash128), first output word, both seeds 424242.

#include <ox/hash.h>

#include <cstring>

namespace ox {
namespace {

constexpr u64 kConst = 0xDEADBEEFDEADBEEFull;
constexpr u64 kSeed = 424242;
constexpr size_t kNumVars = 12;
constexpr size_t kBlockSize = kNumVars * 8; // 96
constexpr size_t kBufSize = 2 * kBlockSize; // inputs below this use the short form

inline u64 rot64(u64 x, int k) { return (x << k) | (x >> (64 - k)); }

// Input words are little-endian and need not be aligned.
inline u64 load64(const unsigned char* p)
{
    u64 v;
    std::memcpy(&v, p, 8);
    return v;
}
inline u64 load32(const unsigned char* p)
{
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void mix(const unsigned char* d, u64* s)
{
    const auto w = [d](int i) { return load64(d + 8 * i); };
    s[0] += w(0);   s[2] ^= s[10]; s[11] ^= s[0];  s[0] = rot64(s[0], 11);   s[11] += s[1];
    s[1] += w(1);   s[3] ^= s[11]; s[0] ^= s[1];   s[1] = rot64(s[1], 32);   s[0] += s[2];
    s[2] += w(2);   s[4] ^= s[0];  s[1] ^= s[2];   s[2] = rot64(s[2], 43);   s[1] += s[3];
    s[3] += w(3);   s[5] ^= s[1];  s[2] ^= s[3];   s[3] = rot64(s[3], 31);   s[2] += s[4];
    s[4] += w(4);   s[6] ^= s[2];  s[3] ^= s[4];   s[4] = rot64(s[4], 17);   s[3] += s[5];
    s[5] += w(5);   s[7] ^= s[3];  s[4] ^= s[5];   s[5] = rot64(s[5], 28);   s[4] += s[6];
    s[6] += w(6);   s[8] ^= s[4];  s[5] ^= s[6];   s[6] = rot64(s[6], 39);   s[5] += s[7];
    s[7] += w(7);   s[9] ^= s[5];  s[6] ^= s[7];   s[7] = rot64(s[7], 57);   s[6] += s[8];
    s[8] += w(8);   s[10] ^= s[6]; s[7] ^= s[8];   s[8] = rot64(s[8], 55);   s[7] += s[9];
    s[9] += w(9);   s[11] ^= s[7]; s[8] ^= s[9];   s[9] = rot64(s[9], 54);   s[8] += s[10];
    s[10] += w(10); s[0] ^= s[8];  s[9] ^= s[10];  s[10] = rot64(s[10], 22); s[9] += s[11];
    s[11] += w(11); s[1] ^= s[9];  s[10] ^= s[11]; s[11] = rot64(s[11], 46); s[10] += s[0];
}

inline void endPartial(u64* h)
{
    h[11] += h[1];  h[2] ^= h[11];  h[1] = rot64(h[1], 44);
    h[0] += h[2];   h[3] ^= h[0];   h[2] = rot64(h[2], 15);
    h[1] += h[3];   h[4] ^= h[1];   h[3] = rot64(h[3], 34);
    h[2] += h[4];   h[5] ^= h[2];   h[4] = rot64(h[4], 21);
    h[3] += h[5];   h[6] ^= h[3];   h[5] = rot64(h[5], 38);
    h[4] += h[6];   h[7] ^= h[4];   h[6] = rot64(h[6], 33);
    h[5] += h[7];   h[8] ^= h[5];   h[7] = rot64(h[7], 10);
    h[6] += h[8];   h[9] ^= h[6];   h[8] = rot64(h[8], 13);
    h[7] += h[9];   h[10] ^= h[7];  h[9] = rot64(h[9], 38);
    h[8] += h[10];  h[11] ^= h[8];  h[10] = rot64(h[10], 53);
    h[9] += h[11];  h[0] ^= h[9];   h[11] = rot64(h[11], 42);
    h[10] += h[0];  h[1] ^= h[10];  h[0] = rot64(h[0], 54);
}

inline void shortMix(u64& h0, u64& h1, u64& h2, u64& h3)
{
    h2 = rot64(h2, 50); h2 += h3; h0 ^= h2;
    h3 = rot64(h3, 52); h3 += h0; h1 ^= h3;
    h0 = rot64(h0, 30); h0 += h1; h2 ^= h0;
    h1 = rot64(h1, 41); h1 += h2; h3 ^= h1;
    h2 = rot64(h2, 54); h2 += h3; h0 ^= h2;
    h3 = rot64(h3, 48); h3 += h0; h1 ^= h3;
    h0 = rot64(h0, 38); h0 += h1; h2 ^= h0;
    h1 = rot64(h1, 37); h1 += h2; h3 ^= h1;
    h2 = rot64(h2, 62); h2 += h3; h0 ^= h2;
    h3 = rot64(h3, 34); h3 += h0; h1 ^= h3;
    h0 = rot64(h0, 5);  h0 += h1; h2 ^= h0;
    h1 = rot64(h1, 36); h1 += h2; h3 ^= h1;
}

inline void shortEnd(u64& h0, u64& h1, u64& h2, u64& h3)
{
    h3 ^= h2; h2 = rot64(h2, 15); h3 += h2;
    h0 ^= h3; h3 = rot64(h3, 52); h0 += h3;
    h1 ^= h0; h0 = rot64(h0, 26); h1 += h0;
    h2 ^= h1; h1 = rot64(h1, 51); h2 += h1;
    h3 ^= h2; h2 = rot64(h2, 28); h3 += h2;
    h0 ^= h3; h3 = rot64(h3, 9);  h0 += h3;
    h1 ^= h0; h0 = rot64(h0, 47); h1 += h0;
    h2 ^= h1; h1 = rot64(h1, 54); h2 += h1;
    h3 ^= h2; h2 = rot64(h2, 32); h3 += h2;
    h0 ^= h3; h3 = rot64(h3, 25); h0 += h3;
    h1 ^= h0; h0 = rot64(h0, 63); h1 += h0;
}

u64 hashShort(const unsigned char* p, size_t length)
{
    size_t remainder = length % 32;
    u64 a = kSeed, b = kSeed, c = kConst, d = kConst;

    if (length > 15) {
        const unsigned char* end = p + (length / 32) * 32;
        for (; p < end; p += 32) {
            c += load64(p);
            d += load64(p + 8);
            shortMix(a, b, c, d);
            a += load64(p + 16);
            b += load64(p + 24);
        }
        if (remainder >= 16) {
            c += load64(p);
            d += load64(p + 8);
            shortMix(a, b, c, d);
            p += 16;
            remainder -= 16;
        }
    }

    // Version 2 adds the length into the last word.
    d += u64(length) << 56;
    switch (remainder) {
    case 15: d += u64(p[14]) << 48; [[fallthrough]];
    case 14: d += u64(p[13]) << 40; [[fallthrough]];
    case 13: d += u64(p[12]) << 32; [[fallthrough]];
    case 12: d += load32(p + 8); c += load64(p); break;
    case 11: d += u64(p[10]) << 16; [[fallthrough]];
    case 10: d += u64(p[9]) << 8; [[fallthrough]];
    case 9: d += u64(p[8]); [[fallthrough]];
    case 8: c += load64(p); break;
    case 7: c += u64(p[6]) << 48; [[fallthrough]];
    case 6: c += u64(p[5]) << 40; [[fallthrough]];
    case 5: c += u64(p[4]) << 32; [[fallthrough]];
    case 4: c += load32(p); break;
    case 3: c += u64(p[2]) << 16; [[fallthrough]];
    case 2: c += u64(p[1]) << 8; [[fallthrough]];
    case 1: c += u64(p[0]); break;
    case 0: c += kConst; d += kConst; break;
    }
    shortEnd(a, b, c, d);
    return a;
}

u64 hashLong(const unsigned char* p, size_t length)
{
    u64 h[kNumVars];
    for (size_t i = 0; i < kNumVars; i += 3) {
        h[i] = kSeed;
        h[i + 1] = kSeed;
        h[i + 2] = kConst;
    }

    const unsigned char* end = p + (length / kBlockSize) * kBlockSize;
    for (; p < end; p += kBlockSize)
        mix(p, h);

    // The tail goes into a zero-filled block whose last byte holds its length.
    unsigned char block[kBlockSize] = {};
    const size_t tail = length % kBlockSize;
    std::memcpy(block, end, tail);
    block[kBlockSize - 1] = static_cast<unsigned char>(tail);

    for (size_t i = 0; i < kNumVars; ++i)
        h[i] += load64(block + 8 * i);
    endPartial(h);
    endPartial(h);
    endPartial(h);
    return h[0];
}

} // namespace

u64 hash(const char* data, u64 length)
{
    if (!data)
        return 0;
    if (length == ~u64(0))
        length = std::strlen(data);
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    return length < kBufSize ? hashShort(p, length) : hashLong(p, length);
}

} // namespace ox
