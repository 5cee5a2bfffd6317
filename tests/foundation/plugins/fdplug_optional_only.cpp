// A test plug-in that lacks the mandatory export.
#define FDPLUG_EXPORT extern "C" __attribute__((visibility("default")))

FDPLUG_EXPORT int FDPLUG_Optional() { return 33; }
