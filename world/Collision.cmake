# Collision tests, the collision phase and the functions built on them.
target_sources(zr_world PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Collision_Mask.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Collision_Phase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Function_Collision.cpp)
if(ZR_BRUTE_COLLISIONS)
  target_compile_definitions(zr_world PRIVATE ZR_BRUTE_COLLISIONS)
endif()

if(ZR_BUILD_TESTS)
  zr_add_test(collision_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/collision_test.cpp
    LIBS zr_world zr_graphics)
endif()
