# Locations, diagnostics, float images and the type model.
add_library(qz_frontend_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/SourceLocation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WarningCategory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DiagnosticEngine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExpandedLines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FloatEncoding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FloatLiteralValue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Type.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PointerType.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ArrayType.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FunctionType.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StructType.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EnumType.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TypeTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TypeNameWords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TargetWidths.cpp
)
target_link_libraries(qz_frontend_core PUBLIC qz_common)
target_include_directories(qz_frontend_core PUBLIC ${PROJECT_SOURCE_DIR}/src)
