# The install copies the program folder whole (the executables velmont and velmont-cli, Data/,
# Configs/, manual) to <prefix>/lib/velmont, and adds both commands, a desktop entry and an icon.
include(GNUInstallDirs)
set(VELMONT_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/velmont)
install(TARGETS velmont velmont-cli RUNTIME DESTINATION ${VELMONT_INSTALL_DIR})
install(FILES ${VELMONT_HELP_FILE} DESTINATION ${VELMONT_INSTALL_DIR})
install(FILES ${VELMONT_HELP_IMAGES} DESTINATION ${VELMONT_INSTALL_DIR}/images)
install(FILES ${VELMONT_CATALOGUE} DESTINATION ${VELMONT_INSTALL_DIR}/Data)
install(DIRECTORY DESTINATION ${VELMONT_INSTALL_DIR}/Configs)
install(CODE "
    file(MAKE_DIRECTORY \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR})
    foreach(command velmont velmont-cli)
        file(CREATE_LINK ../${VELMONT_INSTALL_DIR}/\${command}
             \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${command} SYMBOLIC)
    endforeach()
")
install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/velmont.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/velmont.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# A Debian package of the same installation: `cpack -G DEB` in the build folder. The libraries the
# program links are found by dpkg-shlibdeps; the Qt plugins it loads at run time (the catalogue's
# SQLite driver, SVG pictures) are named here.
set(CPACK_PACKAGE_NAME velmont)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configuration and maintenance of VQ1, VQ2 and VQ3 AC motor drives")
set(CPACK_PACKAGE_CONTACT "Velmont developers <velmont@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6svg6, qt6-qpa-plugins")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
