// UV channels: default wiring of texforms and 3D textures, named channels
// per transform through namedUV nodes, the channel limit, and the lookups.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tovra_sdk/tovra_sdk.h>

#include "engine/scene/uv_channels.h"
#include "scene_test_support.h"

namespace ox::tovra {
namespace {

namespace sdk = ox::tovra_sdk;
using namespace uv_channels;

// Builds small node graphs and checks how texture coordinates get wired and looked up. UvScene
// creates textures, meshes and transforms; the wiring tests then hand all scene nodes to
// setupUvDefaults and read the result back through connections, node counts, resolveUvChannel and
// findUvSource. The nodes have to exist before that call, because it works on the list it is
// given. The last test skips the wiring and follows a texture through a wrapping node.
struct UvScene {
    sdk::Scene scene;
    UvScene() { EXPECT_TRUE(scene.loadDefs(String())); }

    // A checker reading its coordinates through a texform.
    std::pair<sdk::Node, sdk::Node> texture(const char* name)
    {
        sdk::Node texform = scene.createNode(String("texform"), String(name) + "Texform");
        sdk::Node checker = scene.createNode(String("checker"), String(name));
        // The texform's own uvCoord stays unconnected here. That free input is what
        // setupUvDefaults fills later.
        EXPECT_TRUE(checker[String("uvCoord")].connect(texform.output(String("outUV"))));
        return {checker, texform};
    }

    // The order of the names matters: a name's position in the list is the number resolveUvChannel
    // returns, so {"base", "dirt"} puts "dirt" at 1.
    sdk::Node mesh(const char* name, const std::vector<std::string>& channels)
    {
        sdk::Node m = scene.createNode(String("mesh"), String(name));
        sdk::Input names = m[String("channels")];
        for (const std::string& c : channels)
            names.appendElement().set(c.c_str());
        return m;
    }

    // With an empty texture node the transform gets no channel entry and the channel argument is
    // ignored. The entry names the checker, not the texform in front of it.
    sdk::Node xform(const char* name, const std::vector<sdk::Node>& children, const sdk::Node& texture,
                    const char* channel)
    {
        sdk::Node x = scene.createNode(String("xform"), String(name));
        for (const sdk::Node& c : children)
            x[String("children")].appendElement().set(c);
        if (texture) {
            sdk::Input e = x[String("channels")].appendElement();
            e[String("texture")].set(texture);
            e[String("channel")].set(channel);
        }
        return x;
    }

    // Asks the scene anew at each call, so a second setupUvDefaults also receives the nodes the
    // first one created.
    sdk::NodeVector all() const { return scene.nodes(); }

    u64 count(const char* type) const
    {
        u64 n = 0;
        for (const sdk::Node& node : scene.nodes())
            n += node.type() == String(type) ? 1 : 0;
        return n;
    }
};

// Gives a default-constructed node when uvCoord has no connection, so output() is read only on a
// connected input.
sdk::Node feeding(const sdk::Node& node)
{
    const sdk::Input in = node[String("uvCoord")];
    return in.connected() ? in.output().node() : sdk::Node();
}

TEST(UvChannels, DefaultsWireFreeTexformsAndTangentFrames)
{
    UvScene s;
    auto [checker, texform] = s.texture("plain");
    auto [other, userForm] = s.texture("userWired");
    sdk::Node bump = s.scene.createNode(String("bumpMap"), String("bumpy"));
    sdk::Node userSource = s.scene.createNode(String("texform"), String("userSource"));
    ASSERT_TRUE(userForm[String("uvCoord")].connect(userSource.output(String("outUV"))));
    setupUvDefaults(s.scene, s.all());

    // Two texforms had a free input, the one behind "plain" and userSource, yet there is one
    // defaultUVs node.
    EXPECT_EQ(s.count("defaultUVs"), 1u);
    EXPECT_EQ(s.count("impactInfo"), 1u);
    EXPECT_EQ(s.count("namedUV"), 0u);
    const sdk::Node defaults = s.scene.findNode(String("defaultUVs"));
    ASSERT_TRUE(defaults);
    EXPECT_TRUE(texform[String("uvCoord")].output() == defaults.output(String("uv0")));
    // A user connection stays.
    EXPECT_TRUE(feeding(userForm) == userSource);
    EXPECT_TRUE(feeding(checker) == texform);
    // 3D textures with a tangent frame input see the shading point's frame.
    const sdk::Input frame = bump[String("tangentFrame")];
    ASSERT_TRUE(frame.connected());
    EXPECT_EQ(frame.output().node().type(), String("impactInfo"));

    // Neither expected answer is 7, so the 0 below must have been written by findUvSource.
    i64 index = 7;
    EXPECT_TRUE(findUvSource(checker, index) == texform);
    EXPECT_EQ(index, 0);
    // Fed by defaultUVs: no named channel.
    EXPECT_EQ(resolveUvChannel(texform, sdk::Node()), -1);

    // A second preparation finds the nodes by name instead of making more.
    setupUvDefaults(s.scene, s.all());
    EXPECT_EQ(s.count("defaultUVs"), 1u);
    EXPECT_EQ(s.count("impactInfo"), 1u);
}

TEST(UvChannels, NamedChannelFollowsTheTransform)
{
    UvScene s;
    auto [checker, texform] = s.texture("dirtTex");
    sdk::Node mesh = s.mesh("dirtMesh", {"base", "dirt"});
    sdk::Node x = s.xform("dirtXform", {mesh}, checker, "dirt");
    // The same mesh under a transform without a channel entry, to show that the mesh's channel
    // names alone assign nothing.
    sdk::Node plainX = s.xform("plainXform", {mesh}, sdk::Node(), "");
    setupUvDefaults(s.scene, s.all());

    ASSERT_EQ(s.count("namedUV"), 1u);
    const sdk::Node named = feeding(texform);
    ASSERT_TRUE(named);
    EXPECT_EQ(named.type(), String("namedUV"));
    // "dirt" is the second name on the mesh, hence 1. Asking the texform or the namedUV node that
    // feeds it gives the same answer.
    EXPECT_EQ(resolveUvChannel(texform, x), 1);
    EXPECT_EQ(resolveUvChannel(named, x), 1);
    // The texform is fed by a namedUV node by now, but that node has no record for plainXform, so
    // the lookup gives -1.
    EXPECT_EQ(resolveUvChannel(texform, plainX), -1);
    i64 index = 0;
    EXPECT_TRUE(findUvSource(checker, index) == texform);
    // A texform fed by a namedUV node reports -2, in contrast to 0 for one fed by uv0 of
    // defaultUVs.
    EXPECT_EQ(index, -2);
}

TEST(UvChannels, LaterMatchMovesTheConnectionAndStaleNodesGo)
{
    UvScene s;
    auto [checker, texform] = s.texture("twoMeshTex");
    sdk::Node first = s.mesh("meshBaseDirt", {"base", "dirt"});
    sdk::Node second = s.mesh("meshDirt", {"dirt"});
    sdk::Node x = s.xform("twoMeshXform", {first, second}, checker, "dirt");
    setupUvDefaults(s.scene, s.all());

    // j = 1 made one namedUV, j = 0 another that now feeds the texform; both
    // records went to the second, the later last.
    EXPECT_EQ(s.count("namedUV"), 2u);
    const sdk::Node current = feeding(texform);
    ASSERT_TRUE(current);
    // "dirt" is at 1 in the first mesh and at 0 in the second; 0 shows that the later child
    // decides.
    EXPECT_EQ(resolveUvChannel(texform, x), 0);

    // The next preparation with the transform dirty drops the emptied node
    // and assigns the transform again.
    String emptied;
    // Of the two namedUV nodes, the one not feeding the texform is wanted. Its name is kept
    // because the node itself is about to be removed.
    for (const sdk::Node& n : s.all())
        if (n.type() == String("namedUV") && !(n == current))
            emptied = n.name();
    ASSERT_FALSE(emptied.isEmpty());
    // Clears every flag first, so that the transform is the one dirty node in the next
    // preparation.
    for (sdk::Node n : s.all())
        n.setDirty(false);
    x.setDirty(true);
    setupUvDefaults(s.scene, s.all());
    EXPECT_FALSE(s.scene.findNode(emptied));
    EXPECT_EQ(resolveUvChannel(texform, x), 0);
}

TEST(UvChannels, AtMostSixteenMeshChannelsAreMatched)
{
    struct Case {
        const char* channel;
        i64 expected;
    };
    // Twenty names c0 to c19 meet a limit of 16: c15 is the last that can match, c16 the first
    // beyond it, and c19 the end of the list.
    const Case cases[] = {{"c15", 15}, {"c16", -1}, {"c19", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        UvScene s;
        std::vector<std::string> names;
        for (int i = 0; i < 20; ++i)
            names.push_back("c" + std::to_string(i));
        auto [checker, texform] = s.texture("manyTex");
        sdk::Node mesh = s.mesh("manyChannels", names);
        sdk::Node x = s.xform("manyXform", {mesh}, checker, c.channel);
        scene_test::LogCapture log;
        setupUvDefaults(s.scene, s.all());
        // The warning depends on the mesh's 20 names, not on the channel asked for, so it is
        // expected for c15 as well.
        EXPECT_TRUE(log.has("Too many UV channels on 'manyChannels', clamping to maximum of 16."));
        EXPECT_EQ(resolveUvChannel(texform, x), c.expected);
    }
}

TEST(UvChannels, WrappersLeadToTheUvNode)
{
    UvScene s;
    auto [checker, texform] = s.texture("wrapped");
    // A node without "uvCoord" passing another texture through its "map".
    sdk::Node wrapper = s.scene.createNode(String("lambert"), String("wrapper"));
    ASSERT_FALSE(wrapper.hasInput(String("uvCoord")));
    // The input is added to this node by hand. Since there is no uvCoord, the search can reach the
    // checker only through "map".
    sdk::Input map = wrapper.createInput(String("map"), sdk::AttrType::Rgba);
    ASSERT_TRUE(map.connect(checker.output(String("outColor"))));
    const sdk::Node& bump = wrapper;
    EXPECT_TRUE(findUvNode(bump) == checker);
    i64 index = 0;
    EXPECT_TRUE(findUvSource(bump, index) == texform);
    // setupUvDefaults has not run, so nothing feeds the texform: the source is found but the index
    // is -1.
    EXPECT_EQ(index, -1);
    // An empty start node yields an empty result.
    EXPECT_FALSE(findUvSource(sdk::Node(), index));
}

} // namespace
} // namespace ox::tovra
