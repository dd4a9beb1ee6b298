# The install copies the program folder whole (executable, Data/, Configs/, manual) to
# <prefix>/lib/velmont, and adds a launcher, a desktop entry and an icon.
include(GNUInstallDirs)
set(VELMONT_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/velmont)
install(TARGETS velmont RUNTIME DESTINATION ${VELMONT_INSTALL_DIR})
install(FILES ${VELMONT_HELP_FILE} DESTINATION ${VELMONT_INSTALL_DIR})
install(FILES ${VELMONT_HELP_IMAGES} DESTINATION ${VELMONT_INSTALL_DIR}/images)
install(FILES ${VELMONT_CATALOGUE} DESTINATION ${VELMONT_INSTALL_DIR}/Data)
install(DIRECTORY DESTINATION ${VELMONT_INSTALL_DIR}/Configs)
install(CODE "
    file(MAKE_DIRECTORY \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR})
    file(CREATE_LINK ../${VELMONT_INSTALL_DIR}/velmont
         \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/velmont SYMBOLIC)
")
install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/velmont.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/velmont.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
