#pragma once
// The module is a guest in a host process that may carry its own copies of our
// dependencies: everything is built hidden and only the public interface is exported.

#if defined(_WIN32)
#define OX_API __declspec(dllexport)
#define OX_C_API extern "C" __declspec(dllexport)
#else
#define OX_API __attribute__((visibility("default")))
#define OX_C_API extern "C" __attribute__((visibility("default")))
#endif
