#pragma once
// The texture-set object behind tovra_sdk::PbrTextureSet.

#include <atomic>

#include <tovra_sdk/pbr_texture_set.h>

namespace ox::tovra_sdk::impl {

class PbrTextureSet final : public interfaces::IPbrTextureSet {
public:
    static constexpr u64 kChannels = 14;

    PbrTextureSet();
    ~PbrTextureSet() override = default;

    void incRef() override { m_refCount.fetch_add(1); }
    void decRef() override
    {
        if (m_refCount.fetch_sub(1) == 1)
            delete this;
    }

    u64 resolve(String path, interfaces::INode* node) override;
    String summary() const override;
    void addMatch(String channel, String match) override;
    void setMatches(String channel, StringVector matches) override;
    StringVector getMatches(String channel) const override;
    String inputPath() const override { return m_inputPath; }
    StringVector resolvedPaths() const override;
    u64 numResolvedPaths() const override { return m_resolved; }
    bool applyTo(interfaces::INode* material) const override;
    String opacity() const override { return m_paths[0]; }
    String color() const override { return m_paths[1]; }
    String metallic() const override { return m_paths[3]; }
    String roughness() const override { return m_paths[2]; }
    String specular() const override { return m_paths[4]; }
    String glossiness() const override { return m_paths[5]; }
    String aniso() const override { return m_paths[6]; }
    String anisoRotation() const override { return m_paths[7]; }
    String bump() const override { return m_paths[8]; }
    String normal() const override { return m_paths[9]; }
    String displacement() const override { return m_paths[10]; }
    String emission() const override { return m_paths[11]; }
    String scattering() const override { return m_paths[12]; }
    String ao() const override { return m_paths[13]; }

    // Channel names in storage order.
    static const char* channelName(u64 channel);
    // Index of the channel named name (ASCII case ignored), or kChannels.
    static u64 channelIndex(const String& name);

    // Convention tests on a file name (or a full path).
    static bool isDirectXName(const String& name);
    static bool isOpenGlName(const String& name);
    // True unless the name marks the OpenGL convention.
    static bool needsGreenFlip(const String& name);
    // Splits a stem around its longest keyword (never at position 0).
    bool splitTextureName(const String& stem, String& prefix, String& suffix) const;

private:
    String prepareInput(const String& path);
    bool matchChannel(const StringVector& candidates, const String& prefix, const StringVector& matches,
                      String& channelPath) const;
    void clearPaths(bool withInput);
    void initMatches();

    std::atomic<i32> m_refCount{0};
    String m_inputPath;
    u64 m_resolved = 0;
    StringVector m_extensions;
    String m_paths[kChannels];
    StringVector m_matches[kChannels];
};

// The canonical paths of the set's files that path names (for the scene's list
// of input files).
StringVector resolvePbrTextureSetFiles(const String& path);

class Scene;
class Node;
// A pbr material converted to an uber or principled one: the new material gets
// one texture node per map of the pbr node's texture set, wired into its layers.
void convertPbrMaterial(Scene* scene, Node* oldNode, Node* newNode);

} // namespace ox::tovra_sdk::impl
