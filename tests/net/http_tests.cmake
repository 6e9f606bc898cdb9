# Tests of the HTTP client and its connections, all against loopback servers
# the tests start themselves.

# A scripted HTTP peer on 127.0.0.1, shared with the service exchange tests.
add_library(kestrava_loopback_server STATIC ${CMAKE_CURRENT_LIST_DIR}/loopback_server.cpp)
target_include_directories(kestrava_loopback_server PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(kestrava_loopback_server PUBLIC Threads::Threads)

kestrava_add_test(NAME test_net_http
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/url_parts_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_request_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_response_test.cpp
  LIBS kestrava_net kestrava_loopback_server)

kestrava_add_test(NAME test_net_connection
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/connection_test.cpp
  LIBS kestrava_net kestrava_loopback_server)
