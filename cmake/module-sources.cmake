# The module sources, one list for both builds (relative to the repository).
# The host build links them against the simulated PC, the DOS build against
# the real back end in src/pc/dos. Each helper program of a build adds its
# own sources apart from these.

# The run time and the modules that both programs use.
set(COMMON_MODULE_SOURCES
  src/rt/dos.cpp
  src/rt/program.cpp
  src/rt/text_file.cpp
  src/tools/tools.cpp
  src/console/console.cpp
  src/console/text_device.cpp
  src/console/keyboard.cpp
  src/console/screen.cpp
  src/console/sound.cpp
  src/console/field_editor.cpp
  src/console/revision_308.cpp
  src/console/revision_300.cpp
  src/cdrom/cdrom.cpp
  src/cdrom/status_text.cpp
  src/door/door.cpp
)
# Modules that only Torvi uses.
set(TORVI_MODULE_SOURCES
  src/tools/probes.cpp
  src/redirector/redirector.cpp
)
# The program flows.
set(TORVI_PROGRAM_SOURCES
  src/torvi/torvi.cpp
  src/torvi/cd_list.cpp
  src/torvi/example_list.cpp
  src/torvi/packed_texts.cpp
  src/torvi/cd_identification.cpp
  src/torvi/disc_volume.cpp
  src/torvi/cd_add.cpp
  src/torvi/drive_wait.cpp
  src/torvi/disc_change.cpp
)
set(LIDRA_PROGRAM_SOURCES src/lidra/lidra.cpp)

# prefix_sources(OUT ROOT LIST...): the sources of the lists with ROOT in front.
function(prefix_sources out root)
  set(files)
  foreach(list IN LISTS ARGN)
    foreach(file IN LISTS ${list})
      list(APPEND files "${root}/${file}")
    endforeach()
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
