// A test plug-in with its mandatory and its optional export.
#define FDPLUG_EXPORT extern "C" __attribute__((visibility("default")))

FDPLUG_EXPORT int FDPLUG_Initialize() { return 11; }
FDPLUG_EXPORT int FDPLUG_Optional() { return 22; }
