# The check of a saved state's framing, plain C++: the processor, its tests and
# the fuzz target link it.
add_library(zm14_state_stream STATIC ${CMAKE_CURRENT_LIST_DIR}/StateStream.cpp)
target_include_directories(zm14_state_stream PUBLIC ${CMAKE_CURRENT_LIST_DIR})
