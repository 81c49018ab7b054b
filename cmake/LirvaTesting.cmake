include(GoogleTest)

# lirva_system_sources(target stem ...): stem_linux.cpp or stem_windows.cpp, the one for the system
# being built for.
function(lirva_system_sources target)
  if(WIN32)
    set(suffix _windows.cpp)
  else()
    set(suffix _linux.cpp)
  endif()
  foreach(stem ${ARGN})
    target_sources(${target} PRIVATE ${stem}${suffix})
  endforeach()
endfunction()

# lirva_add_test(NAME name SOURCES ... LIBS ...): one GoogleTest executable, its cases discovered by CTest
# (under Wine, the executable as one test).
function(lirva_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET GTest::gtest_main)
    find_package(GTest REQUIRED)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  if(WIN32)
    # One Wine start per executable: discovering each case would start Wine once per case.
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 300)
  else()
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# lirva_add_fuzzer(NAME name SOURCES ... LIBS ...): a libFuzzer target with ASan and UBSan.
function(lirva_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
endfunction()
