# cmake -DGROFF=... -DPAGE=page.1 -DTEXT=page.txt -P man_to_text.cmake
# A manual page as plain UTF-8 text with Windows line ends.
execute_process(COMMAND ${GROFF} -man -Tutf8 -P-cbou ${PAGE}
                OUTPUT_VARIABLE text RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "groff could not render ${PAGE}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
