// A module that is not a plug-in: it has no entry points.
extern "C" __attribute__((visibility("default"))) int notAPlugin() { return 1; }
