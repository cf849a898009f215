// ShortString: a text of at most 255 code page 437 bytes with an 8-bit length.
// Every name, path, message and list value of the programs is one. Anything
// that would make it longer than 255 characters is cut at 255.
#pragma once

#include <stdint.h>

namespace rt {

class ShortString {
public:
    static constexpr uint8_t Capacity = 255;

    // The characters past the length are never read: no need to clear them
    // at run time. A global clears them when initialised at compile time, so
    // that it is constant-initialised and needs no start-up code.
    constexpr ShortString() : length_(0) {
        if (__builtin_is_constant_evaluated())
            for (char& c : text_) c = '\0';
    }
    // From a zero-terminated literal; cut at 255 characters.
    constexpr ShortString(const char* text) : ShortString() { Append(text); }

    constexpr uint8_t Length() const { return length_; }
    constexpr bool IsEmpty() const { return length_ == 0; }
    // Character at 0-based position `index`; 0 outside the text.
    constexpr char operator[](uint8_t index) const { return index < length_ ? text_[index] : '\0'; }
    constexpr char Last() const { return length_ > 0 ? text_[length_ - 1] : '\0'; }
    constexpr const char* Data() const { return text_; }
    constexpr char* MutableData() { return text_; }

    constexpr void Clear() { length_ = 0; }
    // Sets the length to `length` (at most the current one or the capacity);
    // for writers that fill MutableData() themselves.
    constexpr void SetLength(uint8_t length) { length_ = length; }
    constexpr void Set(uint8_t index, char c) {
        if (index < length_) text_[index] = c;
    }

    constexpr ShortString& Append(char c) {
        if (length_ < Capacity) text_[length_++] = c;
        return *this;
    }
    constexpr ShortString& Append(const char* text) {
        while (*text != '\0' && length_ < Capacity) text_[length_++] = *text++;
        return *this;
    }
    constexpr ShortString& Append(const ShortString& other) {
        for (uint8_t i = 0; i < other.length_ && length_ < Capacity; ++i) text_[length_++] = other.text_[i];
        return *this;
    }
    constexpr ShortString& operator+=(const ShortString& other) { return Append(other); }
    constexpr ShortString& operator+=(const char* text) { return Append(text); }
    constexpr ShortString& operator+=(char c) { return Append(c); }

    // Removes `count` characters from the front; none leaves the text as
    // it is, without moving it onto itself (trimming removes none from most
    // lines).
    constexpr void DeleteFront(uint8_t count) {
        if (count == 0) return;
        if (count >= length_) {
            length_ = 0;
            return;
        }
        for (uint8_t i = count; i < length_; ++i) text_[i - count] = text_[i];
        length_ = static_cast<uint8_t>(length_ - count);
    }

    constexpr bool operator==(const ShortString& other) const {
        if (length_ != other.length_) return false;
        for (uint8_t i = 0; i < length_; ++i)
            if (text_[i] != other.text_[i]) return false;
        return true;
    }

    // 0-based position of the first `c`, or -1.
    constexpr int Find(char c) const {
        for (uint8_t i = 0; i < length_; ++i)
            if (text_[i] == c) return i;
        return -1;
    }
    // 0-based position of the first occurrence of `pattern`, or -1. An empty
    // pattern is found at 0.
    constexpr int Find(const ShortString& pattern) const {
        if (pattern.length_ > length_) return -1;
        for (int start = 0; start + pattern.length_ <= length_; ++start) {
            uint8_t i = 0;
            while (i < pattern.length_ && text_[start + i] == pattern.text_[i]) ++i;
            if (i == pattern.length_) return start;
        }
        return -1;
    }
    // Out of line: its copies cost more than the calls.
    [[gnu::noinline]] constexpr bool StartsWith(const ShortString& prefix) const {
        if (prefix.length_ > length_) return false;
        for (uint8_t i = 0; i < prefix.length_; ++i)
            if (text_[i] != prefix.text_[i]) return false;
        return true;
    }

private:
    uint8_t length_;
    char text_[Capacity];
};

inline ShortString operator+(ShortString left, const ShortString& right) { return left.Append(right); }

}  // namespace rt
