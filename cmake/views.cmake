# Include roots as views: an include path cannot expose single folders of the
# source root, so each target gets a directory of the build tree that holds
# links to exactly the folders (or files) it may include from, under their
# own names. What a target may see is then the views of itself and of what
# it links; no target has the source root as an include directory.
set(VXPROG_VIEWS_DIR ${CMAKE_BINARY_DIR}/views)

# vxprog_view(TARGET SCOPE PATH...): a view of the given paths, relative to
# the source root, as an include directory of TARGET with SCOPE (PUBLIC,
# PRIVATE or INTERFACE).
function(vxprog_view target scope)
  set(view ${VXPROG_VIEWS_DIR}/${target})
  file(REMOVE_RECURSE ${view})
  foreach(path ${ARGN})
    get_filename_component(parent ${view}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${path} ${view}/${path} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${view})
endfunction()
