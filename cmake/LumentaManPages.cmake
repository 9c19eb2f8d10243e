# Man pages of lumenta-host, one per command, made from its --help texts when it is built (so
# they follow the help texts with nothing to keep in step), in the build tree's share/man as
# in the installed tree's.
find_program(LUMENTA_HELP2MAN help2man REQUIRED)
set(LUMENTA_MAN_DIR ${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_MANDIR}/man1)
add_custom_command(OUTPUT ${LUMENTA_MAN_DIR}/lumenta-host.1.gz
                   COMMAND ${PROJECT_SOURCE_DIR}/scripts/man_pages.sh $<TARGET_FILE:lumenta-host> ${LUMENTA_MAN_DIR}
                           ${PROJECT_VERSION}
                   DEPENDS lumenta-host ${PROJECT_SOURCE_DIR}/scripts/man_pages.sh
                   COMMENT "Man pages of lumenta-host from its help texts" VERBATIM)
add_custom_target(man-pages ALL DEPENDS ${LUMENTA_MAN_DIR}/lumenta-host.1.gz)
install(DIRECTORY ${LUMENTA_MAN_DIR}/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
