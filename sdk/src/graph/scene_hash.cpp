// The scene hash: one number that changes with everything that affects the
// rendered image. Saved render states store it, and a render resumes from one
// only when the hashes match, so every step here is part of the file contract.

#include "attributes/input.h"
#include "graph/node.h"
#include "graph/node_iterator.h"
#include "graph/scene.h"

namespace ox::tovra_sdk::impl {

namespace {

// Display-side settings: changing them must not invalidate saved renders.
const char* const kAlwaysSkipped[] = {
    "settings", "renderPass", "tonemapping", "lensFilter", "colorSpace", "iprDenoise",
    "denoise",  "denoiseImage", "denoiserTextureStrength", "bloom", "diffraction",
    "iso",      "ev", "exposureMode", "sharpness", "filters",
};

// The settings inputs that decide what is rendered, in hashing order.
const char* const kSettingsLinks[] = {"camera", "environment", "defaultMaterial", "overrideMaterial"};

inline u64 combine(u64 h, u64 x)
{
    return h ^ (x + 0x9E3779B9ull + (h << 6) + (h >> 2));
}

} // namespace

u64 Scene::hash(const StringVector& skip)
{
    const u64 key = skip.hash();
    if (key != hashSkipKey.load())
        cachedHash.exchange(noHash);
    const u64 cached = cachedHash.load();
    if (cached != noHash)
        return cached;
    hashSkipKey.exchange(key);

    // Extended on a copy: the caller's list stays as it was given.
    StringVector fullSkip = skip.dup();
    for (const char* name : kAlwaysSkipped)
        if (!fullSkip.contains(name))
            fullSkip.push_back(name);

    u64 h = 0;
    if (impl::Node* st = nodeOf(state(false))) {
        tovra_sdk::NodeVector deps = tovra_sdk::NodeVector::adopt(st->dependencies(false, true));
        for (tovra_sdk::Node n = deps.first(); n; n = deps.next()) {
            if (n.isAbstract() || n.isInternal())
                continue;
            const u64 x = n.hash(fullSkip);
            if (x != 0)
                h = combine(h, x);
        }
    }
    if (impl::Node* set = nodeOf(settings(false))) {
        for (const char* name : kSettingsLinks) {
            u64 x = 0;
            if (set->hasInput(String(name), AttrType::Null))
                if (impl::Input* in = set->findNamedInput(String(name), false))
                    x = in->hash(fullSkip);
            // An absent input counts too, so the position of each link matters.
            h = combine(h, x);
        }
    }
    cachedHash.exchange(h);
    return h;
}

bool Scene::isDirty()
{
    if (dirtyKnown.load())
        return dirty.load() != 0;
    tovra_sdk::NodeVector deps = stateDependencies(StringVector(), false);
    dirty.exchange(0);
    for (tovra_sdk::Node n = deps.first(); n; n = deps.next())
        if (n.dirty(true))
            dirty.exchange(1);
    cachedHash.exchange(noHash);
    hash(StringVector());
    dirtyKnown.exchange(1);
    return dirty.load() != 0;
}

} // namespace ox::tovra_sdk::impl
