find_package(GTest REQUIRED)
include(GoogleTest)

# Labels of the tests that the sanitizer build leaves out (CMakePresets.json), as they find
# nothing more there or cannot run there: valgrind (valgrind beside the sanitizers' own
# instrumentation), machine-state (every binary again, whole, in another clock and locale: the
# same code as its cases), desktop-flow (the programs under each window manager: the same code
# as the real_window, keys_on_x11_desktop and accessibility tests), package (the Debian package).

# No test binary has a session bus: without an address libdbus would start one by itself (on an
# X display), which outlives the test. The scripts that need a bus start their own. What the
# binaries keep in a home (the file dialog's settings, caches) and Qt's runtime folder lie in
# this build folder, never in the user's home or the temporary folder.
set(KALVORO_TEST_HOME ${PROJECT_BINARY_DIR}/tests/home)
file(MAKE_DIRECTORY ${KALVORO_TEST_HOME}/runtime)
file(CHMOD ${KALVORO_TEST_HOME}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(KALVORO_TEST_ENVIRONMENT DBUS_SESSION_BUS_ADDRESS=disabled: HOME=${KALVORO_TEST_HOME}
    XDG_CACHE_HOME=${KALVORO_TEST_HOME}/.cache XDG_CONFIG_HOME=${KALVORO_TEST_HOME}/.config
    XDG_DATA_HOME=${KALVORO_TEST_HOME}/.local/share XDG_STATE_HOME=${KALVORO_TEST_HOME}/.local/state
    XDG_RUNTIME_DIR=${KALVORO_TEST_HOME}/runtime)
# Window tests need no display.
set(KALVORO_QT_TEST_ENVIRONMENT ${KALVORO_TEST_ENVIRONMENT} QT_QPA_PLATFORM=offscreen)

# kalvoro_add_test(<name> SOURCES <files...> LIBS <targets...> [QT])
# One GoogleTest executable per area; every case becomes its own CTest test. QT: the tests
# drive widgets, so they get a QApplication and the offscreen platform.
function(kalvoro_add_test name)
    cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} kalvoro_options GTest::gtest)
    set_target_properties(${name} PROPERTIES KALVORO_SYSTEM_CALLS segcore_fault_seam)
    if(ARG_QT)
        target_link_libraries(${name} PRIVATE segqt_testing)
        set(environment ${KALVORO_QT_TEST_ENVIRONMENT})
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
        set(environment ${KALVORO_TEST_ENVIRONMENT})
    endif()
    kalvoro_discover_tests(${name} "" ${environment})
    set_property(GLOBAL APPEND PROPERTY KALVORO_TEST_BINARIES ${name})
endfunction()

# kalvoro_discover_tests(<name> <suffix> <VAR=value...>)
# Every case of the binary as its own CTest test, named with <suffix>, run in that environment.
# gtest_discover_tests hands a list in PROPERTIES on as separate words (ENVIRONMENT kept the
# first variable alone), so the environment is set by `cmake -E env` before the binary: the
# launcher gtest_discover_tests takes from the target when it is called. CMake 3.29 takes it
# from TEST_LAUNCHER, and from CROSSCOMPILING_EMULATOR only when cross-compiling (CMP0158).
if(CMAKE_VERSION VERSION_LESS 3.29)
    set(KALVORO_TEST_LAUNCHER CROSSCOMPILING_EMULATOR)
else()
    set(KALVORO_TEST_LAUNCHER TEST_LAUNCHER)
endif()
function(kalvoro_discover_tests name suffix)
    get_property(launcher TARGET ${name} PROPERTY ${KALVORO_TEST_LAUNCHER})
    set_property(TARGET ${name} PROPERTY ${KALVORO_TEST_LAUNCHER} ${CMAKE_COMMAND} -E env ${ARGN})
    # An empty TEST_SUFFIX is unset or kept by policy CMP0174: given only when there is one.
    set(suffix_option)
    if(suffix)
        set(suffix_option TEST_SUFFIX ${suffix})
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        NO_PRETTY_VALUES
        ${suffix_option}
        PROPERTIES TIMEOUT 300)
    set_property(TARGET ${name} PROPERTY ${KALVORO_TEST_LAUNCHER} "${launcher}")
endfunction()

# Every test binary once more, whole, on a machine in another state than this one
# (tests/machine-state.sh): just booted, and in a German locale. Called once every binary is
# known, at the end of the top directory.
function(kalvoro_add_machine_state_tests)
    get_property(binaries GLOBAL PROPERTY KALVORO_TEST_BINARIES)
    foreach(name IN LISTS binaries)
        foreach(state just-booted de_DE)
            add_test(NAME ${name}.${state}
                COMMAND ${PROJECT_SOURCE_DIR}/tests/machine-state.sh ${state}
                        $<TARGET_FILE:${name}> --gtest_brief=1)
            set_tests_properties(${name}.${state} PROPERTIES
                ENVIRONMENT "${KALVORO_QT_TEST_ENVIRONMENT}" SKIP_RETURN_CODE 77 TIMEOUT 600
                LABELS machine-state)
        endforeach()
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kalvoro_add_machine_state_tests)

# kalvoro_add_valgrind_case(<name> <case>)
# One case of a test binary again under valgrind, failing on any invalid access or a block lost
# for good (label valgrind): the shipped calls' optimised code, which the sanitizer build does
# not see.
function(kalvoro_add_valgrind_case name case)
    add_test(NAME ${name}.valgrind.${case}
        COMMAND valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite
                --quiet $<TARGET_FILE:${name}> --gtest_filter=${case} --gtest_brief=1)
    set_tests_properties(${name}.valgrind.${case} PROPERTIES
        ENVIRONMENT "${KALVORO_TEST_ENVIRONMENT}" LABELS valgrind TIMEOUT 600)
endfunction()

# kalvoro_add_test_variant(<name> <suffix> <VAR=value...>)
# Runs the cases of a QT test once more in another environment (fonts, scale), each case named
# with <suffix>.
function(kalvoro_add_test_variant name suffix)
    kalvoro_discover_tests(${name} ${suffix} ${KALVORO_QT_TEST_ENVIRONMENT} ${ARGN})
endfunction()

# kalvoro_add_program_tests(<program> <caption> <width> <height>)
# The built program on the desktops users have: under X11 with a window manager (its place at
# 159,136 and the hints the window manager reads; at a large scale, on the screen whole), through the accessibility bus, and on a
# headless Wayland compositor (sway: its own title bar), also where X11 is preferred but
# cannot be reached or is not there at all (weston, mutter: the window's own, closed by Alt+F4).
function(kalvoro_add_program_tests program caption width height)
    set(desktop ${PROJECT_SOURCE_DIR}/desktop/org.kalvoro.${program}.desktop)
    set(drivers ${PROJECT_SOURCE_DIR}/tests/desktop)
    add_test(NAME ${program}_real_window
        COMMAND ${drivers}/real-window-test.sh $<TARGET_FILE:${program}> ${caption}
                ${width} ${height} 159 136 ${desktop})
    # At four times the layout's pixels on a 1280x1024 screen, where its place would leave it
    # partly off the screen, under a window manager without a panel and one with.
    foreach(manager openbox icewm)
        add_test(NAME ${program}_scaled_start_${manager}
            COMMAND ${drivers}/scaled-start-test.sh $<TARGET_FILE:${program}> ${caption} ${manager})
        set_tests_properties(${program}_scaled_start_${manager} PROPERTIES SKIP_RETURN_CODE 77)
    endforeach()
    add_test(NAME ${program}_accessibility
        COMMAND ${drivers}/atspi-test.sh ${program} ${PROJECT_BINARY_DIR})
    add_test(NAME ${program}_wayland
        COMMAND ${drivers}/wayland-test.sh $<TARGET_FILE:${program}> ${caption} ${width} ${height}
                ${desktop} ${PROJECT_BINARY_DIR}/tests/desktop-pictures/sway/${program}.png)
    add_test(NAME ${program}_wayland_without_x11
        COMMAND ${drivers}/wayland-fallback-test.sh $<TARGET_FILE:${program}> ${caption} ${width}
                ${height} ${PROJECT_BINARY_DIR}/tests/desktop-pictures/weston-without-x11/${program}.png)
    add_test(NAME ${program}_mutter_without_x11
        COMMAND ${drivers}/mutter-without-x11-test.sh $<TARGET_FILE:${program}> ${caption} ${width}
                ${height})
    set_tests_properties(${program}_wayland_without_x11 ${program}_mutter_without_x11
        PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 90)
    # Where the program runs as a Wayland client its display connection never finishes closing
    # (EndlessDisplayClose.cpp): it must end all the same.
    set_tests_properties(${program}_wayland ${program}_wayland_without_x11
        ${program}_mutter_without_x11 PROPERTIES
        ENVIRONMENT KALVORO_ENDLESS_DISPLAY_CLOSE=$<TARGET_FILE:endless_display_close>)
endfunction()

# kalvoro_add_desktop_tests(<desktop>...)
# Both programs together, from the keyboard alone, under each desktop; their pictures go to
# desktop-pictures/<desktop> in this build folder. A desktop the machine cannot start skips,
# unless KALVORO_REQUIRE_DESKTOPS=yes. The time-outs leave room for the drivers' own deadlines,
# which grow with the machine's load up to five times.
function(kalvoro_add_desktop_tests)
    set(pictures ${CMAKE_CURRENT_BINARY_DIR}/desktop-pictures)
    foreach(desktop ${ARGN})
        add_test(NAME desktop_${desktop}
            COMMAND ${PROJECT_SOURCE_DIR}/tests/desktop/x11-desktop-test.sh ${desktop}
                    ${PROJECT_BINARY_DIR} ${pictures})
        set_tests_properties(desktop_${desktop} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 480
            LABELS desktop-flow)
    endforeach()
endfunction()

# kalvoro_add_xwayland_tests(<compositor>...)
# The splitter on headless Wayland compositors, through Xwayland where they leave title bars to
# their clients; the pictures of its title bars go to desktop-pictures/<compositor>-wayland.
function(kalvoro_add_xwayland_tests)
    set(pictures ${CMAKE_CURRENT_BINARY_DIR}/desktop-pictures)
    foreach(compositor ${ARGN})
        add_test(NAME desktop_${compositor}_wayland
            COMMAND ${PROJECT_SOURCE_DIR}/tests/desktop/xwayland-test.sh ${compositor}
                    ${PROJECT_BINARY_DIR} ${pictures})
        # The programs' display close never finishes where they stay on Wayland (KWin).
        set_tests_properties(desktop_${compositor}_wayland PROPERTIES
            SKIP_RETURN_CODE 77 TIMEOUT 330 LABELS desktop-flow
            ENVIRONMENT KALVORO_ENDLESS_DISPLAY_CLOSE=$<TARGET_FILE:endless_display_close>)
    endforeach()
endfunction()
