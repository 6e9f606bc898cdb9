# Tests of the HTTP client and its connections, all against loopback servers
# the tests start themselves.
kestrava_add_test(NAME test_net_http
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/url_parts_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_request_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_response_test.cpp
  LIBS kestrava_net kestrava_loopback_server)

kestrava_add_test(NAME test_net_connection
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/connection_test.cpp
  LIBS kestrava_net kestrava_loopback_server)
