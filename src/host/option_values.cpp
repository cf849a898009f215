/*
 * Turns the text of one option value into a number, a drive, a list of drive answers, code page
 * 437 text or keystrokes. The parsers share no state, and the longer syntaxes are built on the
 * plain number readers. Digits and length are checked before std::stoul or std::stoull runs, so
 * that bad text gives false and not an exception. A caller must not use the outputs after false,
 * since some parsers have written part of them by then. The simple parsers leave the message to
 * the caller, while the conversion to code page 437 and the splitting of keys also give a reason.
 */
#include "host/option_values.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>

#include "harness/cp437.h"
#include "harness/key_names.h"
#include "sim/machine.h"

namespace host {

// The folder is whatever follows the second character, further '=' signs included, and the letter
// is stored in upper case: "e=cd=1" gives E and "cd=1". When a required folder is empty, the
// letter and the folder have already been written to `drive` by the time this returns false.
bool DriveSpec(const std::string& value, sim::Drive& drive, bool folderRequired) {
    if (value.size() < 2 || value[1] != '=' || !std::isalpha(static_cast<unsigned char>(value[0]))) return false;
    drive.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
    drive.hostFolder = value.substr(2);
    return !folderRequired || !drive.hostFolder.empty();
}

// "2.23" as 0217h: major and minor, the minor in two decimal digits.
bool VersionSpec(const std::string& value, std::optional<uint16_t>& version) {
    if (value == "none") {
        version.reset();
        return true;
    }
    size_t dot = value.find('.');
    // One to three digits before the dot and exactly two after it: "10.05" has its dot at 2 and
    // size 5, and becomes 0A05h. "2.1" is refused, as it could mean 2.01 or 2.10.
    if (dot == std::string::npos || dot == 0 || dot > 3 || value.size() != dot + 3) return false;
    // Skips just the first dot, so a second one, as in "1..5", fails as a non-digit.
    for (size_t i = 0; i < value.size(); ++i)
        if (i != dot && !std::isdigit(static_cast<unsigned char>(value[i]))) return false;
    unsigned major = static_cast<unsigned>(std::stoul(value.substr(0, dot)));
    unsigned minor = static_cast<unsigned>(std::stoul(value.substr(dot + 1)));
    // Three digits reach 999, but the major must fit the high byte. The minor is at most 99 and
    // cannot spill into it.
    if (major > 255) return false;
    version = static_cast<uint16_t>(major << 8 | minor);
    return true;
}

// A decimal number up to 65535.
bool WordSpec(const std::string& value, uint16_t& word) {
    // Five digits at most keep std::stoul from overflowing; the range test below then drops 65536
    // to 99999. Leading zeros count as digits, so "000001" is refused. `word` is left alone on
    // failure.
    if (value.empty() || value.size() > 5) return false;
    for (char c : value)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    unsigned long number = std::stoul(value);
    if (number > 0xFFFF) return false;
    word = static_cast<uint16_t>(number);
    return true;
}

// "N,FIRST": FIRST a drive letter (colon optional) or a drive number.
bool DrivesSpec(const std::string& value, uint16_t& count, uint16_t& first) {
    size_t comma = value.find(',');
    if (comma == std::string::npos || !WordSpec(value.substr(0, comma), count)) return false;
    std::string drive = value.substr(comma + 1);
    // A letter becomes a drive number counted from A: "1,e:" gives count 1 and first 4. Other text
    // goes on to WordSpec, so "26,0" gives first 0.
    if ((drive.size() == 1 || (drive.size() == 2 && drive[1] == ':')) &&
        std::isalpha(static_cast<unsigned char>(drive[0]))) {
        first = static_cast<uint16_t>(std::toupper(static_cast<unsigned char>(drive[0])) - 'A');
        return true;
    }
    return WordSpec(drive, first);
}

// A decimal number up to 2^32 - 1.
bool NumberSpec(const std::string& value, uint32_t& number) {
    // Ten digits go up to 9999999999, which a 64-bit number holds, so the conversion cannot throw
    // and the limit can be tested afterwards.
    if (value.empty() || value.size() > 10) return false;
    for (char c : value)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    unsigned long long n = std::stoull(value);
    if (n > 0xFFFFFFFFull) return false;
    number = static_cast<uint32_t>(n);
    return true;
}

// A tick count: a number, or a time of day HH:MM:SS as the BIOS counts it
// (1193182 / 65536 ticks a second).
bool StartTicksSpec(const std::string& value, uint32_t& ticks) {
    // Without a colon the value is a plain count. NumberSpec stores it before the comparison with
    // a day's ticks, so `ticks` may hold a number that is too large when this returns false.
    if (value.find(':') == std::string::npos) return NumberSpec(value, ticks) && ticks < sim::timing::TicksPerDay;
    unsigned hours = 0, minutes = 0, seconds = 0;
    char rest = 0;
    // The last %c must find nothing: exactly three conversions mean that no text is left after the
    // seconds. "1:02:034" has the right size, but its 4 makes a fourth conversion and is refused.
    if (value.size() != 8 || std::sscanf(value.c_str(), "%2u:%2u:%2u%c", &hours, &minutes, &seconds, &rest) != 3 ||
        hours > 23 || minutes > 59 || seconds > 59)
        return false;
    // The product needs 64 bits: 01:00:00 is 3600 seconds or 4295455200 timer clocks, already past
    // 2^32. Divided by 65536 that is tick 65543, the fraction dropped.
    uint64_t second = hours * 3600ull + minutes * 60ull + seconds;
    ticks = static_cast<uint32_t>(second * 1193182ull / sim::timing::TimerClocksPerTick);
    return true;
}

namespace {

// The names are compared exactly, in lower case; an unknown one gives no value, which AnswersSpec
// turns into false.
std::optional<sim::CdRequest> RequestKind(const std::string& name) {
    static const std::pair<const char*, sim::CdRequest> kinds[] = {
        {"status", sim::CdRequest::DriveStatus}, {"info", sim::CdRequest::AudioDiskInfo},
        {"eject", sim::CdRequest::Eject},        {"reset", sim::CdRequest::Reset},
        {"close", sim::CdRequest::CloseTray},
    };
    for (const auto& [n, kind] : kinds)
        if (name == n) return kind;
    return std::nullopt;
}

}  // namespace

// "KIND=A,B,...": the answers to one kind of request.
bool AnswersSpec(const std::string& value, sim::CdRequest& kind, std::vector<sim::CdAnswer>& answers) {
    size_t equals = value.find('=');
    if (equals == std::string::npos) return false;
    std::optional<sim::CdRequest> named = RequestKind(value.substr(0, equals));
    if (!named) return false;
    kind = *named;
    // The added comma closes the last item too, so that the loop needs no special case for it. An
    // empty list, or a comma at the end, yields an empty item, which no branch below accepts.
    std::string list = value.substr(equals + 1) + ",";
    for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos; at = comma + 1) {
        std::string item = list.substr(at, comma - at);
        uint16_t code = 0;
        // Answers are appended to what the caller's vector holds, and those before a bad item stay
        // in it on failure. "status=ok,2,w8102" appends the drive's own answer, error 2 and the
        // status word 8102h.
        if (item == "ok") {
            answers.push_back(sim::CdAnswer::Own());
        } else if (item == "refused") {
            answers.push_back(sim::CdAnswer::Refused());
        } else if (item.size() == 5 && item[0] == 'w' &&
                   item.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
            answers.push_back(sim::CdAnswer::Word(static_cast<uint16_t>(std::stoul(item.substr(1), nullptr, 16))));
        } else if (WordSpec(item, code) && code <= 0xFF) {
            answers.push_back(sim::CdAnswer::Error(static_cast<uint8_t>(code)));
        } else {
            return false;
        }
    }
    return true;
}

// `text` (UTF-8) in code page 437, as the PC holds it; false, with the
// reason, for a character that the code page does not have or bytes that
// are no UTF-8, which would otherwise turn into another character unseen.
bool Cp437Text(const std::string& text, std::string& cp437, const std::string& what, std::string& why) {
    cp437.clear();
    for (size_t at = 0; at < text.size();) {
        auto lead = static_cast<unsigned char>(text[at]);
        // The high bits of the first byte give the length of the sequence. Stray continuation
        // bytes and the leads of four-byte sequences get 0 and are refused; the characters of code
        // page 437 need at most three bytes.
        size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
        // The length is compared with the text's end before the following bytes are read, so a
        // sequence cut short is refused without reading past it.
        bool whole = length > 0 && at + length <= text.size();
        for (size_t k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(text[at + k]) & 0xC0) == 0x80;
        std::string character = whole ? harness::Utf8ToCp437(text.substr(at, length)) : "?";
        // A "?" that came from several bytes means that the character has no equivalent. A real
        // question mark is one byte long and passes.
        if (length > 1 && character == "?") whole = false;
        if (!whole) {
            why = what + " has a character that code page 437 does not have:" + (text[0] == ' ' ? "" : " ") + text;
            return false;
        }
        cp437 += character;
        at += length;
    }
    return true;
}

// "TICK:KEYS" or "TEXT:KEYS": split at the first colon for a tick, at the
// last one for a text.
bool WhenAndKeys(const std::string& value, bool text, std::string& when, std::vector<sim::Keystroke>& keys,
                 std::string& why) {
    // The keys may hold colons after a tick, the text may hold them before its keys: "100:a:b"
    // splits into "100" and "a:b", "Disk: ready:y" into "Disk: ready" and "y".
    size_t colon = text ? value.rfind(':') : value.find(':');
    if (colon == std::string::npos || colon == 0) {
        why = "takes " + std::string(text ? "TEXT" : "TICK") + ":KEYS, not " + value;
        return false;
    }
    when = value.substr(0, colon);
    std::optional<std::vector<sim::Keystroke>> typed = harness::KeysFromText(value.substr(colon + 1), &why);
    if (!typed) return false;
    // A value that ends at its colon parses as no keys at all and would make an event that types
    // nothing. `keys` is assigned only after this test, but `when` is already set.
    if (typed->empty()) {
        why = "no keys after the colon: " + value;
        return false;
    }
    keys = *typed;
    return true;
}

}  // namespace host
