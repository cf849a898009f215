// A small PNG reader for the tests: it checks each chunk's CRC with a
// CRC-32 of its own (not zlib's, which the writer uses), inflates the
// image data and undoes the filters, so that a picture is checked pixel
// by pixel as a viewer would show it.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "screen_picture/png.h"

namespace test {

// Takes the reflected polynomial one bit at a time, starting from all ones and complementing at
// the end, so the text "123456789" gives CBF43926h. The cast keeps a byte of 80h or more from
// being sign-extended into the upper bits of the CRC.
inline uint32_t BitwiseCrc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

// After a failure the other fields keep what was read up to then, so `error` has to be checked
// first.
struct DecodedPng {
    std::string error;  // empty when the file was read
    std::vector<std::string> chunkTypes;
    uint8_t bitDepth = 0, colourType = 0, interlace = 0;
    screen_picture::Image image;
};

inline DecodedPng DecodePng(const std::string& png) {
    DecodedPng decoded;
    auto fail = [&decoded](const std::string& why) {
        decoded.error = why;
        return decoded;
    };
    // Reads four bytes, highest first, without a bounds check: the caller must know that they are
    // there.
    auto big = [&png](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(png[at]) << 24 | static_cast<uint8_t>(png[at + 1]) << 16 |
                                     static_cast<uint8_t>(png[at + 2]) << 8 | static_cast<uint8_t>(png[at + 3]));
    };
    if (png.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0) return fail("no PNG signature");
    std::string data;
    int width = 0, height = 0;
    for (size_t at = 8; at < png.size();) {
        // Twelve bytes frame every body: length, type and CRC, four each.
        if (at + 12 > png.size()) return fail("a chunk cut short");
        uint32_t length = big(at);
        if (at + 12 + length > png.size()) return fail("a chunk longer than the file");
        // The CRC covers type and body but not the length. For an IHDR at 8 with length 13, this
        // takes bytes 12 to 28, the CRC stands at 29 and the next chunk begins at 33.
        std::string typed = png.substr(at + 4, 4 + length);
        if (BitwiseCrc32(typed) != big(at + 8 + length)) return fail("wrong CRC in chunk " + typed.substr(0, 4));
        std::string type = typed.substr(0, 4), body = typed.substr(4);
        decoded.chunkTypes.push_back(type);
        if (type == "IHDR") {
            if (body.size() != 13) return fail("IHDR of " + std::to_string(body.size()) + " bytes");
            width = static_cast<int>(big(at + 8));
            height = static_cast<int>(big(at + 12));
            decoded.bitDepth = static_cast<uint8_t>(body[8]);
            decoded.colourType = static_cast<uint8_t>(body[9]);
            decoded.interlace = static_cast<uint8_t>(body[12]);
        } else if (type == "IDAT") {
            // One zlib stream may be split over several IDAT chunks, so the bodies are joined
            // before inflating.
            data += body;
        }
        at += 12 + length;
    }
    // Also refuses a file without IHDR, as the bit depth is then still 0.
    if (decoded.bitDepth != 8 || decoded.colourType != 2 || decoded.interlace != 0)
        return fail("not 8-bit RGB without interlace");
    // Each row is a filter byte and three bytes a pixel: 22 bytes for a width of 7.
    const size_t stride = 1 + 3 * static_cast<size_t>(width);
    std::string raw(stride * height, '\0');
    uLongf rawSize = static_cast<uLongf>(raw.size());
    // Too much data makes `uncompress` fail; too little shows only in the size it hands back.
    if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize, reinterpret_cast<const Bytef*>(data.data()),
                   static_cast<uLong>(data.size())) != Z_OK ||
        rawSize != raw.size())
        return fail("the image data do not inflate to its rows");
    decoded.image = screen_picture::Image(width, height);
    // The row above the first counts as zeros.
    std::vector<uint8_t> previous(stride, 0), row(stride, 0);
    for (int y = 0; y < height; ++y) {
        for (size_t k = 0; k < stride; ++k) row[k] = static_cast<uint8_t>(raw[y * stride + k]);
        // Filters of method 0, each byte against its left, upper and
        // upper-left neighbours (3 bytes a pixel).
        for (size_t k = 1; k < stride; ++k) {
            // Bytes 1 to 3 are the first pixel and have no left neighbour. `row` is decoded in
            // place from left to right, so `row[k - 3]` is already a final value.
            int left = k > 3 ? row[k - 3] : 0, up = previous[k], corner = k > 3 ? previous[k - 3] : 0;
            int p = left + up - corner, pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - corner);
            // Type 4 takes the neighbour nearest to `p`, ties going to left, then up: left 100, up
            // 50, corner 60 give p = 90, distances 10, 40, 30, hence left.
            int predictor = row[0] == 0            ? 0
                            : row[0] == 1          ? left
                            : row[0] == 2          ? up
                            : row[0] == 3          ? (left + up) / 2
                            : pa <= pb && pa <= pc ? left
                            : pb <= pc             ? up
                                                   : corner;
            if (row[0] > 4) return fail("filter type " + std::to_string(row[0]));
            // The sum wraps modulo 256, as the filter requires: 250 + 10 gives 4.
            row[k] = static_cast<uint8_t>(row[k] + predictor);
        }
        for (int x = 0; x < width; ++x) decoded.image.At(x, y) = {row[1 + 3 * x], row[2 + 3 * x], row[3 + 3 * x]};
        previous = row;
    }
    return decoded;
}

}  // namespace test
