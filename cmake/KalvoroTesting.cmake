find_package(GTest REQUIRED)
include(GoogleTest)

# kalvoro_add_test(<name> SOURCES <files...> LIBS <targets...> [QT])
# One GoogleTest executable per area; every case becomes its own CTest test. QT: the tests
# drive widgets, so they get a QApplication and the offscreen platform.
function(kalvoro_add_test name)
    cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} kalvoro_options GTest::gtest)
    if(ARG_QT)
        target_link_libraries(${name} PRIVATE segqt_testing)
        set(environment QT_QPA_PLATFORM=offscreen)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
        set(environment "")
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        NO_PRETTY_VALUES
        PROPERTIES ENVIRONMENT "${environment}")
endfunction()
