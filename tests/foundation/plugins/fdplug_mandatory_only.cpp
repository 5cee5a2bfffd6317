// A test plug-in with the mandatory export alone.
#define FDPLUG_EXPORT extern "C" __attribute__((visibility("default")))

FDPLUG_EXPORT int FDPLUG_Initialize() { return 44; }
