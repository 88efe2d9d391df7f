# Checks that every source and header in FOLDER opens only the library's own namespace
# NAMESPACE (or namespaces inside it): one namespace per library, so a name says where it
# lives.
file(GLOB files "${ROOT}/${FOLDER}/*.cpp" "${ROOT}/${FOLDER}/*.hpp")
if(NOT files)
  message(FATAL_ERROR "no sources in ${FOLDER}")
endif()
set(wrong)
foreach(file IN LISTS files)
  file(STRINGS "${file}" opened REGEX "^namespace tidewell[A-Za-z0-9_:]* {")
  foreach(line IN LISTS opened)
    string(REGEX REPLACE "^namespace ([A-Za-z0-9_:]+) {.*" "\\1" name "${line}")
    # The root namespace is base's own: nothing inside it counts as base.
    if(NOT name STREQUAL NAMESPACE AND (NAMESPACE STREQUAL "tidewell" OR NOT name MATCHES "^${NAMESPACE}::"))
      file(RELATIVE_PATH shown "${ROOT}" "${file}")
      list(APPEND wrong "${shown}: ${name}")
    endif()
  endforeach()
endforeach()
if(wrong)
  list(JOIN wrong "\n  " listed)
  message(FATAL_ERROR "${FOLDER} is the library ${NAMESPACE}, but opens:\n  ${listed}")
endif()
