# qz_unit_test(<name> SOURCES <files...> LIBS <libs...>)
# One GoogleTest executable per area, run from the tree root so that tests can
# reach tests/fixtures, support/ and bin/osx/ by relative path.
function(qz_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
endfunction()

# qz_copy_to_bin(<target>): the programs start qza and qzs from bin/osx/.
function(qz_copy_to_bin target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_SOURCE_DIR}/bin/osx
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${PROJECT_SOURCE_DIR}/bin/osx/$<TARGET_FILE_NAME:${target}>)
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
