// The typed setters of inputs: conversions and their warnings, refusals and
// their errors, unchanged values, ad hoc typing, texts, node references,
// buffers and copying from another input.

#include <cstdlib>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "attributes/attr_info.h"
#include "attr_link_support.h"
#include "graph/scene.h"

namespace {

using namespace attr_link_test;
namespace impl = ox::tovra_sdk::impl;
using ox::tovra_sdk::impl::AttrInfo;
using ox::tovra_sdk::impl::Value;
using Vec2 = math::VecT<2, double>;
using Vec3 = math::VecT<3, double>;
using Pos3 = math::PosT<3, double>;
using Rgba = math::RgbaT<double>;
using Mat3 = math::MatT<3, double>;
using Mat4 = math::MatT<4, double>;

std::vector<double> components(const impl::Input* in, int n)
{
    return std::vector<double>(in->m_value.payload.d, in->m_value.payload.d + n);
}

class InputSettersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        node = graph.node("n");
        node->subscribe(&observer);
    }
    void TearDown() override { node->unsubscribe(&observer); }

    impl::Input* make(AttrType type, const char* name = "x") { return node->createInput(name, type); }

    CountingObserver observer;
    Graph graph;
    impl::Node* node = nullptr;
};

TEST_F(InputSettersTest, AcceptedConversionsStoreAndWarnOnce)
{
    struct Case {
        AttrType input;
        std::function<bool(impl::Input*)> set;
        std::function<void(impl::Input*)> check;
        const char* warning;
    };
    Mat4 m4;
    for (int i = 0; i < 16; ++i)
        m4.data()[i] = i;
    const Case cases[] = {
        {AttrType::UInt, [](impl::Input* in) { return in->setInt(-1); },
         [](impl::Input* in) { EXPECT_EQ(in->m_value.payload.u, 18446744073709551615ull); },
         "Setting UInt 'n.x' to Int [-1]."},
        {AttrType::Int, [](impl::Input* in) { return in->setUInt(18446744073709551615ull); },
         [](impl::Input* in) { EXPECT_EQ(in->m_value.payload.i, -1); },
         "Setting Int 'n.x' to UInt [18446744073709551615]."},
        {AttrType::Int, [](impl::Input* in) { return in->setReal(-2.7); },
         [](impl::Input* in) { EXPECT_EQ(in->m_value.payload.i, -2); },
         "Setting Int 'n.x' to Real [-2.7]."},
        {AttrType::UInt, [](impl::Input* in) { return in->setReal(1.0e19); },
         [](impl::Input* in) { EXPECT_EQ(in->m_value.payload.u, 10000000000000000000ull); },
         "Setting UInt 'n.x' to Real [10000000000000000000]."},
        {AttrType::Real, [](impl::Input* in) { return in->setBool(true); },
         [](impl::Input* in) { EXPECT_EQ(in->m_value.payload.r, 1.0); },
         "Setting Real 'n.x' to Bool [true]."},
        {AttrType::Bool, [](impl::Input* in) { return in->setInt(7); },
         [](impl::Input* in) { EXPECT_EQ(in->m_value.payload.b, 1); },
         "Setting Bool 'n.x' to Int [7]."},
        {AttrType::Vec3, [](impl::Input* in) { return in->setReal(0.5); },
         [](impl::Input* in) { EXPECT_EQ(components(in, 3), (std::vector<double>{0.5, 0.5, 0.5})); },
         "Setting Vec3 'n.x' to Real [0.5]."},
        {AttrType::Rgba, [](impl::Input* in) { return in->setVec2(Vec2(1, 2)); },
         [](impl::Input* in) { EXPECT_EQ(components(in, 4), (std::vector<double>{1, 2, 0, 0})); },
         "Setting Rgba 'n.x' to Vec2 [1 2]."},
        {AttrType::Vec4, [](impl::Input* in) { return in->setPos3(Pos3(1, 2, 3)); },
         [](impl::Input* in) { EXPECT_EQ(components(in, 4), (std::vector<double>{1, 2, 3, 1})); },
         "Setting Vec4 'n.x' to Pos3 [1 2 3]."},
        {AttrType::Vec3, [](impl::Input* in) { return in->setRgba(Rgba(0.5, 1, 0, 1)); },
         [](impl::Input* in) { EXPECT_EQ(components(in, 4), (std::vector<double>{0.5, 1, 0, 0})); },
         "Setting Vec3 'n.x' to Rgba [0.5 1 0 1]."},
        {AttrType::Mat4, [](impl::Input* in) { return in->setMat3(Mat3::identity()); },
         [](impl::Input* in) {
             const Mat4 id = Mat4::identity();
             EXPECT_EQ(components(in, 16), std::vector<double>(id.data(), id.data() + 16));
         },
         "Setting Mat4 'n.x' to Mat3 [1 0 0 0 1 0 0 0 1]."},
        {AttrType::Mat3, [&](impl::Input* in) { return in->setMat4(m4); },
         [](impl::Input* in) {
             EXPECT_EQ(components(in, 9), (std::vector<double>{0, 1, 2, 4, 5, 6, 8, 9, 10}));
         },
         "Setting Mat3 'n.x' to Mat4 [0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15]."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        impl::Input* in = make(c.input);
        observer.changed = 0;
        LogCapture log;
        EXPECT_TRUE(c.set(in));
        c.check(in);
        EXPECT_EQ(in->m_value.type, c.input); // a typed input keeps its type
        EXPECT_EQ(log.warnings(), std::vector<std::string>{c.warning});
        EXPECT_TRUE(log.errors().empty());
        EXPECT_EQ(observer.changed, 1);
        node->removeInput(String("x"));
    }
}

TEST_F(InputSettersTest, RefusalsChangeNothing)
{
    struct Case {
        AttrType input;
        std::function<bool(impl::Input*)> set;
        const char* error;
    };
    impl::Node* other = graph.node("other");
    const Case cases[] = {
        {AttrType::Bool, [](impl::Input* in) { return in->setReal(0.5); },
         "Cannot set Bool 'n.x' to Real [0.5]."},
        {AttrType::Vec2, [](impl::Input* in) { return in->setBool(true); },
         "Cannot set Vec2 'n.x' to Bool [true]."},
        {AttrType::Mat3, [](impl::Input* in) { return in->setVec3(Vec3(1, 0.5, 0)); },
         "Cannot set Mat3 'n.x' to Vec3 [1 0.5 0]."},
        {AttrType::String, [](impl::Input* in) { return in->setInt(3); },
         "Cannot set String 'n.x' to Int [3]."},
        {AttrType::Real, [](impl::Input* in) { return in->setString("abc"); },
         "Cannot set Real 'n.x' to 'abc'."},
        {AttrType::Real, [](impl::Input* in) { return in->setString(static_cast<const char*>(nullptr)); },
         "Cannot set Real 'n.x' to '<null>'."},
        {AttrType::Real, [&](impl::Input* in) { return in->setNode(other); },
         "Cannot set Real 'n.x' to Node."},
        {AttrType::Real,
         [](impl::Input* in) {
             float f[6] = {};
             return in->setBuffer(BufRef(f, DataType::Vec3f, 2));
         },
         "Cannot set Real 'n.x' to  BufRef [type=Vec3f count=2 stride=0 offset=0 "
         "takeOwnership=false]."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        impl::Input* in = make(c.input);
        const Value before = in->m_value;
        observer.changed = 0;
        LogCapture log;
        EXPECT_FALSE(c.set(in));
        EXPECT_EQ(log.errors(), std::vector<std::string>{c.error});
        EXPECT_EQ(in->m_value.type, c.input);
        EXPECT_EQ(std::memcmp(&before.payload, &in->m_value.payload, sizeof(before.payload)), 0);
        EXPECT_EQ(observer.changed, 0);
        node->removeInput(String("x"));
    }
}

TEST_F(InputSettersTest, UnchangedValuesAreNotNotified)
{
    impl::Input* i = make(AttrType::Int, "i");
    impl::Input* v = make(AttrType::Vec3, "v");
    impl::Input* s = make(AttrType::String, "s");
    ASSERT_TRUE(i->setInt(5));
    ASSERT_TRUE(v->setVec3(Vec3(1, 2, 3)));
    ASSERT_TRUE(s->setString("abc"));
    observer.changed = 0;

    LogCapture log;
    EXPECT_TRUE(i->setInt(5));
    EXPECT_TRUE(v->setVec3(Vec3(1 + 1e-13, 2 - 1e-13, 3)));
    EXPECT_TRUE(s->setString(String("abc")));
    EXPECT_EQ(observer.changed, 0);
    EXPECT_TRUE(log.messages.empty());

    // Just past the tolerance is a change.
    EXPECT_TRUE(v->setVec3(Vec3(1 + 1e-11, 2, 3)));
    EXPECT_EQ(observer.changed, 1);
}

TEST_F(InputSettersTest, AdHocInputTakesTheFirstSettersType)
{
    impl::Input* in = make(AttrType::Null);
    ASSERT_NE(in, nullptr);
    LogCapture log;
    EXPECT_TRUE(in->setString("abc"));
    EXPECT_EQ(in->m_value.type, AttrType::String);
    EXPECT_STREQ(in->m_value.payload.str, "abc");
    EXPECT_EQ(log.infos(), std::vector<std::string>{"Setting ad hoc input 'n.x' to type String."});
    EXPECT_EQ(observer.changed, 1);

    // From now on it is a String input like any other.
    log.clear();
    EXPECT_FALSE(in->setReal(1.0));
    EXPECT_EQ(log.errors(), std::vector<std::string>{"Cannot set String 'n.x' to Real [1]."});
}

TEST_F(InputSettersTest, ClearingText)
{
    impl::Input* in = make(AttrType::String);
    ASSERT_TRUE(in->setString("abc"));
    observer.changed = 0;

    EXPECT_TRUE(in->setString(static_cast<const char*>(nullptr)));
    EXPECT_EQ(in->m_value.payload.str, nullptr);
    EXPECT_EQ(observer.changed, 1);
    EXPECT_TRUE(in->setString(""));
    EXPECT_TRUE(in->setString(static_cast<const char*>(nullptr)));
    EXPECT_EQ(observer.changed, 1);
}

TEST_F(InputSettersTest, TextOutsideAnEnumerationIsKeptWithAWarning)
{
    for (const char* name : {"mode", "colorSpace"}) {
        impl::Input* in = make(AttrType::String, name);
        auto* info = new AttrInfo(AttrType::String);
        info->addEnumItem(String("linear"), "Linear", "", "en");
        info->addEnumItem(String("smooth"), "Smooth", "", "en");
        in->setAttrInfo(info);

        LogCapture log;
        EXPECT_TRUE(in->setString("smooth"));
        EXPECT_TRUE(in->setString("cubic"));
        EXPECT_STREQ(in->m_value.payload.str, "cubic");
        if (std::strcmp(name, "mode") == 0)
            EXPECT_EQ(log.warnings(),
                      std::vector<std::string>{"Setting String 'n.mode' to non-existent enum value 'cubic'."});
        else
            EXPECT_TRUE(log.warnings().empty());
    }
}

TEST_F(InputSettersTest, NodeReferences)
{
    impl::Input* ref = make(AttrType::Node, "ref");
    impl::Node* m = graph.node("m");
    const i32 mRefs = m->refCount();

    LogCapture log;
    EXPECT_FALSE(ref->setNode(node));
    // m refers to n: n referring to m would close a loop.
    impl::Input* back = m->createInput("back", AttrType::Node);
    ASSERT_TRUE(back->setNode(node));
    EXPECT_FALSE(ref->setNode(m));
    const std::vector<std::string> expected = {
        "Cannot assign 'n' to itself at 'n.ref'.",
        "Cannot assign 'm' to 'n.ref', as it would create a cycle.",
    };
    EXPECT_EQ(log.errors(), expected);
    ASSERT_TRUE(back->setNode(nullptr));

    observer.changed = 0;
    ASSERT_TRUE(ref->setNode(m));
    EXPECT_EQ(m->refCount(), mRefs + 1);
    EXPECT_EQ(observer.changed, 1);
    EXPECT_TRUE(ref->setNode(m)); // unchanged
    EXPECT_EQ(observer.changed, 1);

    m->setDirty(false);
    ASSERT_TRUE(ref->setNode(nullptr));
    EXPECT_EQ(ref->m_value.payload.node, nullptr);
    EXPECT_EQ(m->refCount(), mRefs);
    EXPECT_TRUE(m->m_dirty);
    EXPECT_EQ(observer.changed, 2);
}

TEST_F(InputSettersTest, NodeOfAnotherSceneIsRefused)
{
    impl::Scene* other = impl::scene_new();
    other->incRef();
    {
        Graph local;
        impl::Node* stranger = local.node("stranger", other);
        impl::Input* ref = make(AttrType::Node, "ref");
        LogCapture log;
        EXPECT_FALSE(ref->setNode(stranger));
        EXPECT_EQ(log.errors(),
                  std::vector<std::string>{"Cannot assign 'stranger' to 'n.ref', it is in a different scene."});
    }
    other->decRef();
}

class BufferSetterTest : public InputSettersTest {
protected:
    const impl::ValueBuffer& held(const impl::Input* in) { return in->m_value.payload.buffer; }
    std::vector<float> floats(const impl::Input* in)
    {
        const impl::ValueBuffer& b = in->m_value.payload.buffer;
        const float* f = static_cast<const float*>(b.data);
        return std::vector<float>(f, f + b.byteLength / sizeof(float));
    }
};

TEST_F(BufferSetterTest, StrideChecks)
{
    impl::Input* in = make(AttrType::Buffer);
    float data[12] = {};
    LogCapture log;
    EXPECT_FALSE(in->setBuffer(BufRef(data, DataType::Vec3f, 2, 8)));
    EXPECT_FALSE(in->setBuffer(BufRef(data, DataType::Vec3f, 2, 24, 0, true)));
    const std::vector<std::string> expected = {
        "cannot use stride=8 with Vec3f buffer (elemSize=12).",
        "cannot take ownership of Vec3f buffer with elemSize=12 and stride=24.",
    };
    EXPECT_EQ(log.errors(), expected);
    EXPECT_EQ(held(in).data, nullptr);

    EXPECT_TRUE(in->setBuffer(BufRef(data, DataType::Vec3f, 2, 0)));
    EXPECT_EQ(held(in).count, 2u);
    EXPECT_EQ(held(in).byteLength, 24u);
    EXPECT_EQ(held(in).elemType, DataType::Vec3f);
    EXPECT_NE(held(in).data, static_cast<void*>(data)); // copied
}

TEST_F(BufferSetterTest, StridedElementsArePacked)
{
    impl::Input* in = make(AttrType::Buffer);
    float data[12];
    for (int i = 0; i < 12; ++i)
        data[i] = float(i);
    EXPECT_TRUE(in->setBuffer(BufRef(data, DataType::Vec3f, 2, 24, 12)));
    EXPECT_EQ(floats(in), (std::vector<float>{3, 4, 5, 9, 10, 11}));
    EXPECT_EQ(held(in).offset, 12u);
}

TEST_F(BufferSetterTest, AdoptedMemoryIsReadFromItsOffset)
{
    impl::Input* in = make(AttrType::Buffer);
    auto* block = static_cast<float*>(std::malloc(4 * sizeof(float)));
    const float values[4] = {9, 1, 2, 3};
    std::memcpy(block, values, sizeof(values));
    EXPECT_TRUE(in->setBuffer(BufRef(block, DataType::Float, 3, 0, sizeof(float), true)));
    EXPECT_EQ(held(in).data, static_cast<void*>(block)); // adopted, not copied
    EXPECT_EQ(floats(in), (std::vector<float>{1, 2, 3}));
    BufRef view;
    ASSERT_TRUE(in->asBuffer(&view, false, nullptr));
    EXPECT_EQ(static_cast<const float*>(view.ptr)[view.offset / sizeof(float)], 1.0f);
}

TEST_F(BufferSetterTest, EmptyingKeepsTheElementType)
{
    impl::Input* in = make(AttrType::Buffer);
    float data[3] = {1, 2, 3};
    ASSERT_TRUE(in->setBuffer(BufRef(data, DataType::Float, 3)));
    observer.changed = 0;

    EXPECT_TRUE(in->setBuffer(BufRef(nullptr, DataType::Float, 3)));
    EXPECT_EQ(held(in).data, nullptr);
    EXPECT_EQ(held(in).count, 0u);
    EXPECT_EQ(held(in).elemType, DataType::Float);
    EXPECT_EQ(observer.changed, 1);
    EXPECT_TRUE(in->setBuffer(BufRef(data, DataType::Float, 0)));
    EXPECT_EQ(observer.changed, 1); // nothing held: nothing to announce
}

TEST_F(BufferSetterTest, OwnStorageIsKeptButNeverOverrun)
{
    impl::Input* in = make(AttrType::Buffer);
    float data[4] = {1, 2, 3, 4};
    ASSERT_TRUE(in->setBuffer(BufRef(data, DataType::Float, 4)));
    void* storage = held(in).data;
    observer.changed = 0;

    // The same storage handed back: kept, nothing announced.
    EXPECT_TRUE(in->setBuffer(BufRef(storage, DataType::Float, 4)));
    EXPECT_EQ(held(in).data, storage);
    EXPECT_EQ(observer.changed, 0);

    // More elements than it holds: refused, the value stays as it was.
    LogCapture log;
    EXPECT_FALSE(in->setBuffer(BufRef(storage, DataType::Float, 1000)));
    EXPECT_EQ(log.errors().size(), 1u);
    EXPECT_EQ(held(in).data, storage);
    EXPECT_EQ(held(in).count, 4u);
    EXPECT_EQ(held(in).byteLength, 16u);

    // Elements inside it behind an offset are copied out before it goes.
    EXPECT_TRUE(in->setBuffer(BufRef(storage, DataType::Float, 2, 0, 8)));
    EXPECT_EQ(floats(in), (std::vector<float>{3, 4}));
    EXPECT_EQ(observer.changed, 1);
}

TEST_F(InputSettersTest, CopyingFromAnotherInput)
{
    impl::Input* real = make(AttrType::Real, "real");
    impl::Input* integer = make(AttrType::Int, "integer");
    ASSERT_TRUE(real->setReal(-2.7));
    EXPECT_TRUE(integer->set(static_cast<interfaces::IInput*>(real)));
    EXPECT_EQ(integer->m_value.payload.i, -2);

    impl::Input* source = make(AttrType::Buffer, "source");
    impl::Input* target = make(AttrType::Buffer, "target");
    float data[3] = {1, 2, 3};
    ASSERT_TRUE(source->setBuffer(BufRef(data, DataType::Float, 3)));
    EXPECT_TRUE(target->set(static_cast<interfaces::IInput*>(source)));
    EXPECT_EQ(target->m_value.payload.buffer.count, 3u);
    EXPECT_NE(target->m_value.payload.buffer.data, source->m_value.payload.buffer.data);
    EXPECT_EQ(std::memcmp(target->m_value.payload.buffer.data, data, sizeof(data)), 0);

    impl::Input* array = node->createArray("list", AttrType::Real);
    EXPECT_FALSE(target->set(static_cast<interfaces::IInput*>(array)));
    EXPECT_FALSE(target->set(static_cast<interfaces::IInput*>(nullptr)));
}

} // namespace
