# The Windows build: only the layers that know no toolkit, with their tests, run under Wine.
add_compile_options(-Wall -Wextra -Wno-missing-field-initializers -Werror)
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

# Header-only libraries come from the build machine's Debian packages; only their folders are
# exposed, never /usr/include as a whole.
set(LIRVA_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
foreach(dir tl nlohmann)
  if(NOT EXISTS ${LIRVA_HOST_HEADERS}/${dir})
    file(MAKE_DIRECTORY ${LIRVA_HOST_HEADERS})
    file(CREATE_LINK /usr/include/${dir} ${LIRVA_HOST_HEADERS}/${dir} SYMBOLIC)
  endif()
endforeach()
include_directories(SYSTEM ${LIRVA_HOST_HEADERS})
add_library(nlohmann_json INTERFACE)
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

# GoogleTest from Debian's source package, built for the target.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
