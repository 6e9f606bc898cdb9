# kestrava_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [X11])
# Builds one GoogleTest executable and registers its cases with CTest, with
# the label "unit": no display, no programs of their own, fast.
# X11 marks tests that start private X servers (Xvfb, openbox) of their own;
# they carry the label "x11" instead.
# Test helpers are included as "support/..." (tests/support/CMakeLists.txt).
function(kestrava_add_test)
  cmake_parse_arguments(T "X11" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE
    ${T_LIBS} kestrava_test_support GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set(labels unit)
  if(T_X11)
    set(labels x11)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" TIMEOUT 300)
endfunction()
