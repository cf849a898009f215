#include "sim/dos_names.h"

#include <cstring>
#include <string_view>

namespace sim::dos_names {

namespace {

constexpr size_t NameLength = 8, ExtensionLength = 3;
// What DOS does not allow in a name, besides control characters and the
// separators.
constexpr const char* NotInNames = "\"[]|<>+=;,:";
constexpr const char* Devices[] = {"NUL",  "CON",  "AUX",  "PRN",  "CLOCK$", "COM1",
                                   "COM2", "COM3", "COM4", "LPT1", "LPT2",   "LPT3"};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The part `raw` as DOS keeps it, in `kept`; false when DOS refuses it.
bool KeepPart(std::string_view raw, std::string& kept) {
    size_t dot = raw.find('.');
    std::string_view name = raw.substr(0, dot);
    std::string_view extension = dot == std::string_view::npos ? "" : raw.substr(dot + 1);
    if (name.empty() || extension.find('.') != std::string_view::npos) return false;
    for (char c : raw)
        if (static_cast<unsigned char>(c) < 0x20 || (c != '.' && std::strchr(NotInNames, c) != nullptr)) return false;
    // DOS keeps a name in the blank-padded fields of a directory entry:
    // what is cut off beyond a field's length goes, and so do the blanks
    // at its end ("EXIST .TXT" is EXIST.TXT); a blank inside stays.
    auto field = [](std::string_view text, size_t length) {
        std::string padded;
        for (size_t i = 0; i < text.size() && i < length; ++i) padded.push_back(Upper(text[i]));
        while (!padded.empty() && padded.back() == ' ') padded.pop_back();
        return padded;
    };
    kept = field(name, NameLength);
    if (kept.empty()) return false;
    // A trailing dot ("DIR.") leaves no extension.
    std::string kept_extension = field(extension, ExtensionLength);
    if (!kept_extension.empty()) kept += '.' + kept_extension;
    return true;
}

bool IsDevice(std::string_view part) {
    // The comparison is exact, so the part must already be in upper case, as KeepPart leaves it.
    std::string_view name = part.substr(0, part.find('.'));
    for (const char* device : Devices)
        if (name == device) return true;
    return false;
}

// The next piece between separators from `at` on (a view into `text`),
// empty at the end; `at` moves past it.
std::string_view NextPiece(std::string_view text, size_t& at) {
    while (at < text.size() && IsSeparator(text[at])) ++at;
    size_t start = at;
    while (at < text.size() && !IsSeparator(text[at])) ++at;
    return text.substr(start, at - start);
}

// "AB*" as DOS keeps a wildcard: the rest of its field in "?".
std::string Expanded(const std::string& field, size_t length) {
    size_t star = field.find('*');
    if (star == std::string::npos) return field;
    return field.substr(0, star) + std::string(length - star, '?');
}

}  // namespace

Name Resolve(const std::string& text, const Context& context) {
    Name name;
    if (text.size() > MostNameCharacters) {
        name.error = 3;
        return name;
    }
    if (text.empty()) {
        name.error = 2;
        return name;
    }
    std::string_view rest = text;
    name.drive = Upper(context.currentDrive);
    if (rest.size() >= 2 && rest[1] == ':') {
        name.drive = Upper(rest[0]);
        rest.remove_prefix(2);
    }
    // This also guards the index into `directories` below, which has 26 entries.
    if (name.drive < 'A' || name.drive > 'Z' || context.drives.find(name.drive) == std::string::npos) {
        name.error = 3;
        return name;
    }
    // A name without a leading separator goes on from the drive's current
    // directory.
    name.parts.reserve(4);
    if (rest.empty() || !IsSeparator(rest[0])) {
        std::string_view directory = context.directories[name.drive - 'A'];
        size_t at = 0;
        for (std::string_view part = NextPiece(directory, at); !part.empty(); part = NextPiece(directory, at))
            name.parts.emplace_back(part);
    }
    size_t at = 0;
    std::string_view next = NextPiece(rest, at);
    // A name of separators only, the root, has no piece and does not count as having a trailing
    // separator.
    name.trailingSeparator = !next.empty() && IsSeparator(rest.back());
    while (!next.empty()) {
        std::string_view piece = next;
        // Reading one piece ahead tells whether this one is the last. In "DIR\" the piece DIR does
        // not count as last, so it may not hold a wildcard and is not taken for a device.
        next = NextPiece(rest, at);
        bool last = next.empty() && !name.trailingSeparator;
        if (piece == ".") continue;
        if (piece == "..") {
            if (!name.parts.empty()) name.parts.pop_back();
            continue;
        }
        std::string kept;
        bool wildcard = piece.find_first_of("*?") != std::string_view::npos;
        if (!KeepPart(piece, kept) || (wildcard && !last)) {
            // A bad final name reads as "file not found", a bad directory as "path not found":
            // "A\B?" is accepted, "A?\B" gives 3.
            name.error = last ? 2 : 3;
            return name;
        }
        name.parts.push_back(kept);
        if (last) {
            name.wildcard = wildcard;
            name.device = IsDevice(kept);
        }
    }
    return name;
}

std::string Canonical(const Name& name, bool cdromExtensionDrive) {
    // Directories and extension are left out: "NUL.TXT" in C:\DIR gives "C:/NUL".
    if (name.device) return std::string(1, name.drive) + ":/" + name.parts.back().substr(0, name.parts.back().find('.'));
    std::string path;
    for (const std::string& part : name.parts) {
        size_t dot = part.find('.');
        path += "\\" + Expanded(part.substr(0, dot), NameLength);
        if (dot != std::string::npos) path += "." + Expanded(part.substr(dot + 1), ExtensionLength);
    }
    if (path.empty()) path = "\\";
    if (cdromExtensionDrive) return std::string("\\\\") + name.drive + ".\\A." + path;
    return std::string(1, name.drive) + ":" + path;
}

ParsedFcbName ParseFcbName(std::string_view text, uint8_t flags, const std::string& drives,
                           std::array<uint8_t, 12> fcb) {
    ParsedFcbName parsed;
    size_t at = 0;
    auto here = [&]() -> char { return at < text.size() ? text[at] : '\0'; };
    auto skipBlanks = [&] {
        while (here() == ' ' || here() == '\t') ++at;
    };
    auto separator = [](char c) { return c != '\0' && std::strchr(":.;,=+", c) != nullptr; };
    // What ends a name or an extension: a separator, a blank or control
    // character, and the characters no name holds.
    auto terminator = [&](char c) {
        return static_cast<unsigned char>(c) <= ' ' || separator(c) || std::strchr("\"/[]<>|", c) != nullptr;
    };
    skipBlanks();
    if ((flags & fcbparse::SkipSeparator) && separator(here())) {
        ++at;
        skipBlanks();
    }
    bool wildcard = false;
    if (at + 1 < text.size() && text[at + 1] == ':' && Upper(text[at]) >= 'A' && Upper(text[at]) <= 'Z') {
        char letter = Upper(text[at]);
        at += 2;
        if (drives.find(letter) == std::string::npos) {
            parsed.result = 0xFF;
            fcb[0] = 0;
        } else {
            fcb[0] = static_cast<uint8_t>(letter - 'A' + 1);
        }
    } else if (!(flags & fcbparse::KeepDrive)) {
        fcb[0] = 0;
    }
    // One field: its characters up to a terminator, in upper case, the
    // ones beyond its length read and dropped; "*" fills the rest with
    // "?". A field that the text does not give stays as it was when its
    // flag says so, else blank.
    auto field = [&](size_t first, size_t length, bool keep) {
        bool given = !terminator(here());
        if (!given && keep) return;
        for (size_t i = 0; i < length; ++i) fcb[first + i] = ' ';
        size_t stored = 0;
        while (!terminator(here())) {
            char c = Upper(here());
            ++at;
            if (c == '*') {
                wildcard = true;
                for (; stored < length; ++stored) fcb[first + stored] = '?';
                continue;
            }
            if (c == '?') wildcard = true;
            if (stored < length) fcb[first + stored++] = static_cast<uint8_t>(c);
        }
    };
    field(1, NameLength, flags & fcbparse::KeepName);
    if (here() == '.') {
        ++at;
        field(1 + NameLength, ExtensionLength, false);
    } else if (!(flags & fcbparse::KeepExtension)) {
        for (size_t i = 0; i < ExtensionLength; ++i) fcb[1 + NameLength + i] = ' ';
    }
    if (parsed.result == 0 && wildcard) parsed.result = 1;
    parsed.fcb = fcb;
    parsed.consumed = at;
    return parsed;
}

}  // namespace sim::dos_names
