// The device records without a driver: what is recorded of a device, which
// queue families and devices are chosen, the ratings, the empty handles and
// the enumeration idiom.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <system_error>

#include <ox/os.h>

#include "vulkan/vulkan_loader.h"
#include "vulkan_test_support.h"

using namespace vulkan_test;

namespace {

TEST(VulkanRecords, TypeNamesAndFlagsFollowTheDeviceType)
{
    // Each known type sets exactly one flag. The values 5 and 0x7fffffff set none, not even other,
    // yet deviceType() must still return the number unchanged.
    struct Case {
        u32 type;
        const char* name;
        bool other, integrated, discrete, virt, cpu;
    };
    const Case cases[] = {
        {0, "VK_PHYSICAL_DEVICE_TYPE_OTHER", true, false, false, false, false},
        {1, "VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU", false, true, false, false, false},
        {2, "VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU", false, false, true, false, false},
        {3, "VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU", false, false, false, true, false},
        {4, "VK_PHYSICAL_DEVICE_TYPE_CPU", false, false, false, false, true},
        {5, "unknown type", false, false, false, false, false},
        {0x7fffffff, "unknown type", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const PhysicalDevice d = device(3, facts(static_cast<VkPhysicalDeviceType>(c.type), 8 * kGiB, {}));
        EXPECT_EQ(std::string(d.typeName().buf()), c.name);
        EXPECT_EQ(d.deviceType(), c.type);
        EXPECT_EQ(d.isOther(), c.other);
        EXPECT_EQ(d.isIntegrated(), c.integrated);
        EXPECT_EQ(d.isDiscrete(), c.discrete);
        EXPECT_EQ(d.isVirtual(), c.virt);
        EXPECT_EQ(d.isCpu(), c.cpu);
    }
}

TEST(VulkanRecords, DeviceFieldsAreCopiedUnchanged)
{
    // Values expected below but not set in this test come from the facts() helper.
    vkimpl::PhysicalDeviceFacts f = facts(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 8 * kGiB, {{kGraphicsCompute, 16}}, "Big GPU");
    f.memory.memoryHeapCount = 3;
    f.memory.memoryHeaps[2].size = 2 * kGiB;
    // The second flag shows that the device-local bit is tested as a mask: a heap with further
    // bits set still counts.
    f.memory.memoryHeaps[2].flags = VK_MEMORY_HEAP_DEVICE_LOCAL_BIT | VK_MEMORY_HEAP_MULTI_INSTANCE_BIT;
    // A heap past the count must not be added.
    f.memory.memoryHeaps[3].size = 100 * kGiB;
    f.memory.memoryHeaps[3].flags = VK_MEMORY_HEAP_DEVICE_LOCAL_BIT;
    const PhysicalDevice d = device(2, f);
    EXPECT_EQ(d.index(), 2u);
    EXPECT_EQ(d.apiVersion(), VK_MAKE_API_VERSION(0, 1, 3, 0));
    EXPECT_EQ(d.driverVersion(), 7u);
    EXPECT_EQ(d.vendorId(), 0x10deu);
    EXPECT_EQ(d.deviceId(), 0x2204u);
    EXPECT_STREQ(d.name().buf(), "Big GPU");
    // The 8 GiB given to facts() and the 2 GiB of heap 2 make 10. Had heap 3 been added despite
    // the count of 3, the sum would be 110.
    EXPECT_EQ(d.deviceLocalMemory(), 10 * kGiB);
    ASSERT_EQ(d.extensions().size(), 1u);
    EXPECT_STREQ(d.extensions()[0].name().buf(), "VK_KHR_swapchain");
    EXPECT_EQ(d.extensions()[0].specVersion(), 70u);
    EXPECT_EQ(d.extensions()[0].index(), 0u);
}

TEST(VulkanRecords, UuidIsLowercaseHexInByteOrder)
{
    vkimpl::PhysicalDeviceFacts f = facts(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, kGiB, {});
    // The values cover a zero byte, letters written in upper case, bytes above 0x7f and bytes
    // below 0x10. The last need their leading zero: 0x09 becomes "09" and 1 becomes "01", so 16
    // bytes always give 32 characters.
    const u8 bytes[VK_UUID_SIZE] = {0x00, 0x1A, 0xFF, 0x10, 0x09, 0xa0, 0x7f, 0x80, 1, 2, 3, 4, 5, 6, 7, 0xcd};
    std::memcpy(f.properties.pipelineCacheUUID, bytes, VK_UUID_SIZE);
    EXPECT_STREQ(device(0, f).uuid().buf(), "001aff1009a07f8001020304050607cd");
    EXPECT_EQ(device(0, f).uuid().len(), 32u);
}

TEST(VulkanRecords, NamesKeepTheirWholeLengthAndStopAtTheArray)
{
    // The longest name that fits: 255 characters and the terminating zero fill the array of 256.
    const std::string long255(255, 'x');
    const ExtensionProperty whole(new vkimpl::ExtensionProperty(4, extensionProperties(long255, 1)));
    EXPECT_EQ(std::string(whole.name().buf()), long255);
    EXPECT_EQ(whole.index(), 4u);

    // A driver that fills the whole array without a terminating zero.
    VkExtensionProperties unterminated{};
    // All 256 bytes are set, so nothing in the array ends the text. The record has to stop by
    // itself and keeps 255 characters, rather than reading on into specVersion.
    std::memset(unterminated.extensionName, 'y', sizeof unterminated.extensionName);
    const ExtensionProperty cut(new vkimpl::ExtensionProperty(0, unterminated));
    EXPECT_EQ(cut.name().len(), 255u);

    VkLayerProperties layer{};
    std::strcpy(layer.layerName, "VK_LAYER_test");
    layer.specVersion = VK_MAKE_API_VERSION(0, 1, 3, 239);
    layer.implementationVersion = 5;
    std::strcpy(layer.description, "not kept");
    const LayerProperty l(new vkimpl::LayerProperty(1, layer));
    EXPECT_EQ(l.index(), 1u);
    EXPECT_STREQ(l.name().buf(), "VK_LAYER_test");
    EXPECT_EQ(l.specVersion(), VK_MAKE_API_VERSION(0, 1, 3, 239));
    EXPECT_EQ(l.implementationVersion(), 5u);
}

TEST(VulkanRecords, QueueFamilyFlagsAndKinds)
{
    // The last two flags are derived from the first two: graphicsAndCompute needs both bits, while
    // computeOnly needs compute without graphics. Transfer, sparse binding and protected memory
    // have no influence on them.
    struct Case {
        u32 flags;
        bool graphics, compute, transfer, sparse, prot, graphicsAndCompute, computeOnly;
    };
    // In the last row 0x1f sets the five bits that have accessors (1, 2, 4, 8 and 16), and 0x40
    // adds one that none of them reads, which must not disturb the others.
    const Case cases[] = {
        {VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT, true, true, false, false, false, true, false},
        {VK_QUEUE_GRAPHICS_BIT, true, false, false, false, false, false, false},
        {VK_QUEUE_COMPUTE_BIT, false, true, false, false, false, false, true},
        {VK_QUEUE_TRANSFER_BIT, false, false, true, false, false, false, false},
        {VK_QUEUE_SPARSE_BINDING_BIT | VK_QUEUE_PROTECTED_BIT, false, false, false, true, true, false, false},
        {0x1f | 0x40, true, true, true, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const QueueFamily q = family(6, c.flags, 3);
        EXPECT_EQ(q.index(), 6u);
        EXPECT_EQ(q.graphics(), c.graphics);
        EXPECT_EQ(q.compute(), c.compute);
        EXPECT_EQ(q.transfer(), c.transfer);
        EXPECT_EQ(q.sparseBinding(), c.sparse);
        EXPECT_EQ(q.protectedMemory(), c.prot);
        EXPECT_EQ(q.graphicsAndCompute(), c.graphicsAndCompute);
        EXPECT_EQ(q.computeOnly(), c.computeOnly);
        EXPECT_EQ(q.queueCount(), 3u);
        EXPECT_EQ(q.timestampValidBits(), 64u);
    }
}

TEST(VulkanRecords, QueueFamilyChoice)
{
    struct Case {
        std::vector<FamilySpec> families;
        int graphics; // chosen family index, -1 for none
        int compute;
    };
    // In the second row the graphics-and-compute families have 1 and 8 queues, so index 2 replaces
    // index 0. The compute-only families have 2 and 4, so index 3 replaces index 1. Each kind is
    // compared only with its own.
    const Case cases[] = {
        // Ties keep the earlier family.
        {{{kGraphicsCompute, 4}, {kGraphicsCompute, 4}}, 0, -1},
        // More queues replace.
        {{{kGraphicsCompute, 1}, {kComputeOnly, 2}, {kGraphicsCompute, 8}, {kComputeOnly, 4}}, 2, 3},
        // A family without queues is never chosen.
        {{{kGraphicsCompute, 0}, {kComputeOnly, 0}}, -1, -1},
        // Graphics without compute and transfer only are no candidates.
        {{{VK_QUEUE_GRAPHICS_BIT, 16}, {VK_QUEUE_TRANSFER_BIT, 16}}, -1, -1},
        {{}, -1, -1},
    };
    for (const Case& c : cases) {
        const PhysicalDevice d = device(0, facts(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 4 * kGiB, c.families));
        const QueueFamilyVector all = d.queueFamilies();
        ASSERT_EQ(all.size(), c.families.size());
        for (u64 j = 0; j < all.size(); ++j)
            EXPECT_EQ(all[j].index(), u32(j));
        // The expected -1 is handled apart, because a choice that was not made is an empty handle
        // and has no index to compare.
        if (c.graphics < 0) {
            EXPECT_TRUE(d.graphicsQueueFamily().isNull());
        } else {
            EXPECT_EQ(d.graphicsQueueFamily().index(), u32(c.graphics));
            // The choice is the family record itself, not a copy of it.
            EXPECT_EQ(all.find(d.graphicsQueueFamily()), c.graphics);
        }
        // Here find() checks position and identity in one step, as the families' indexes were
        // compared with their positions above.
        if (c.compute < 0)
            EXPECT_TRUE(d.computeQueueFamily().isNull());
        else
            EXPECT_EQ(all.find(d.computeQueueFamily()), c.compute);
    }
}

TEST(VulkanRecords, DeviceScores)
{
    // The switch is a plain argument of the device() helper here, so the ratings are tested
    // without touching the environment.
    struct Case {
        const char* what;
        VkPhysicalDeviceType type;
        u64 localBytes;
        std::vector<FamilySpec> families;
        bool cpuAdmitted;
        u32 score;
    };
    // The rating is whole GiB times (160 + queues of the graphics family + queues of the compute
    // family). The first row gives 8 * 178 = 1424. One byte short of 3 GiB counts as 2, so 2 * 161
    // = 322, and half a GiB counts as 0. Without families the 160 remains: 2 * 160 = 320.
    // Integrated, virtual and other devices get 0 whatever the switch says; it matters only for
    // the processor type.
    const Case cases[] = {
        {"8 GiB discrete, 16 + 2 queues", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 8 * kGiB,
         {{kGraphicsCompute, 16}, {kComputeOnly, 2}}, false, 8 * (160 + 16 + 2)},
        {"whole GiB only", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 3 * kGiB - 1, {{kGraphicsCompute, 1}}, false,
         2 * 161},
        {"512 MiB discrete", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, kGiB / 2, {{kGraphicsCompute, 16}}, false, 0},
        {"discrete without families", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 2 * kGiB, {}, false, 320},
        {"integrated", VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, 8 * kGiB, {{kGraphicsCompute, 16}}, false, 0},
        {"virtual", VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU, 8 * kGiB, {{kGraphicsCompute, 16}}, true, 0},
        {"other", VK_PHYSICAL_DEVICE_TYPE_OTHER, 8 * kGiB, {{kGraphicsCompute, 16}}, true, 0},
        {"processor, switch off", VK_PHYSICAL_DEVICE_TYPE_CPU, 2 * kGiB, {{kGraphicsCompute, 1}}, false, 0},
        {"processor, switch on", VK_PHYSICAL_DEVICE_TYPE_CPU, 2 * kGiB, {{kGraphicsCompute, 1}}, true, 2 * 161},
        {"integrated, switch on", VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, 8 * kGiB, {{kGraphicsCompute, 1}}, true, 0},
        // Whole GiB are truncated to 32 bits.
        {"2^32 GiB", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, u64(1) << 62, {{kGraphicsCompute, 1}}, false, 0},
        // The product wraps at 32 bits.
        {"wrapping product", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, (u64(1) << 27) * kGiB, {{kGraphicsCompute, 96}},
         false, u32((u64(1) << 27) * 256)},
    };
    // In the last two rows the 32-bit limits give 0. 2^62 bytes are 2^32 GiB, which is 0 once cut
    // to 32 bits. 2^27 GiB with 96 queues give 2^27 * 256 = 2^35, whose low 32 bits are also 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(device(0, facts(c.type, c.localBytes, c.families), c.cpuAdmitted).score(), c.score);
    }
}

TEST(VulkanRecords, GroupChoosesItsBestDevice)
{
    // The ratings are 0 for the integrated device, 2 * 161 = 322 for small, and 8 * 161 = 1288 for
    // big and twin.
    const PhysicalDevice integrated = device(0, facts(VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, 8 * kGiB, {{kGraphicsCompute, 1}}));
    const PhysicalDevice small = device(1, facts(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 2 * kGiB, {{kGraphicsCompute, 1}}));
    const PhysicalDevice big = device(2, facts(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 8 * kGiB, {{kGraphicsCompute, 1}}));
    const PhysicalDevice twin = device(3, facts(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 8 * kGiB, {{kGraphicsCompute, 1}}));

    const DeviceGroup g = group(0, {integrated, small, big, twin});
    EXPECT_EQ(g.bestDevice(), big) << "ties keep the earlier device";
    // The group's rating is the sum over its devices, not that of the best one: 322 + 1288 + 1288
    // = 2898, with the integrated device adding 0.
    EXPECT_EQ(g.score(), small.score() + big.score() + twin.score());
    EXPECT_EQ(g.index(), 0u);
    EXPECT_EQ(g.subsetAllocation(), false);
    EXPECT_EQ(g.physicalDevices().size(), 4u);

    // Only an integrated GPU: the group lists it, but has no best device.
    const DeviceGroup onlyIntegrated = group(0, {integrated});
    // A device has to rate above 0 to be chosen. The same holds one level up: a group rated 0 does
    // not become the best group, and a snapshot without a best group is not valid.
    EXPECT_TRUE(onlyIntegrated.bestDevice().isNull());
    EXPECT_EQ(onlyIntegrated.score(), 0u);
    const VulkanInfo info = snapshot({onlyIntegrated});
    EXPECT_EQ(info.deviceGroups().size(), 1u);
    EXPECT_TRUE(info.bestDeviceGroup().isNull());
    EXPECT_FALSE(info.isValid());
}

TEST(VulkanRecords, BestGroupAndValidity)
{
    // The memory size is the only rating input that differs between the first three groups: 4 GiB
    // with 2 queues rate 4 * 162 = 648, and 6 GiB rate 6 * 162 = 972.
    const auto discrete = [](u32 gib, std::vector<FamilySpec> families) {
        return device(0, facts(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, gib * kGiB, families));
    };
    const DeviceGroup first = group(0, {discrete(4, {{kGraphicsCompute, 2}})});
    const DeviceGroup equal = group(1, {discrete(4, {{kGraphicsCompute, 2}})});
    const DeviceGroup better = group(2, {discrete(6, {{kGraphicsCompute, 2}})});

    EXPECT_EQ(snapshot({first, equal}).bestDeviceGroup(), first) << "two groups of equal score: the earlier";
    // The best group stands in the middle, so neither taking the first nor taking the last would
    // pass.
    EXPECT_EQ(snapshot({first, better, equal}).bestDeviceGroup(), better);
    EXPECT_TRUE(snapshot({first, better}).isValid());
    EXPECT_TRUE(snapshot({}).bestDeviceGroup().isNull());

    // A large discrete device whose families are compute-only or graphics-only:
    // its group wins, but without a graphics-and-compute family nothing is valid.
    const DeviceGroup noGraphicsCompute =
        group(0, {discrete(16, {{kComputeOnly, 8}, {VK_QUEUE_GRAPHICS_BIT, 8}})});
    // The group named first would be usable, but it rates 648 against 16 * (160 + 8) = 2688.
    // Validity is judged on the winning group alone, without falling back to the next one, so the
    // snapshot is not valid.
    const VulkanInfo info = snapshot({noGraphicsCompute, first});
    EXPECT_EQ(info.bestDeviceGroup(), noGraphicsCompute);
    // A lower bound from the memory alone, leaving out what the queues add.
    EXPECT_GE(noGraphicsCompute.score(), 16u * 160u);
    EXPECT_FALSE(info.bestDeviceGroup().bestDevice().isNull());
    EXPECT_TRUE(info.bestDeviceGroup().bestDevice().graphicsQueueFamily().isNull());
    EXPECT_FALSE(info.bestDeviceGroup().bestDevice().computeQueueFamily().isNull());
    EXPECT_FALSE(info.isValid());
}

TEST(VulkanRecords, EmptyHandlesGiveEmptyValues)
{
    // A default-constructed handle has no record behind it. Its accessors must still answer:
    // optionals without a value, empty strings and lists, false flags, and 0 for the memory size
    // and the rating.
    const PhysicalDevice d;
    EXPECT_FALSE(d.index().has_value());
    EXPECT_FALSE(d.apiVersion().has_value());
    EXPECT_FALSE(d.deviceType().has_value());
    EXPECT_TRUE(d.name().isEmpty());
    EXPECT_TRUE(d.typeName().isEmpty());
    EXPECT_TRUE(d.uuid().isEmpty());
    EXPECT_EQ(d.deviceLocalMemory(), 0u);
    EXPECT_TRUE(d.extensions().empty());
    EXPECT_TRUE(d.queueFamilies().empty());
    EXPECT_TRUE(d.graphicsQueueFamily().isNull());
    EXPECT_TRUE(d.computeQueueFamily().isNull());
    EXPECT_FALSE(d.isDiscrete() || d.isCpu() || d.isOther() || d.isIntegrated() || d.isVirtual());
    EXPECT_EQ(d.score(), 0u);

    const DeviceGroup g;
    EXPECT_FALSE(g.index().has_value());
    EXPECT_FALSE(g.subsetAllocation().has_value());
    EXPECT_TRUE(g.physicalDevices().empty());
    EXPECT_TRUE(g.bestDevice().isNull());

    const QueueFamily q;
    EXPECT_FALSE(q.index().has_value() || q.graphics().has_value() || q.queueCount().has_value());
    EXPECT_FALSE(q.graphicsAndCompute() || q.computeOnly());

    EXPECT_TRUE(ExtensionProperty().name().isEmpty());
    EXPECT_FALSE(LayerProperty().implementationVersion().has_value());

    // The cast selects the constructor that takes a record. A default-constructed VulkanInfo would
    // query the machine instead of being empty.
    const VulkanInfo empty{static_cast<IVulkanInfo*>(nullptr)};
    EXPECT_TRUE(empty.errors().empty());
    EXPECT_TRUE(empty.deviceGroups().empty());
    EXPECT_TRUE(empty.bestDeviceGroup().isNull());
    EXPECT_FALSE(empty.isValid());
}

TEST(VulkanRecords, HandlesOutliveTheSnapshotAndListsAreCopies)
{
    PhysicalDevice kept;
    {
        const PhysicalDevice d = device(0, facts(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 4 * kGiB, {{kGraphicsCompute, 2}}, "kept"));
        const VulkanInfo info = snapshot({group(0, {d})});
        // Taken through the snapshot's lists rather than from d, so the comparison below shows
        // that the lists hand out the same record.
        kept = info.deviceGroups()[0].physicalDevices()[0];
        EXPECT_EQ(kept, d);
    }
    EXPECT_STREQ(kept.name().buf(), "kept");
    // The snapshot, its group and d are gone after the block, so kept must hold the only
    // reference. A higher count would mean that something still holds the record and it would not
    // be freed.
    EXPECT_EQ(static_cast<const vkimpl::PhysicalDevice*>(kept.impl())->refCount(), 1);

    // Changing a list an accessor returned leaves the record as it was.
    QueueFamilyVector families = kept.queueFamilies();
    families.clear();
    EXPECT_EQ(kept.queueFamilies().size(), 1u);
    // The list and the stored choice still lead to the same record after the caller emptied its
    // own list.
    EXPECT_EQ(kept.queueFamilies()[0], kept.graphicsQueueFamily());
}

TEST(VulkanRecords, CpuSwitchReadsTheEnvironment)
{
    const String name(kVulkanCpuSwitch);
    // Saved by hand and written back at the end. The checks in between are EXPECTs, which do not
    // leave the test early, so the restoring line is reached even after a failed check.
    const String before = os::getEnv(name);
    struct Case {
        const char* value;
        bool admitted;
    };
    // The switch is not a mere test for presence: "0" does not admit processor devices, while "1"
    // and "yes" do. Each round sees its own value only if the function reads the environment on
    // every call.
    for (const Case c : {Case{"", false}, Case{"0", false}, Case{"1", true}, Case{"yes", true}}) {
        SCOPED_TRACE(c.value);
        os::setEnv(name, String(c.value));
        EXPECT_EQ(vulkanCpuDevicesAdmitted(), c.admitted);
    }
    os::setEnv(name, before);
}

// ---- the enumeration idiom -------------------------------------------------------

TEST(VulkanEnumeration, GrowingListIsAskedAgain)
{
    // Grows from 2 to 5 between the first count and its data call, then holds.
    struct Growing {
        int countCalls = 0;
        VkResult operator()(u32* count, VkExtensionProperties* items)
        {
            // A null list is the count request of the Vulkan idiom. The first answer is 2 and
            // later ones are 5, as if items had been added in between.
            if (items == nullptr) {
                *count = countCalls++ == 0 ? 2 : 5;
                return VK_SUCCESS;
            }
            const u32 now = 5;
            // Keeps within the room the caller gave. In the first round *count is 2, so two items
            // are written and VK_INCOMPLETE is returned; in the second it is 5, so all five are
            // written and the call succeeds.
            const u32 written = std::min(*count, now);
            for (u32 i = 0; i < written; ++i)
                items[i] = extensionProperties("item" + std::to_string(i), i);
            *count = written;
            return written < now ? VK_INCOMPLETE : VK_SUCCESS;
        }
    } growing;
    // std::ref passes the object itself. With a copy, countCalls would be raised in the copy and
    // still be 0 here.
    const auto items = vkimpl::enumerateVulkan<VkExtensionProperties>("test list", std::ref(growing));
    ASSERT_EQ(items.size(), 5u);
    EXPECT_STREQ(items[4].extensionName, "item4");
    // Two count requests show that the whole pair of calls was repeated, not just the data call.
    EXPECT_EQ(growing.countCalls, 2);
}

TEST(VulkanEnumeration, ShrunkListIsCutAndEmptyListAsksOnce)
{
    int calls = 0;
    // The count request promises 4 items, but the data call delivers 3 and says so in *count. The
    // result must be cut to 3, or a blank fourth item would remain.
    const auto shrunk = vkimpl::enumerateVulkan<VkExtensionProperties>("test list", [&](u32* count, VkExtensionProperties* items) {
        ++calls;
        if (items == nullptr) {
            *count = 4;
            return VK_SUCCESS;
        }
        *count = 3;
        for (u32 i = 0; i < 3; ++i)
            items[i] = extensionProperties("s", i);
        return VK_SUCCESS;
    });
    EXPECT_EQ(shrunk.size(), 3u);
    // One count request and one data call: a list that shrank is complete, so there is no second
    // round.
    EXPECT_EQ(calls, 2);

    calls = 0;
    const auto none = vkimpl::enumerateVulkan<VkExtensionProperties>("test list", [&](u32* count, VkExtensionProperties*) {
        ++calls;
        *count = 0;
        return VK_SUCCESS;
    });
    EXPECT_TRUE(none.empty());
    // With a count of 0 the data call is left out, so the callback runs once.
    EXPECT_EQ(calls, 1);
}

TEST(VulkanEnumeration, BlankItemsCarryTheirStructureType)
{
    // Vulkan expects the caller to set sType in such structures before the call. The blank is the
    // pattern for the items of the buffer; a zeroed item would carry a different structure type.
    VkPhysicalDeviceGroupProperties blank{};
    blank.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_GROUP_PROPERTIES;
    bool typed = false;
    vkimpl::enumerateVulkan("groups", [&](u32* count, VkPhysicalDeviceGroupProperties* items) {
        if (items == nullptr) {
            *count = 2;
            return VK_SUCCESS;
        }
        // Checks the items as the callback receives them, before anything is written to them. As
        // typed starts out false, the test also fails if the data call is not made.
        typed = items[0].sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_GROUP_PROPERTIES
                && items[1].sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_GROUP_PROPERTIES;
        return VK_SUCCESS;
    }, blank);
    EXPECT_TRUE(typed);
}

TEST(VulkanEnumeration, FailuresNameTheCallAndTheResult)
{
    // failCount selects which of the two calls fails: the count request if true, the data call if
    // false.
    struct Case {
        bool failCount;
        VkResult result;
        const char* what;
    };
    const Case cases[] = {
        {true, VK_ERROR_OUT_OF_HOST_MEMORY, "vk::enumerateInstanceLayerProperties: ErrorOutOfHostMemory"},
        {false, VK_ERROR_INITIALIZATION_FAILED, "vk::enumerateInstanceLayerProperties: ErrorInitializationFailed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            vkimpl::enumerateVulkan<VkLayerProperties>("vk::enumerateInstanceLayerProperties",
                                                     [&](u32* count, VkLayerProperties* items) {
                                                         *count = 2;
                                                         // True for exactly one of the two calls. With
                                                         // failCount true it matches the count request, where
                                                         // items is null. With failCount false the count
                                                         // request succeeds with 2, and the data call fails.
                                                         if (c.failCount == (items == nullptr))
                                                             return c.result;
                                                         return VK_SUCCESS;
                                                     });
            ADD_FAILURE() << "no failure reported";
        } catch (const std::system_error& e) {
            // The text is the name given to enumerateVulkan, a colon and the name of the result,
            // so the reader of an error sees which call failed and why.
            EXPECT_STREQ(e.what(), c.what);
        }
    }
}

TEST(VulkanEnumeration, AListThatNeverSettlesEndsTheEnumeration)
{
    int dataCalls = 0;
    u32 grow = 1;
    // Each count request gives a larger number, and each data call reports VK_INCOMPLETE, so no
    // round can complete the list.
    EXPECT_THROW(vkimpl::enumerateVulkan<VkLayerProperties>("restless", [&](u32* count, VkLayerProperties* items) {
        if (items == nullptr) {
            *count = grow++;
            return VK_SUCCESS;
        }
        ++dataCalls;
        return VK_INCOMPLETE;
    }),
                 std::system_error);
    // The exact number of data calls shows that the retry limit ended the loop. Without that limit
    // the enumeration would go on for as long as the driver returns VK_INCOMPLETE.
    EXPECT_EQ(dataCalls, vkimpl::kEnumerationRetries);
}

} // namespace
