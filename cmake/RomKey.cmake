# The 256-bit key with which the embedded ROM images are enciphered. The build's
# enciphering tool takes it on its command line and the program gets it through a
# generated header, so both always use the same key.
include_guard(GLOBAL)

set(ZM14_ROM_KEY "2e96f3465f0b5d23909d63a698607236f1a9349310ce9b52329207924070c81f"
    CACHE STRING "Key of the embedded ROM images: 64 hexadecimal digits")

# Stops the configuration unless <key> is 64 hexadecimal digits.
function(zm14_check_rom_key key)
    string(LENGTH "${key}" length)
    if(NOT key MATCHES "^[0-9A-Fa-f]+$" OR NOT length EQUAL 64)
        message(FATAL_ERROR "ZM14_ROM_KEY must be 256 bits written as 64 hexadecimal digits, "
            "but it is \"${key}\" (${length} characters).")
    endif()
endfunction()

# Sets <out> to the key's bytes as a C initialiser list: "0x2e, 0x96, ...".
function(zm14_rom_key_initialiser key out)
    string(REGEX REPLACE "([0-9A-Fa-f][0-9A-Fa-f])" "0x\\1, " list "${key}")
    string(REGEX REPLACE ", $" "" list "${list}")
    set(${out} "${list}" PARENT_SCOPE)
endfunction()

if(NOT CMAKE_SCRIPT_MODE_FILE)
    zm14_check_rom_key("${ZM14_ROM_KEY}")
endif()
