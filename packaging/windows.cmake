# The Windows package: a ZIP (cpack -G ZIP, see scripts/build-windows.sh)
# with orvale-install.exe, orvale-tavo.exe, westdisk.exe and airportdb.exe
# (which reads the CSV files only: there is no SQLite to link), the manual
# pages as text, a README for Windows users and the licence. Included by
# packaging/CMakeLists.txt in the Windows build.
while(ORVALE_INSTALLED_PROGRAMS)
  list(POP_FRONT ORVALE_INSTALLED_PROGRAMS target host_name)
  install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION . RENAME ${host_name}${CMAKE_EXECUTABLE_SUFFIX}
          COMPONENT programs)
endwhile()

# The manual pages rendered as plain UTF-8 text with Windows line ends,
# by groff on the build host.
find_program(ORVALE_GROFF groff REQUIRED)
set(text_pages)
foreach(page IN LISTS ORVALE_MAN_PAGES)
  set(text ${PROJECT_BINARY_DIR}/man/${page}.txt)
  add_custom_command(OUTPUT ${text}
    COMMAND ${CMAKE_COMMAND} -DGROFF=${ORVALE_GROFF} -DPAGE=${PROJECT_BINARY_DIR}/man/${page}.1
            -DTEXT=${text} -P ${CMAKE_CURRENT_SOURCE_DIR}/man_to_text.cmake
    DEPENDS ${PROJECT_BINARY_DIR}/man/${page}.1 ${CMAKE_CURRENT_SOURCE_DIR}/man_to_text.cmake
    COMMENT "Manual page ${page} as text")
  list(APPEND text_pages ${text})
endforeach()
add_custom_target(manual_text ALL DEPENDS ${text_pages})
install(FILES ${text_pages} DESTINATION manual COMPONENT programs)
# The README and the licence with Windows line ends.
function(install_windows_text source name)
  file(READ ${PROJECT_SOURCE_DIR}/${source} content)
  string(REPLACE "\n" "\r\n" content "${content}")
  file(WRITE ${PROJECT_BINARY_DIR}/${name} "${content}")
  install(FILES ${PROJECT_BINARY_DIR}/${name} DESTINATION . COMPONENT programs)
endfunction()
install_windows_text(packaging/README-windows.txt README.txt)
install_windows_text(LICENSE LICENSE.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME orvale-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
