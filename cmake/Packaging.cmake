# Installing Tavelo as a desktop application, and the Debian package built from the same rules
# (`cpack -G DEB` in the build folder).
include(GNUInstallDirs)

if(TARGET tavelo)
  install(TARGETS tavelo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The assistant runner looks for the MCP server beside `tavelo`.
install(TARGETS tavelo-mcp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(UNIX AND NOT APPLE)
  set(_pkg ${CMAKE_SOURCE_DIR}/packaging)
  install(FILES ${_pkg}/linux/tavelo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${_pkg}/linux/tavelo-mime.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME tavelo.xml)
  foreach(_size 16 24 32 48 64 128 256 512)
    install(FILES ${_pkg}/icons/tavelo-${_size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps
            RENAME tavelo.png)
  endforeach()
  install(FILES ${_pkg}/icons/tavelo.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

set(CPACK_PACKAGE_NAME tavelo)
set(CPACK_PACKAGE_VENDOR "Tavelo")
set(CPACK_PACKAGE_CONTACT "Tavelo developers <dev@tavelo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Organisation chart editor")
set(CPACK_PACKAGE_DESCRIPTION
    "Build, edit and share the organisation chart of a team or company: a chart or a level\n"
    "table, member forms with undo, an unassigned pool, versions with a side-by-side diff,\n"
    "roster import and PNG, PDF and Markdown export.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY tavelo)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tavelo.invalid")
# Library dependencies come from the binaries themselves (dpkg-shlibdeps); the CJK font is what
# the Japanese interface is drawn with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)
