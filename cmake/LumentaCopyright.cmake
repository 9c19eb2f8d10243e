# The copyright file in Debian's machine-readable format, from the project's LICENSE and the
# notice of the labelled data's tunings, installed beside the docs as Debian expects.
function(lumenta_copyright_holder license_file variable)
    file(STRINGS ${license_file} line REGEX "^Copyright \\(c\\) " LIMIT_COUNT 1)
    if(NOT line)
        message(FATAL_ERROR "${license_file} has no \"Copyright (c) \" line")
    endif()
    string(REGEX REPLACE "^Copyright \\(c\\) ([0-9]+), (.*)$" "\\1 \\2" holder "${line}")
    set(${variable} "${holder}" PARENT_SCOPE)
endfunction()

lumenta_copyright_holder(${PROJECT_SOURCE_DIR}/LICENSE LUMENTA_COPYRIGHT)
lumenta_copyright_holder(${PROJECT_SOURCE_DIR}/examples/tuned/LICENSE LUMENTA_DATA_COPYRIGHT)
# The licence text below its title and copyright line, each line indented, empty ones as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
string(REGEX REPLACE "^[^\n]*\n\n[^\n]*\n\n" "" license_text "${license_text}")
string(STRIP "${license_text}" license_text)
string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " LUMENTA_LICENSE_TEXT " ${license_text}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
