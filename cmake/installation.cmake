# What `cmake --install` puts under the prefix: the server program `main` and the client
# `wikiclient` in bin/, their manual pages in share/man/man1/, and the operator's
# documents with the systemd unit example in share/doc/wiki/.
#
# The installed `main` is run from a data directory (its working directory); when the
# supervisor finds no ./main there after a restart, it runs its own file again.
include(GNUInstallDirs)

install(TARGETS main RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/man/main.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(TARGETS wikiclient RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/man/wikiclient.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES
          ${PROJECT_SOURCE_DIR}/README.md
          ${PROJECT_SOURCE_DIR}/docs/protocol.md
          ${PROJECT_SOURCE_DIR}/docs/files.md
          ${PROJECT_SOURCE_DIR}/packaging/wiki.service
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
