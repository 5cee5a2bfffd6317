// Feeds arbitrary text to the JSON parse helper and through the other helpers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/json_helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Json::Value value;
    if (JsonParse(text.c_str(), value)) {
        int number = 0;
        JsonGetInt(value, "Command", number);
        JsonSetInt(value, "Command", number);
        JsonSetString(value, "Session", text.c_str());
        char buffer[512];
        JsonWriteToBuffer(value, buffer, sizeof(buffer));
    }
    return 0;
}
