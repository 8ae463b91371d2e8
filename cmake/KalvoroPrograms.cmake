# The two programs are built alike: each has a routine over the core, a window over the routine,
# and an executable over the window.

# kalvoro_add_routine(<program>)
# <program>_routine: the program's one operation (Module1.cpp), over the core.
function(kalvoro_add_routine program)
    add_library(${program}_routine STATIC Module1.cpp)
    target_link_libraries(${program}_routine PUBLIC segcore PRIVATE kalvoro_options)
endfunction()

# kalvoro_add_program(<program>)
# The executable: main.cpp over the program's window, with the shipped system calls, installed.
function(kalvoro_add_program program)
    add_executable(${program} main.cpp)
    target_link_libraries(${program} PRIVATE ${program}_window kalvoro_options)
    set_target_properties(${program} PROPERTIES KALVORO_SYSTEM_CALLS segcore_real_calls)
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
