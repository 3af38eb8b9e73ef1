# The program's revision and date keyword strings, generated at configure
# time into ${CMAKE_BINARY_DIR}/generated/versions_keywords.hpp:
#   "$Revision: M.NNNN $"           from the number of commits
#   "$Date: YYYY/MM/DD hh:mm:ss $"  date of the last commit in UTC
# Without a repository the revision is 1.0000 and the date the configure time.
find_package(Git QUIET)
set(VERSIONS_COUNT 0)
set(VERSIONS_DATE "")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  OUTPUT_VARIABLE count OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE count_result ERROR_QUIET)
  if(count_result EQUAL 0 AND count MATCHES "^[0-9]+$")
    set(VERSIONS_COUNT ${count})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
                          ${GIT_EXECUTABLE} log -1 --format=%cd
                          "--date=format-local:%Y/%m/%d %H:%M:%S"
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE date_result ERROR_QUIET)
  if(date_result EQUAL 0 AND date MATCHES "^[0-9][0-9][0-9][0-9]/[0-9][0-9]/[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]$")
    set(VERSIONS_DATE "${date}")
  endif()
endif()
if(VERSIONS_DATE STREQUAL "")
  string(TIMESTAMP VERSIONS_DATE "%Y/%m/%d %H:%M:%S" UTC)
endif()
# The revision keeps the six characters that rcs_revision cuts out:
# 1.0000 .. 1.9999, then 2.0000 ...
math(EXPR major "1 + ${VERSIONS_COUNT} / 10000")
math(EXPR minor "${VERSIONS_COUNT} % 10000")
string(LENGTH "${minor}" minor_length)
math(EXPR zeros "4 - ${minor_length}")
string(REPEAT "0" ${zeros} padding)
set(VERSIONS_REVISION "${major}.${padding}${minor}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/versions_keywords.hpp.in
               ${CMAKE_BINARY_DIR}/generated/versions_keywords.hpp @ONLY)
