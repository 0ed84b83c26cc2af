# The client and server socket components over Qt Network.
add_library(varnolt_platform_sockets STATIC
  ${CMAKE_CURRENT_LIST_DIR}/sockets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sockets_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sockets_server.cpp
)
target_link_libraries(varnolt_platform_sockets PUBLIC varnolt_platform Qt6::Network)
