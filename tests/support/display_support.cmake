# A virtual X display of its own and the user's hands on it, for the
# end-to-end tests and the flood benchmark.
add_library(varnolt_test_display STATIC ${CMAKE_CURRENT_LIST_DIR}/x_display.cpp)
target_link_libraries(varnolt_test_display PUBLIC Qt6::Core)
