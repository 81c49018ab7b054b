# Tests of the update module (gantry/updater): keys and signatures made by the minisign tool, releases
# served over HTTPS on loopback with a certificate made for the run.
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
set(GANTRY_UPDATER_PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../gantry/updater ${CMAKE_CURRENT_LIST_DIR}/updater
  ${CMAKE_CURRENT_LIST_DIR}/../platform ${CMAKE_CURRENT_LIST_DIR}/../services)

add_library(gantry_updater_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/updater/minisign_tool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updater/release_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../services/support/loopback_http_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../services/support/self_signed_tls.cpp)
target_include_directories(gantry_updater_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../services)
target_link_libraries(gantry_updater_test_support PUBLIC base::base PkgConfig::SODIUM OpenSSL::SSL OpenSSL::Crypto)

lirva_add_test(NAME gantry_updater_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/updater/minisign_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/updater/settings_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/updater/check_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/updater/download_test.cpp
  LIBS gantry::updater gantry_updater_test_support)
target_include_directories(gantry_updater_test PRIVATE ${GANTRY_UPDATER_PRIVATE})
