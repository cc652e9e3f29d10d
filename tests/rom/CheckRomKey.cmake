# cmake -DKEY=<key> -P CheckRomKey.cmake: fails as a configuration with that key would.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/RomKey.cmake)
zm14_check_rom_key("${KEY}")
