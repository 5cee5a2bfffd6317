#pragma once
// The skin description: one text file that holds the palette, the state looks of
// each plate style, the picture families with their names, sizes and glyphs, the
// ini files written from the same palette, and the alarm sounds. Free of Qt so the
// reader can be fuzzed and tested on its own.
//
// Syntax, one directive per line, '#' starts a comment, tokens split at blanks:
//   palette <name> #rrggbb[aa]
//   look <plate> <state> <role>=<palette name>...      state look of a plate style
//   family <id> <folder> <W>x<H> <plate> [<key>=<value>...]
//   states <token>:<state>...        name suffixes of the family (":normal" = none)
//   items <pattern> <item>[:<glyph>]...   {item} and {state} filled for every state
//   pic <file> <state> <glyph> [<key>=<value>...]
//   ini <relative path>              lines up to "end" are copied, ${name} -> r,g,b
//   sound <file> <kind> <milliseconds>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skingen {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

struct Picture {
    std::string file;   // exact file name, letter case kept
    std::string state;  // normal, over, pressed, selected, disabled
    std::string glyph;  // glyph name, "-" for none
    std::map<std::string, std::string> options;
};

struct Family {
    std::string id;
    std::string folder;  // skin, common, logo, picture
    int width = 0;
    int height = 0;
    std::string plate;
    std::map<std::string, std::string> options;
    std::vector<std::pair<std::string, std::string>> states;  // suffix token, state
    std::vector<Picture> pictures;
    int line = 0;
};

struct IniFile {
    std::string path;  // relative to the program folder, '/' separators
    std::vector<std::string> lines;
};

struct Sound {
    std::string file;
    std::string kind;
    int milliseconds = 0;
};

struct Description {
    std::map<std::string, Rgba> palette;
    // plate -> state -> role -> palette name
    std::map<std::string, std::map<std::string, std::map<std::string, std::string>>> looks;
    std::vector<Family> families;
    std::vector<IniFile> inis;
    std::vector<Sound> sounds;

    const Rgba* Color(std::string_view name) const;
    // The look colour of a plate in a state; falls back to the plate's normal state.
    std::optional<Rgba> Look(const std::string& plate, const std::string& state,
                             const std::string& role) const;
};

struct ParseResult {
    std::optional<Description> description;
    std::string error;  // "line N: ..." when the text is not a valid description
};

// Reads a description. Every palette reference must resolve, every size must be
// 1..4096 on each side, names must be plain file names (no folder parts), and a
// file name may appear only once per folder.
ParseResult ParseDescription(std::string_view text);

// Fills ${name} with "r,g,b" of the palette colour; nullopt when a name is unknown
// or a brace is left open.
std::optional<std::string> ExpandPalette(const Description& d, std::string_view line);

// "#rrggbb" or "#rrggbbaa".
std::optional<Rgba> ParseHexColor(std::string_view text);

}  // namespace skingen
