# nlohmann/json for the Windows build: the library is headers only, so the
# headers that Debian's nlohmann-json3-dev installs for the host serve. They
# are reached through a folder of their own, since adding the host's
# /usr/include would hide mingw-w64's C library.
find_path(nlohmann_json_HOST_HEADERS nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
if(nlohmann_json_HOST_HEADERS AND NOT TARGET nlohmann_json::nlohmann_json)
  set(headers ${CMAKE_BINARY_DIR}/host-headers)
  file(MAKE_DIRECTORY ${headers})
  file(CREATE_LINK ${nlohmann_json_HOST_HEADERS}/nlohmann ${headers}/nlohmann SYMBOLIC)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${headers})
endif()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(nlohmann_json REQUIRED_VARS nlohmann_json_HOST_HEADERS)
