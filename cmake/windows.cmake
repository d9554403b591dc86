# What the tests of the Windows build (mingw-w64, see mingw-w64-x86_64.cmake)
# find differently: GoogleTest built from the sources that Debian's
# googletest package installs, since there is no Windows build of it to
# link, and nlohmann/json's headers from the host (windows-modules/).
set(ORVALE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources for the Windows build")
if(NOT EXISTS ${ORVALE_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest's sources are not in ${ORVALE_GOOGLETEST_SOURCE}: install Debian's googletest package")
endif()
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${ORVALE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# GoogleTest's own build warns about things of its own; they are not ours.
# It names its targets GTest::gtest, GTest::gtest_main as the installed
# package does.
foreach(target gtest gtest_main gmock gmock_main)
  target_compile_options(${target} PRIVATE -w)
endforeach()

# The tests are listed when ctest runs, not at build time: under Wine a
# listing can take longer than the build's limit allows.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/windows-modules)
