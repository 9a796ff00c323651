# Locations, diagnostics, float images and the type model.
add_library(qz_frontend_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/SourceLocation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WarningCategory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DiagnosticEngine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FloatEncoding.cpp
)
target_link_libraries(qz_frontend_core PUBLIC qz_common)
target_include_directories(qz_frontend_core PUBLIC ${PROJECT_SOURCE_DIR}/src)
