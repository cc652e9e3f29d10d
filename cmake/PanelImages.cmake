# zm14_add_panel_images(<target> <generator target> <folder> [<namespace>])
# Runs the generator to draw the sixteen panel images into <folder> and embeds them
# as the static library <target> under the namespace (PanelImages unless given),
# each under its file name with '.' as '_' (panel_png, knob_black_png, ...), in
# the header <namespace>.h.
function(zm14_add_panel_images target generator folder)
    set(namespace PanelImages)
    if(ARGC GREATER 3)
        set(namespace ${ARGV3})
    endif()
    set(images "")
    foreach(name panel_tessamor panel_tessamor_dark panel
            knob_large knob_black knob_blue knob_red knob_grey
            btn_off_h btn_on_h btn_off_v btn_on_v
            btn_clear_off_h btn_clear_on_h btn_clear_off_v btn_clear_on_v)
        list(APPEND images ${folder}/${name}.png)
    endforeach()
    add_custom_command(
        OUTPUT ${images}
        COMMAND ${generator} ${folder}
        DEPENDS ${generator}
        COMMENT "Drawing the panel images for ${target}"
        VERBATIM)
    # juce_add_binary_data wants the files to exist when the build is configured;
    # until the generator has run, empty stand-ins do, older than the generator.
    file(MAKE_DIRECTORY ${folder})
    foreach(image ${images})
        if(NOT EXISTS ${image})
            file(TOUCH ${image})
        endif()
    endforeach()
    juce_add_binary_data(${target} NAMESPACE ${namespace} HEADER_NAME ${namespace}.h SOURCES ${images})
    # JUCE's rule depends only on the list of files; the pictures must trigger it too.
    add_custom_command(
        OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_${target}/JuceLibraryCode/BinaryData1.cpp
        APPEND DEPENDS ${images})
    target_compile_options(${target} PRIVATE -w)
endfunction()
