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
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} segcore_faults kalvoro_options GTest::gtest)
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
