# Image and listing writers of the assembler: plain, banked and shadow-staged XEX, PRG, listing.
add_library(qz_assembler_images STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/ImageWriter.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ShadowStaging.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/XexWriter.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/PrgWriter.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/BankedXex.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Listing.cpp)
target_include_directories(qz_assembler_images PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(qz_assembler_images PUBLIC qz_common)
# QAAssembler's own image operations need the assembler core.
if(TARGET qz_assembler)
  target_sources(qz_assembler_images PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/ImageWriterOps.cpp)
  target_link_libraries(qz_assembler_images PUBLIC qz_assembler)
endif()
