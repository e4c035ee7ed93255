# Build settings and helper functions shared by every deliverable.

include(GNUInstallDirs)

# This folder, for the scripts the build runs.
set(VX_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# Four-character codes ('STR#') are the system's idiom for types and messages.
add_compile_options(-Wall -Wextra -Wno-multichar)
if(VX_WERROR)
  add_compile_options(-Werror)
endif()
if(VX_SANITIZE OR VX_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VX_FUZZ needs clang (scripts/test configures it)")
  endif()
  # Every library the targets reach is instrumented for coverage; only the
  # targets link libFuzzer's main. The tests' own code is not (vx_add_test).
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# lld links the sanitized programs in about half the default linker's time;
# it is taken wherever the compiler can use it (scripts/deps.sh installs it).
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld VX_HAVE_LLD)
if(VX_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Debug information: "full", or "lines" (line tables only: enough for the
# sanitizers' and debuggers' stack traces, and a third cheaper to compile).
set(VX_DEBUG_INFO "full" CACHE STRING "Debug information: full or lines")
set_property(CACHE VX_DEBUG_INFO PROPERTY STRINGS full lines)
if(VX_DEBUG_INFO STREQUAL "lines")
  # Comes after the build type's -g on the command line, so it wins.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-gline-tables-only)
  else()
    add_compile_options(-g1)
  endif()
elseif(NOT VX_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "VX_DEBUG_INFO is full or lines, not ${VX_DEBUG_INFO}")
endif()

# The instruction sets of the processor levels (platform/cpu/ProcessorLevel.h),
# for the files that hold one level's body of a routine:
#   set_source_files_properties(XAvx2.cpp PROPERTIES COMPILE_OPTIONS "${VX_AVX2_FLAGS}")
# They match the probe's levels exactly, so a body never uses an instruction
# the level does not promise. No fused multiply-adds: the FMA the level brings
# would otherwise round floating-point samples apart from the plain body's.
set(VX_AVX2_FLAGS -mavx2 -mfma -mbmi2 -ffp-contract=off)
set(VX_AVX512_FLAGS ${VX_AVX2_FLAGS} -mavx512f -mavx512bw -mavx512cd -mavx512dq -mavx512vl
    -mavx512vbmi -mavx512vbmi2 -mavx512vnni -mavx512bitalg -mavx512vpopcntdq -mgfni)

# The local domain laid out by the build, so everything runs uninstalled.
set(VX_LOCAL_DOMAIN ${CMAKE_BINARY_DIR}/local)
set(VX_LIBRARY ${VX_LOCAL_DOMAIN}/Library)
set(VX_FRAMEWORKS ${VX_LIBRARY}/Frameworks)
set(VX_DATA_SOURCES "${VX_LIBRARY}/Image Capture/TWAIN Data Sources")
# Installed, the local domain is <prefix>/lib/vellumix.
set(VX_INSTALL_LOCAL_DOMAIN ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/vellumix)
file(MAKE_DIRECTORY ${VX_LIBRARY}/Preferences ${VX_FRAMEWORKS} "${VX_DATA_SOURCES}"
     ${VX_LIBRARY}/ColorSync/Profiles)

set(CMAKE_INSTALL_RPATH ${VX_INSTALL_LOCAL_DOMAIN}/lib)

if(VX_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # GoogleTest's headers are near a third of a test file's compilation:
    # precompiled once for every test program (vx_add_test), by a program
    # compiled as the tests are. clang takes a precompiled header with fewer
    # -D than the file that uses it, never with other flags. (gcc's precompiled
    # headers are ten times larger.)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/vxtestheaders.cpp CONTENT "int main() { return 0; }\n")
    add_executable(vxtestheaders ${CMAKE_BINARY_DIR}/vxtestheaders.cpp)
    target_link_libraries(vxtestheaders PRIVATE GTest::gtest GTest::gmock)
    if(VX_FUZZ)
      target_compile_options(vxtestheaders PRIVATE -fno-sanitize=fuzzer-no-link)
    endif()
    target_precompile_headers(vxtestheaders PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  endif()
endif()

# vx_add_resources(<target> <folder under resources/> <output file>)
# Compiles every *.rtxt of the folder with mkres into one resource file. An
# absolute folder (test resources kept beside their tests) is taken as it is.
function(vx_add_resources target folder output)
  if(IS_ABSOLUTE "${folder}")
    set(dir "${folder}")
  else()
    set(dir "${PROJECT_SOURCE_DIR}/resources/${folder}")
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.rtxt")
  # Pictures and icons name PNG files beside the texts.
  file(GLOB_RECURSE pictures CONFIGURE_DEPENDS "${dir}/*.png")
  # Layouts name classes whose fields each LayoutFields.def beside the
  # classes' code describes: mkres reads them all.
  file(GLOB_RECURSE fields CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/platform/*LayoutFields.def"
       "${PROJECT_SOURCE_DIR}/core/*LayoutFields.def")
  set(field_args "")
  foreach(f IN LISTS fields)
    list(APPEND field_args --fields ${f})
  endforeach()
  add_custom_command(
    OUTPUT ${output}
    COMMAND mkres -o ${output} ${field_args} ${sources}
    DEPENDS mkres ${sources} ${fields} ${pictures}
    COMMENT "Compiling resources of ${folder}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

# vx_bundle(<shared library target> <bundle folder> <identifier> [<resources folder>]
#           [MANIFEST <"key = value"> ...])
# Makes the target a bundle: its shared object goes to
# <folder>/Contents/MacOS/<name> (no "lib" prefix, no suffix), the manifest
# Contents/Info names the identifier and the executable (and the lines after
# MANIFEST, such as a plug-in's factories and types), and the resources
# folder (as for vx_add_resources) is compiled into
# Contents/Resources/<name>.rsrc. <name> is the folder's name without its
# extension: "Quillect 7100R.ds" holds "Quillect 7100R".
function(vx_bundle target folder identifier)
  get_filename_component(base "${folder}" NAME)
  string(REGEX REPLACE "\\.[^.]*$" "" name "${base}")
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${folder}/Contents/MacOS"
    OUTPUT_NAME "${name}"
    PREFIX ""
    SUFFIX "")
  file(MAKE_DIRECTORY "${folder}/Contents/Resources" "${folder}/Contents/Plugins")
  set(extra "")
  list(FIND ARGN MANIFEST at)
  if(at GREATER -1)
    math(EXPR at "${at} + 1")
    list(SUBLIST ARGN ${at} -1 lines)
    foreach(line IN LISTS lines)
      string(APPEND extra "${line}\n")
    endforeach()
  endif()
  file(GENERATE OUTPUT "${folder}/Contents/Info"
    CONTENT "# Bundle manifest (see platform/bundles/Bundles.h)\nidentifier = ${identifier}\nexecutable = ${name}\n${extra}")
  if(ARGC GREATER 3 AND NOT "${ARGV3}" STREQUAL "" AND NOT "${ARGV3}" STREQUAL "MANIFEST")
    vx_add_resources(${target}_resources "${ARGV3}" "${folder}/Contents/Resources/${name}.rsrc")
    add_dependencies(${target} ${target}_resources)
  endif()
endfunction()

# vx_add_test(<name> SOURCES ... LIBS ... [DEPENDS ...] [TIMEOUT s] [COST n]
#             [EACH_CASE suite ...])
# One GoogleTest executable; each of its test suites runs as one CTest test
# named after the suite, its cases in one process (cmake/VxListSuites.cmake
# lists them once the program is linked), each case with a scratch home and
# the build's local domain (see platform/testsupport).
function(vx_add_test name)
  if(NOT VX_BUILD_TESTS)
    return()
  endif()
  # TIMEOUT: seconds for each of its cases, where the run's default is too
  # short (long sweeps); a suite's test has it for every case it runs.
  # COST: started before the others, as its tests are among the longest (a
  # run without timings of an earlier one starts the tests in order).
  # EACH_CASE: suites whose cases run as tests of their own ("Suite.Case"),
  # so a long sweep keeps every processor busy to its end.
  cmake_parse_arguments(T "" "TIMEOUT;COST" "SOURCES;LIBS;DEPENDS;EACH_CASE" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE vxtestmain ${T_LIBS} GTest::gtest GTest::gmock)
  if(VX_FUZZ)
    # The libraries keep their coverage counters for the fuzz targets; the
    # tests' own code needs none, and compiles and runs faster without.
    target_compile_options(${name} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
  if(TARGET vxtestheaders)
    target_precompile_headers(${name} REUSE_FROM vxtestheaders)
  endif()
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  # Bundled libraries have no "lib" name the linker's search would find.
  set_property(TARGET ${name} APPEND PROPERTY BUILD_RPATH
    "${VX_FRAMEWORKS}/VellumixCore.framework/Contents/MacOS")
  # The program's tests are known once it is linked: ctest reads them from
  # the list written then, or stands one failing test in for an unbuilt one.
  set(listed ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  list(JOIN T_EACH_CASE "|" each_case)
  add_custom_command(TARGET ${name} POST_BUILD
    BYPRODUCTS ${listed}
    COMMAND ${CMAKE_COMMAND} -D EXECUTABLE=$<TARGET_FILE:${name}> -D OUTPUT=${listed}
      -D WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR} -D TIMEOUT=${T_TIMEOUT} -D COST=${T_COST}
      -D EACH_CASE=${each_case} -P ${VX_CMAKE_DIR}/VxListSuites.cmake
    VERBATIM)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include}
    "if(EXISTS \"${listed}\")\n  include(\"${listed}\")\nelse()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# vx_add_fuzzer(<name> SOURCES ... [LIBS ...] [DEPENDS ...] [SEEDS ...])
# One libFuzzer target, built only in the fuzz configuration (VX_FUZZ).
# SEEDS are files or folders (every file below them) of the build or the
# source tree that start its corpus; DEPENDS are the targets that make them.
# scripts/fuzz builds every target and runs each for a bounded time.
function(vx_add_fuzzer name)
  if(NOT VX_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;DEPENDS;SEEDS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(TARGET ${name} APPEND PROPERTY BUILD_RPATH
    "${VX_FRAMEWORKS}/VellumixCore.framework/Contents/MacOS")
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  add_dependencies(fuzzers ${name})
  if(F_DEPENDS)
    add_dependencies(fuzzers ${F_DEPENDS})
  endif()
  list(JOIN F_SEEDS "|" seeds)
  set_property(GLOBAL APPEND PROPERTY VX_FUZZERS "${name}\t$<TARGET_FILE:${name}>\t${seeds}")
endfunction()

# Writes <build>/fuzzers.list: one line per fuzz target, its name, its
# executable and its seeds separated by '|', the three separated by tabs.
function(vx_write_fuzz_list)
  if(NOT VX_FUZZ)
    return()
  endif()
  get_property(lines GLOBAL PROPERTY VX_FUZZERS)
  list(JOIN lines "\n" content)
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/fuzzers.list" CONTENT "${content}\n")
endfunction()
