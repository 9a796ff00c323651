# Tokens and the lexer.
add_library(qz_frontend_lexer STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Token.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TokenList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Lexer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LexerLiterals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LexerText.cpp
)
target_link_libraries(qz_frontend_lexer PUBLIC qz_frontend_core)
