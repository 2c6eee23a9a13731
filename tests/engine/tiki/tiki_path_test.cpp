/*
 * Exercises the storage a path draws on while it is traced, the list of materials it is inside of,
 * and the arrays each worker owns. The storage tests share one order: create a path, resize it to
 * a vertex count, then draw vertices, scratch memory or branch records until they run out or
 * resetSample starts them over. The inside-list tests set pending, the index of the surface whose
 * crossing is still open, and check how it and the listed material and interface pairs steer the
 * free functions. The remaining tests cover copied state, unwinding after a throwing constructor,
 * and bounds of photon arrays.
 */
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "engine/materials/material.h"
#include "engine/tiki/tiki_path.h"
#include "engine/tiki/tiki_thread.h"

namespace ox::tovra {
namespace {

// The inside list and its functions work with bare pointers, so the returned owner has to stay
// alive as long as a list refers to the material.
std::unique_ptr<Material> material(i32 index, i32 priority, u8 flags = 0)
{
    auto m = std::make_unique<Material>(tovra_sdk::Node());
    m->index = index;
    m->priority = priority;
    m->flags = flags;
    return m;
}

// Spells out the state a vertex must have when handed out. Unset indices are kTikiNone, not 0,
// because 0 is a valid index; the child slots must be cleared too, not just childCount.
void expectFresh(const TikiVertex& v)
{
    EXPECT_EQ(v.hit.primitive, kTikiNone);
    EXPECT_EQ(v.hit.subIndex, kTikiNone);
    EXPECT_EQ(v.insideIndex, kTikiNone);
    EXPECT_EQ(v.flags, 0u);
    EXPECT_EQ(v.arrivingFlags, 0u);
    EXPECT_EQ(v.guidingBlock, nullptr);
    EXPECT_EQ(v.childCount, 0u);
    for (u32 c : v.children)
        EXPECT_EQ(c, kTikiNone);
}

TEST(TikiPath, ResizeSizesEveryArrayPerVertex)
{
    TikiPath camera;
    ASSERT_TRUE(camera.create(true));
    ASSERT_NE(camera.lens, nullptr);
    for (float v : camera.lens->laneValues)
        EXPECT_EQ(v, 0.0f);
    ASSERT_TRUE(camera.resize(kTikiPathVertices, 1.0f));
    EXPECT_NE(camera.lens, nullptr); // sizing keeps the lens
    EXPECT_EQ(camera.vertices.size(), 512u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(camera.vertices.data()) % 32, 0u);
    // Scratch memory is one buffer with 7168 bytes for each vertex, here 512 x 7168 = 3670016.
    EXPECT_EQ(camera.scratchBuffer.size(), 512u * 7168u);
    EXPECT_EQ(camera.inside.capacity, 512u);
    EXPECT_EQ(camera.contexts.size(), 512u);
    // Each branch record has room for as many entries as the inside list itself, so a full list
    // can still be saved.
    for (const TikiBranch& b : camera.branches)
        EXPECT_EQ(b.entries.size(), 512u);
    EXPECT_EQ(camera.branchTop, 0u);
    EXPECT_EQ(camera.firstBounceDepth, kTikiNone);
    expectFresh(camera.vertices[0]);
    expectFresh(camera.vertices[511]);

    TikiPath light;
    ASSERT_TRUE(light.create(false));
    EXPECT_EQ(light.lens, nullptr);
    ASSERT_TRUE(light.resize(16, 1.0f));
    EXPECT_EQ(light.laneScale, 1.0f);

    light.destroy();
    EXPECT_EQ(light.vertices.size(), 0u);
    EXPECT_EQ(light.inside.capacity, 0u);
    // With no slots left there is no last one to hand out again, so the result is null, unlike for
    // a full pool.
    EXPECT_EQ(light.newVertex(), nullptr);
}

TEST(TikiPath, AFullPoolReusesItsLastSlotAndStopsGrowing)
{
    TikiPath p;
    ASSERT_TRUE(p.create(false));
    ASSERT_TRUE(p.resize(4, 1.0f));
    std::vector<TikiVertex*> got;
    for (int i = 0; i < 4; ++i) {
        got.push_back(p.newVertex());
        ASSERT_NE(got.back(), nullptr);
        // A vertex and its context are paired by index for good; a vertex does not pick up another
        // slot's context.
        EXPECT_EQ(got.back()->context, &p.contexts[i]);
        // Dirties the slot so that expectFresh can tell a cleared vertex from one merely handed
        // out again.
        got.back()->flags = 0x80;
        got.back()->children[0] = 3;
    }
    EXPECT_TRUE(p.full());
    EXPECT_EQ(p.vertexCount, 4u);
    // The fifth request of a pool of 4 gets slot 3 again, cleared, and the count stays 4. Callers
    // therefore lose what the last vertex held instead of getting null.
    TikiVertex* extra = p.newVertex();
    EXPECT_EQ(extra, got[3]);
    expectFresh(*extra);
    EXPECT_EQ(p.vertexCount, 4u);
    EXPECT_EQ(got[0]->flags, 0x80u); // earlier vertices untouched

    p.resetSample();
    EXPECT_FALSE(p.full());
    // After resetSample the pool starts over at slot 0, whose 0x80 flags and child 3 from the
    // first round must be gone.
    EXPECT_EQ(p.newVertex(), got[0]);
    expectFresh(*got[0]);
}

TEST(TikiPath, ScratchRecordsAreAlignedAndBounded)
{
    TikiPath p;
    ASSERT_TRUE(p.create(false));
    ASSERT_TRUE(p.resize(1, 1.0f));
    // Sizes are rounded up to 32 bytes: 10 takes 32 and 100 takes 128, so 160 of the single
    // vertex's 7168 bytes are used after both calls.
    void* a = p.scratch(10);
    void* b = p.scratch(100);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(b) - static_cast<unsigned char*>(a), 32);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % 32, 0u);
    EXPECT_EQ(p.scratch(7168), nullptr); // would pass the end
    // The refused request before must have used up nothing: the remaining 7168 - 160 = 7008 bytes
    // are still there, and taking them leaves no room for even one byte.
    EXPECT_NE(p.scratch(7168 - 160), nullptr);
    EXPECT_EQ(p.scratch(1), nullptr);
    p.resetSample();
    EXPECT_EQ(p.scratch(7168), p.scratchBuffer.data());
}

TEST(TikiPath, BranchesRestoreTheInsideListAndANinthIsRefused)
{
    TikiPath p;
    ASSERT_TRUE(p.create(true));
    ASSERT_TRUE(p.resize(32, 1.0f));
    std::vector<Material*> mats;
    std::vector<std::unique_ptr<Material>> owned;
    for (int i = 0; i < 10; ++i) {
        owned.push_back(material(i, i));
        mats.push_back(owned.back().get());
    }
    for (u32 depth = 0; depth < kTikiBranchRecords; ++depth) {
        // Gives each level its own state: the push at depth d saves d + 1 entries and a pending
        // index of d, which the pops below expect back in reverse order.
        ASSERT_TRUE(p.inside.append(mats[depth], nullptr));
        p.inside.pending = depth;
        ASSERT_TRUE(p.pushBranch()) << depth;
    }
    EXPECT_EQ(p.branchDepth(), 8u);
    // The list now holds nine entries. The refused push must leave the eight records alone, so the
    // first pop returns to eight entries and drops this one.
    ASSERT_TRUE(p.inside.append(mats[8], nullptr));
    EXPECT_FALSE(p.pushBranch()); // a ninth open branching vertex
    EXPECT_EQ(p.branchDepth(), 8u);

    for (u32 depth = kTikiBranchRecords; depth > 0; --depth) {
        ASSERT_TRUE(p.popBranch());
        EXPECT_EQ(p.inside.count, depth) << depth;
        EXPECT_EQ(p.inside.pending, depth - 1) << depth;
        EXPECT_EQ(p.inside.entries[depth - 1].material, mats[depth - 1]);
        // Leaves one entry more than was restored, so the next pop has to undo it as well: the
        // first pop gives 8, this makes 9, and the second pop must give 7.
        p.inside.append(mats[9], nullptr); // lobes change the list between restores
    }
    EXPECT_EQ(p.branchDepth(), 0u);
    EXPECT_FALSE(p.popBranch());
}

TEST(TikiPath, InsideListTogglesAndRefusesPastItsRoom)
{
    auto a = material(0, 0);
    auto b = material(1, 0);
    TikiPath p;
    ASSERT_TRUE(p.create(false));
    // The list's room equals the vertex count, so two entries fill it.
    ASSERT_TRUE(p.resize(2, 1.0f));
    TikiInsideList& l = p.inside;
    EXPECT_TRUE(l.toggle(a.get(), b.get()));
    EXPECT_TRUE(l.toggle(b.get(), nullptr));
    EXPECT_EQ(l.count, 2u);
    EXPECT_FALSE(l.append(a.get(), nullptr)); // full
    EXPECT_EQ(l.count, 2u);
    // The list is (a, b), (b, null). Toggling a listed pair removes it by moving the last entry
    // into its slot, so the order of entries is not kept.
    EXPECT_TRUE(l.toggle(a.get(), b.get())); // removes; the last moves in
    EXPECT_EQ(l.count, 1u);
    EXPECT_EQ(l.entries[0].material, b.get());
    const TikiInsideEntry chain[] = {{a.get(), nullptr}, {b.get(), nullptr}};
    // The chain is applied in order: (a, null) is not listed and goes in, making the list full;
    // then (b, null) is found and removed, and a moves into slot 0. The other order would give the
    // same set with less room.
    insideListToggleChain(l, chain, 2);
    EXPECT_EQ(l.count, 1u);
    EXPECT_EQ(l.entries[0].material, a.get());
}

TEST(TikiPath, CrossingAnInterface)
{
    auto glass = material(0, 0);
    auto water = material(1, 0);
    auto thin = material(2, 0, kTikiMaterialNoInside);
    const Material* scene[] = {glass.get(), water.get(), thin.get()};
    // Only the addresses of these two matter; they serve as object identities for the comparison
    // with the object that was hit.
    int objectA = 0;
    int objectB = 0;
    const TikiInterface current{&objectA, glass.get(), {nullptr, nullptr}};
    const TikiInterface other{&objectB, water.get(), {nullptr, nullptr}};

    struct Case {
        const char* name;
        u32 pending;
        bool listed;          // the list holds (water, glass)
        u32 index;            // the entry index given
        u32 hitId;
        const void* object;
        const Material* currentMaterial;
        const TikiInterface* result;
        u32 pendingAfter;
        u32 countAfter;
    };
    // Each row is one way through insideListCross. In the first, entry 0 is removed and its
    // material water, index 1, becomes pending. In the fourth, the open crossing of surface 1 is
    // recorded as (scene[1], current material) and the newly hit surface 0 becomes pending. The
    // last three rows reach the same new pending index but record nothing, each for a different
    // reason.
    const Case cases[] = {
        {"leaving a listed entry", kTikiNone, true, 0, 5, &objectB, glass.get(), nullptr, 1, 0},
        {"the pending crossing completes", 1, false, kTikiNone, 1, &objectB, glass.get(), &other, kTikiNone, 0},
        {"the current object", kTikiNone, false, kTikiNone, 2, &objectA, glass.get(), &current, kTikiNone, 0},
        {"a new interface records the pending pair", 1, false, kTikiNone, 0, &objectB, glass.get(), nullptr, 0, 1},
        {"nothing pending records nothing", kTikiNone, false, kTikiNone, 0, &objectB, glass.get(), nullptr, 0, 0},
        {"a pending index past the scene", 7, false, kTikiNone, 0, &objectB, glass.get(), nullptr, 0, 0},
        {"a material without an inside", 1, false, kTikiNone, 0, &objectB, thin.get(), nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        TikiPath p;
        ASSERT_TRUE(p.create(false));
        ASSERT_TRUE(p.resize(4, 1.0f));
        p.inside.pending = c.pending;
        if (c.listed)
            p.inside.append(water.get(), glass.get());
        const TikiInterface* r =
            insideListCross(p.inside, scene, 3, c.currentMaterial, &current, &other, c.index, c.hitId, c.object);
        EXPECT_EQ(r, c.result) << c.name;
        EXPECT_EQ(p.inside.pending, c.pendingAfter) << c.name;
        EXPECT_EQ(p.inside.count, c.countAfter) << c.name;
        // Every other row ends with an empty list, so only here is there an entry to look at.
        if (std::strcmp(c.name, "a new interface records the pending pair") == 0) {
            EXPECT_EQ(p.inside.entries[0].material, water.get());
            EXPECT_EQ(p.inside.entries[0].interface, glass.get());
        }
    }
}

TEST(TikiPath, MediaBeyondAnInterface)
{
    int objectA = 0;
    int objectB = 0;
    // Made-up addresses that tell the four records apart. They must only be copied, never
    // followed.
    const MediumRecord* m[4] = {reinterpret_cast<const MediumRecord*>(0x10), reinterpret_cast<const MediumRecord*>(0x20),
                                reinterpret_cast<const MediumRecord*>(0x30), reinterpret_cast<const MediumRecord*>(0x40)};
    const TikiInterface current{&objectA, nullptr, {m[0], m[1]}};
    const TikiInterface other{&objectB, nullptr, {m[2], m[3]}};
    TikiInsideList list;
    list.pending = 4;
    const MediumRecord* out[2] = {nullptr, nullptr};
    // Surface 4 is the pending one and the object is also the current one; the pending match comes
    // first, so the other interface's media are returned.
    EXPECT_TRUE(insideListMedium(out, list, &current, &other, kTikiNone, 4, &objectA));
    EXPECT_EQ(out[0], m[2]);
    EXPECT_EQ(out[1], m[3]);
    EXPECT_TRUE(insideListMedium(out, list, &current, &other, kTikiNone, 9, &objectA));
    EXPECT_EQ(out[0], m[0]);
    EXPECT_EQ(out[1], m[1]);
    // Clears the output so that the check at the end shows a refused call leaves it alone.
    out[0] = out[1] = nullptr;
    EXPECT_FALSE(insideListMedium(out, list, &current, &other, kTikiNone, 9, &objectB));
    EXPECT_FALSE(insideListMedium(out, list, &current, &other, 0, 4, &objectA)); // only without an index
    EXPECT_EQ(out[0], nullptr);
}

TEST(TikiPath, PickingTheMaterialOnEnteringASurface)
{
    auto low = material(0, -5);
    auto mid = material(1, 3);
    auto high = material(2, 10);
    auto iface = material(3, 0);
    TikiPath p;
    ASSERT_TRUE(p.create(false));
    ASSERT_TRUE(p.resize(4, 1.0f));

    // Another surface than the pending one, of lower priority value: ignored, its pair toggled.
    p.inside.pending = 1;
    // Surface 7 is not the pending 1, and low's -5 is below mid's 3, so the hit is passed over.
    // The identical second call takes the pair out again, as when a path leaves what it entered.
    TikiInsidePick r = insideListPick(p.inside, 7, low.get(), iface.get(), mid.get());
    EXPECT_TRUE(r.ignored);
    EXPECT_EQ(p.inside.count, 1u);
    EXPECT_EQ(p.inside.entries[0].material, low.get());
    r = insideListPick(p.inside, 7, low.get(), iface.get(), mid.get());
    EXPECT_TRUE(r.ignored);
    EXPECT_EQ(p.inside.count, 0u);
    // Of a priority value not below the current one: entered.
    r = insideListPick(p.inside, 7, high.get(), iface.get(), mid.get());
    EXPECT_FALSE(r.ignored);
    EXPECT_EQ(r.material, high.get());
    EXPECT_EQ(r.index, kTikiNone);

    // The pending surface with an empty list: its own material.
    p.inside.pending = 7;
    // Here mid's 3 is below high's 10, which made the first call ignore the surface; matching the
    // pending index 7 skips that comparison.
    r = insideListPick(p.inside, 7, mid.get(), iface.get(), high.get());
    EXPECT_FALSE(r.ignored);
    EXPECT_EQ(r.material, mid.get());
    EXPECT_EQ(r.interface, iface.get());
    // With entries: the lowest priority value, the first of equals.
    auto low2 = material(4, -5);
    p.inside.append(high.get(), nullptr);
    p.inside.append(low.get(), iface.get());
    p.inside.append(low2.get(), nullptr);
    // The priorities in the list are 10, -5, -5, so entry 1 wins. The interface comes from that
    // entry too, not from the null passed in.
    r = insideListPick(p.inside, 7, mid.get(), nullptr, high.get());
    EXPECT_EQ(r.index, 1u);
    EXPECT_EQ(r.material, low.get());
    EXPECT_EQ(r.interface, iface.get());
}

TEST(TikiPath, CopyPathStateCopiesTheWholeState)
{
    TikiPathState a;
    a.mediumId = 7;
    a.direction = math::Vec3d(0.0, 1.0, 0.0);
    a.lobeSpecularity = -1.0f;
    for (int i = 0; i < 8; ++i) {
        // Different values in each lane, with opposite signs in the two arrays, so that a short or
        // swapped copy shows.
        a.throughput[i] = static_cast<float>(i);
        a.companion[i] = static_cast<float>(-i);
    }
    a.flags = kTikiStateSingleLane | 3;
    TikiPathState b;
    copyPathState(b, a);
    EXPECT_EQ(b.mediumId, 7u);
    EXPECT_EQ(b.direction.y, 1.0);
    EXPECT_EQ(b.lobeSpecularity, -1.0f);
    EXPECT_EQ(b.throughput[7], 7.0f);
    EXPECT_EQ(b.companion[5], -5.0f);
    // The ray class shares the word with other flags; the mask has to strip kTikiStateSingleLane
    // and leave 3.
    EXPECT_EQ(b.flags & kTikiRayClassMask, 3u);
}

// A record whose constructor fails at the n-th construction.
struct Fragile {
    static int built;
    static int destroyed;
    static int failAt;
    // Throws before counting, so built holds finished constructions only. The counters are static
    // because the array is default-constructed and nothing can be passed to its elements.
    Fragile()
    {
        if (built == failAt)
            throw std::runtime_error("no room");
        ++built;
    }
    ~Fragile() { ++destroyed; }
};
int Fragile::built = 0;
int Fragile::destroyed = 0;
int Fragile::failAt = -1;

TEST(TikiPath, WorkerArraysUnwindWhenAConstructorFails)
{
    Fragile::built = 0;
    Fragile::destroyed = 0;
    Fragile::failAt = 3;
    EXPECT_EQ(tikiCreateArray<Fragile>(5), nullptr);
    EXPECT_EQ(Fragile::built, 3);
    // With failAt = 3 the fourth constructor throws. Exactly the three finished elements are
    // destroyed, and the caller sees null, not the exception.
    EXPECT_EQ(Fragile::destroyed, 3);

    Fragile::built = 0;
    Fragile::destroyed = 0;
    Fragile::failAt = -1;
    Fragile* ok = tikiCreateArray<Fragile>(4);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(ok) % 32, 0u);
    tikiDestroyArray(ok, 4);
    EXPECT_EQ(Fragile::destroyed, 4);
    // Null is also the answer for a length of 0, so it does not by itself mean a failure.
    EXPECT_EQ(tikiCreateArray<Fragile>(0), nullptr);

    TikiThread* threads = TikiThread::createArray(3);
    ASSERT_NE(threads, nullptr);
    // Only the camera path gets a lens, and all three workers start radiusRandom from the same
    // state and increment.
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_NE(threads[i].cameraPath.lens, nullptr);
        EXPECT_EQ(threads[i].lightPath.lens, nullptr);
        EXPECT_EQ(threads[i].radiusRandom.state, 0x94a4fa4e892363ull);
        EXPECT_EQ(threads[i].radiusRandom.increment, 0xe40738bbull);
    }
    TikiThread::destroyArray(threads, 3);
}

TEST(TikiPath, PhotonArraysHaveOneSpareRecordAndCopiesStayInside)
{
    Vector<TikiPhoton> photons;
    ASSERT_TRUE(allocatePhotonArray(photons, 4));
    EXPECT_EQ(photons.size(), 5u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(photons.data()) % 32, 0u);
    // One spare record on top of the largest u64 would wrap the length to 0, so the request must
    // fail, and it leaves the earlier array empty.
    EXPECT_FALSE(allocatePhotonArray(photons, ~u64(0)));
    EXPECT_EQ(photons.size(), 0u);

    Vector<TikiPhoton> map;
    Vector<math::Vec3f> positions;
    ASSERT_TRUE(map.create(4));
    ASSERT_TRUE(positions.create(4));
    TikiPhoton list[2];
    list[0].position = math::Vec3f(1.0f, 2.0f, 3.0f);
    list[1].position = math::Vec3f(4.0f, 5.0f, 6.0f);
    list[1].xyz.z = 0.5f;
    // Two records from slot 2 fill slots 2 and 3 of 4. Each record is copied whole, and its
    // position is also written to the parallel array at the same index.
    EXPECT_TRUE(copyPhotons(map, positions, 2, list, 2));
    EXPECT_EQ(map[3].xyz.z, 0.5f);
    EXPECT_EQ(positions[2].y, 2.0f);
    EXPECT_EQ(positions[3].z, 6.0f);
    EXPECT_FALSE(copyPhotons(map, positions, 3, list, 2)); // past the end
    // Start plus count wraps here: 2^64 - 1 + 2 gives 1, which looks inside the array. The second
    // record would then land in slot 0, which the next check finds still zero.
    EXPECT_FALSE(copyPhotons(map, positions, ~u64(0), list, 2));
    EXPECT_EQ(positions[0].x, 0.0f);
}

} // namespace
} // namespace ox::tovra
