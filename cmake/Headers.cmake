# orvale_headers(target folder): the headers in `folder` (a path below the
# source root, like platform or tools/airportdb) are included as
# "folder/name.h" by the target and by whatever links it.
#
# The include root is a folder of the build tree that holds only a link to
# the source folder, so that it opens that folder and no other: a file that
# includes a header of a library its library does not link fails to compile.
# The link graph check (LinkGraph.cmake) says so already when configuring.
function(orvale_headers target folder)
  string(REPLACE "/" "_" root_name "${folder}")
  set(root "${CMAKE_BINARY_DIR}/include/${root_name}")
  get_filename_component(parent "${root}/${folder}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "${root}")
  else()
    target_include_directories(${target} PUBLIC "${root}")
  endif()
  set_property(GLOBAL APPEND PROPERTY ORVALE_HEADER_FOLDERS "${folder}")
  set_property(GLOBAL APPEND PROPERTY ORVALE_HEADERS_OF_${root_name} ${target})
endfunction()
