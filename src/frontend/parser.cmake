# The parser: token list to syntax tree.
add_library(qz_frontend_parser STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ParserCore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParserDeclarations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParserStructCycles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParserTypes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParserTypeNamesAsValues.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParserExpressions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParserBinaryNumbers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParserNamesOfTypes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParserStatements.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParserLoops.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParserHabits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParserClassHabits.cpp
)
target_link_libraries(qz_frontend_parser PUBLIC qz_frontend_ast qz_frontend_lexer)
