# Folder layout of the build tree and the installed tree (the same below their roots), and
# RUNPATHs relative to each binary, so both trees can be moved or copied whole.
include(GNUInstallDirs)

foreach(dir CMAKE_INSTALL_BINDIR CMAKE_INSTALL_LIBDIR)
    if(IS_ABSOLUTE "${${dir}}")
        message(FATAL_ERROR "${dir} must be relative to the prefix for relocatable binaries, not ${${dir}}")
    endif()
endforeach()

# Where the plug-ins lie, below the prefix and below the build tree.
set(LUMENTA_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR}/lumenta/plugins)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_BINDIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_LIBDIR})
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_LIBDIR}/static)

# Programs in bin/ find the libraries through $ORIGIN; the build tree already has the
# installed RUNPATH, so installing relinks nothing.
file(RELATIVE_PATH LUMENTA_BIN_TO_LIB /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
file(RELATIVE_PATH LUMENTA_PLUGIN_TO_LIB /${LUMENTA_PLUGIN_DIR} /${CMAKE_INSTALL_LIBDIR})
file(RELATIVE_PATH LUMENTA_BIN_TO_PLUGIN /${CMAKE_INSTALL_BINDIR} /${LUMENTA_PLUGIN_DIR})
set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)
set(CMAKE_INSTALL_RPATH "$ORIGIN/${LUMENTA_BIN_TO_LIB}")
