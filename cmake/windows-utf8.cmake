# Every Windows program of the build runs with UTF-8 as its code page (a
# manifest, Windows 10 1903 and later, and Wine): file names, the
# environment and the command line then reach the programs as UTF-8, as
# they do on Unix, whatever the user's language. The manifest goes into
# each executable as a resource object on its link line.
set(manifest_object ${CMAKE_BINARY_DIR}/windows-utf8-manifest.o)
file(WRITE ${CMAKE_BINARY_DIR}/windows-utf8.rc "1 24 \"${CMAKE_CURRENT_LIST_DIR}/windows-utf8.manifest\"\n")
execute_process(COMMAND ${CMAKE_RC_COMPILER} ${CMAKE_BINARY_DIR}/windows-utf8.rc -O coff -o ${manifest_object}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "windres could not make the UTF-8 manifest")
endif()
string(APPEND CMAKE_CXX_STANDARD_LIBRARIES " ${manifest_object}")
