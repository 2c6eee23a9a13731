// The blend material: flattening its list, the mixing weights, and every
// shading operation forwarded to the sub-materials on their sub-records.

#include "engine/materials/blend.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <ox/log.h>
#include <ox/string.h>
#include <ox/string_vector.h>

#include "engine/geometry/evaluate_context.h"
#include "engine/runtime/assertion.h"
#include "engine/runtime/node_map.h"
#include "engine/sampling/random_manager.h"

namespace ox::tovra {

namespace sdk = tovra_sdk;

namespace {

// Nesting beyond this (blends and smart nodes that refer to each other in a
// cycle) is cut off with a warning rather than followed for ever.
constexpr int kCollectDepthLimit = 16;

// Sub-records start on the records' own alignment.
constexpr u32 kRecordAlignment = alignof(ShadingRecord);

// Rounds an offset up to the next multiple of the record alignment. Adding alignment minus 1 and
// clearing the low bits works because an alignof value is a power of two. With an alignment of 16,
// 100 becomes 112 and 112 stays 112. The sum is formed in 64 bits and narrowed last.
u32 alignedOffset(u64 offset)
{
    return static_cast<u32>((offset + kRecordAlignment - 1) & ~u64(kRecordAlignment - 1));
}

// Gives an empty input when the element has no child of that name, so callers can ask for
// "opacity" or "material" without testing first. An empty opacity may travel down a chain in
// collect; addOpacity drops it at the end.
sdk::Input childInput(const sdk::Input& element, const char* name)
{
    const sdk::Input& e = element;
    return e.hasInput(String(name)) ? e.input(String(name)) : sdk::Input();
}

} // namespace

// ---- InputList ------------------------------------------------------------------------

InputList::InputList(const InputList& other)
{
    *this = other;
}

InputList& InputList::operator=(const InputList& other)
{
    if (this == &other)
        return *this;
    // Clearing first would destroy the source if both were the same list, hence the test above.
    clear();
    for (const sdk::Input& in : other)
        append(in);
    return *this;
}

InputList::~InputList()
{
    delete[] items;
}

// Adds to the end, growing the array from 0 to 2, 4, 8 and so on. Returns false when the larger
// array cannot be allocated; the list then still holds its old elements, because the new array is
// obtained before the old one is deleted.
bool InputList::append(const sdk::Input& input)
{
    if (count == capacity) {
        const u64 grown = capacity == 0 ? 2 : capacity * 2;
        auto* bigger = new (std::nothrow) sdk::Input[grown];
        if (!bigger)
            return false;
        for (u64 i = 0; i < count; ++i)
            bigger[i] = items[i];
        delete[] items;
        items = bigger;
        capacity = grown;
    }
    items[count++] = input;
    return true;
}

// Frees the storage as well as the elements, so the next append allocates again, starting at a
// capacity of 2. The null pointer and zero capacity are what append and the destructor rely on
// afterwards.
void InputList::clear()
{
    delete[] items;
    items = nullptr;
    count = 0;
    capacity = 0;
}

// ---- opacities ----------------------------------------------------------------------------

float opacityFactor(const sdk::Input& input)
{
    // Opacities are given in percent: 40 becomes 0.4, 250 is held at 1 and -5 at 0. NaN has to be
    // caught before the clamp, which would hand it on into the weight product.
    const double v = input.asReal(false) * 0.01;
    if (std::isnan(v))
        return 0.0f;
    return static_cast<float>(std::clamp(v, 0.0, 1.0));
}

// Tells whether an unconnected opacity can be ignored. The default declared by the input is used
// when it has one, otherwise 100. Against 100, a value of 40 is not at default, while 100 and 120
// both are, since nothing above full opacity changes the result.
bool opacityAtDefault(const sdk::Input& input)
{
    double fallback = 100.0;
    sdk::Input handle = input;
    if (handle.impl()) {
        double d = 0.0;
        if (handle.impl()->defaultReal(&d))
            fallback = d;
    }
    // A NaN value is not below anything: it counts as the default.
    return !(input.asReal(false) < fallback);
}

void CollectedMaterial::addOpacity(const sdk::Input& input)
{
    if (!input)
        return;
    // A connected input is kept whatever its stored value, because its value is found at each
    // shading point. A constant at its default is left out, which amounts to a factor of 1 in the
    // entry's weight.
    if (input.connected() || !opacityAtDefault(input))
        opacityInputs.append(input);
}

// ---- BlendEntry ---------------------------------------------------------------------------

BlendEntry::BlendEntry(Material* m, const InputList& normalChain, const InputList& opacityChain)
    : material(m), normalInputs(normalChain)
{
    // Splits the chain in two: unconnected opacities are folded into constantWeight once, here,
    // and the connected ones are kept for weightAt to evaluate. Constants of 50 and 40 multiply
    // constantWeight by 0.5 * 0.4 = 0.2.
    for (const sdk::Input& in : opacityChain) {
        if (in.connected())
            opacityInputs.append(in);
        else
            constantWeight *= opacityFactor(in);
    }
    allConstant = opacityInputs.empty() ? 1 : 0;
    hasNormal = normalInputs.empty() ? 0 : 1;
}

// The entry's raw weight before mixing: the constant part times each connected opacity, evaluated
// at the context's point and held in [0, 1]. Without a context the connected opacities cannot be
// evaluated and count as 1.
float BlendEntry::weightAt(EvaluateContext* context) const
{
    float w = constantWeight;
    if (allConstant || !context)
        return w;
    for (const sdk::Input& in : opacityInputs) {
        // The input and the mode are set on the shared context before each evaluation, so the
        // context is left pointing at the last opacity input when this returns.
        context->setInput(in);
        context->setEvaluationMode(1, 0);
        w *= std::clamp(context->evalUnitFloat(), 0.0f, 1.0f);
    }
    return w;
}

// ---- construction and parsing ---------------------------------------------------------

MaterialComposition::MaterialComposition(const sdk::Node& n) : Material(n)
{
    resetBlendState();
}

MaterialComposition::~MaterialComposition()
{
    resetBlendState();
}

void MaterialComposition::resetBlendState()
{
    varying = 0;
    ordered = 0;
    totalWeight = 0.0f;
    // Goes over the whole array, not just the first entryCount places, so that no entry keeps
    // inputs or a material pointer from an earlier parse.
    for (BlendEntry& e : entries)
        e = BlendEntry();
    entryCount = 0;
}

// Walks down from one candidate and appends the layered materials it reaches to the list, with the
// opacities and normals met on the way. Blends and smart nodes are followed by recursion and leave
// no entry themselves, so a nested blend is flattened: its own "mixing" is not read, and the outer
// blend's mode governs its materials.
void MaterialComposition::collect(const sdk::Node& blend, const sdk::Node& candidate, const InputList& opacityChain,
                                  const InputList& normalChain, std::vector<CollectedMaterial>& list, int depth)
{
    if (!candidate)
        return;
    // Catches a direct or indirect reference back to the blend being parsed. A cycle among other
    // nodes does not come past this node, and ends at the depth limit below.
    if (candidate == blend) {
        logWarning("cannot assign '%s' to itself.", candidate.name().buf());
        return;
    }
    if (depth >= kCollectDepthLimit) {
        logWarning("blend '%s' nests '%s' too deeply (a cycle of blends?); skipping it.", blend.name().buf(),
                   candidate.name().buf());
        return;
    }
    // A smart node stands for the node its "outNode" output names. Both chains are passed on
    // unchanged, but the depth grows, so smart nodes that name each other also come to an end.
    if (candidate.isTypeOf(String("smart"))) {
        const String name = candidate.output(String("outNode")).asString(nullptr);
        const sdk::Node target = name.isEmpty() ? sdk::Node() : candidate.scene().findNode(name);
        if (target)
            collect(blend, target, opacityChain, normalChain, list, depth + 1);
        else
            logError("internal outNode not found for smart node '%s'.", candidate.name().buf());
        return;
    }
    if (candidate.isTypeOf(String("blendMaterial"))) {
        const sdk::Input ownOpacity = nodeInput(candidate, "opacity");
        const sdk::Input ownNormal = nodeInput(candidate, "normal");
        const sdk::Input materials = nodeInput(candidate, "materials");
        for (const sdk::Input& element : materials.inputs()) {
            const sdk::Node sub = childInput(element, "material").asNode(false);
            if (!sub)
                continue;
            // The chains are copied for each element so that one element's opacity does not reach
            // its siblings. With a nested blend at 50, its element at 40 and the substrate below
            // at 50, the chain multiplies out to 0.5 * 0.4 * 0.5 = 0.1.
            InputList opacities = opacityChain;
            opacities.append(ownOpacity);
            opacities.append(childInput(element, "opacity"));
            InputList normals = normalChain;
            normals.append(ownNormal);
            collect(blend, sub, opacities, normals, list, depth + 1);
        }
        return;
    }
    // Only these two types become entries. The list is a function-local static, built on the first
    // call that gets this far and shared by later ones.
    static const StringVector layered{String("substrate"), String("sheet")};
    if (candidate.isTypeOf(layered)) {
        if (list.size() == list.capacity())
            list.reserve(list.empty() ? 2 : list.capacity() * 2);
        list.emplace_back();
        CollectedMaterial& c = list.back();
        c.node = candidate;
        // The inherited opacities go through addOpacity, which drops empty and default ones; the
        // material's own opacity is added after them. Normals are kept only when connected,
        // outermost first and the material's own last.
        for (const sdk::Input& in : opacityChain)
            c.addOpacity(in);
        for (const sdk::Input& in : normalChain)
            if (in.connected())
                c.normalInputs.append(in);
        c.addOpacity(nodeInput(candidate, "opacity"));
        const sdk::Input normal = nodeInput(candidate, "normal");
        if (normal.connected())
            c.normalInputs.append(normal);
        return;
    }
    logWarning("skipping unsupported '%s' in blend '%s'.", candidate.name().buf(), blend.name().buf());
}

// Rebuilds the entries in two passes: the "materials" elements are first flattened into a plain
// list of nodes with their input chains, then each node is looked up in the map and becomes an
// entry. The weights are not final until prepare has run.
bool MaterialComposition::parseNode(const NodeMap<Material>& map)
{
    resetBlendState();
    Material::parseNode(node);

    const sdk::Input blendOpacity = nodeInput(node, "opacity");
    const bool blendOpacityCounts = blendOpacity && (blendOpacity.connected() || !opacityAtDefault(blendOpacity));

    std::vector<CollectedMaterial> collected;
    const sdk::Input materials = nodeInput(node, "materials");
    for (const sdk::Input& element : materials.inputs()) {
        const sdk::Input elementOpacity = childInput(element, "opacity");
        const sdk::Node sub = childInput(element, "material").asNode(false);
        if (!sub)
            continue;
        std::vector<CollectedMaterial> found;
        // The chains start empty: this blend's opacity and the element's are put in front further
        // down, and this blend's own normal is applied by beginShading, so it must not enter the
        // entries' normal chains as well.
        collect(node, sub, InputList(), InputList(), found);
        const bool elementCounts =
            elementOpacity && (elementOpacity.connected() || !opacityAtDefault(elementOpacity));
        for (CollectedMaterial& c : found) {
            // The factors are joined from the outside in: the blend's opacity, the element's, then
            // those found below it. Since the blend's opacity is a factor of every entry, no
            // separate blend opacity has to be applied later.
            CollectedMaterial full;
            full.node = c.node;
            full.normalInputs = c.normalInputs;
            if (blendOpacityCounts)
                full.opacityInputs.append(blendOpacity);
            if (elementCounts)
                full.opacityInputs.append(elementOpacity);
            for (const sdk::Input& in : c.opacityInputs)
                full.opacityInputs.append(in);
            collected.push_back(full);
        }
    }

    ordered = nodeInput(node, "mixing").asString(false) == "ordered" ? 1 : 0;

    entryCount = 0;
    // The range starts inverted so that the first entry's smoothness values replace both ends.
    // With no entries it stays inverted, at minimum 1 and maximum 0.
    minSmoothness = 1.0f;
    maxSmoothness = 0.0f;
    u32 dropped = 0;
    for (const CollectedMaterial& c : collected) {
        // A node the map does not know is passed over before the capacity test, so it neither
        // takes a place nor counts as dropped.
        Material* m = map.find(c.node);
        if (!m)
            continue;
        if (entryCount == kMaxBlendEntries) {
            ++dropped;
            continue;
        }
        entries[entryCount++] = BlendEntry(m, c.normalInputs, c.opacityInputs);
        minSmoothness = std::min(minSmoothness, m->minSmoothness);
        maxSmoothness = std::max(maxSmoothness, m->maxSmoothness);
        if (m->flags & kMaterialClear)
            flags |= kMaterialClear;
    }
    if (dropped != 0)
        logWarning("blend '%s' mixes %u materials, more than the %u it can hold; the last %u are left out.",
                   node.name().buf(), entryCount + dropped, kMaxBlendEntries, dropped);
    return true;
}

// ---- weights ----------------------------------------------------------------------------

float MaterialComposition::applyMixing(float* weights, u32 n, bool isOrdered)
{
    // Ordered mixing treats the entries as layers with the first on top: each takes its share of
    // what the earlier ones left. Weights 0.5, 0.5, 0.5 become 0.5, 0.25, 0.125, and the total is
    // 0.875. The order of the entries therefore matters in this mode.
    if (isOrdered) {
        float remaining = 1.0f;
        for (u32 i = 0; i < n; ++i) {
            weights[i] = remaining * weights[i];
            remaining -= weights[i];
        }
        return 1.0f - remaining;
    }
    float total = 0.0f;
    for (u32 i = 0; i < n; ++i)
        total += weights[i];
    // Unordered weights are scaled down only when they exceed 1 together: 0.8 and 0.8 become 0.5
    // and 0.5 with a total of 1. Weights of 0.3 and 0.2 stay as they are, and the 0.5 missing from
    // 1 is left as transparency.
    if (total > 1.0f) {
        for (u32 i = 0; i < n; ++i)
            weights[i] /= total;
        total = 1.0f;
    }
    return total;
}

// Fills out with the final weights and returns their sum, for callers that have no shading record.
// Constant blends reuse the weights settled by prepare; varying ones evaluate their opacities
// again, so callers in a loop ask once where they can.
float MaterialComposition::mixingWeights(float* out, EvaluateContext* context) const
{
    if (!varying) {
        float sum = 0.0f;
        for (u32 i = 0; i < entryCount; ++i) {
            out[i] = entries[i].normalizedWeight;
            sum += out[i];
        }
        return sum;
    }
    for (u32 i = 0; i < entryCount; ++i)
        out[i] = entries[i].weightAt(context);
    return applyMixing(out, entryCount, ordered != 0);
}

// Finds entry i's record inside the blend's own block of memory. The offsets come from prepare,
// and the block behind the record must be at least the blend's stateSize bytes long.
ShadingRecord& MaterialComposition::subRecord(ShadingRecord& record, u32 i) const
{
    return *reinterpret_cast<ShadingRecord*>(reinterpret_cast<unsigned char*>(&record) + entries[i].stateOffset);
}

// ---- prepare ----------------------------------------------------------------------------

void MaterialComposition::prepare()
{
    // A sub-material that never said how large its record is cannot be given
    // a place in the blend's record: it leaves the blend.
    u32 kept = 0;
    for (u32 i = 0; i < entryCount; ++i) {
        if (entries[i].material == nullptr || entries[i].material->stateSize == ~u32(0)) {
            recordAssertion("subMaterial.stateSize is known");
            continue;
        }
        // Closes the gaps in place and keeps the order, on which ordered mixing depends. The
        // places left over at the end are then emptied so that they hold no second copy of a moved
        // entry.
        if (kept != i)
            entries[kept] = entries[i];
        ++kept;
    }
    for (u32 i = kept; i < entryCount; ++i)
        entries[i] = BlendEntry();
    entryCount = kept;

    varying = 0;
    float weights[kMaxBlendEntries];
    for (u32 i = 0; i < entryCount; ++i) {
        BlendEntry& e = entries[i];
        // A single entry with a connected opacity makes the whole blend varying, because both
        // mixing modes tie the weights to one another. The -1 marks a weight that is not known
        // yet; the comparison also turns away a NaN weight.
        if (e.allConstant && e.constantWeight >= 0.0f) {
            e.normalizedWeight = e.constantWeight;
        } else {
            e.normalizedWeight = -1.0f;
            varying = 1;
        }
        weights[i] = e.normalizedWeight;
    }
    if (!varying) {
        totalWeight = applyMixing(weights, entryCount, ordered != 0);
        for (u32 i = 0; i < entryCount; ++i)
            entries[i].normalizedWeight = weights[i];
        // The blend is opaque only if its total reaches 1 within rounding. This must come before
        // the loop over the sub-materials, which may set the translucent flag again: full coverage
        // by a translucent material is still translucent.
        if (totalWeight >= 0.999999f)
            flags &= static_cast<u8>(~kMaterialTranslucent);
        else
            flags |= kMaterialTranslucent;
    } else {
        flags |= kMaterialTranslucent;
    }

    // Lays out the block: the blend's own Record, then one aligned sub-record after another. The
    // sub-materials must be prepared before the blend, since their stateSize, translucency and
    // lobe sides are read here.
    lobeSides = 0;
    u64 offset = sizeof(Record);
    for (u32 i = 0; i < entryCount; ++i) {
        BlendEntry& e = entries[i];
        const Material& m = *e.material;
        if (!m.prepared())
            recordAssertion("subMaterial.isPrepared()");
        // Every entry still gets its own place, so no sub-record overlaps
        // another or the blend's own part.
        e.stateOffset = alignedOffset(offset);
        if (m.translucent())
            flags |= kMaterialTranslucent;
        lobeSides |= m.lobeSides;
        offset = u64(e.stateOffset) + m.stateSize;
    }
    flags |= kMaterialPrepared;
    lobeCount = static_cast<i32>(entryCount);
    // The size is rounded up too, so that a record placed straight after this one, as in an
    // enclosing layout, would still be aligned.
    stateSize = static_cast<u32>(alignedOffset(offset));
}

// ---- shading ----------------------------------------------------------------------------

bool MaterialComposition::beginShading(ShadingRecord& record, RandomManager* pathSample, const math::Vec3f& wo,
                                       const math::Vec3f& geometricNormal, const Lanes8* etaNear,
                                       const Lanes8* etaAfter, i32 tag, u8 skipBend)
{
    Record& own = blendRecord(record);
    // As in adjustShadingFrame: a connected normal applies with or without a
    // UV source behind it.
    const bool mapped = normalInput.connected();

    // The blend's record is filled before the sub-records, which copy their instance, wavelengths,
    // context and frame from it. The coverage of 1 is provisional and gives way to the mixed total
    // at the end.
    record.setIndices(etaNear, etaAfter);
    record.absorptionLanes = nullptr;
    record.coverage = 1.0f;

    float t[kMaxBlendEntries];
    bool anyActive = false;
    for (u32 i = 0; i < entryCount; ++i) {
        const BlendEntry& e = entries[i];
        ShadingRecord& sub = subRecord(record, i);
        sub.instance = record.instance;
        sub.wavelengths = record.wavelengths;
        sub.context = record.context;
        sub.frame = record.frame;
        sub.detailWeight = record.detailWeight;
        sub.pathSmoothness = record.pathSmoothness;
        // The solver's bits belong to the blend's record; the sub-record
        // starts clean on every hit.
        sub.recordFlags = 0;
        sub.absorptionLanes = nullptr;
        sub.scatteringLanes = nullptr;
        sub.phaseAnisotropy = 0.0f;
        sub.mediumKind = kMediumNone;
        t[i] = e.weightAt(record.context);

        if (!e.material->beginShading(sub, pathSample, wo, geometricNormal, etaNear, etaAfter, tag, skipBend)) {
            // Null wavelengths mark a sub-record as inactive for this hit; the sampling,
            // evaluation and albedo methods test for that. The entry keeps its weight, so the
            // others are not scaled up in its place.
            sub.wavelengths = nullptr;
            continue;
        }
        // The blend's own normal bends every entry; an entry with a normal of
        // its own is bent by that first (in its beginShading), then by the
        // blend's. Gated on the entry's own normal, a blend's normal map
        // would change nothing over sub-materials without one.
        if (t[i] > 0.0f && mapped) {
            if (record.context)
                record.context->setShadingFrame(sub.frame);
            if (record.detailWeight > 0.0f &&
                adjustShadingFrame(sub.frame, record.context, wo, geometricNormal, skipBend))
                sub.recordFlags |= kRecordNormalBent;
            // The frame may have turned, so the outgoing direction is expressed in it anew. If it
            // now lies at or below the shading horizon, or the cosine is NaN, the entry becomes
            // inactive.
            const float c = math::dot(sub.frame.normal, wo);
            if (!(c >= 1e-6f)) {
                sub.wavelengths = nullptr;
                continue;
            }
            sub.woLocal = math::Vec3f(math::dot(sub.frame.tangent, wo), math::dot(sub.frame.bitangent, wo), c);
        }
        anyActive = true;
    }

    float total;
    // The weights are stored in the blend's record, so that sampling and evaluation at this hit
    // use the same numbers without evaluating the opacities again. In a constant blend t has
    // served only to decide whether the normal is applied.
    if (varying) {
        total = applyMixing(t, entryCount, ordered != 0);
        for (u32 i = 0; i < entryCount; ++i)
            own.weights[i] = t[i];
    } else {
        for (u32 i = 0; i < entryCount; ++i)
            own.weights[i] = entries[i].normalizedWeight;
        total = totalWeight;
    }
    // The mixing weights are inside every contribution's pdf x weight
    // already (evaluate scales the pdf, not the weight), so a sub-record
    // carries no further coverage: a solver that scales a lobe by its
    // record's coverage must not apply the weight a second time. The
    // sub-material's own opacity is one of its entry's opacity factors.
    for (u32 i = 0; i < entryCount; ++i)
        subRecord(record, i).coverage = 1.0f;
    record.coverage = total;
    return anyActive;
}

const void* MaterialComposition::passThrough(Lanes8& outWeight, RandomManager* pathSample, double& outDistance,
                                             const Instance* instance, const math::Vec3f& direction, const Hit* hit,
                                             const ShadingFrame* frame, const math::Vec2f* uvChannels,
                                             const void* fallback, const void* preferred, const void* extra, float)
{
    outWeight = Lanes8::splat(0.0f);

    float weights[kMaxBlendEntries];
    float total;
    if (varying) {
        // There is no shading record on this path, so a context is built from the instance and the
        // UV channels for the connected opacities.
        EvaluateContext context(instance, uvChannels, true);
        for (u32 i = 0; i < entryCount; ++i)
            weights[i] = entries[i].allConstant ? entries[i].constantWeight : entries[i].weightAt(&context);
        total = applyMixing(weights, entryCount, ordered != 0);
    } else {
        for (u32 i = 0; i < entryCount; ++i)
            weights[i] = entries[i].normalizedWeight;
        total = totalWeight;
    }

    const void* last = nullptr;
    for (u32 i = 0; i < entryCount; ++i) {
        Lanes8 through = Lanes8::splat(0.0f);
        double distance = 0.0;
        // Mode 1: the sub-material reports only its structural pass-through;
        // its opacity is part of the entry's weight already.
        const void* p = entries[i].material->passThrough(through, pathSample, distance, instance, direction, hit,
                                                         frame, uvChannels, fallback, preferred, extra, 1.0f);
        if (p) {
            last = p;
            outWeight += through * weights[i];
        }
    }
    // The part no entry covers lets everything through. With weights 0.5 and 0.3, where only the
    // second passes light and does so fully, the result is 0.3 + 0.2 = 0.5 in each lane.
    outWeight += 1.0f - total;
    outDistance = 0.0;
    // A pointer reported by a sub-material wins, the last one if there are several. Otherwise a
    // blend with a gap in its coverage answers with preferred, or fallback when that is null, and
    // a fully covering one with null.
    if (last)
        return last;
    if (total < 0.999999f)
        return preferred ? preferred : fallback;
    return nullptr;
}

// Averages the media of the entries that report one, using the weights stored by beginShading.
// Indices 1.5 and 1.3 at weights 0.6 and 0.2 give (0.9 + 0.26) / 0.8 = 1.45. A negative first lane
// of the absorption means that there is none.
bool MaterialComposition::interiorMedium(Lanes8& outFarEta, Lanes8& outAbsorption, ShadingRecord& record)
{
    const Record& own = blendRecord(record);
    float total = 0.0f;
    float absorptionTotal = 0.0f;
    bool first = true;
    bool absorbing = false;
    for (u32 i = 0; i < entryCount; ++i) {
        Lanes8 farEta{};
        Lanes8 absorption{};
        absorption[0] = -1.0f;
        if (!entries[i].material->interiorMedium(farEta, absorption, subRecord(record, i)))
            continue;
        // The outputs are first written when an entry reports a medium, so they keep the caller's
        // values if none does.
        if (first) {
            outFarEta = Lanes8::splat(0.0f);
            outAbsorption[0] = -1.0f;
            first = false;
        }
        const float w = own.weights[i];
        outFarEta += farEta * w;
        total += w;
        if (!(absorption[0] < 0.0f)) {
            if (absorbing)
                outAbsorption += absorption * w;
            else
                outAbsorption = absorption * w; // replaces the no-absorption marker
            absorbing = true;
            absorptionTotal += w;
        }
    }
    if (total == 0.0f)
        return false;
    outFarEta /= total;
    // Absorption is divided by the weight of the absorbing entries alone. If only the entry of
    // weight 0.2 absorbs, its absorption comes out unchanged rather than thinned by the others.
    if (absorptionTotal > 0.0f)
        outAbsorption /= absorptionTotal;
    return true;
}

bool MaterialComposition::interiorAbsorption(Lanes8& out, EvaluateContext* context, const WavelengthSet* wavelengths)
{
    bool any = false;
    float total = 0.0f;
    float weights[kMaxBlendEntries];
    for (u32 i = 0; i < entryCount; ++i) {
        Lanes8 lanes{};
        lanes[0] = -1.0f;
        if (!entries[i].material->interiorAbsorption(lanes, context, wavelengths))
            continue;
        any = true;
        total = mixingWeights(weights, context);
        out[0] = -1.0f;
        if (!(lanes[0] < 0.0f))
            out = lanes * weights[i];
    }
    return any && total > 0.0f;
}

// The weighted mean of the indices over the entries that report one; the others do not pull it
// down. The weights are worked out at the first such entry, which spares the opacity evaluations
// when there is none.
bool MaterialComposition::interiorIor(Lanes8& out, const Lanes8& nearEta, EvaluateContext* context,
                                      const WavelengthSet* wavelengths, u8 lane)
{
    float weights[kMaxBlendEntries];
    bool weighed = false;
    Lanes8 sum = Lanes8::splat(0.0f);
    float weightSum = 0.0f;
    for (u32 i = 0; i < entryCount; ++i) {
        Lanes8 lanes{};
        if (!entries[i].material->interiorIor(lanes, nearEta, context, wavelengths, lane))
            continue;
        if (!weighed) {
            mixingWeights(weights, context);
            weighed = true;
        }
        sum += lanes * weights[i];
        weightSum += weights[i];
    }
    // Too small a weight sum would blow up the division. The negated test also refuses NaN, and
    // out is left untouched in either case.
    if (!(weightSum >= 1e-9f))
        return false;
    out = sum / weightSum;
    return true;
}

float MaterialComposition::opacity(Lanes8& outTint, float cosine, EvaluateContext* context,
                                   const WavelengthSet* wavelengths, const Lanes8* nearEta, const Lanes8* farEta,
                                   u8 lane)
{
    float weights[kMaxBlendEntries];
    mixingWeights(weights, context);
    Lanes8 tint{};
    tint[0] = -1.0f;
    bool tinted = false;
    float sum = 0.0f;
    for (u32 i = 0; i < entryCount; ++i) {
        Lanes8 scratch{};
        scratch[0] = -1.0f;
        const float o = entries[i].material->opacity(scratch, cosine, context, wavelengths, nearEta, farEta, lane);
        // The weights already hold the opacity inputs, and each sub-material's answer scales its
        // own share: weights 0.5 and 0.5 with answers 1 and 0.4 give 0.7.
        sum += o * weights[i];
        if (!(scratch[0] < 0.0f)) {
            if (tinted) {
                tint = (tint + scratch * weights[i]) * 0.5f;
            } else {
                tint = scratch * weights[i];
                tinted = true;
            }
        }
    }
    outTint = tint;
    if (!tinted)
        outTint[0] = -1.0f;
    return std::clamp(sum, 0.0f, 1.0f);
}

void MaterialComposition::setupSampleD(void* vertex, ShadingRecord& record, double value)
{
    for (u32 i = 0; i < entryCount; ++i) {
        ShadingRecord& sub = subRecord(record, i);
        // An inactive sub-record was never begun: nothing to set up.
        if (sub.wavelengths)
            entries[i].material->setupSampleD(vertex, sub, value);
    }
}

void MaterialComposition::setupSample(ShadingRecord& record, RandomManager* pathSample, double value)
{
    for (u32 i = 0; i < entryCount; ++i) {
        ShadingRecord& sub = subRecord(record, i);
        if (sub.wavelengths)
            entries[i].material->setupSample(sub, pathSample, value);
    }
}

void MaterialComposition::sample(BsdfSample& out, RandomManager& random, ShadingRecord& record)
{
    const Record& own = blendRecord(record);
    // The solver has already kept the surface rather than passing through it
    // with the probability `coverage` (the blend's total weight): the entry is
    // chosen within what that choice left, so the total is not applied twice.
    const float u = random.sampleFloat() * record.coverage;
    out.pdf = 0.0f;
    float running = 0.0f;
    // Walks the running sum of the weights until it passes u. With coverage 0.8, weights 0.5 and
    // 0.3 and a draw of 0.75, u is 0.6: past 0.5 but below 0.8, so the second entry is sampled. An
    // inactive choice leaves the pdf at 0.
    for (u32 i = 0; i < entryCount; ++i) {
        running += own.weights[i];
        if (!(u < running))
            continue;
        ShadingRecord& sub = subRecord(record, i);
        if (!sub.wavelengths)
            return;
        entries[i].material->sample(out, random, sub);
        if (out.pdf >= 1e-6f)
            out.pdf *= own.weights[i];
        return;
    }
}

void MaterialComposition::sampleD(BsdfSampleD& out, ShadingRecord& record)
{
    if (out.flagged) {
        recordAssertion("unknown error");
        return;
    }
    if (!out.randomManager)
        return;
    const Record& own = blendRecord(record);
    const double u = out.randomManager->sampleDouble();
    double running = 0.0;
    for (u32 i = 0; i < entryCount; ++i) {
        running += double(own.weights[i]);
        if (!(u < running))
            continue;
        ShadingRecord& sub = subRecord(record, i);
        if (!sub.wavelengths)
            return;
        entries[i].material->sampleD(out, sub);
        if (out.count != 0) {
            // Forward and reverse directions both go through the same entry, chosen with the same
            // probability, so both densities take its weight.
            out.entry.pdf *= double(own.weights[i]);
            out.entry.reversePdf *= double(own.weights[i]);
        }
        return;
    }
}

void MaterialComposition::evaluate(EvaluationList& list, ShadingRecord& record, const math::Vec3f& wi,
                                   const math::Vec3f& geometricNormal)
{
    const Record& own = blendRecord(record);
    u32 added = 0;
    for (u32 i = 0; i < entryCount; ++i) {
        ShadingRecord& sub = subRecord(record, i);
        const float w = own.weights[i];
        // Skips inactive entries and those with next to no weight; the negated comparison drops a
        // NaN weight as well.
        if (!sub.wavelengths || !(w >= 1e-6f))
            continue;
        // The sub-material appends to the shared list, so the count is noted first and only its
        // own new entries are scaled.
        const u32 before = list.count;
        entries[i].material->evaluate(list, sub, wi, geometricNormal);
        // Only the pdf takes the weight: the direction is sampled through
        // this entry with probability w, and pdf x weight becomes w times the
        // sub-material's contribution, as the sampled estimate has it.
        for (u32 k = before; k < list.count; ++k)
            if (list.entries[k].pdf >= 1e-6f)
                list.entries[k].pdf *= w;
        added = list.count;
    }
    if (added != list.count)
        recordAssertion("nContributionsAdded == materialEvaluate.numContributions()");
}

void MaterialComposition::evaluateD(EvaluationListD& list, const math::Vec3d& wi, const math::Vec3d& geometricNormal,
                                    ShadingRecord& record)
{
    if (list.flagged) {
        recordAssertion("unknown error");
        if (list.count != 0)
            recordAssertion("nContributionsAdded == materialEvaluate.numContributions()");
        return;
    }
    const Record& own = blendRecord(record);
    u32 added = 0;
    for (u32 i = 0; i < entryCount; ++i) {
        ShadingRecord& sub = subRecord(record, i);
        const double w = double(own.weights[i]);
        if (!sub.wavelengths || !(w >= 1e-6))
            continue;
        const u32 before = list.count;
        entries[i].material->evaluateD(list, wi, geometricNormal, sub);
        for (u32 k = before; k < list.count; ++k) {
            EvaluationEntryD& e = list.entries[k];
            // The threshold is tested in single precision, as in evaluate; a density below it is
            // left unscaled.
            if (static_cast<float>(e.pdf) >= 1e-6f) {
                e.pdf *= w;
                e.reversePdf *= w;
            }
        }
        added = list.count;
    }
    if (added != list.count)
        recordAssertion("nContributionsAdded == materialEvaluate.numContributions()");
}

bool MaterialComposition::albedo(Lanes8& out, ShadingRecord& record)
{
    if (!record.wavelengths)
        return false;
    const Record& own = blendRecord(record);
    out = Lanes8::splat(0.0f);
    bool any = false;
    for (u32 i = 0; i < entryCount; ++i) {
        ShadingRecord& sub = subRecord(record, i);
        // An inactive sub-record holds nothing of this hit.
        if (!sub.wavelengths)
            continue;
        Lanes8 a{};
        if (!entries[i].material->albedo(a, sub))
            continue;
        // The sum is not divided by the total weight, so a blend that covers 0.8 of the surface
        // reports the albedo of that part only. Inactive entries add nothing.
        out += a * own.weights[i];
        any = true;
    }
    return any;
}

float MaterialComposition::clearFraction(EvaluateContext* context)
{
    float weights[kMaxBlendEntries];
    bool weighed = false;
    float fraction = 0.0f;
    for (u32 i = 0; i < entryCount; ++i) {
        // An entry that reports anything but zero counts with its whole mixing weight: of weights
        // 0.5 and 0.3, with only the second clear, the fraction is 0.3. The weights are evaluated
        // only once such an entry turns up.
        if (entries[i].material->clearFraction(context) == 0.0f)
            continue;
        if (!weighed) {
            mixingWeights(weights, context);
            weighed = true;
        }
        fraction += weights[i];
    }
    return fraction;
}

} // namespace ox::tovra
