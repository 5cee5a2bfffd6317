#include "foundation/json_helpers.h"

#include <cstring>
#include <memory>
#include <string>

bool JsonGetInt(const Json::Value& value, const char* key, int& out) {
    if (key == nullptr || !value.isObject()) {
        return false;
    }
    const Json::Value* member = value.find(key, key + std::strlen(key));
    // Only the signed integer type counts; a large value parsed into it must fit an int.
    if (member == nullptr || member->type() != Json::intValue || !member->isInt()) {
        return false;
    }
    out = member->asInt();
    return true;
}

namespace {

bool CanHoldMembers(const Json::Value& value) { return value.isNull() || value.isObject(); }

}  // namespace

bool JsonSetInt(Json::Value& value, const char* key, int number) {
    if (key == nullptr || !CanHoldMembers(value)) {
        return false;
    }
    value[key] = Json::Value(number);
    return true;
}

bool JsonSetString(Json::Value& value, const char* key, const char* text) {
    if (key == nullptr || text == nullptr || !CanHoldMembers(value)) {
        return false;
    }
    value[key] = Json::Value(std::string(text));
    return true;
}

bool JsonWriteToBuffer(const Json::Value& value, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) {
        return false;
    }
    buffer[0] = '\0';
    std::string text;
    try {
        Json::FastWriter writer;
        text = writer.write(value);
    } catch (const std::exception&) {
        return false;
    }
    if (text.size() + 1 > size) {
        return false;
    }
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return true;
}

bool JsonParse(const char* text, Json::Value& out) {
    if (text == nullptr || text[0] == '\0') {
        return false;
    }
    // The builder's reader limits nesting depth, so hostile input cannot exhaust
    // the stack; its defaults otherwise match the classic reader's (comments
    // allowed and collected, any root, trailing text ignored).
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    try {
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value parsed;
        const size_t length = std::strlen(text);
        if (!reader->parse(text, text + length, &parsed, nullptr)) {
            return false;
        }
        out = std::move(parsed);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
