# The syntax tree: node classes and the visitor protocol.
add_library(qz_frontend_ast STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ASTNode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TypeCells.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeclNodes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StmtNodes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExprNodes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SharedName.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IntegerComparisons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IntegerOperationTypes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IntegerReceivers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConstantExpressionTypes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IntegerFolding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SpelledExpressions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FloatFolding.cpp
)
target_link_libraries(qz_frontend_ast PUBLIC qz_frontend_core)
