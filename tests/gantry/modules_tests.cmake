# Tests of the framework's modules (gantry/gtk/modules); none of them needs a display.
set(GANTRY_MODULES_PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../gantry/gtk/modules ${CMAKE_CURRENT_LIST_DIR}/../../gantry/gtk)

add_executable(gantry_single_instance_peer ${CMAKE_CURRENT_LIST_DIR}/support/single_instance_peer.cpp)
target_link_libraries(gantry_single_instance_peer PRIVATE gantry::modules)

lirva_add_test(NAME gantry_single_instance_module_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/single_instance_module_test.cpp LIBS gantry::modules)
target_include_directories(gantry_single_instance_module_test PRIVATE ${GANTRY_MODULES_PRIVATE} ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(gantry_single_instance_module_test
  PRIVATE SINGLE_INSTANCE_PEER="$<TARGET_FILE:gantry_single_instance_peer>")
add_dependencies(gantry_single_instance_module_test gantry_single_instance_peer)
