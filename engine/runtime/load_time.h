#pragma once
// The engine's process-wide records: built on the thread that loads the
// module, before any of its functions can be called, released in reverse
// order when it unloads, and never rebuilt in between. Constants are read
// without a lock; each cache has the mutex named beside it, and each mutex
// guards only its own record.
//
// Records of other families live with their owners: the stopwatch frequency
// (runtime/timer.h), the CAM16 defaults (runtime/cam16.h), the assertion
// record (runtime/assertion.h, under assertionMutex below), the orvane stage
// timers (orvane/stage_timers.h).

#include <array>
#include <mutex>
#include <optional>

#include <ox/ds/hashmap.h>
#include <ox/math.h>
#include <ox/string.h>
#include <ox/types.h>
#include <ox/version.h>

namespace ox::tovra {

// 24.6.0.0.
extern const Version engineVersion;

// A box of zero size at the origin (min = max = (0, 0, 0)), not an inverted
// empty box: the starting box of evaluation contexts and solver records.
extern const math::AabbT<double> defaultBbox;

// Taken while the developer-log switch reads TOVRA_LOG_DEV (once).
extern std::mutex devLogMutex;

// Photometric (IES, EULUMDAT) file path -> the message reported for it: a
// file's problem is logged only the first time its path is met.
extern ds::HashMap<String, String> reportedPhotometricFiles;
extern std::mutex reportedPhotometricFilesMutex;

// Guards the soft-assertion counter and its text slots.
extern std::mutex assertionMutex;

// The GPU compute back end's two queue-family indices; absent until device
// selection stores them. Guarded by computeQueueFamilyMutex.
extern std::array<std::optional<u32>, 2> computeQueueFamilies;
extern std::mutex computeQueueFamilyMutex;

// Held during the one-time decode of the internal BSDF tables.
extern std::mutex bsdfTablesMutex;

// Image path -> the image-library error logged for it (logged once per path).
extern ds::HashMap<String, String> reportedImageErrors;
extern std::mutex reportedImageErrorsMutex;

// The Vulkan loader's shared object, opened on first need; its one-time load
// and loaded flag are guarded by vulkanLoadMutex.
extern const String vulkanModuleName;
extern std::mutex vulkanLoadMutex;

// Per thread: the camera node whose "preset" the camera change handler is
// switching to "custom" right now (empty otherwise).
extern thread_local String cameraChangeInProgress;

} // namespace ox::tovra

namespace ox {

// The engine's version, ox::tovra::engineVersion.
Version tovraVersion();

} // namespace ox
