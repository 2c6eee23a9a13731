#pragma once
// The render instance lives with the render scene; this header forwards there.
#include "engine/scene/render_instance.h"
