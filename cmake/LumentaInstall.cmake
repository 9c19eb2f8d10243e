# Install rules: the platform libraries with their headers, the plug-in, the host, the example
# pipelines and the docs; the CMake package CommonAlgos and pkg-config files of the libraries.
include(CMakePackageConfigHelpers)

set(LUMENTA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/CommonAlgos)
set(LUMENTA_PLUGIN_FILE_NAME ${CMAKE_SHARED_LIBRARY_PREFIX}common-algos${CMAKE_SHARED_LIBRARY_SUFFIX})

install(TARGETS lumenta-shared lumenta-algo-tools EXPORT LumentaPlatformTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/lumenta-shared/include/
                  ${PROJECT_SOURCE_DIR}/platform/lumenta-algo-tools/include/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS common-algos EXPORT CommonAlgosTargets LIBRARY DESTINATION ${LUMENTA_PLUGIN_DIR})
install(TARGETS lumenta-host EXPORT CommonAlgosTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README links docs/*.md and examples/: the same layout beside it.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

install(EXPORT LumentaPlatformTargets NAMESPACE Lumenta:: DESTINATION ${LUMENTA_CMAKE_DIR})
install(EXPORT CommonAlgosTargets NAMESPACE CommonAlgos:: DESTINATION ${LUMENTA_CMAKE_DIR})
configure_package_config_file(cmake/CommonAlgosConfig.cmake.in CommonAlgosConfig.cmake
                              INSTALL_DESTINATION ${LUMENTA_CMAKE_DIR} PATH_VARS LUMENTA_PLUGIN_DIR)
write_basic_package_version_file(CommonAlgosConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/CommonAlgosConfig.cmake ${PROJECT_BINARY_DIR}/CommonAlgosConfigVersion.cmake
        DESTINATION ${LUMENTA_CMAKE_DIR})

# pkg-config files find the prefix from their own folder, so the tree stays relocatable.
file(RELATIVE_PATH LUMENTA_PKGCONFIG_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
foreach(library lumenta-shared lumenta-algo-tools)
    configure_file(cmake/${library}.pc.in ${library}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${library}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

# The conventions of a Debian tool: licence and copyright file, man pages, bash completion.
include(cmake/LumentaCopyright.cmake)
# The sanitizer and fuzz builds check the code and install nothing: no man pages, whose making
# would run the instrumented host at build time.
if(PROJECT_IS_TOP_LEVEL AND NOT LUMENTA_SANITIZE AND NOT LUMENTA_TSAN AND NOT LUMENTA_FUZZ)
    include(cmake/LumentaManPages.cmake)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/host/completion/lumenta-host
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
