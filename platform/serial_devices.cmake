#The serial devices present, as Qt Serial Port lists them; only the
#connection dialog links it.
add_library(varnolt_platform_serial_devices STATIC ${CMAKE_CURRENT_LIST_DIR} / serial_devices.cpp)
    target_link_libraries(
        varnolt_platform_serial_devices PUBLIC varnolt_platform PRIVATE Qt6::SerialPort)
