# Loopback TCP peers for the link's tests and the windows that use the link,
# and crowds of plain clients for a server under load.
add_library(varnolt_test_net_support STATIC ${CMAKE_CURRENT_LIST_DIR}/loopback_peer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/raw_clients.cpp)
target_link_libraries(varnolt_test_net_support PUBLIC varnolt_test_support Qt6::Network)
