# kestrava_add_library(NAME target SOURCES a.cpp ...
#                      [DEPENDS lib ...] [PRIVATE_DEPENDS lib ...])
#
# One library of src/, from the sources of the folder whose CMakeLists.txt
# calls it. Sources include headers from the src/ root ("capture/bitmap.h"),
# but src/ itself is on no include path: every library gets an include root
# of its own in the build tree that holds links to its folder's headers only,
# ${CMAKE_BINARY_DIR}/include/<target>/<folder>/<header>.h, and publishes it.
# A target therefore finds exactly the headers of the libraries it declares
# (and of what those declare PUBLIC); an include of anything else does not
# compile. The links are per header, not one link to the folder, because
# capture/x11/ lies inside capture/ and must stay hidden from targets that
# use only capture.
#
# DEPENDS: our libraries (or others) that this library's headers include;
# passed on to its users. PRIVATE_DEPENDS: those only its sources include.
# HEADER_FOLDERS: subfolders whose headers belong to this library too (a
# folder of sources that is not a library of its own).
function(kestrava_add_library)
  cmake_parse_arguments(L "" "NAME" "SOURCES;DEPENDS;PRIVATE_DEPENDS;HEADER_FOLDERS" ${ARGN})
  if(L_UNPARSED_ARGUMENTS OR NOT L_NAME OR NOT L_SOURCES)
    message(FATAL_ERROR "kestrava_add_library: NAME and SOURCES are required, got ${ARGN}")
  endif()

  add_library(${L_NAME} ${L_SOURCES})

  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  if(folder STREQUAL "" OR folder MATCHES "^\\.\\.")
    message(FATAL_ERROR "kestrava_add_library(${L_NAME}): called outside a folder of src/")
  endif()
  set(root ${CMAKE_BINARY_DIR}/include/${L_NAME})
  # CONFIGURE_DEPENDS: adding or removing a header re-runs the configuration
  # at the next build, so the links follow the folder.
  file(REMOVE_RECURSE ${root})
  foreach(sub "" ${L_HEADER_FOLDERS})
    set(from ${CMAKE_CURRENT_SOURCE_DIR})
    set(to ${root}/${folder})
    if(NOT sub STREQUAL "")
      set(from ${from}/${sub})
      set(to ${to}/${sub})
    endif()
    file(GLOB headers CONFIGURE_DEPENDS ${from}/*.h)
    file(MAKE_DIRECTORY ${to})
    foreach(header IN LISTS headers)
      cmake_path(GET header FILENAME name)
      file(CREATE_LINK ${header} ${to}/${name} SYMBOLIC)
    endforeach()
  endforeach()

  target_include_directories(${L_NAME} PUBLIC ${root})
  target_link_libraries(${L_NAME} PUBLIC ${L_DEPENDS} PRIVATE ${L_PRIVATE_DEPENDS})
endfunction()
