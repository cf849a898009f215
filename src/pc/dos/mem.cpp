// The few library routines that g++ calls on its own in freestanding code
// (block copies, fills and compares), and the C++ ABI hooks that a program
// without a heap and without static destructors still refers to.
//
// The string instructions rely on ES = DS, which holds throughout the
// program (tiny model).
#include <stddef.h>
#include <stdint.h>

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
    void* d = destination;
    asm volatile("rep movsb" : "+D"(d), "+S"(source), "+c"(count) : : "memory");
    return destination;
}

void* memmove(void* destination, const void* source, size_t count) {
    if (reinterpret_cast<uintptr_t>(destination) <= reinterpret_cast<uintptr_t>(source)) return memcpy(destination, source, count);
    char* d = static_cast<char*>(destination) + count - 1;
    const char* s = static_cast<const char*>(source) + count - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
    return destination;
}

void* memset(void* destination, int value, size_t count) {
    void* d = destination;
    asm volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
    return destination;
}

int memcmp(const void* left, const void* right, size_t count) {
    const unsigned char* a = static_cast<const unsigned char*>(left);
    const unsigned char* b = static_cast<const unsigned char*>(right);
    for (; count != 0; --count, ++a, ++b) {
        if (*a != *b) return *a - *b;
    }
    return 0;
}

// Static destructors never run: every program ends through INT 21h 4Ch
// from the run time's halt, so a registration is accepted and dropped.
void* __dso_handle;
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }

// A call of a pure virtual function is a fault of the program: end it with
// exit code 255, as a broken-off program ends.
[[noreturn]] void __cxa_pure_virtual() {
    asm volatile("movw $0x4CFF, %%ax\n\tint $0x21" : : : "eax");
    __builtin_unreachable();
}

}  // extern "C"

// The programs have no heap. A class with a virtual destructor still makes
// g++ refer to the sized delete from its deleting destructor, which nothing
// ever calls.
void operator delete(void*, size_t) noexcept { __cxa_pure_virtual(); }
void operator delete(void*) noexcept { __cxa_pure_virtual(); }
