#pragma once
// Helpers of the map object dialogs: colours as six hex digits, the points of a
// new object, the title and coordinate texts, and the point lists of a line record.
#include <cstdint>
#include <string>
#include <utility>

#include "fleetbase/map/map_records.h"
#include "marker_radius.h"

// "RRGGBB" read as 0xRRGGBB and turned into 0x00BBGGRR (red in the low byte).
uint32_t ColorRefFromText(const char* text);
// "%02X%02X%02X" of red, green and blue.
std::string ColorTextOf(uint32_t colorRef);

inline constexpr size_t kLineListOffset = 672, kLineListBytes = 110000;
char* LineLongitudes(_tagGPSMapLine& line);
char* LineLatitudes(_tagGPSMapLine& line);
const char* LineLongitudes(const _tagGPSMapLine& line);
const char* LineLatitudes(const _tagGPSMapLine& line);
// The 672-byte head of a line laid out as a marker record.
_tagGPSMapMarker LineHead(const _tagGPSMapLine& line);
void SetLineHead(_tagGPSMapLine& line, const _tagGPSMapMarker& head);

// Copies at most `max` bytes of `text` into a zero-filled field of `size` bytes.
void PutField(char* field, size_t size, const std::string& text, size_t max);

// A new marker drawn on the map: class `type`, both lists (at most 255 bytes each),
// the extra text into the colour field (at most 9 bytes) and, for a circle (10), the
// radius = the extra text's integer value. Edit flag 0.
void SetNewMarker(_tagGPSMapMarker& marker, int type, const std::string& lons, const std::string& lats,
                  const std::string& extra);
// A new line: its type and colour in the head, both lists (at most 109999 bytes each).
void SetNewLine(_tagGPSMapLine& line, int type, const std::string& lons, const std::string& lats,
                const std::string& colour);

// The title's text number: kind 1 by class (1, 2, 3, 10; 0 for another), kind 2 69414.
int MarkerTitleTextId(int kind, int type);
// The two coordinate edits: a point or circle shows its lists as stored; other
// objects show "first lon,first lat" and "last lon,last lat" when both lists have
// items, else empty texts.
std::pair<std::string, std::string> CoordinateTexts(int kind, int type, const std::string& lons,
                                                    const std::string& lats);
// Leading and trailing blanks removed.
std::string TrimBlanks(const std::string& text);
