#pragma once
// Small helpers over jsoncpp for the commands and replies that carry JSON text.
// Keys and string values are narrow texts as the caller supplies them. None of
// them throws, whatever the input.
#include <json/json.h>

#include <cstddef>

// True, with the member's value in `out`, when `value` is an object with a
// member `key` of the signed integer type whose value fits an int; false
// otherwise (missing, unsigned, real, boolean, string, array, object, or out of
// range), leaving `out` unchanged.
bool JsonGetInt(const Json::Value& value, const char* key, int& out);

// Sets (or adds) the member `key` to a signed integer. False, changing nothing,
// when `value` is neither an object nor null, or the key is null.
bool JsonSetInt(Json::Value& value, const char* key, int number);

// Sets (or adds) the member `key` to a copy of `text`. False, changing nothing,
// when `value` is neither an object nor null, or the key or the text is null.
bool JsonSetString(Json::Value& value, const char* key, const char* text);

// Writes `value` as compact JSON (with its closing line feed) into `buffer` and
// terminates it. When the text and its terminator do not fit in `size` bytes,
// nothing is cut: the buffer holds an empty text and the result is false.
bool JsonWriteToBuffer(const Json::Value& value, char* buffer, size_t size);

// Parses `text` (comments allowed and kept) into `out`. False for a null or empty
// text and for a text that does not parse; `out` is changed only on success.
bool JsonParse(const char* text, Json::Value& out);
