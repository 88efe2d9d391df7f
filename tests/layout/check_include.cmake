# Compiles `#include "HEADER"` with the include directories INCLUDES (nothing else from the
# source tree) and checks that the header is found (OUTCOME=found) or refused.
# One scratch file per library and header: rows that check one header for two libraries
# run in parallel and must not rewrite each other's file.
string(MAKE_C_IDENTIFIER "${LIBRARY}_${HEADER}" name)
set(source "${WORK}/${name}.cpp")
file(WRITE "${source}" "#include \"${HEADER}\"\n")
set(flags)
foreach(dir IN LISTS INCLUDES)
  list(APPEND flags "-I${dir}")
endforeach()
# Only the preprocessor: whether the file is reachable is the question, not whether the
# libraries behind it are installed.
execute_process(COMMAND ${CXX} -std=c++23 -E -o /dev/null ${flags} "${source}"
  RESULT_VARIABLE result ERROR_VARIABLE errors)
if(OUTCOME STREQUAL "found")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${HEADER} should be reachable but is not:\n${errors}")
  endif()
else()
  if(result EQUAL 0)
    message(FATAL_ERROR "${HEADER} is reachable with ${INCLUDES}")
  endif()
  if(NOT errors MATCHES "${HEADER}: No such file or directory")
    message(FATAL_ERROR "${HEADER} failed for another reason than not being reachable:\n${errors}")
  endif()
endif()
