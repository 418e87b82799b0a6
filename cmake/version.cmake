# The program's version and the commit it was built from, as the header
# <vxprog/version.h> of the INTERFACE target vxversion. The commit is taken
# again at every build, so a new commit or an edit shows without reconfiguring;
# the header is rewritten only when its text changes, so nothing recompiles
# for nothing.
set(VXPROG_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(VXPROG_VERSION_HEADER ${VXPROG_GENERATED_DIR}/vxprog/version.h)
set(VXPROG_VERSION_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/write_version.cmake)
set(VXPROG_VERSION_ARGS
  -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUTPUT=${VXPROG_VERSION_HEADER} -DVERSION=${PROJECT_VERSION})

# At configure time too, so the header is there for an editor's indexer.
execute_process(COMMAND ${CMAKE_COMMAND} ${VXPROG_VERSION_ARGS} -P ${VXPROG_VERSION_SCRIPT}
  COMMAND_ERROR_IS_FATAL ANY)
add_custom_target(vxversion_header
  COMMAND ${CMAKE_COMMAND} ${VXPROG_VERSION_ARGS} -P ${VXPROG_VERSION_SCRIPT}
  BYPRODUCTS ${VXPROG_VERSION_HEADER}
  VERBATIM)
add_library(vxversion INTERFACE)
target_include_directories(vxversion INTERFACE ${VXPROG_GENERATED_DIR})
add_dependencies(vxversion vxversion_header)
