# kestrava_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [X11])
# Builds one GoogleTest executable and registers its cases with CTest.
# X11 marks tests that need the display the test runner starts; they carry
# the label "x11".
function(kestrava_add_test)
  cmake_parse_arguments(T "X11" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  set(labels unit)
  if(T_X11)
    set(labels x11)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" TIMEOUT 300)
endfunction()
