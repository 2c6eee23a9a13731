#pragma once
// The declared range of a camera's resolution, as renderers read it:
// Scene::resolution keeps the value inside the range (NaN at its minimum);
// this tells whether the scene's value needed that, in the words of the
// warning a renderer gives.

#include <ox/string.h>

#include <tovra_sdk/handles.h>

namespace ox::tovra_sdk {

// Empty when the camera's resolution lies in its declared range (32 to
// 100000 in the node library); otherwise the warning naming the node, the
// input, the value and the clamped value it renders at.
String resolutionWarning(const Node& camera);

} // namespace ox::tovra_sdk
