/*
 * Turns the screens of two finished runs into one PNG and hands back a line of text for the
 * failure message. The font is loaded first and kept for later calls; then the file name is made
 * from the running test, and the two pictures are drawn, joined, encoded and written. A font that
 * does not load or a file that cannot be written gives a reason in place of the path.
 */
#include "support/screen_pictures.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>

#include "screen_picture/console_font.h"
#include "screen_picture/screen_picture.h"

namespace test {

std::string PictureOfTwoScreens(const sim::RunResult& left, const sim::RunResult& right, const char* leftName,
                                const char* rightName) {
    static screen_picture::Font font;
    static std::string fontMissing;
    // A height of 0 means no font yet. A failed load leaves its reason in fontMissing, so later
    // calls return it without another attempt.
    if (font.height == 0 && fontMissing.empty() &&
        !screen_picture::LoadFont(screen_picture::DefaultFontPath, font, fontMissing) && fontMissing.empty())
        fontMissing = "the font did not load";
    if (!fontMissing.empty()) return "no picture of the screens: " + fontMissing;

    // Suite.Name, a parameter's slash a dot; a second failure in the same
    // test gets a number of its own, a later run of the tests the same.
    const ::testing::TestInfo* running = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = running != nullptr ? std::string(running->test_suite_name()) + "." + running->name() : "screen";
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') c = '.';
    std::filesystem::path folder = TORVI_TEST_OUTPUT;
    std::error_code error;
    // With an error code this does not throw; a folder still missing shows when the file is
    // checked.
    std::filesystem::create_directories(folder, error);
    static std::map<std::string, int> failures;
    int n = ++failures[name];
    std::filesystem::path path = folder / (name + (n > 1 ? "-" + std::to_string(n) : "") + ".png");

    std::string png = screen_picture::EncodePng(screen_picture::SideBySide(screen_picture::DrawRunScreen(left, font),
                                                                           screen_picture::DrawRunScreen(right, font)));
    std::ofstream file(path, std::ios::binary);
    file.write(png.data(), static_cast<std::streamsize>(png.size()));
    // Closing flushes the buffer, so a late write error is seen below.
    file.close();
    if (!file) return "no picture of the screens: cannot write " + path.string();
    return std::string("the screens side by side (") + leftName + " | " + rightName + "): " + path.string();
}

}  // namespace test
