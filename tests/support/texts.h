// The user texts that these tests and the DOSBox tests (tests/dos) both
// expect, kept once in tests/texts (UTF-8, one line of text a line).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace test {

// The lines of tests/texts/`file`; a file that cannot be read ends the
// tests at once, as no expectation can stand without it.
inline std::vector<std::string> TextLines(const std::string& file) {
    std::ifstream in(std::string(TORVI_TEST_TEXTS) + "/" + file);
    if (!in) {
        std::fprintf(stderr, "cannot read %s/%s\n", TORVI_TEST_TEXTS, file.c_str());
        std::abort();
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace test
