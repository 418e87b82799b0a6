# Checks of the build, the install and the manual page. Status 77: a tool the
# check needs is not here, and it did not run.
set(VXPROG_PACKAGE_TESTS man_lint version_header build_without_tests install_strip private_clone user_suite
  system_tools deb_packages skip_list)
foreach(name ${VXPROG_PACKAGE_TESTS})
  add_test(NAME package_${name}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/packaging/${name}.sh
      ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_BINARY_DIR} $<TARGET_FILE:vxprog>)
  set_tests_properties(package_${name} PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
endforeach()
set_tests_properties(package_build_without_tests PROPERTIES
  PROCESSORS 4 ENVIRONMENT "CXX=${CMAKE_CXX_COMPILER}")
# `make install` runs a build step in this build tree.
set_tests_properties(package_install_strip PROPERTIES RUN_SERIAL TRUE)
# A clone builds the program with its own compiler run.
set_tests_properties(package_private_clone PROPERTIES
  PROCESSORS 4 ENVIRONMENT "CXX=${CMAKE_CXX_COMPILER}")
# The end-to-end runs as another user, with the same waits as the normal ones.
set_tests_properties(package_user_suite PROPERTIES RUN_SERIAL TRUE TIMEOUT 900)
