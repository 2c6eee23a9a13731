// The bounds on instance counts and instancing depth, checked on the
// transform hierarchy before its paths are listed.

#include "engine/scene/instance_limits.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include <ox/log.h>
#include <ox/os.h>

#include "engine/geometry/evaluate_context.h"
#include "engine/scene/geometry_translation.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

namespace {

// Bounds instancing by computing totals over the transform hierarchy without expanding it.
// checkInstanceLimits reads the limits from the settings, runs a Tally over the world and logs an
// error for each bound exceeded. Tally works in two passes: its constructor counts how often each
// node is listed, then run adds up results from the children to the parents, using those counts to
// recognise shared transforms. Counts saturate at kMaxCount, which also stands for unknown memory
// in instancesThatFit and is printed as "more than 2^64".
constexpr u64 kMaxCount = std::numeric_limits<u64>::max();

// Compares against kMaxCount - b, which cannot wrap, instead of testing a sum that may already
// have wrapped.
u64 addSaturated(u64 a, u64 b) { return a > kMaxCount - b ? kMaxCount : a + b; }

// The a != 0 test also guards the division. Dividing the maximum by a finds an overflow before the
// product is formed.
u64 mulSaturated(u64 a, u64 b) { return a != 0 && b > kMaxCount / a ? kMaxCount : a * b; }

// Node identity for the maps below: handles with the same implementation pointer count as one
// node.
const void* keyOf(const sdk::Node& node) { return node.impl(); }

// The nodes of a transform's "children", in order, nulls left out; nothing
// for a node that is not a transform.
std::vector<sdk::Node> childrenOf(const sdk::Node& node)
{
    std::vector<sdk::Node> out;
    if (!node.isTypeOf(String("xform")))
        return out;
    const sdk::Input children = nodeInput(node, "children");
    if (!children || !children.isArray(tovra_sdk::AttrType::Node))
        return out;
    const u64 n = children.inputCount();
    out.reserve(n);
    // Duplicates are kept: a child listed twice is two placements, and both passes of Tally rely
    // on seeing it twice.
    for (u64 i = 0; i < n; ++i)
        if (sdk::Node child = children.input(i).asNode(false))
            out.push_back(child);
    return out;
}

// Whether the input holds a value other than its declared default (a missing
// input, or one without a declared default, is not the user's).
bool userSetInput(const sdk::Node& settings, const char* name)
{
    // A value the user typed that equals the declared default counts as not set, since only the
    // values are compared.
    sdk::Input in = settings ? nodeInput(settings, name) : sdk::Input();
    if (!in || in.impl() == nullptr)
        return false;
    u64 declared = 0;
    if (!in.impl()->defaultUInt(&declared))
        return false;
    return in.asUInt(true) != declared;
}

u64 limitInput(const sdk::Node& settings, const char* name, u64 fallback, u64 largest)
{
    const sdk::Input in = settings ? nodeInput(settings, name) : sdk::Input();
    if (!in)
        return fallback;
    // The fallback is returned unclamped, but a value read from the input is forced into
    // 1..largest, so an input of 0 becomes 1.
    return std::clamp<u64>(in.asUInt(true), 1, largest);
}

// The walk behind tallyInstances: one result per transform and per whether
// an instancer lies above it (only the first instancer of a path places
// copies), each computed once, after its children.
class Tally {
public:
    // The placement counts must be complete before run, because isLevel reads them. limits is kept
    // by reference and has to outlive the Tally.
    Tally(const sdk::Node& world, const InstanceLimits& limits) : m_limits(limits) { countPlacements(world); }

    InstanceTally run(const sdk::Node& world)
    {
        InstanceTally tally;
        const Result r = resultOf(world, false, tally);
        tally.instances = r.count;
        tally.nesting = r.nesting;
        return tally;
    }

private:
    struct Result {
        u64 count = 0;
        u64 nesting = 0;
    };
    struct Frame {
        sdk::Node node;
        bool under;
        std::vector<sdk::Node> children;
        u64 next = 0;
        Result sum;
    };

    // One node can need two results: its count differs depending on whether an instancer above it
    // already supplies the copies.
    struct Key {
        const void* node;
        bool under;
        bool operator==(const Key& o) const { return node == o.node && under == o.under; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const
        {
            return std::hash<const void*>()(k.node) * 2 + (k.under ? 1 : 0);
        }
    };

    // How many places list each transform reachable from the world.
    void countPlacements(const sdk::Node& world)
    {
        std::vector<sdk::Node> todo{world};
        // Each node is expanded once, so a count is the number of listings, not of paths. If P is
        // listed twice and lists C once, P gets 2 and C gets 1: only P is a nesting level. The set
        // also ends the loop on a cycle.
        std::unordered_map<const void*, bool> seen{{keyOf(world), true}};
        while (!todo.empty()) {
            const sdk::Node node = todo.back();
            todo.pop_back();
            for (const sdk::Node& child : childrenOf(node)) {
                ++m_placements[keyOf(child)];
                if (seen.emplace(keyOf(child), true).second)
                    todo.push_back(child);
            }
        }
    }

    bool isLevel(const sdk::Node& node) const
    {
        if (node.isTypeOf(String("instancer")))
            return true;
        const auto it = m_placements.find(keyOf(node));
        return it != m_placements.end() && it->second > 1;
    }

    Result resultOf(const sdk::Node& start, bool under, InstanceTally& tally)
    {
        // Depth-first with an explicit stack, so a deep hierarchy does not consume call stack. A
        // frame is closed only after its last child, when its sum is final.
        std::vector<Frame> stack;
        auto open = [&](const sdk::Node& node, bool above) {
            m_state[Key{keyOf(node), above}] = kOpen;
            stack.push_back(Frame{node, above, childrenOf(node), 0, Result()});
        };
        open(start, under);
        Result last;
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next < top.children.size()) {
                const sdk::Node child = top.children[top.next++];
                const bool matches = child.isTypeOf(String("geometry"));
                if (matches)
                    top.sum.count = addSaturated(top.sum.count, 1);
                if (!child.isTypeOf(String("xform")))
                    continue;
                // Once set, the flag stays set for everything further down, which keeps an inner
                // instancer from multiplying again.
                const bool childUnder = top.under || top.node.isTypeOf(String("instancer"));
                const Key key{keyOf(child), childUnder};
                // Finished results must be looked up before m_state, whose entries are never
                // removed. In the other order, a shared transform would be taken for a cycle at
                // its second listing and its instances lost.
                const auto done = m_results.find(key);
                if (done != m_results.end()) {
                    add(top.sum, done->second);
                    continue;
                }
                // A transform listed below itself: the path walk refuses it.
                if (m_state.count(key))
                    continue;
                // Pushing may reallocate the stack and leave top dangling, so the loop restarts at
                // once. child is a copy for the same reason.
                open(child, childUnder);
                continue;
            }
            Result r = top.sum;
            // Example: an outer instancer with 1000 matrices over a transform listing 2 geometries
            // gives 2 * 1000 = 2000. An instancer below another keeps its plain sum here.
            if (!top.under && top.node.isTypeOf(String("instancer")))
                r.count = mulSaturated(r.count, instancerMatrixCount(top.node));
            // A branch that places nothing adds no level. An instancer counts as a level even
            // where it did not multiply.
            if (r.count > 0 && isLevel(top.node))
                r.nesting += 1;
            // Exactly the limit is accepted. Only the first transform over it is recorded, and
            // since children close first, that is the one nearest the cause rather than the world.
            if (r.count > m_limits.maxInstances && !tally.overCount) {
                tally.overCount = top.node;
                tally.overCountInstances = r.count;
            }
            if (r.nesting > m_limits.maxNesting && !tally.overNesting) {
                tally.overNesting = top.node;
                tally.overNestingLevels = r.nesting;
            }
            m_results[Key{keyOf(top.node), top.under}] = r;
            stack.pop_back();
            if (stack.empty())
                last = r;
            else
                add(stack.back().sum, r);
        }
        return last;
    }

    static void add(Result& sum, const Result& r)
    {
        // Siblings add their counts but share the depth: counts 3 and 5 with nestings 2 and 1 give
        // 8 and 2.
        sum.count = addSaturated(sum.count, r.count);
        if (r.count > 0)
            sum.nesting = std::max(sum.nesting, r.nesting);
    }

    static constexpr u8 kOpen = 1;
    const InstanceLimits& m_limits;
    std::unordered_map<const void*, u64> m_placements;
    std::unordered_map<Key, u8, KeyHash> m_state;
    std::unordered_map<Key, Result, KeyHash> m_results;
};

} // namespace

u64 instancesThatFit(u64 availableBytes)
{
    if (availableBytes == 0)
        return kMaxCount;
    // Rounds down, but never to 0: 500 bytes still allow one instance.
    return std::max<u64>(1, availableBytes / kInstanceBytesEstimate);
}

InstanceLimits instanceLimits(const sdk::Node& settings, u64 availableBytes)
{
    InstanceLimits limits;
    limits.maxInstances = limitInput(settings, "maxInstances", limits.maxInstances, 1000000000);
    limits.maxNesting = limitInput(settings, "maxInstanceNesting", limits.maxNesting, 64);
    // The user's own count stands; the default is only as large as the
    // memory allows, so that a small scene placing millions of instances is
    // refused with a reason instead of ending in the system's out-of-memory
    // killer.
    if (!userSetInput(settings, "maxInstances")) {
        const u64 fit = instancesThatFit(availableBytes);
        // Memory can only lower the limit. With 8 GiB, 8589934592 / 1088 gives 7895160, below the
        // default of 10000000. Unknown memory yields the largest u64, so the limit stays and
        // instancesFromMemory remains false.
        if (fit < limits.maxInstances) {
            limits.maxInstances = fit;
            limits.instancesFromMemory = true;
            limits.availableBytes = availableBytes;
        }
    }
    return limits;
}

InstanceLimits instanceLimits(const sdk::Node& settings) { return instanceLimits(settings, os::availableMemory()); }

InstanceTally tallyInstances(const sdk::Node& world, const InstanceLimits& limits)
{
    // A null world, or one that is no transform, tallies as zero and so passes the check.
    if (!world || !world.isTypeOf(String("xform")))
        return InstanceTally();
    return Tally(world, limits).run(world);
}

bool checkInstanceLimits(const sdk::Node& world, const sdk::Node& settings)
{
    return checkInstanceLimits(world, settings, os::availableMemory());
}

bool checkInstanceLimits(const sdk::Node& world, const sdk::Node& settings, u64 availableBytes)
{
    const InstanceLimits limits = instanceLimits(settings, availableBytes);
    const InstanceTally tally = tallyInstances(world, limits);
    const String settingsName = settings ? settings.name() : String("settings");
    bool ok = true;
    // Nesting and count are tested independently, so one call can log both errors.
    if (tally.overNesting) {
        logError("Node '%s', input 'maxInstanceNesting': instancing nests %llu levels deep below transform '%s', "
                 "more than the limit of %llu; the scene is not rendered.",
                 settingsName.buf(), static_cast<unsigned long long>(tally.overNestingLevels),
                 tally.overNesting.name().buf(), static_cast<unsigned long long>(limits.maxNesting));
        ok = false;
    }
    if (tally.overCount && limits.instancesFromMemory) {
        auto text = [](u64 n) { return n == kMaxCount ? std::string("more than 2^64") : std::to_string(n); };
        const double bytes = double(limits.availableBytes);
        // Picks the unit for the message: 1536 MiB prints as 1.5 GiB, 512 MiB as 512.0 MiB.
        const bool gib = bytes >= 1024.0 * 1024.0 * 1024.0;
        logError("Node '%s', input 'maxInstances': transform '%s' places %s instances, more than the %llu that the "
                 "%.1f %s of memory available hold at about %llu bytes each (the scene places %s); the scene is not "
                 "rendered. A 'maxInstances' of your own replaces this bound.",
                 settingsName.buf(), tally.overCount.name().buf(), text(tally.overCountInstances).c_str(),
                 static_cast<unsigned long long>(limits.maxInstances),
                 bytes / (gib ? 1024.0 * 1024.0 * 1024.0 : 1024.0 * 1024.0), gib ? "GiB" : "MiB",
                 static_cast<unsigned long long>(kInstanceBytesEstimate), text(tally.instances).c_str());
        ok = false;
    } else if (tally.overCount) {
        auto text = [](u64 n) { return n == kMaxCount ? std::string("more than 2^64") : std::to_string(n); };
        logError("Node '%s', input 'maxInstances': transform '%s' places %s instances, more than the limit of %llu "
                 "(the scene places %s); the scene is not rendered.",
                 settingsName.buf(), tally.overCount.name().buf(), text(tally.overCountInstances).c_str(),
                 static_cast<unsigned long long>(limits.maxInstances), text(tally.instances).c_str());
        ok = false;
    }
    return ok;
}

} // namespace ox::tovra
