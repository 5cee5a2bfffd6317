/*
 * Reads the skin description text into a Description and answers colour questions about it. Parser
 * walks the text line by line, hands the tokens of each directive to Directive and copies ini
 * blocks untouched. The states, items and pic directives work on the family opened last, so their
 * order matters, while palette names are checked after the last line and may be defined later than
 * they are used. The first error ends the reading, and no partly filled description is handed out.
 */
#include "desc.h"

#include <charconv>
#include <set>

namespace skingen {
namespace {

// A new state has to be added here before look, states, items or pic lines accept it. Look()
// relies on "normal" as its fallback.
const std::set<std::string, std::less<>> kStates = {"normal", "over", "pressed", "selected",
                                                    "disabled"};
const std::set<std::string, std::less<>> kFolders = {"skin", "common", "logo", "picture", "res", "app"};

// Runs of blanks and tabs count as one separator, so no token is ever empty and a blank line gives
// an empty list.
std::vector<std::string> Split(std::string_view line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) out.emplace_back(line.substr(start, i - start));
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The whole text must be the number: "12px", "+5", an empty text and a value too large for int all
// give nullopt. "-3" passes, so callers check the range themselves.
std::optional<int> ParseInt(std::string_view s) {
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

bool PlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        // Without the cast, bytes of 0x80 and up would be negative where char is signed, and UTF-8
        // names would be refused as control characters.
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    }
    return true;
}

// A relative path of plain components joined by '/'.
bool PlainRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    size_t start = 0;
    // The test is <= so that the empty component after a trailing slash is looked at too: "a/"
    // reaches start 2 with size 2, and the empty name is refused. "a//b" fails the same way.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (!PlainFileName(path.substr(start, end - start))) return false;
        start = end + 1;
    }
    return true;
}

// A comment starts at a '#' that begins a token, except the colour of a palette line.
std::string_view StripComment(std::string_view line) {
    int token = 0;
    bool palette = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const bool starts = line[i] != ' ' && line[i] != '\t' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t');
        if (!starts) continue;
        ++token;
        // The first token decides the exception. In "palette red #ff0000 # warm" token 3 is kept
        // and the text is cut at token 4. A '#' inside a token, as in "a#b", never starts a
        // comment.
        if (token == 1) palette = line.substr(i, 8) == "palette " || line.substr(i, 8) == "palette\t";
        if (line[i] == '#' && !(palette && token == 3)) return line.substr(0, i);
    }
    return line;
}

// Good for a single Run(), which moves the description out. The text is held as a view and must
// stay alive until Run() returns.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    ParseResult Run() {
        size_t pos = 0;
        while (pos < text_.size()) {
            size_t end = text_.find('\n', pos);
            if (end == std::string_view::npos) end = text_.size();
            std::string_view line = text_.substr(pos, end - pos);
            // Text with CRLF line ends would otherwise carry the '\r' into the last token or into
            // a copied ini line.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            pos = end + 1;
            ++line_;
            // This comes before comment stripping, so blank lines and lines with '#' inside a
            // block are kept as they are.
            if (ini_) {
                // Comparing tokens lets an indented "end" close the block too. An ini file
                // therefore can't contain a line that holds nothing but that word.
                if (Split(line) == std::vector<std::string>{"end"}) {
                    ini_ = nullptr;
                } else {
                    ini_->lines.emplace_back(line);
                }
                continue;
            }
            line = StripComment(line);
            auto tokens = Split(line);
            if (tokens.empty()) continue;
            if (!Directive(tokens)) return Fail();
        }
        if (ini_) {
            error_ = "ini block not closed with end";
            return Fail();
        }
        // Runs after the last line because a look or family may name a colour that a later palette
        // line defines.
        if (!Resolve()) return Fail();
        ParseResult r;
        r.description = std::move(d_);
        return r;
    }

private:
    // Builds the message from error_ and line_, so both must be set before the call. The
    // description stays empty, which is how callers tell failure.
    ParseResult Fail() {
        ParseResult r;
        r.error = "line " + std::to_string(line_) + ": " + error_;
        return r;
    }

    bool Options(const std::vector<std::string>& tokens, size_t from,
                 std::map<std::string, std::string>& out) {
        for (size_t i = from; i < tokens.size(); ++i) {
            // The first '=' splits, so a value may contain more of them or be empty, but a key may
            // not be empty. A repeated key keeps its last value.
            size_t eq = tokens[i].find('=');
            if (eq == std::string::npos || eq == 0) {
                error_ = "expected key=value, got " + tokens[i];
                return false;
            }
            out[tokens[i].substr(0, eq)] = tokens[i].substr(eq + 1);
        }
        return true;
    }

    bool AddPicture(Picture p) {
        if (!family_) {
            error_ = "picture outside a family";
            return false;
        }
        if (!PlainFileName(p.file)) {
            error_ = "bad file name " + p.file;
            return false;
        }
        if (!kStates.contains(p.state)) {
            error_ = "unknown state " + p.state;
            return false;
        }
        // The folder is part of the key, so two families that share a folder can't both write the
        // same file, while equal names in different folders are fine. The comparison is
        // case-sensitive.
        std::string key = family_->folder + "/" + p.file;
        if (!seen_.insert(key).second) {
            error_ = "file named twice: " + p.file;
            return false;
        }
        family_->pictures.push_back(std::move(p));
        return true;
    }

    // Handles one line that has at least one token. On false, error_ holds the reason for Fail().
    bool Directive(const std::vector<std::string>& t) {
        const std::string& verb = t[0];
        if (verb == "palette") {
            if (t.size() != 3) return Bad("palette <name> #rrggbb");
            auto c = ParseHexColor(t[2]);
            if (!c) return Bad("bad colour " + t[2]);
            d_.palette[t[1]] = *c;
            return true;
        }
        if (verb == "look") {
            if (t.size() < 4) return Bad("look <plate> <state> <role>=<colour>...");
            if (!kStates.contains(t[2])) return Bad("unknown state " + t[2]);
            std::map<std::string, std::string> roles;
            if (!Options(t, 3, roles)) return false;
            // Merges into what is there: several look lines for the same plate and state add up,
            // and a role given twice keeps the later colour.
            for (auto& [role, name] : roles) d_.looks[t[1]][t[2]][role] = name;
            return true;
        }
        if (verb == "family") {
            if (t.size() < 5) return Bad("family <id> <folder> <W>x<H> <plate> ...");
            if (!kFolders.contains(t[2])) return Bad("unknown folder " + t[2]);
            size_t x = t[3].find('x');
            if (x == std::string::npos) return Bad("bad size " + t[3]);
            // The first 'x' splits the size: "40x30" gives 40 and 30, while "40x30x2" fails
            // because "30x2" is not a number.
            auto w = ParseInt(std::string_view(t[3]).substr(0, x));
            auto h = ParseInt(std::string_view(t[3]).substr(x + 1));
            if (!w || !h || *w < 1 || *h < 1 || *w > 4096 || *h > 4096) return Bad("bad size " + t[3]);
            Family f;
            f.id = t[1];
            f.folder = t[2];
            f.width = *w;
            f.height = *h;
            f.plate = t[4];
            f.line = line_;
            // A family without a states line has one state with an empty suffix, so its patterns
            // may leave out {state}.
            f.states = {{"", "normal"}};
            if (!Options(t, 5, f.options)) return false;
            d_.families.push_back(std::move(f));
            // push_back may move the vector's elements, so the pointer is taken anew after each
            // added family.
            family_ = &d_.families.back();
            return true;
        }
        if (verb == "states") {
            if (!family_) return Bad("states outside a family");
            if (t.size() < 2) return Bad("states <token>:<state>...");
            // Replaces the default or an earlier list. items lines expand at once, so a states
            // line affects just the items that follow it.
            family_->states.clear();
            for (size_t i = 1; i < t.size(); ++i) {
                // The state is what follows the last colon: "_o:over" gives suffix "_o" and state
                // "over", and ":normal" gives an empty suffix.
                size_t colon = t[i].rfind(':');
                if (colon == std::string::npos) return Bad("expected token:state, got " + t[i]);
                std::string state = t[i].substr(colon + 1);
                if (!kStates.contains(state)) return Bad("unknown state " + state);
                family_->states.emplace_back(t[i].substr(0, colon), state);
            }
            return true;
        }
        if (verb == "items") {
            if (!family_) return Bad("items outside a family");
            if (t.size() < 3) return Bad("items <pattern> <item>[:<glyph>]...");
            const std::string& pattern = t[1];
            if (pattern.find("{item}") == std::string::npos) return Bad("pattern without {item}");
            for (size_t i = 2; i < t.size(); ++i) {
                size_t colon = t[i].find(':');
                // Without a colon, substr(0, npos) is the whole token, and the item name doubles
                // as the glyph name.
                std::string item = t[i].substr(0, colon);
                std::string glyph = colon == std::string::npos ? item : t[i].substr(colon + 1);
                for (auto& [token, state] : family_->states) {
                    std::string name = pattern;
                    // With pattern "btn_{item}{state}.png", item "play" and states ":normal
                    // _o:over", this makes "btn_play.png" and "btn_play_o.png". Just the first
                    // {item} and the first {state} are filled.
                    name.replace(name.find("{item}"), 6, item);
                    if (size_t s = name.find("{state}"); s != std::string::npos) {
                        name.replace(s, 7, token);
                    } else if (family_->states.size() > 1) {
                        // Without {state} each state would produce the same file name. AddPicture
                        // would refuse the second one as a duplicate, but this message tells the
                        // cause.
                        return Bad("pattern without {state} in a family of several states");
                    }
                    if (!AddPicture({name, state, glyph, {}})) return false;
                }
            }
            return true;
        }
        if (verb == "pic") {
            if (t.size() < 4) return Bad("pic <file> <state> <glyph> ...");
            Picture p{t[1], t[2], t[3], {}};
            if (!Options(t, 4, p.options)) return false;
            return AddPicture(std::move(p));
        }
        if (verb == "ini") {
            if (t.size() != 2 || !PlainRelativePath(t[1])) return Bad("ini <relative path>");
            d_.inis.push_back({t[1], {}});
            // Switches Run() to copying lines. The pointer stays valid because no other ini
            // directive is handled until "end" resets it.
            ini_ = &d_.inis.back();
            return true;
        }
        if (verb == "sound") {
            if (t.size() != 4 || !PlainFileName(t[1])) return Bad("sound <file> <kind> <ms>");
            auto ms = ParseInt(t[3]);
            if (!ms || *ms < 50 || *ms > 10000) return Bad("sound length out of 50..10000 ms");
            // size() counts bytes, so a name with UTF-8 letters reaches the limit with fewer
            // characters.
            if (t[1].size() > 31) return Bad("sound name longer than 31 characters");
            d_.sounds.push_back({t[1], t[2], *ms});
            return true;
        }
        return Bad("unknown directive " + verb);
    }

    bool Bad(std::string message) {
        error_ = std::move(message);
        return false;
    }

    // Every colour named by a look, a family or a picture option must exist; every
    // ini line must expand.
    bool Resolve() {
        // Just these keys are taken as palette names. A new colour option has to be added here, or
        // a misspelt colour in it goes unnoticed by this check.
        auto colourOption = [](const std::string& key) {
            return key == "bg" || key == "fg" || key == "tint" || key == "bg2";
        };
        for (auto& [plate, states] : d_.looks) {
            for (auto& [state, roles] : states) {
                for (auto& [role, name] : roles) {
                    if (!d_.palette.contains(name)) {
                        return Bad("look " + plate + " " + state + ": unknown colour " + name);
                    }
                }
            }
        }
        for (auto& f : d_.families) {
            // All lines have been read by now, so the message gets the line where the family was
            // opened, for its pictures too.
            line_ = f.line;
            for (auto& [k, v] : f.options) {
                if (colourOption(k) && !d_.palette.contains(v)) return Bad("unknown colour " + v);
            }
            for (auto& p : f.pictures) {
                for (auto& [k, v] : p.options) {
                    if (colourOption(k) && !d_.palette.contains(v)) return Bad("unknown colour " + v);
                }
            }
        }
        for (auto& ini : d_.inis) {
            for (auto& l : ini.lines) {
                // The expanded text is thrown away: the stored lines keep their ${name} parts, and
                // users of the description expand them again.
                if (!ExpandPalette(d_, l)) return Bad("ini " + ini.path + ": cannot expand " + l);
            }
        }
        return true;
    }

    std::string_view text_;
    Description d_;
    // Family opened last, null before the first one. Points into d_.families.
    Family* family_ = nullptr;
    // Non-null exactly while an ini block is being copied.
    IniFile* ini_ = nullptr;
    std::set<std::string> seen_;
    std::string error_;
    int line_ = 0;
};

}  // namespace

const Rgba* Description::Color(std::string_view name) const {
    auto it = palette.find(std::string(name));
    return it == palette.end() ? nullptr : &it->second;
}

std::optional<Rgba> Description::Look(const std::string& plate, const std::string& state,
                                      const std::string& role) const {
    auto p = looks.find(plate);
    if (p == looks.end()) return std::nullopt;
    // The fallback works per role: if "disabled" sets fg but no bg, asking for its bg returns the
    // bg of "normal". When neither has the role the result is nullopt.
    for (const std::string& s : {state, std::string("normal")}) {
        auto st = p->second.find(s);
        if (st == p->second.end()) continue;
        auto r = st->second.find(role);
        if (r == st->second.end()) continue;
        if (const Rgba* c = Color(r->second)) return *c;
    }
    return std::nullopt;
}

std::optional<Rgba> ParseHexColor(std::string_view text) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
    uint8_t v[4] = {0, 0, 0, 255};
    // Each round reads the two digits after i, so 7 characters fill r, g and b and leave alpha at
    // 255, and 9 also set alpha. "#ff8000" gives 255, 128, 0, 255.
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        int hi = HexDigit(text[i + 1]);
        int lo = HexDigit(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        v[i / 2] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return Rgba{v[0], v[1], v[2], v[3]};
}

std::optional<std::string> ExpandPalette(const Description& d, std::string_view line) {
    std::string out;
    size_t i = 0;
    while (i < line.size()) {
        // A '$' without a brace is copied as plain text.
        if (line[i] == '$' && i + 1 < line.size() && line[i + 1] == '{') {
            size_t close = line.find('}', i + 2);
            if (close == std::string_view::npos) return std::nullopt;
            const Rgba* c = d.Color(line.substr(i + 2, close - i - 2));
            if (!c) return std::nullopt;
            // Alpha is dropped. With bg as #102030, "Back=${bg}" becomes "Back=16,32,48".
            out += std::to_string(c->r) + "," + std::to_string(c->g) + "," + std::to_string(c->b);
            i = close + 1;
        } else {
            out += line[i++];
        }
    }
    return out;
}

ParseResult ParseDescription(std::string_view text) {
    return Parser(text).Run();
}

}  // namespace skingen
