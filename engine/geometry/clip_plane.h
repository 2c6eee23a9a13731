#pragma once
// ClipPlane: a plane that cuts the scene's surfaces away. Shading only needs
// its "opaque" switch, refreshed from its node while the render scene sets up
// its surfaces.

#include <ox/types.h>

#include <tovra_sdk/handles.h>

namespace ox::tovra {

class ClipPlane {
public:
    ClipPlane() = default;
    explicit ClipPlane(tovra_sdk::Node node) : node_(static_cast<tovra_sdk::Node&&>(node)) {}

    // Reads "opaque" (evaluated, no context) into the opaque flag when the
    // given node is not this plane's node or reports itself dirty, marks the
    // flag read and returns true; otherwise returns whether the flag was read
    // before. The plane's node is never replaced. The given handle is taken
    // over and released before returning.
    bool update(tovra_sdk::Node node);

    const tovra_sdk::Node& node() const { return node_; }
    bool opaque() const { return opaque_ != 0; }
    bool read() const { return read_ != 0; }

private:
    tovra_sdk::Node node_;
    u8 opaque_ = 0;
    u8 read_ = 0;
};

} // namespace ox::tovra
