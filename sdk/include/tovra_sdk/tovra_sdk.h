#pragma once
// Umbrella header: the whole public interface of the scene SDK.

#include <ox/ox.h>
