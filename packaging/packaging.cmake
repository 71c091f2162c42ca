# What `cmake --install` puts where, and the Debian package CPack makes of it (scripts/package).
include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CORVASSA_PACKAGING_DIR ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
set(CORVASSA_PACKAGING_OUT ${CMAKE_CURRENT_BINARY_DIR}/packaging)

# Software centres fetch the screenshot from the web; point this at where docs/pictures is published.
set(CORVASSA_SCREENSHOT_URL "https://corvassa.example/pictures/estimate-sheet.png"
    CACHE STRING "Web address of the screenshot named in the AppStream metainfo")
set(CORVASSA_RELEASE_DATE 2026-12-13)  # date of this version, as in the changelog
set(CORVASSA_MAINTAINER "Corvassa developers <maintainers@corvassa.example>"
    CACHE STRING "Maintainer field of the Debian package")

install(TARGETS corvassa RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The program's own library of what only some users need; found from the program's folder.
install(TARGETS corvassa_optional LIBRARY DESTINATION lib/corvassa)
# A stripped program also loses the compilers' notes, as Debian's own packages do.
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND objcopy --remove-section=.comment "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/corvassa"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
]])

install(FILES ${CORVASSA_PACKAGING_DIR}/${CORVASSA_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${CORVASSA_PACKAGING_DIR}/${CORVASSA_APP_ID}.metainfo.xml.in
               ${CORVASSA_PACKAGING_OUT}/${CORVASSA_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CORVASSA_PACKAGING_OUT}/${CORVASSA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${CORVASSA_PACKAGING_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# Manual pages and the changelog are installed compressed, as Debian wants them.
function(corvassa_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9nc '${source}' > '${output}'"
    DEPENDS ${source} VERBATIM)
endfunction()
configure_file(${CORVASSA_PACKAGING_DIR}/corvassa.1.in ${CORVASSA_PACKAGING_OUT}/corvassa.1 @ONLY)
configure_file(${CORVASSA_PACKAGING_DIR}/corvassa.ja.1.in ${CORVASSA_PACKAGING_OUT}/ja/corvassa.1 @ONLY)
corvassa_gzip(${CORVASSA_PACKAGING_OUT}/corvassa.1 ${CORVASSA_PACKAGING_OUT}/corvassa.1.gz)
corvassa_gzip(${CORVASSA_PACKAGING_OUT}/ja/corvassa.1 ${CORVASSA_PACKAGING_OUT}/ja/corvassa.1.gz)
corvassa_gzip(${CORVASSA_PACKAGING_DIR}/changelog ${CORVASSA_PACKAGING_OUT}/changelog.gz)
add_custom_target(corvassa_packaging_files ALL DEPENDS
  ${CORVASSA_PACKAGING_OUT}/corvassa.1.gz ${CORVASSA_PACKAGING_OUT}/ja/corvassa.1.gz
  ${CORVASSA_PACKAGING_OUT}/changelog.gz)
install(FILES ${CORVASSA_PACKAGING_OUT}/corvassa.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CORVASSA_PACKAGING_OUT}/ja/corvassa.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1)
install(FILES ${CORVASSA_PACKAGING_OUT}/changelog.gz ${CORVASSA_PACKAGING_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvassa)

# The Debian package. Library dependencies come from the binary (dpkg-shlibdeps); what the
# program loads at run time by name cannot be found there and is listed: Qt's SQLite driver and
# the IPA fonts, without which it cannot work; recommended, for what only some users need: Qt's
# PostgreSQL driver (an office's server; the program says when it is missing), Qt's Japanese
# translations (its own dialogs in Japanese) and Qt's Wayland platform (a native window on a
# Wayland desktop; X11 and XWayland need nothing more than Qt itself).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvassa)
set(CPACK_PACKAGE_VENDOR "Corvassa developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "estimates for plumbing and drainage work")
set(CPACK_PACKAGE_DESCRIPTION
"Corvassa writes estimates (mitsumorisho) and their breakdowns (uchiwakesho)
for residential water-supply, drainage and sanitary construction work, in
Japanese. Items are priced from a three-level unit-price master; estimates are
kept in a local SQLite database, previewed, printed on A4 and exported as PDF,
and drainage breakdowns can be filled from the workbooks that a section-drawing
program writes.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CORVASSA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, fonts-ipafont-mincho, fonts-ipafont-gothic")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql, qt6-translations-l10n, qt6-wayland")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_CURRENT_BINARY_DIR}/package)
include(CPack)
