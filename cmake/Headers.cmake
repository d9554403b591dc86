# orvale_headers(target folder): the headers in `folder` (a path below the
# source root, like platform or tools/airportdb) are included as
# "folder/name.h" by the target and by whatever links it.
#
# The include root is a folder of the build tree that holds only a link to
# the source folder, so that it opens that folder and no other: a file that
# includes a header of a library its library does not link fails to compile.
function(orvale_headers target folder)
  string(REPLACE "/" "_" root_name "${folder}")
  set(root "${CMAKE_BINARY_DIR}/include/${root_name}")
  get_filename_component(parent "${root}/${folder}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
  target_include_directories(${target} PUBLIC "${root}")
endfunction()
