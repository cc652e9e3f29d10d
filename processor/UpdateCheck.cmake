# The update check, with the settings file it keeps its answer in, as its own small
# library, so that it builds and is tested without the rest of the processor; the
# processor library links it.
add_library(zm14_update_check STATIC ${CMAKE_CURRENT_LIST_DIR}/UpdateCheck.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SettingsFile.cpp)
target_include_directories(zm14_update_check PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_include_directories(zm14_update_check PUBLIC ${JUCE_MODULES_DIR})
zm14_link_juce_core(zm14_update_check)
target_compile_definitions(zm14_update_check PUBLIC $<TARGET_PROPERTY:zm14_juce_core,INTERFACE_COMPILE_DEFINITIONS>)
