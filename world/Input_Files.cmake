# Keyboard, mouse and joystick input: the state, the phases of the step and
# the script functions, with their tests.
target_sources(zr_world PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Input_State.cpp ${CMAKE_CURRENT_LIST_DIR}/Input_Events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Function_Input.cpp)

if(ZR_BUILD_TESTS)
  zr_add_test(world_input_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/input_test.cpp LIBS zr_world)
  add_test(NAME world_input_replay
    COMMAND ${CMAKE_COMMAND} -E env ZANDREL=$<TARGET_FILE:zandrel>
            bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/input_replay.sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures)
endif()
