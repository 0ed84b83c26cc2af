# The serial communications calls over Linux ttys, and the thread object of
# the comm event thread.
add_library(varnolt_platform_comm STATIC
  ${CMAKE_CURRENT_LIST_DIR}/comm_api.cpp
  ${CMAKE_CURRENT_LIST_DIR}/comm_error.cpp
  ${CMAKE_CURRENT_LIST_DIR}/comm_handles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/comm_event.cpp
  ${CMAKE_CURRENT_LIST_DIR}/comm_claim.cpp
  ${CMAKE_CURRENT_LIST_DIR}/comm_device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/comm_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/comm_termios2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/comm_port.cpp
  ${CMAKE_CURRENT_LIST_DIR}/comm_port_io.cpp
  ${CMAKE_CURRENT_LIST_DIR}/comm_port_send.cpp
  ${CMAKE_CURRENT_LIST_DIR}/threads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/comm/telnet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/comm/rfc2217.cpp
  ${CMAKE_CURRENT_LIST_DIR}/comm/remote_connect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/comm/remote_port.cpp
  ${CMAKE_CURRENT_LIST_DIR}/comm/remote_port_io.cpp
)
target_link_libraries(varnolt_platform_comm PUBLIC varnolt_platform)
