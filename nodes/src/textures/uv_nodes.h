#pragma once
// Records of the UV nodes.
//
// defaultUVs serves the sixteen UV channels of the evaluation context, one
// output per channel. namedUV serves one channel chosen per instance: the
// render engine tells its record which channel each transform node uses, and
// Eval picks the channel of the context's transform node (channel 0 when the
// record has no entry for it).

#include <array>
#include <vector>

#include "framework/node_lib.h"

namespace ox::nodes {

inline constexpr u64 uvChannelCount = 16;

struct DefaultUvsRecord {
    std::array<Out, uvChannelCount> uv{Out{"uv0"},  Out{"uv1"},  Out{"uv2"},  Out{"uv3"},
                                       Out{"uv4"},  Out{"uv5"},  Out{"uv6"},  Out{"uv7"},
                                       Out{"uv8"},  Out{"uv9"},  Out{"uv10"}, Out{"uv11"},
                                       Out{"uv12"}, Out{"uv13"}, Out{"uv14"}, Out{"uv15"}};

    auto bindings()
    {
        return std::tie(uv[0], uv[1], uv[2], uv[3], uv[4], uv[5], uv[6], uv[7], uv[8], uv[9], uv[10], uv[11],
                        uv[12], uv[13], uv[14], uv[15]);
    }
};

struct NamedUvRecord {
    static constexpr u64 bucketCount = 256;

    Out uv{"uv"};

    auto bindings() { return std::tie(uv); }

    // Written by the render engine while it updates its scene, never during
    // evaluation: gives xform the UV channel `channel` (replacing an earlier
    // entry for the same node).
    void assign(const INode* xform, u64 channel);
    // Forgets every entry.
    void clear();
    // The channel given to xform; null when it has none. Nodes are compared by
    // identity only.
    const u64* find(const INode* xform) const;
    u64 size() const;

private:
    struct Entry {
        const INode* key = nullptr;
        u64 channel = 0;
    };
    // The bucket of a node comes from the eight bytes of its address.
    static u64 bucketOf(const INode* xform);

    std::array<std::vector<Entry>, bucketCount> m_buckets;
};

} // namespace ox::nodes
