# Tests of the framework's modules (gantry/gtk/modules). Cases that need a display or Node skip themselves
# without them; run the suite under xvfb-run to include them.
set(GANTRY_MODULES_PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../gantry/gtk/modules ${CMAKE_CURRENT_LIST_DIR}/../../gantry/gtk)

add_executable(gantry_single_instance_peer ${CMAKE_CURRENT_LIST_DIR}/support/single_instance_peer.cpp)
target_link_libraries(gantry_single_instance_peer PRIVATE gantry::modules)
target_include_directories(gantry_single_instance_peer PRIVATE ${GANTRY_MODULES_PRIVATE})

lirva_add_test(NAME gantry_single_instance_module_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/single_instance_module_test.cpp LIBS gantry::modules)
target_include_directories(gantry_single_instance_module_test PRIVATE ${GANTRY_MODULES_PRIVATE} ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(gantry_single_instance_module_test
  PRIVATE SINGLE_INSTANCE_PEER="$<TARGET_FILE:gantry_single_instance_peer>")
add_dependencies(gantry_single_instance_module_test gantry_single_instance_peer)

lirva_add_test(NAME gantry_core_modules_module_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_modules_module_test.cpp LIBS gantry::modules)
target_include_directories(gantry_core_modules_module_test PRIVATE ${GANTRY_MODULES_PRIVATE} ${CMAKE_CURRENT_LIST_DIR})

lirva_add_test(NAME gantry_window_state_module_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_state_module_test.cpp LIBS gantry::modules)
target_include_directories(gantry_window_state_module_test PRIVATE ${GANTRY_MODULES_PRIVATE} ${CMAKE_CURRENT_LIST_DIR})

lirva_add_test(NAME gantry_window_fit_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_fit_test.cpp LIBS gantry::modules)
target_include_directories(gantry_window_fit_test PRIVATE ${GANTRY_MODULES_PRIVATE})

lirva_add_test(NAME gantry_dialog_module_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog_module_test.cpp LIBS gantry::modules)
target_include_directories(gantry_dialog_module_test PRIVATE ${GANTRY_MODULES_PRIVATE} ${CMAKE_CURRENT_LIST_DIR})
