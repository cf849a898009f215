/*
 * Turns a PSF console font into the 256 code page 437 glyphs that the screen pictures draw with.
 * LoadFont reads the file through zlib and hands the bytes to ParseFont, which takes the glyph
 * layout from the header, checks it, and copies each byte's glyph into the font. Where the file
 * carries a Unicode table, TablePsf1 or TablePsf2 first turns it into a map from character to
 * glyph number, and the copy goes through that map. A failure returns false with the reason in
 * `why`, to which LoadFont adds the path.
 */
#include "screen_picture/console_font.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "rt/cp437.h"

namespace screen_picture {

namespace {

// A console font is a few KiB; a file that goes on past this is none.
constexpr size_t MostBytes = 1 << 20;

// Does not check the length: the caller must know that four bytes lie at `at`. Starting from the
// highest byte, 00 01 00 00 gives 256.
uint32_t LittleEndian(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int k = 3; k >= 0; --k) value = value << 8 | static_cast<uint8_t>(bytes[at + k]);
    return value;
}

// The Unicode table: for each glyph its characters, each as one code
// point (sequences, which combine several, are passed over). Glyph
// numbers by character, the first glyph that names it winning.
using Table = std::map<char32_t, size_t>;

// Entries are 16-bit words, low byte first. FFFFh ends a glyph's list and FFFEh opens its
// sequences, which run to that end, so what follows FFFEh is skipped. An odd last byte is ignored,
// and a table that ends early leaves the remaining glyphs without characters.
void TablePsf1(const std::string& bytes, size_t at, size_t glyphs, Table& table) {
    bool inSequence = false;
    for (size_t glyph = 0; glyph < glyphs && at + 1 < bytes.size(); at += 2) {
        char32_t c = static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8;
        if (c == 0xFFFF) {
            ++glyph;
            inSequence = false;
        } else if (c == 0xFFFE) {
            inSequence = true;
        } else if (!inSequence) {
            table.emplace(c, glyph);
        }
    }
}

// Same scheme as PSF 1, but in UTF-8 with single-byte marks. FFh and FEh never occur in UTF-8, so
// they can be tested before decoding.
void TablePsf2(const std::string& bytes, size_t at, size_t glyphs, Table& table) {
    bool inSequence = false;
    for (size_t glyph = 0; glyph < glyphs && at < bytes.size();) {
        auto lead = static_cast<uint8_t>(bytes[at]);
        if (lead == 0xFF) {
            ++glyph;
            inSequence = false;
            ++at;
            continue;
        }
        if (lead == 0xFE) {
            inSequence = true;
            ++at;
            continue;
        }
        rt::Utf8Character c = rt::DecodeUtf8(bytes.data() + at, bytes.size() - at);
        if (c.code != rt::Malformed && !inSequence) table.emplace(c.code, glyph);
        // Moves on by at least one byte, so that the loop ends even when the decoder reports a
        // length of 0.
        at += c.length > 0 ? c.length : 1;
    }
}

}  // namespace

// The build must define the macro as a string. The header's extern declaration gives this const
// its external linkage.
const char* const DefaultFontPath = TORVI_SCREEN_FONT;

bool ParseFont(const std::string& bytes, Font& font, std::string& why) {
    size_t glyphs = 0, glyphBytes = 0, start = 0;
    int width = 8, height = 0;
    bool hasTable = false, psf2 = false;
    if (bytes.size() >= 4 && bytes.compare(0, 2, "\x36\x04") == 0) {
        uint8_t mode = static_cast<uint8_t>(bytes[2]);
        glyphs = mode & 0x01 ? 512 : 256;
        height = static_cast<uint8_t>(bytes[3]);
        glyphBytes = height;
        hasTable = (mode & 0x06) != 0;
        start = 4;
    } else if (bytes.size() >= 32 && bytes.compare(0, 4, "\x72\xb5\x4a\x86") == 0) {
        psf2 = true;
        // Glyphs begin where the header says it ends, not at a fixed 32.
        start = LittleEndian(bytes, 8);
        hasTable = (LittleEndian(bytes, 12) & 1) != 0;
        glyphs = LittleEndian(bytes, 16);
        glyphBytes = LittleEndian(bytes, 20);
        height = static_cast<int>(LittleEndian(bytes, 24));
        width = static_cast<int>(LittleEndian(bytes, 28));
    } else {
        why = "not a PSF console font";
        return false;
    }
    // These limits also carry the code below: 256 glyphs let every byte index a font without a
    // table, and a glyph size equal to the height makes one byte per scan line. A height too big
    // for int turns negative and is refused here.
    if (width != 8 || height < 1 || height > 32 || glyphBytes != static_cast<size_t>(height) || glyphs < 256 ||
        glyphs > 4096) {
        why = "a font of " + std::to_string(glyphs) + " glyphs of " + std::to_string(width) + "x" +
              std::to_string(height) + " dots; pictures of the screen need 256 or more glyphs 8 dots wide";
        return false;
    }
    // The Unicode table follows the last glyph: a PSF 1 font of 256 glyphs 16 lines high has it at
    // 4 + 256 * 16 = 4100.
    size_t tableStart = start + glyphs * glyphBytes;
    if (bytes.size() < tableStart) {
        why = "the font ends within its glyphs";
        return false;
    }
    Table table;
    if (hasTable) (psf2 ? TablePsf2 : TablePsf1)(bytes, tableStart, glyphs, table);
    // From here on `font` is overwritten, so a missing character leaves it partly filled; callers
    // must not draw with it after false.
    font.height = height;
    font.lines.assign(256 * static_cast<size_t>(height), 0);
    for (size_t byte = 0; byte < 256; ++byte) {
        size_t glyph = byte;
        if (hasTable) {
            // The blank of 00h is drawn as the space of 20h.
            auto found = table.find(rt::Cp437Glyphs[byte]);
            if (found == table.end()) {
                char text[96];
                std::snprintf(text, sizeof text, "the font has no glyph for U+%04X (code page 437 byte %02Xh)",
                              static_cast<unsigned>(rt::Cp437Glyphs[byte]), static_cast<unsigned>(byte));
                why = text;
                return false;
            }
            glyph = found->second;
        }
        // Stays within the bytes because both table readers stop at `glyphs` and the size was
        // checked above. At height 16, byte 41h lands at 65 * 16 = 1040.
        std::memcpy(&font.lines[byte * height], bytes.data() + start + glyph * glyphBytes, glyphBytes);
    }
    return true;
}

bool LoadFont(const std::string& path, Font& font, std::string& why) {
    // zlib reads a plain file as it is, a gzipped one unpacked.
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) {
        why = path + ": " + std::strerror(errno != 0 ? errno : ENOMEM);
        return false;
    }
    std::string bytes;
    char buffer[8192];
    // The loop ends at the end of the file, on an error (negative), or once the limit is passed,
    // which bounds what a small gzipped file can unpack to.
    int got = 0;
    while (bytes.size() <= MostBytes && (got = gzread(file, buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
    int error = 0;
    const char* message = got < 0 ? gzerror(file, &error) : nullptr;
    gzclose(file);
    if (message != nullptr) {
        why = path + ": " + (error == Z_ERRNO ? std::strerror(errno) : message);
        return false;
    }
    if (bytes.size() > MostBytes) {
        why = path + ": longer than a console font can be";
        return false;
    }
    if (!ParseFont(bytes, font, why)) {
        why = path + ": " + why;
        return false;
    }
    return true;
}

}  // namespace screen_picture
