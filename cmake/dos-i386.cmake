# Toolchain for the real-mode DOS build: g++ in its 16-bit mode, freestanding,
# linked with ld into flat .COM images by src/pc/dos/com.ld.
#
#   cmake -S dos -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos-i386.cmake
#
# g++ -m16 emits ".code16gcc": 386 instructions with 32-bit operand and
# address prefixes, run in a 16-bit code segment. The programs therefore
# need a 386 or later in real mode.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)

# No C run time exists to try-link against.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# -mregparm=3 passes the first three arguments in EAX, EDX, ECX, and a
# 4-byte stack alignment drops the padding of 16: both only shrink the
# code (dos/CMakeLists.txt adds two more of the calling convention). Every
# C++ file is compiled with these flags; the assembly routines that C++
# calls, or that call C++, declare regparm(0) and cdecl explicitly.
set(DOS_TARGET_FLAGS "-m16 -march=i386 -mregparm=3 -mpreferred-stack-boundary=2")

# Only the compiler's own freestanding headers (stdint.h, stddef.h, ...):
# a module that includes a C library or C++ library header fails to build.
execute_process(COMMAND gcc -print-file-name=include OUTPUT_VARIABLE DOS_GCC_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE)
set(DOS_INCLUDE_FLAGS "-nostdinc -isystem ${DOS_GCC_INCLUDE}")
# -Oz: size is the budget (-Oz over -Os: 148 bytes of TORVI.COM, 112 of
# LIDRA.COM). The freestanding set makes exceptions, RTTI,
# the heap and the hosted library unavailable, so a module that uses them
# fails to build. No PIC, no unwind tables, no stack protector and no
# thread-safe statics: none of their run-time support exists in a .COM.
# Link-time optimisation lets -Oz inline and drop across the modules (about
# 2.5 KiB of TORVI.COM); the link step repeats -Oz for it.
set(DOS_CODE_FLAGS "-Oz -fomit-frame-pointer -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector -fno-threadsafe-statics -ffunction-sections -fdata-sections -flto")

set(CMAKE_CXX_FLAGS_INIT "${DOS_TARGET_FLAGS} ${DOS_INCLUDE_FLAGS} ${DOS_CODE_FLAGS} -std=c++20")
set(CMAKE_C_FLAGS_INIT "${DOS_TARGET_FLAGS} ${DOS_INCLUDE_FLAGS} ${DOS_CODE_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "${DOS_TARGET_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m16 -nostdlib -static -no-pie -Wl,--gc-sections -Wl,--build-id=none -Wl,--no-warn-rwx-segments -flto -Oz")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
