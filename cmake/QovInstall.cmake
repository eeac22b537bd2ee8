# `cmake --install`: the libraries and headers (each folder's qov_install_library), the tools,
# the sample and the developer tool's page, and the CMake package QovFramework:
#   <prefix>/include/qov/<folder>/*.h          framework headers ("engine/Runtime.h")
#   <prefix>/include/qov/client/...            the launcher's pieces ("launch/Launcher.h")
#   <prefix>/include/qov/tools/<tool>/*.h      the tool libraries (option parser, servers)
#   <prefix>/lib/*.a, <prefix>/lib/cmake/QovFramework/
#   <prefix>/bin/qov_client, hotfix_builder, script_stubs, packer, content_server, game_server
#   <prefix>/share/qov/sample (without its keys), <prefix>/share/qov/devtool
include(CMakePackageConfigHelpers)
set(QOV_INSTALL_CMAKE_DIR "lib/cmake/QovFramework")
set(QOV_INSTALL_DATA_DIR "share/qov")

set(qov_installed_tools qov_client hotfix_builder script_stubs packer content_server game_server)
foreach(tool IN LISTS qov_installed_tools)
    if(TARGET ${tool})
        install(TARGETS ${tool} EXPORT QovFrameworkTargets RUNTIME DESTINATION bin)
    endif()
endforeach()
install(TARGETS qov_build_flags EXPORT QovFrameworkTargets)

# The private signing key of the sample stays in the tree; an installed client signs with a
# key pair made for the run.
install(DIRECTORY "${PROJECT_SOURCE_DIR}/sample/" DESTINATION "${QOV_INSTALL_DATA_DIR}/sample"
        PATTERN "keys" EXCLUDE)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/web/devtool/" DESTINATION "${QOV_INSTALL_DATA_DIR}/devtool"
        PATTERN "package.json" EXCLUDE PATTERN "package-lock.json" EXCLUDE PATTERN "README.md" EXCLUDE)

install(EXPORT QovFrameworkTargets NAMESPACE Qov:: DESTINATION "${QOV_INSTALL_CMAKE_DIR}")
configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/QovFrameworkConfig.cmake.in"
                              "${PROJECT_BINARY_DIR}/QovFrameworkConfig.cmake"
                              INSTALL_DESTINATION "${QOV_INSTALL_CMAKE_DIR}"
                              PATH_VARS QOV_INSTALL_DATA_DIR)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/QovFrameworkConfigVersion.cmake"
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES "${PROJECT_BINARY_DIR}/QovFrameworkConfig.cmake" "${PROJECT_BINARY_DIR}/QovFrameworkConfigVersion.cmake"
              "${PROJECT_SOURCE_DIR}/cmake/QovLinkDependencies.cmake"
        DESTINATION "${QOV_INSTALL_CMAKE_DIR}")
