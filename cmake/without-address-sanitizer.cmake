# Copies of libraries built without AddressSanitizer, for the tests that
# run the DOS build's .COM files under the emulated CPU (tests/CMakeLists.txt
# says why). UndefinedBehaviorSanitizer and every other setting stay.
#
#   torvi_copy_without_asan(lib...)
#
# makes lib_no_asan for each lib, with the same sources, include folders,
# options and definitions; a link to another lib of the list goes to its
# copy. Call it in the folder that defined the libraries, after them.
function(torvi_copy_without_asan)
  get_directory_property(folder_options COMPILE_OPTIONS)
  foreach(lib IN LISTS ARGN)
    get_target_property(sources ${lib} SOURCES)
    add_library(${lib}_no_asan STATIC ${sources})
    foreach(property INCLUDE_DIRECTORIES COMPILE_OPTIONS COMPILE_DEFINITIONS LINK_LIBRARIES
                     INTERFACE_INCLUDE_DIRECTORIES INTERFACE_LINK_LIBRARIES INTERFACE_LINK_OPTIONS
                     INTERFACE_LINK_DEPENDS)
      get_target_property(values ${lib} ${property})
      if(NOT values)
        continue()
      endif()
      # The copy takes the folder's options itself, as its original did.
      if(property STREQUAL "COMPILE_OPTIONS")
        list(REMOVE_ITEM values ${folder_options})
      endif()
      set(copied "")
      foreach(value IN LISTS values)
        if(value IN_LIST ARGN)
          set(value "${value}_no_asan")
        endif()
        list(APPEND copied "${value}")
      endforeach()
      set_property(TARGET ${lib}_no_asan APPEND PROPERTY ${property} "${copied}")
    endforeach()
    target_compile_options(${lib}_no_asan PRIVATE -fno-sanitize=address)
  endforeach()
endfunction()
