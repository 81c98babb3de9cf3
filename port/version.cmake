# FMQUILL_VERSION: the project's version, as the top CMakeLists.txt's
# project() gives it, for a build configured from another folder (the
# page's); the top project itself has it as PROJECT_VERSION.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../CMakeLists.txt _fmquill_project
  REGEX "^project\\(fmquill VERSION ")
string(REGEX REPLACE "^project\\(fmquill VERSION ([0-9.]+).*" "\\1" FMQUILL_VERSION
  "${_fmquill_project}")
if(NOT FMQUILL_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "no version in the top CMakeLists.txt's project()")
endif()
