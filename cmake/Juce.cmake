# JUCE from Debian's juce-modules-source. Its package may be found only once per
# build (it defines the juce:: module targets globally), so every folder, a later
# juce_add_plugin target included, uses what this file sets up.
include_guard(GLOBAL)

find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)

# The JUCE modules of the instrument.
set(ZM14_JUCE_MODULES
    juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors juce_audio_utils
    juce_core juce_cryptography juce_data_structures juce_events juce_graphics juce_gui_basics
    juce_gui_extra)

# Debian's JUCE is built without its bundled codecs and image libraries: they come
# from the system, as does curl for the URL streams.
pkg_check_modules(ZM14_JUCE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET GLOBAL
    flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib libcurl)

# One set of settings for every JUCE translation unit of the project, JUCE's own
# included, so that all of them see JUCE's classes alike (the debug flags change
# their layout).
set(ZM14_JUCE_DEFINITIONS
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    $<IF:$<CONFIG:DEBUG>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1)

# juce_core, juce_cryptography, juce_events and juce_data_structures compiled
# once, for the programs that are not built as JUCE applications themselves, such
# as the test that checks the ROM keystream's own SHA-256 against JUCE's and the
# update check's tests. A target that compiles these modules on
# its own (juce_add_plugin, juce_add_gui_app) sets the target property
# ZM14_OWN_JUCE to ON, and zm14_link_juce_core then leaves this library out of it.
add_library(zm14_juce_core STATIC)
target_link_libraries(zm14_juce_core PRIVATE juce::juce_core juce::juce_cryptography juce::juce_events
    juce::juce_data_structures)
target_link_libraries(zm14_juce_core PUBLIC PkgConfig::ZM14_JUCE_SYSTEM_LIBS)
target_compile_definitions(zm14_juce_core PUBLIC
    ${ZM14_JUCE_DEFINITIONS}
    JUCE_MODULE_AVAILABLE_juce_core=1
    JUCE_MODULE_AVAILABLE_juce_cryptography=1
    JUCE_MODULE_AVAILABLE_juce_events=1
    JUCE_MODULE_AVAILABLE_juce_data_structures=1)
target_compile_definitions(zm14_juce_core PRIVATE JUCE_STANDALONE_APPLICATION=1)
# Headless tests run the message loop for a while to receive what a worker
# thread posts to the message thread.
target_compile_definitions(zm14_juce_core PRIVATE JUCE_MODAL_LOOPS_PERMITTED=1)
target_include_directories(zm14_juce_core PUBLIC ${JUCE_MODULES_DIR})
# JUCE's own sources are not held to this project's warning flags.
target_compile_options(zm14_juce_core PRIVATE -w)

# Links JUCE's core and cryptography into <target> unless the final program
# compiles JUCE itself (ZM14_OWN_JUCE); the headers and settings are always used.
function(zm14_link_juce_core target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:zm14_juce_core,INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:zm14_juce_core,INTERFACE_COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE $<$<NOT:$<BOOL:$<TARGET_PROPERTY:ZM14_OWN_JUCE>>>:zm14_juce_core>)
endfunction()

# Every module's headers, for the libraries that are compiled against JUCE without
# compiling it (the processor, the editor).
add_library(zm14_juce_headers INTERFACE)
target_include_directories(zm14_juce_headers INTERFACE ${JUCE_MODULES_DIR})
target_compile_definitions(zm14_juce_headers INTERFACE
    $<TARGET_PROPERTY:zm14_juce_core,INTERFACE_COMPILE_DEFINITIONS>)
foreach(module IN LISTS ZM14_JUCE_MODULES)
    target_compile_definitions(zm14_juce_headers INTERFACE JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()

# Every module compiled once, for the tests and benchmarks of the processor and the
# editor. It stands in for zm14_juce_core, so a program links it through
# zm14_link_juce, which marks the program as compiling its own JUCE.
add_library(zm14_juce STATIC)
foreach(module IN LISTS ZM14_JUCE_MODULES)
    target_link_libraries(zm14_juce PRIVATE juce::${module})
endforeach()
target_link_libraries(zm14_juce PUBLIC zm14_juce_headers PkgConfig::ZM14_JUCE_SYSTEM_LIBS)
target_compile_definitions(zm14_juce PRIVATE JUCE_STANDALONE_APPLICATION=1 JUCE_MODAL_LOOPS_PERMITTED=1)
target_compile_options(zm14_juce PRIVATE -w)

# Linked whole: the editor, which the processor library brings in after JUCE on the
# link line, uses parts of JUCE that nothing before it needed.
function(zm14_link_juce target)
    target_link_libraries(${target} PRIVATE $<LINK_LIBRARY:WHOLE_ARCHIVE,zm14_juce>)
    set_target_properties(${target} PROPERTIES ZM14_OWN_JUCE ON)
endfunction()
