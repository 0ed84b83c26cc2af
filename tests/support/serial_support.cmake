# Pseudo-terminal pairs standing in for serial devices.
add_library(varnolt_test_serial_support STATIC ${CMAKE_CURRENT_LIST_DIR}/pty_pair.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pty_rate.cpp)
target_link_libraries(varnolt_test_serial_support PUBLIC varnolt_test_support varnolt_platform_comm util)
