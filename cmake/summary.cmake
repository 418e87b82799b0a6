# One line for each optional part of the build: whether it is in, and the
# Debian package that brings it. Other parts of the build add theirs to the
# global property VXPROG_SUMMARY (one line each, without a semicolon, which
# would split it) before this runs.
get_property(vxprog_summary GLOBAL PROPERTY VXPROG_SUMMARY)

if(nlohmann_json_FOUND)
  list(APPEND vxprog_summary "JSON output (--json): found, nlohmann-json ${nlohmann_json_VERSION} (nlohmann-json3-dev)")
elseif(VXPROG_JSON STREQUAL "OFF")
  list(APPEND vxprog_summary "JSON output (--json): left out, VXPROG_JSON=OFF (nlohmann-json3-dev)")
else()
  list(APPEND vxprog_summary "JSON output (--json): left out, nlohmann-json not found (install nlohmann-json3-dev)")
endif()

if(VXPROG_TESTS_BUILT)
  list(APPEND vxprog_summary "tests: found, GoogleTest ${GTest_VERSION} (libgtest-dev libgmock-dev)")
elseif(NOT BUILD_TESTING)
  list(APPEND vxprog_summary "tests: left out, BUILD_TESTING=OFF (libgtest-dev libgmock-dev)")
else()
  list(APPEND vxprog_summary "tests: left out, GoogleTest with GoogleMock not found (install libgtest-dev libgmock-dev, or configure with -DBUILD_TESTING=OFF for the program alone)")
endif()

foreach(line IN LISTS vxprog_summary)
  message(STATUS "vxprog: ${line}")
endforeach()
