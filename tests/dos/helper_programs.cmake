# The helper programs of the DOSBox tests, for the DOS build
# (dos/CMakeLists.txt includes this file): every NAME.asm of this folder
# gives NAME.COM (upper case), and the C++ helpers below, each with the
# extern "C" entry that start.S calls. A new helper is its file here (and,
# for a C++ one, its line below); the size report finds it among the .COM
# files.

file(GLOB helper_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*.asm")
foreach(source IN LISTS helper_sources)
    get_filename_component(name "${source}" NAME_WE)
    string(TOUPPER "${name}" name)
    dos_nasm(${name} "${source}")
endforeach()

# The machine interface checked from the inside.
dos_program(MACHCHK MachineCheckProgram SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/machine_check.cpp" "${CMAKE_CURRENT_LIST_DIR}/foreign.S")

# The cdrom module as both programs start it, and the drive's answers
# (test_cdrom.py compares them with the simulated PC).
dos_program(CDROMCHK CdromCheckProgram SOURCES "${CMAKE_CURRENT_LIST_DIR}/cdrom_check.cpp" LIBS dos_common)

# The console operations that neither program calls, as 16-bit code
# (test_console.py compares DOSBox's screen with the simulated PC's).
dos_program(CONOPS ConsoleOpsProgram SOURCES "${CMAKE_CURRENT_LIST_DIR}/console_ops.cpp" LIBS dos_common)
