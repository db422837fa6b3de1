# What `cmake --install` puts under the prefix for programs outside the tree: the rich-text library
# with the platform layer under it (headers and static libraries) and the CMake package "Ampwise".
# A program takes it with
#   find_package(Ampwise REQUIRED COMPONENTS richtext)
#   target_link_libraries(program PRIVATE Ampwise::richtext)
# The target carries the include folder, the libraries in their link order and the system
# libraries they need (Qt, FreeType, fontconfig, libjpeg, CUPS).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(_ampwise_richtext_libraries
    ampwise_core_base ampwise_core ampwise_graphics_core ampwise_graphics ampwise_gui
    ampwise_richtext_model ampwise_richtext_engine ampwise_richtext_engine_gui ampwise_richtext_editor)
foreach(_library IN LISTS _ampwise_richtext_libraries)
  if(NOT TARGET ${_library})
    return()
  endif()
endforeach()

set(AMPWISE_INSTALL_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}/ampwise")
set(AMPWISE_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/Ampwise")

install(TARGETS ${_ampwise_richtext_libraries}
  EXPORT AmpwiseRichtextTargets
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT richtext
  INCLUDES DESTINATION "${AMPWISE_INSTALL_INCLUDEDIR}")
# Headers include each other as "folder/subfolder/Name.h" from the include folder.
foreach(_folder platform/core platform/graphics platform/gui richtext/model richtext/engine richtext/editor)
  install(DIRECTORY "${PROJECT_SOURCE_DIR}/${_folder}/"
    DESTINATION "${AMPWISE_INSTALL_INCLUDEDIR}/${_folder}" COMPONENT richtext
    FILES_MATCHING PATTERN "*.h")
endforeach()
install(EXPORT AmpwiseRichtextTargets
  NAMESPACE Ampwise::
  DESTINATION "${AMPWISE_INSTALL_CMAKEDIR}" COMPONENT richtext)

# Libraries built with the sanitizers need their run time in the program that links them.
if(AMPWISE_SANITIZE)
  set(AMPWISE_PACKAGE_LINK_OPTIONS "-fsanitize=address,undefined")
else()
  set(AMPWISE_PACKAGE_LINK_OPTIONS "")
endif()
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/AmpwiseConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/cmake/AmpwiseConfig.cmake"
  INSTALL_DESTINATION "${AMPWISE_INSTALL_CMAKEDIR}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/cmake/AmpwiseConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/cmake/AmpwiseConfig.cmake" "${PROJECT_BINARY_DIR}/cmake/AmpwiseConfigVersion.cmake"
  DESTINATION "${AMPWISE_INSTALL_CMAKEDIR}" COMPONENT richtext)
