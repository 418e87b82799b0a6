# vxprog_adapter(NAME name SOURCES file... [USES adapter...] [LINKS target...]
#                [PACKAGES pkg-config-module... PACKAGE_SOURCES file...
#                 DEFINE macro DEBIAN package...] [UDEV_RULES file...]
#                [TEST_ONLY])
#
# One adapter: the object library vxadapter_<name> of the files of
# adapters/<name>/ (paths relative to that folder), seeing its own folder
# as adapters/<name>/ and what it links. Every row registers itself from its
# own file, so the objects reach the program whether or not anything names
# them. PACKAGES makes the option VXPROG_<NAME> (AUTO: built on what
# pkg-config finds; ON: required; OFF: left out) and brings PACKAGE_SOURCES
# and the macro DEFINE when the modules are there. TEST_ONLY: linked into
# the tests, never into the program. UDEV_RULES: the adapter's rules files,
# installed whether or not the adapter is built, for a later build with it.
# The DEBIAN packages of the shipped adapters are held in
# VXPROG_ADAPTER_DEBIAN, for the test that holds the build dependencies of
# the package and of the Makefile to them.
set(VXPROG_ADAPTERS "" CACHE INTERNAL "")
set(VXPROG_ADAPTER_DEBIAN "" CACHE INTERNAL "")
set(VXPROG_UDEV_RULES "" CACHE INTERNAL "")
set(VXPROG_TEST_ADAPTERS "" CACHE INTERNAL "")
# The adapters left out of this build, NAME:PACKAGES, for the message that
# names them when one is chosen.
set(VXPROG_LEFT_OUT_ADAPTERS "" CACHE INTERNAL "")

function(vxprog_adapter)
  cmake_parse_arguments(A "TEST_ONLY" "NAME;DEFINE" "SOURCES;USES;LINKS;PACKAGES;PACKAGE_SOURCES;DEBIAN;UDEV_RULES" ${ARGN})
  set(target vxadapter_${A_NAME})
  list(TRANSFORM A_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  add_library(${target} OBJECT ${A_SOURCES})
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  vxprog_view(${target} PUBLIC ${folder})
  target_link_libraries(${target} PUBLIC vxplatform)
  target_link_libraries(${target} PUBLIC ${A_LINKS})
  foreach(used ${A_USES})
    target_link_libraries(${target} PUBLIC vxadapter_${used})
  endforeach()

  if(A_PACKAGES)
    set(found FALSE)
    string(TOUPPER ${A_NAME} upper)
    set(VXPROG_${upper} AUTO CACHE STRING "Build the ${A_NAME} adapter on ${A_PACKAGES}: AUTO, ON or OFF")
    set_property(CACHE VXPROG_${upper} PROPERTY STRINGS AUTO ON OFF)
    if(NOT VXPROG_${upper} STREQUAL "OFF")
      find_package(PkgConfig)
      if(PkgConfig_FOUND)
        pkg_check_modules(VXPROG_${upper}_PACKAGES IMPORTED_TARGET ${A_PACKAGES})
      endif()
      if(VXPROG_${upper}_PACKAGES_FOUND)
        set(found TRUE)
        list(TRANSFORM A_PACKAGE_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
        target_sources(${target} PRIVATE ${A_PACKAGE_SOURCES})
        if(A_DEFINE)
          target_compile_definitions(${target} PUBLIC ${A_DEFINE}=1)
        endif()
        target_link_libraries(${target} PUBLIC PkgConfig::VXPROG_${upper}_PACKAGES)
        set_property(GLOBAL APPEND PROPERTY VXPROG_SUMMARY "${A_NAME} adapter: found, ${A_PACKAGES} (${A_DEBIAN}, VXPROG_${upper}=${VXPROG_${upper}})")
      elseif(VXPROG_${upper} STREQUAL "ON")
        message(FATAL_ERROR "VXPROG_${upper}=ON, but pkg-config finds no ${A_PACKAGES}: install ${A_DEBIAN} and pkg-config")
      elseif(NOT PkgConfig_FOUND)
        set_property(GLOBAL APPEND PROPERTY VXPROG_SUMMARY "${A_NAME} adapter: left out, no pkg-config to look for ${A_PACKAGES} (install pkg-config and ${A_DEBIAN})")
      else()
        set_property(GLOBAL APPEND PROPERTY VXPROG_SUMMARY "${A_NAME} adapter: left out, pkg-config finds no ${A_PACKAGES} (install ${A_DEBIAN})")
      endif()
    else()
      set_property(GLOBAL APPEND PROPERTY VXPROG_SUMMARY "${A_NAME} adapter: left out, VXPROG_${upper}=OFF (${A_DEBIAN})")
    endif()
    if(NOT found AND NOT A_TEST_ONLY)
      string(REPLACE ";" " " packages "${A_PACKAGES}")
      set(VXPROG_LEFT_OUT_ADAPTERS ${VXPROG_LEFT_OUT_ADAPTERS} "${A_NAME}:${packages}" CACHE INTERNAL "")
    endif()
  endif()

  if(A_TEST_ONLY)
    set(VXPROG_TEST_ADAPTERS ${VXPROG_TEST_ADAPTERS} ${target} CACHE INTERNAL "")
  else()
    set(VXPROG_ADAPTERS ${VXPROG_ADAPTERS} ${target} CACHE INTERNAL "")
    set(VXPROG_ADAPTER_DEBIAN ${VXPROG_ADAPTER_DEBIAN} ${A_DEBIAN} CACHE INTERNAL "")
    list(TRANSFORM A_UDEV_RULES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    set(VXPROG_UDEV_RULES ${VXPROG_UDEV_RULES} ${A_UDEV_RULES} CACHE INTERNAL "")
  endif()
endfunction()
