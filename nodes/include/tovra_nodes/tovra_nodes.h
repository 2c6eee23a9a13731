#pragma once
// The core node library. Its node types are reached through the scene like
// those of any node library: the scene binds their exported procedures by
// name. This header only names the library-wide functions it exports.

extern "C" {
// One-time set-up of the library (the shared image cache); true.
bool libInit();
// Counterpart of libInit; the shared state stays for the process; true.
bool libFree();
// Present in the module that carries the core node library.
bool tovraCoreNodesLinked();
}
