/*
 * Turns a run's result into bytes and back by walking the same field list on both sides. Writer
 * and Reader pick a form for each type at compile time and call themselves for the parts of
 * records, lists and optionals, so their branches must mirror each other in order and in sizes.
 * The Reader notes the first shortage of bytes and reads nothing more after it.
 */
#include "harness/wire.h"

#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

#include "harness/result.h"

namespace harness {

namespace {

template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<std::vector<T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

class Writer {
public:
    template <class T>
    void Put(const T& value) {
        // Tested before the raw copy below, so that a listed record goes field by field and its
        // padding is not sent.
        if constexpr (Fields<T>::Listed) {
            Fields<T>::Visit([&](const char*, auto field) { Put(value.*field); });
        } else if constexpr (std::is_same_v<T, std::string> || IsList<T>::value) {
            // The text AB takes six bytes: four of length, then the two characters.
            Put(static_cast<uint32_t>(value.size()));
            if constexpr (std::is_same_v<T, std::string>)
                bytes_ += value;
            else
                for (const auto& element : value) Put(element);
        } else if constexpr (IsOptional<T>::value) {
            // An absent value costs one bool and nothing else.
            Put(value.has_value());
            if (value) Put(*value);
        } else {
            static_assert(std::is_trivially_copyable_v<T>, "a field the wire format cannot carry");
            bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
        }
    }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

class Reader {
public:
    // Keeps a reference: the bytes must outlive the reader.
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}
    bool Ok() const { return ok_; }

    template <class T>
    void Get(T& value) {
        if constexpr (Fields<T>::Listed) {
            Fields<T>::Visit([&](const char*, auto field) { Get(value.*field); });
        } else if constexpr (std::is_same_v<T, std::string>) {
            uint32_t size = 0;
            Get(size);
            // at_ never passes the size, so the subtraction cannot wrap, as at_ + size might.
            if (!ok_ || size > bytes_.size() - at_) {
                ok_ = false;
                return;
            }
            value = bytes_.substr(at_, size);
            at_ += size;
        } else if constexpr (IsList<T>::value) {
            uint32_t count = 0;
            Get(count);
            // A count larger than the data stops at the first element that finds no bytes.
            for (uint32_t i = 0; ok_ && i < count; ++i) Get(value.emplace_back());
        } else if constexpr (IsOptional<T>::value) {
            bool present = false;
            Get(present);
            if (present) Get(value.emplace());
        } else {
            if (!ok_ || sizeof value > bytes_.size() - at_) {
                ok_ = false;
                return;
            }
            std::memcpy(&value, bytes_.data() + at_, sizeof value);
            at_ += sizeof value;
        }
    }

private:
    const std::string& bytes_;
    size_t at_ = 0;
    bool ok_ = true;
};

}  // namespace

std::string Serialise(const sim::RunResult& result) {
    Writer out;
    out.Put(result);
    return out.Bytes();
}

bool Deserialise(const std::string& bytes, sim::RunResult& result) {
    Reader in(bytes);
    in.Get(result);
    return in.Ok();
}

}  // namespace harness
