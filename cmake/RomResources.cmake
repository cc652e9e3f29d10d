# Resource libraries of enciphered ROM images (see resources/RomResources.h).
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/RomKey.cmake)

# zm14_add_rom_resources(<target> [<entry>...])
# Builds the static library <target>: the given images enciphered with ZM14_ROM_KEY,
# embedded by the assembler, with the lookups of RomResources.h. Each entry is
# "<group>|<resource name>|<supplied file name>|<image file>[|<target that writes the image>]",
# the group being expansion, firmware or sample; within a group the entries keep
# their order. The target property ZM14_ROM_MANIFEST names a file that lists the
# entries, one "<group>|<resource name>|<supplied file name>|<image file>" a line.
function(zm14_add_rom_resources target)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target})
    string(MAKE_C_IDENTIFIER "zm14_rom_${target}" prefix)
    set(table_args "")
    set(enciphered_files "")
    set(manifest "")
    set(index 0)

    foreach(entry IN LISTS ARGN)
        string(REPLACE "|" ";" fields "${entry}")
        list(LENGTH fields count)
        if(count LESS 4)
            message(FATAL_ERROR "zm14_add_rom_resources: \"${entry}\" is not group|name|file name|image[|producer]")
        endif()
        list(GET fields 0 group)
        list(GET fields 1 name)
        list(GET fields 2 file_name)
        list(GET fields 3 image)
        set(producer "")
        if(count GREATER 4)
            list(GET fields 4 producer)
        endif()

        set(enciphered ${dir}/${index}.rom)
        add_custom_command(OUTPUT ${enciphered}
            COMMAND zm14_romtool encipher ${ZM14_ROM_KEY} ${image} ${enciphered}
            DEPENDS ${image} zm14_romtool ${producer}
            COMMENT "Enciphering ${file_name} for ${target}"
            VERBATIM)
        list(APPEND table_args ${group} ${name} ${file_name} ${enciphered})
        list(APPEND enciphered_files ${enciphered})
        string(APPEND manifest "${group}|${name}|${file_name}|${image}\n")
        math(EXPR index "${index} + 1")
    endforeach()

    add_custom_command(OUTPUT ${dir}/RomTable.cpp ${dir}/RomData.S
        COMMAND zm14_romtool table ${dir}/RomTable.cpp ${dir}/RomData.S ${prefix} ${table_args}
        DEPENDS zm14_romtool
        COMMENT "Generating the ROM resource table of ${target}"
        VERBATIM)
    set_source_files_properties(${dir}/RomData.S PROPERTIES OBJECT_DEPENDS "${enciphered_files}")

    add_library(${target} STATIC
        ${PROJECT_SOURCE_DIR}/resources/RomResources.cpp ${dir}/RomTable.cpp ${dir}/RomData.S)
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/resources)
    file(CONFIGURE OUTPUT ${dir}/manifest.txt CONTENT "${manifest}")
    set_target_properties(${target} PROPERTIES ZM14_ROM_MANIFEST ${dir}/manifest.txt)
endfunction()
