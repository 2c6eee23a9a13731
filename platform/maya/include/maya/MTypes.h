#pragma once
// Basic types shared by the host API headers.
#include <cstdint>

// The stand-in is one shared library; its classes must be visible to the
// module that links it even when that module builds with hidden visibility.
#if defined(_WIN32)
#define TOVRA_HOST_API
#else
#define TOVRA_HOST_API __attribute__((visibility("default")))
#endif

// The host API version a module is built against (year, then release).
#define MAYA_API_VERSION 20250000

// The plug-in's entry points, found by the host under their C names.
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

typedef std::uint64_t MCallbackId;
typedef std::uintptr_t MUintPtrSz;

typedef short short2[2];
typedef short short3[3];
typedef int int2[2];
typedef int int3[3];
typedef float float2[2];
typedef float float3[3];
typedef double double2[2];
typedef double double3[3];
typedef double double4[4];

class MObject;
class MString;
class MStatus;

// Creator of a node, command, behaviour or renderer: a new instance.
typedef void* (*MCreatorFunction)();
// Attribute definition of a node type, run once when the type is registered.
typedef MStatus (*MInitializeFunction)();
