// Float addition on a buffer viewed as u32 words, for devices without float
// atomics: add in float, compare-exchange, and retry with the word the
// exchange returned until no other invocation got in between.
#define ATOMIC_ADD_FLOAT_BITS(WORDS, INDEX, VALUE)                                  \
    {                                                                               \
        uint seen_ = WORDS[INDEX];                                                  \
        for (;;) {                                                                  \
            const uint wanted_ = floatBitsToUint(uintBitsToFloat(seen_) + (VALUE)); \
            const uint found_ = atomicCompSwap(WORDS[INDEX], seen_, wanted_);       \
            if (found_ == seen_)                                                    \
                break;                                                              \
            seen_ = found_;                                                         \
        }                                                                           \
    }
