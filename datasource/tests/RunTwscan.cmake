# Runs twscan on a data source and checks its exit status and output.
#   cmake -DTWSCAN=<twscan> -DDS=<data source> -DSTEPS="<steps>"
#         -DEXPECT_EXIT=<status> -DEXPECT=<regular expression>
#         [-DGLASS=fifo|text] -P RunTwscan.cmake
# Each run works in a folder of its own: twscan loads a copy of the data
# source there (the source's guard is keyed by its bundle's path, so runs in
# parallel never share one) and has its home, temporary and runtime folders
# there, never the user's. GLASS lays a FIFO or a text file named glass.png
# on the emulated scanner's glass. A run that has not ended after five
# minutes is stopped and fails.
execute_process(COMMAND mktemp -d -t vxtwscan-XXXXXX
  OUTPUT_VARIABLE work OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE made)
if(NOT made EQUAL 0 OR work STREQUAL "")
  message(FATAL_ERROR "cannot make a folder for the run")
endif()
foreach(folder home home/.config home/.local/share run tmp)
  file(MAKE_DIRECTORY "${work}/${folder}")
endforeach()
set(ENV{HOME} "${work}/home")
set(ENV{XDG_CONFIG_HOME} "${work}/home/.config")
set(ENV{XDG_DATA_HOME} "${work}/home/.local/share")
set(ENV{XDG_RUNTIME_DIR} "${work}/run")
set(ENV{TMPDIR} "${work}/tmp")
set(ds "${DS}")
if(IS_DIRECTORY "${DS}")
  file(COPY "${DS}" DESTINATION "${work}")
  get_filename_component(name "${DS}" NAME)
  set(ds "${work}/${name}")
endif()

if(GLASS STREQUAL "fifo")
  execute_process(COMMAND mkfifo "${work}/glass.png" RESULT_VARIABLE made)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "cannot make a FIFO")
  endif()
elseif(GLASS STREQUAL "text")
  file(WRITE "${work}/glass.png" "not a picture\n")
endif()
if(GLASS)
  set(ENV{VELLUMIX_EMULATOR} "clock=virtual glass=${work}/glass.png")
endif()

separate_arguments(steps UNIX_COMMAND "${STEPS}")
execute_process(COMMAND "${TWSCAN}" --ds "${ds}" ${steps} TIMEOUT 300 WORKING_DIRECTORY "${work}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE "${work}")
message("${out}${err}")
if(NOT status STREQUAL "${EXPECT_EXIT}")
  message(FATAL_ERROR "twscan ended with ${status}, expected ${EXPECT_EXIT}")
endif()
if(NOT "${out}${err}" MATCHES "${EXPECT}")
  message(FATAL_ERROR "twscan's output does not match: ${EXPECT}")
endif()
