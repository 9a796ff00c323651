# qz_prepare_test_root(): sets QZ_TEST_ROOT, the directory the tests run in and whose bin/osx
# receives this build's qza and qzs. Normally the tree root. A sanitizer build gets a root of
# its own inside the build directory, linking every entry of the tree but bin/ (and the outputs
# build/ and doc/), so that its tests start the sanitized qza and qzs and never the copies a
# release build left in the tree's bin/osx.
macro(qz_prepare_test_root)
  if(QZ_SANITIZE)
    set(QZ_TEST_ROOT ${CMAKE_BINARY_DIR}/tree)
    file(MAKE_DIRECTORY ${QZ_TEST_ROOT}/bin/osx)
    file(GLOB QZ_TREE_ENTRIES RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/*)
    list(REMOVE_ITEM QZ_TREE_ENTRIES bin build doc .git)
    foreach(entry IN LISTS QZ_TREE_ENTRIES)
      if(NOT EXISTS ${QZ_TEST_ROOT}/${entry})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${entry} ${QZ_TEST_ROOT}/${entry} SYMBOLIC)
      endif()
    endforeach()
  else()
    set(QZ_TEST_ROOT ${PROJECT_SOURCE_DIR})
  endif()
endmacro()

# qz_unit_test(<name> SOURCES <files...> LIBS <libs...>)
# One GoogleTest executable per area, run from the test root so that tests can
# reach tests/fixtures, support/ and bin/osx/ by relative path.
function(qz_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  # A test's own code is mostly tables of cases and assertions that run once, and optimising
  # their expansions fully took half the build. Not -O0: the test's copies of the headers' inline
  # functions can stand in at link time for the libraries' optimised ones, which made the
  # lowering tests five times slower (-O1: one and a half).
  target_compile_options(${name} PRIVATE -O1)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${QZ_TEST_ROOT})
endfunction()

# qz_copy_to_bin(<target>): the programs start qza and qzs from bin/osx/ of the test root.
function(qz_copy_to_bin target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QZ_TEST_ROOT}/bin/osx
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${QZ_TEST_ROOT}/bin/osx/$<TARGET_FILE_NAME:${target}>)
endfunction()

# qz_benchmark(<name> SOURCES <files...> LIBS <libs...>): built into <build>/bench/ only for
# `make bench` (target "benchmarks"), so a test run does not pay for compiling them.
function(qz_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${B_SOURCES})
  add_dependencies(benchmarks ${name})
  target_link_libraries(${name} PRIVATE ${B_LIBS} Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
