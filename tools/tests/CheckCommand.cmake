# Runs one command line and checks its exit status and its two streams.
#   cmake -DEXPECT_EXIT=<status> [-DEXPECT_OUT=<regex>] [-DEXPECT_ERR=<regex>]
#         [-DQUIET=out|err] -P CheckCommand.cmake -- COMMAND ARG...
# The command runs in a scratch folder of its own (also its TMPDIR), which
# is removed after it; QUIET names a stream that must stay empty. A command
# that has not ended after a minute fails the check. The programs a script
# installs, configures and builds with come first on the PATH as stand-ins
# that fail with status 99, so a script that would start its work before its
# argument checks fails the check at once instead of building.
set(command "")
set(seen OFF)
foreach(i RANGE ${CMAKE_ARGC})
  if(seen AND DEFINED CMAKE_ARGV${i})
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif("${CMAKE_ARGV${i}}" STREQUAL "--")
    set(seen ON)
  endif()
endforeach()
if(NOT command)
  message(FATAL_ERROR "no command after --")
endif()

execute_process(COMMAND mktemp -d -t vxcheck-XXXXXX
  OUTPUT_VARIABLE work OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE made)
if(NOT made EQUAL 0 OR work STREQUAL "")
  message(FATAL_ERROR "cannot make a folder for the run")
endif()
set(ENV{TMPDIR} "${work}")
file(MAKE_DIRECTORY "${work}/.stand-ins")
foreach(program apt-get dpkg-query cmake ctest ninja make)
  file(WRITE "${work}/.stand-ins/${program}"
    "#!/bin/sh\necho \"${program} run before the arguments were checked\" >&2\nexit 99\n")
  file(CHMOD "${work}/.stand-ins/${program}" PERMISSIONS OWNER_READ OWNER_EXECUTE)
endforeach()
set(ENV{PATH} "${work}/.stand-ins:$ENV{PATH}")
execute_process(COMMAND ${command} WORKING_DIRECTORY "${work}" TIMEOUT 60
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(GLOB left RELATIVE "${work}" "${work}/*")
list(REMOVE_ITEM left .stand-ins)
file(REMOVE_RECURSE "${work}")
message("stdout:\n${out}\nstderr:\n${err}")
if(NOT status STREQUAL "${EXPECT_EXIT}")
  message(FATAL_ERROR "the command ended with ${status}, expected ${EXPECT_EXIT}")
endif()
if(DEFINED EXPECT_OUT AND NOT out MATCHES "${EXPECT_OUT}")
  message(FATAL_ERROR "its standard output does not match: ${EXPECT_OUT}")
endif()
if(DEFINED EXPECT_ERR AND NOT err MATCHES "${EXPECT_ERR}")
  message(FATAL_ERROR "its standard error does not match: ${EXPECT_ERR}")
endif()
if((QUIET STREQUAL "out" AND NOT out STREQUAL "") OR (QUIET STREQUAL "err" AND NOT err STREQUAL ""))
  message(FATAL_ERROR "its std${QUIET} is not empty")
endif()
if(left)
  message(FATAL_ERROR "it left files behind: ${left}")
endif()
