# The Debian package of the installed tree (make package): libraries, both plug-ins, host, headers,
# CMake and pkg-config files; its dependencies come from the shared libraries it links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_CONTACT "Lumenta image pipeline developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "White-balance, sensor, overlay, file-writer and lux mode-switch blocks for the Lumenta image pipeline, with lumenta-host")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# The installed headers and the CMake package need nlohmann json; running does not.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "nlohmann-json3-dev (>= 3.11)")
set(CPACK_STRIP_FILES ON)
include(CPack)
