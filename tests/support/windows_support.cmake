# The program's windows in a temp program folder, for the window tests.
add_library(varnolt_test_windows_support STATIC ${CMAKE_CURRENT_LIST_DIR}/main_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_sets_fixture.cpp)
target_link_libraries(varnolt_test_windows_support PUBLIC varnolt_app varnolt_test_net_support
  varnolt_platform_widgets)
