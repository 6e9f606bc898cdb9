# Tests of the upload body and the service's exchanges.
set(service_test_dir ${CMAKE_CURRENT_LIST_DIR})
kestrava_add_test(NAME test_net_multipart
  SOURCES ${service_test_dir}/multipart_form_data_test.cpp
  LIBS kestrava_net)
kestrava_add_test(NAME test_net_service
  SOURCES ${service_test_dir}/service_client_test.cpp
          ${service_test_dir}/service_text_test.cpp
  LIBS kestrava_net kestrava_multipart_reader kestrava_text)
# Over the real client against the scripted loopback server.
kestrava_add_test(NAME test_net_service_loopback
  SOURCES ${service_test_dir}/service_loopback_test.cpp
  LIBS kestrava_net kestrava_multipart_reader kestrava_loopback_server)
