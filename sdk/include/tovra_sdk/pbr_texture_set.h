#pragma once
// PBR texture sets: the image files that together describe one physically
// based material (colour, roughness, normal ... maps named after one material),
// found from any one of their files or from a ".zip" archive of them, and
// wired into a material node.
//
// The interface's slot order is shared with code built separately: never
// reorder the operations, only append.

#include <ox/export.h>
#include <ox/refcounted.h>
#include <ox/string.h>
#include <ox/string_vector.h>
#include <ox/types.h>

#include <tovra_sdk/handles.h>
#include <tovra_sdk/interfaces/inode.h>

namespace ox::tovra_sdk::interfaces {

class OX_API IPbrTextureSet : public ox::IRefCounted {
public:
    // Finds the set of the file (or archive) at path; the `overrides` inputs
    // of node (may be null) name files that take precedence. Returns the
    // number of channels resolved.
    virtual u64 resolve(String path, INode* node) = 0;
    // One "channel:<tabs>path" line per channel with a path, in channel order.
    virtual String summary() const = 0;
    // Channel names ignore ASCII case; unknown names change nothing.
    virtual void addMatch(String channel, String match) = 0;
    // The channel's list becomes the given one (shared, not copied).
    virtual void setMatches(String channel, StringVector matches) = 0;
    // The channel's own list (shared); a new empty list for an unknown name.
    virtual StringVector getMatches(String channel) const = 0;
    virtual String inputPath() const = 0;
    // The non-empty channel paths in channel order (a file may appear twice).
    virtual StringVector resolvedPaths() const = 0;
    virtual u64 numResolvedPaths() const = 0;
    // Wires the set into a "pbr", "uber" or "principled" material node.
    virtual bool applyTo(INode* material) const = 0;
    virtual String opacity() const = 0;
    virtual String color() const = 0;
    virtual String metallic() const = 0;
    virtual String roughness() const = 0;
    virtual String specular() const = 0;
    virtual String glossiness() const = 0;
    virtual String aniso() const = 0;
    virtual String anisoRotation() const = 0;
    virtual String bump() const = 0;
    virtual String normal() const = 0;
    virtual String displacement() const = 0;
    virtual String emission() const = 0;
    virtual String scattering() const = 0;
    virtual String ao() const = 0;
};

} // namespace ox::tovra_sdk::interfaces

namespace ox::tovra_sdk {

// Handle of a texture set. The default constructor makes a new, empty set;
// copies share it. Every method of an empty handle returns 0, false or empty.
class OX_API PbrTextureSet : public RefersTo<interfaces::IPbrTextureSet> {
public:
    using RefersTo<interfaces::IPbrTextureSet>::RefersTo;
    PbrTextureSet();
    PbrTextureSet(const PbrTextureSet&) = default;
    PbrTextureSet(PbrTextureSet&&) = default;
    PbrTextureSet& operator=(const PbrTextureSet&) = default;
    PbrTextureSet& operator=(PbrTextureSet&&) = default;
    ~PbrTextureSet() override = default;

    u64 resolve(const String& path, const Node& node = Node());
    String summary() const;
    void addMatch(const String& channel, const String& match);
    void setMatches(const String& channel, const StringVector& matches);
    StringVector getMatches(const String& channel) const;
    String inputPath() const;
    StringVector resolvedPaths() const;
    u64 numResolvedPaths() const;
    bool applyTo(const Node& material) const;

    String opacity() const;
    String color() const;
    String metallic() const;
    String roughness() const;
    String specular() const;
    String glossiness() const;
    String aniso() const;
    String anisoRotation() const;
    String bump() const;
    String normal() const;
    String displacement() const;
    String emission() const;
    String scattering() const;
    String ao() const;

    bool hasOpacity() const { return !opacity().isEmpty(); }
    bool hasColor() const { return !color().isEmpty(); }
    bool hasMetallic() const { return !metallic().isEmpty(); }
    bool hasRoughness() const { return !roughness().isEmpty(); }
    bool hasSpecular() const { return !specular().isEmpty(); }
    bool hasGlossiness() const { return !glossiness().isEmpty(); }
    bool hasAniso() const { return !aniso().isEmpty(); }
    bool hasAnisoRotation() const { return !anisoRotation().isEmpty(); }
    bool hasBump() const { return !bump().isEmpty(); }
    bool hasNormal() const { return !normal().isEmpty(); }
    bool hasDisplacement() const { return !displacement().isEmpty(); }
    bool hasEmission() const { return !emission().isEmpty(); }
    bool hasScattering() const { return !scattering().isEmpty(); }
    bool hasAO() const { return !ao().isEmpty(); }
};

} // namespace ox::tovra_sdk
