/*
 * Encodes an image as a PNG held in memory. EncodePng lays the rows out as raw bytes, deflates
 * them in one call, and wraps the header and the packed rows in chunks, with AppendChunk supplying
 * each length and CRC. The chunk order matters: IHDR must come first and IEND last.
 */
#include "screen_picture/png.h"

#include <zlib.h>

namespace screen_picture {

namespace {

void AppendBigEndian(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

// A chunk: its length, type and data, and the CRC of type and data.
void AppendChunk(std::string& png, const char type[4], const std::string& data) {
    // Counts the data alone; the four type bytes enter the CRC but not the length.
    AppendBigEndian(png, static_cast<uint32_t>(data.size()));
    std::string typed = std::string(type, 4) + data;
    png += typed;
    AppendBigEndian(png, static_cast<uint32_t>(
                             crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

}  // namespace

std::string EncodePng(const Image& image) {
    std::string header;
    AppendBigEndian(header, static_cast<uint32_t>(image.width));
    AppendBigEndian(header, static_cast<uint32_t>(image.height));
    // The explicit 5 keeps the zero bytes, at which a plain literal would end.
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, filters of method 0, no interlace
    // Each row behind its filter type, 0 (none).
    std::string raw;
    raw.reserve(static_cast<size_t>(image.height) * (1 + 3 * image.width));
    for (int y = 0; y < image.height; ++y) {
        raw.push_back('\0');
        for (int x = 0; x < image.width; ++x) {
            const Rgb& p = image.At(x, y);
            raw.push_back(static_cast<char>(p.red));
            raw.push_back(static_cast<char>(p.green));
            raw.push_back(static_cast<char>(p.blue));
        }
    }
    // Room for the worst case; compress2 then replaces packedSize with the size it used, to which
    // the buffer is cut.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION);
    packed.resize(packedSize);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", packed);
    AppendChunk(png, "IEND", "");
    return png;
}

}  // namespace screen_picture
