# What `cmake --install` puts in the prefix, and the Debian package CPack makes of it
# (`cpack -G DEB` in the build folder): the game and the backend in bin/, the assets in
# share/lapdash/ (the installed game finds them beside its executable, ../share/lapdash), the
# desktop entry and the icons. docs/install.md has the rest.
include(GNUInstallDirs)

install(TARGETS lapdash lapdash-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/lapdash)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lapdash.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 256x256 64x64)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/${size}/lapdash.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
endforeach()

set(CPACK_PACKAGE_NAME lapdash)
set(CPACK_PACKAGE_VERSION_MAJOR 0)
set(CPACK_PACKAGE_VERSION_MINOR 1)
set(CPACK_PACKAGE_VERSION_PATCH 0)
set(CPACK_PACKAGE_VENDOR "lapdash")
set(CPACK_PACKAGE_CONTACT "lapdash developers <lapdash@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "3D running race on looping tracks")
set(CPACK_PACKAGE_DESCRIPTION
    "Runners race along looping tracks in elimination races over laps; a tap jumps, wall-jumps \
or lets go. The game comes with its own backend (lapdash-server).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The shared libraries the executables link, found by dpkg-shlibdeps; the fonts the UI draws
# with are a package of their own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debug information stays in the build folder: the package ships stripped executables.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
include(CPack)
