# The kernel lab: Debian's kernel under QEMU with the suite's GPIO chip.
# kernel_setup fetches and unpacks the kernel packages and builds the chip
# module into the build tree once; every kernel_ test boots its own guest.
# Status 77: QEMU or another tool of the lab is not here, and it did not run.
set(VXPROG_LAB_FILES ${CMAKE_CURRENT_BINARY_DIR}/kernel-lab)
add_test(NAME kernel_setup COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/kernel/setup.sh ${VXPROG_LAB_FILES})
set_tests_properties(kernel_setup PROPERTIES FIXTURES_SETUP kernel_lab TIMEOUT 900 SKIP_RETURN_CODE 77)
file(GLOB VXPROG_KERNEL_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/kernel/t_*.sh)
foreach(script ${VXPROG_KERNEL_SCRIPTS})
  get_filename_component(name ${script} NAME_WE)
  string(REGEX REPLACE "^t_" "" name ${name})
  add_test(NAME kernel_${name} COMMAND bash ${script} $<TARGET_FILE:vxprog>)
  set_tests_properties(kernel_${name} PROPERTIES FIXTURES_REQUIRED kernel_lab TIMEOUT 600 SKIP_RETURN_CODE 77
                       ENVIRONMENT "LAB_FILES=${VXPROG_LAB_FILES}")
endforeach()
