# Runs Ardour's VST3 scanner on the bundle with a fresh HOME: it must exit 0 and
# report the plug-in.
if(NOT EXISTS ${SCANNER})
    message(FATAL_ERROR "${SCANNER} is missing: scripts/setup installs Ardour")
endif()
file(REMOVE_RECURSE ${HOME_DIR})
file(MAKE_DIRECTORY ${HOME_DIR})
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=/usr/lib/ardour7 HOME=${HOME_DIR} ${SCANNER} -f -v ${BUNDLE}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message("${output}${errors}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the scanner exited with ${result}")
endif()
if(NOT "${output}${errors}" MATCHES "Found Plugin: Brennamatic M14")
    message(FATAL_ERROR "the scanner did not report the plug-in")
endif()
