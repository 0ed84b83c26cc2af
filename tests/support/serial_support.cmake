# Pseudo-terminal pairs standing in for serial devices; serial port servers
# on 127.0.0.1 for remote ports.
add_library(varnolt_test_serial_support STATIC ${CMAKE_CURRENT_LIST_DIR}/pty_pair.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pty_rate.cpp ${CMAKE_CURRENT_LIST_DIR}/serial_servers.cpp)
target_link_libraries(varnolt_test_serial_support PUBLIC varnolt_test_support varnolt_platform_comm util)

# A program on the far side of a link (lrzsz), its input and output one descriptor.
add_library(varnolt_test_peer_process STATIC ${CMAKE_CURRENT_LIST_DIR}/peer_process.cpp)
target_link_libraries(varnolt_test_peer_process PUBLIC varnolt_test_net_support)
