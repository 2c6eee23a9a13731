// Trailing sequence numbers of texts ("frame12"), the natural order that ranks
// numbered names by their number, and the sorting of text lists by it, as
// automatic node naming and numbered copies need them.

#include <ox/string.h>
#include <ox/string_vector.h>

#include <algorithm>

namespace ox {

namespace {
constexpr u64 kNoSeq = ~u64(0);
}

bool String::splitSeq(String& base, u64& seq) const
{
    seq = kNoSeq;
    base = trimChars(String(), String("0123456789"));
    if (base.len() == len())
        return false;
    unsigned long long value = 0;
    const bool ok = parse(String(buf() + base.len()), value, Decimal);
    seq = value;
    return ok;
}

String String::seqBase() const
{
    String base;
    u64 seq = 0;
    return splitSeq(base, seq) ? base : *this;
}

u64 String::seqValue() const
{
    String base;
    u64 seq = 0;
    return splitSeq(base, seq) ? seq : kNoSeq;
}

int String::compareNatural(const String& other) const
{
    const String a = trim(true, true);
    const String b = other.trim(true, true);
    if (a == b || a.compare(b, true) == 0)
        return 0;
    String baseA, baseB;
    u64 seqA = 0, seqB = 0;
    const bool hasA = a.splitSeq(baseA, seqA);
    const bool hasB = b.splitSeq(baseB, seqB);
    if (hasA && hasB && baseA.compare(baseB, false) == 0)
        return seqA == seqB ? 0 : (seqA < seqB ? -1 : 1);
    // A plain name sorts before its numbered forms.
    if (hasA && !hasB && baseA.compareNoCase(b) == 0)
        return 1;
    if (hasB && !hasA && a.compareNoCase(baseB) == 0)
        return -1;
    return a.compare(b, true);
}

int String::compareNatural(const char* a, const char* b) { return String(a).compareNatural(String(b)); }

void StringVector::sort(bool, bool noCase)
{
    if (size() == 0)
        return;
    if (noCase) {
        std::sort(begin(), end(), [](const String& a, const String& b) { return a.compareNoCase(b) < 0; });
        return;
    }
    // The natural order is not transitive ("a9" < "a10" < "A9", and "A9" ties
    // with "a9"), and the unguarded loops of std::sort may then run off the
    // array; the merge sort stays within bounds for any consistent answer.
    std::stable_sort(begin(), end(), [](const String& a, const String& b) { return a.compareNatural(b) < 0; });
}

StringVector StringVector::sorted(bool unused, bool noCase) const
{
    StringVector copy = dup();
    copy.sort(unused, noCase);
    return copy;
}

} // namespace ox
