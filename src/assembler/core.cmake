# qz_assembler: the assembler object, opcode table, source lines, macros, passes, rewrites and
# instruction encoding.
add_library(qz_assembler STATIC
  ${CMAKE_CURRENT_LIST_DIR}/6502.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Assembler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AssemblerExpressions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AssemblerLines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AssemblerLocations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AssemblerMacros.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AssemblerPass1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AssemblerPass2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AssemblerRewrites.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AssignmentOrder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AtariMemoryMap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DataRuns.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IndirectForms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InverseBranch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RegionParts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SymbolTable.cpp
)
target_include_directories(qz_assembler PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(qz_assembler PUBLIC qz_common)
