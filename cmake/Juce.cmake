# JUCE from Debian's juce-modules-source. Its package may be found only once per
# build (it defines the juce:: module targets globally), so every folder, a later
# juce_add_plugin target included, uses what this file sets up.
include_guard(GLOBAL)

find_package(JUCE CONFIG REQUIRED)

# juce_core, juce_cryptography, juce_events and juce_data_structures compiled
# once, for the programs that are not built as JUCE applications themselves, such
# as the test that checks the ROM keystream's own SHA-256 against JUCE's and the
# update check's tests. A target that compiles these modules on
# its own (juce_add_plugin, juce_add_gui_app) sets the target property
# ZM14_OWN_JUCE to ON, and zm14_link_juce_core then leaves this library out of it.
add_library(zm14_juce_core STATIC)
target_link_libraries(zm14_juce_core PRIVATE juce::juce_core juce::juce_cryptography juce::juce_events
    juce::juce_data_structures)
target_compile_definitions(zm14_juce_core PUBLIC
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_MODULE_AVAILABLE_juce_core=1
    JUCE_MODULE_AVAILABLE_juce_cryptography=1
    JUCE_MODULE_AVAILABLE_juce_events=1
    JUCE_MODULE_AVAILABLE_juce_data_structures=1)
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
