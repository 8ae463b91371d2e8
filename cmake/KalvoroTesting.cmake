find_package(GTest REQUIRED)
include(GoogleTest)

# Window tests need no display.
set(KALVORO_QT_TEST_ENVIRONMENT QT_QPA_PLATFORM=offscreen)

# kalvoro_add_test(<name> SOURCES <files...> LIBS <targets...> [QT])
# One GoogleTest executable per area; every case becomes its own CTest test. QT: the tests
# drive widgets, so they get a QApplication and the offscreen platform.
function(kalvoro_add_test name)
    cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} kalvoro_options GTest::gtest)
    set_target_properties(${name} PROPERTIES KALVORO_SYSTEM_CALLS segcore_fault_injecting_calls)
    if(ARG_QT)
        target_link_libraries(${name} PRIVATE segqt_testing)
        set(environment ${KALVORO_QT_TEST_ENVIRONMENT})
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
        set(environment "")
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        NO_PRETTY_VALUES
        PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 300)
endfunction()

# kalvoro_add_test_variant(<name> <suffix> <VAR=value...>)
# Runs the cases of a QT test once more in another environment (fonts, scale), each case named
# with <suffix>.
function(kalvoro_add_test_variant name suffix)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        NO_PRETTY_VALUES
        TEST_SUFFIX ${suffix}
        PROPERTIES ENVIRONMENT "${KALVORO_QT_TEST_ENVIRONMENT};${ARGN}" TIMEOUT 300)
endfunction()

# kalvoro_add_program_tests(<program> <caption> <width> <height>)
# The built program on the desktops users have: under X11 with a window manager (its place at
# 159,136 and the hints the window manager reads), through the accessibility bus, and on a
# headless Wayland compositor.
function(kalvoro_add_program_tests program caption width height)
    set(desktop ${PROJECT_SOURCE_DIR}/desktop/org.kalvoro.${program}.desktop)
    set(tools ${PROJECT_SOURCE_DIR}/tools)
    add_test(NAME ${program}_real_window
        COMMAND ${tools}/real-window-test.sh $<TARGET_FILE:${program}> ${caption}
                ${width} ${height} 159 136 ${desktop})
    add_test(NAME ${program}_accessibility
        COMMAND ${tools}/atspi-test.sh ${program} ${PROJECT_BINARY_DIR})
    add_test(NAME ${program}_wayland
        COMMAND ${tools}/wayland-test.sh $<TARGET_FILE:${program}> ${caption} ${width} ${height}
                ${desktop})
endfunction()
