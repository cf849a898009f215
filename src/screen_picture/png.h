// A picture in 8-bit RGB and the PNG file that holds it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace screen_picture {

struct Rgb {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};

struct Image {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;  // row by row, from the top left

    Image() = default;
    Image(int w, int h, Rgb fill = {}) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    Rgb& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    const Rgb& At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The PNG file's bytes: an RGB picture of 8 bits a channel, not
// interlaced, each row unfiltered, the rows deflated by zlib.
std::string EncodePng(const Image& image);

}  // namespace screen_picture
