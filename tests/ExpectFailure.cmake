# cmake -DSTATUS=<exit status> -DMESSAGE=<text> [-DFULL=<paths>] -P ExpectFailure.cmake <program> [<argument>...]
# Runs the program and passes only when it exits with that status and its error
# output contains the text: a crash, or a failure for another reason, fails.
# FULL lists files to make first as links to /dev/full, which opens but takes
# no byte. Arguments must not hold semicolons.
# The program and its arguments follow the script's own path.
set(command "")
set(script_at -1)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 1 ${last})
    if(script_at GREATER_EQUAL 0 AND i GREATER script_at)
        list(APPEND command "${CMAKE_ARGV${i}}")
    elseif(CMAKE_ARGV${i} STREQUAL "-P")
        math(EXPR script_at "${i} + 1")
    endif()
endforeach()
if(NOT command)
    message(FATAL_ERROR "no program to run")
endif()
foreach(path IN LISTS FULL)
    get_filename_component(folder "${path}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(REMOVE "${path}")
    file(CREATE_LINK /dev/full "${path}" SYMBOLIC)
endforeach()
execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE error)
if(NOT status STREQUAL "${STATUS}")
    message(FATAL_ERROR "exit status \"${status}\", expected ${STATUS}; its error output:\n${error}")
endif()
string(FIND "${error}" "${MESSAGE}" found)
if(found EQUAL -1)
    message(FATAL_ERROR "the error output lacks \"${MESSAGE}\":\n${error}")
endif()
