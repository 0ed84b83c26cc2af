# varnolt_add_test(<name> SOURCES <files...> LIBS <targets...> [GUI])
#
# One call registers one test program with CTest. GUI tests get a
# QApplication (offscreen), the others a QCoreApplication; both get the
# dialog capture, so no test ever waits on a modal box.
function(varnolt_add_test name)
  cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE varnolt_test_main_gui ${T_LIBS})
  else()
    target_link_libraries(${name} PRIVATE varnolt_test_main_core ${T_LIBS})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_property(GLOBAL APPEND PROPERTY VARNOLT_UNIT_TESTS ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C;LANG=C"
    TIMEOUT 300)
endfunction()
