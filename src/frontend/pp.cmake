# The preprocessor.
add_library(qz_frontend_pp STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Preprocessor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreprocessorConditionals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreprocessorExpression.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreprocessorIncludes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreprocessorMacros.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreprocessorText.cpp
)
target_link_libraries(qz_frontend_pp PUBLIC qz_frontend_core)
