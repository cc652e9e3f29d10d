# Helpers shared by the subsystem, test and benchmark folders.

# zm14_add_test(<name> SOURCES <files...> [LIBS <targets...>])
# A GoogleTest executable whose cases CTest runs one by one. They run headless: with
# DISPLAY empty JUCE would connect to ":0" and die with any server there that goes
# away, so they get a display that never exists.
function(zm14_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    find_package(GTest REQUIRED)
    include(GoogleTest)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/fixtures)
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "DISPLAY=:65535")
endfunction()

# zm14_add_bench(<name> SOURCES <files...> [LIBS <targets...>])
# A benchmark built as build/bench/<name>; it prints lines "RESULT <key>=<value>".
function(zm14_add_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(bench_${name} ${ARG_SOURCES})
    target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS})
    set_target_properties(bench_${name} PROPERTIES
        OUTPUT_NAME ${name}
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# The project's own ROM images are written to ${ZM14_IMAGE_DIR} under the file
# names the instrument's images are supplied with ("M14 3-00b.BIN", "kd-zv-1.bin",
# "kd-zv-2.bin" and the two expansion images). A producer announces each image with
# zm14_register_image(<supplied file name> <producing target>) so that the resource
# tables can depend on it.
set(ZM14_IMAGE_DIR ${CMAKE_BINARY_DIR}/images)
file(MAKE_DIRECTORY ${ZM14_IMAGE_DIR})

function(zm14_register_image file target)
    set_property(GLOBAL APPEND PROPERTY ZM14_BUILT_IMAGES "${file}")
    set_property(GLOBAL PROPERTY "ZM14_IMAGE_TARGET_${file}" "${target}")
endfunction()

# zm14_add_8051_fixture and zm14_use_8051_fixtures: SDCC-built test firmwares.
include(${CMAKE_CURRENT_LIST_DIR}/../tests/fixtures/Fixture8051.cmake)
