# varnolt_include_root(<target> <folder>)
#
# Gives <target> the include root of source folder <folder>: a folder in the
# build tree that holds one symbolic link, named <folder>, to the sources. A
# file then includes "<folder>/x.h" exactly when its target links <target>
# (the root is PUBLIC and follows the link), so an include that reaches past
# the libraries a target links, upwards or sideways, fails to build.
function(varnolt_include_root target folder)
  set(root ${PROJECT_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
