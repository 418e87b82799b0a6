# cmake -DSOURCE_DIR=... -DOUTPUT=.../version.h -DVERSION=1.0 -P write_version.cmake
#
# The commit comes from `git describe --always --dirty` when SOURCE_DIR is the
# top of a git work tree of its own (a copy unpacked inside another checkout
# must not take that checkout's commit). A source archive carries it in the
# file .commit instead: `git archive` fills it in (export-subst), `make deb`
# writes it into the copy it builds from.
cmake_minimum_required(VERSION 3.20)
foreach(var SOURCE_DIR OUTPUT VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "write_version.cmake needs -D${var}=...")
  endif()
endforeach()

set(commit "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --show-toplevel
    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
  if(rc EQUAL 0)
    file(REAL_PATH ${SOURCE_DIR} source_real)
    file(REAL_PATH ${top} top_real)
    if(source_real STREQUAL top_real)
      execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} describe --always --dirty
        OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
  endif()
endif()
if(commit STREQUAL "" AND EXISTS ${SOURCE_DIR}/.commit)
  file(STRINGS ${SOURCE_DIR}/.commit lines LIMIT_COUNT 1)
  # Unfilled, the file still holds git's placeholder.
  if(lines MATCHES "^[A-Za-z0-9._+-]+$")
    set(commit ${lines})
  endif()
endif()
if(commit STREQUAL "")
  set(commit unknown)
endif()

file(CONFIGURE OUTPUT ${OUTPUT} @ONLY CONTENT [[
// Generated at build time by cmake/write_version.cmake.
#pragma once
#define VXPROG_VERSION "@VERSION@"
#define VXPROG_COMMIT "@commit@"
]])
