# Installing Tavelo as a desktop application, and the Debian package built from the same rules
# (`cpack -G DEB` in the build folder).
include(GNUInstallDirs)

# macOS: the application bundle's Info.plist declares the .org document type. It is generated on
# every platform so that its content can be checked where no Mac is at hand.
set(TAVELO_BUNDLE_ID "app.tavelo.Tavelo")
set(TAVELO_DOCUMENT_UTI "app.tavelo.org")
configure_file(${CMAKE_SOURCE_DIR}/packaging/macos/Info.plist.in
               ${CMAKE_BINARY_DIR}/macos/Info.plist @ONLY)

if(APPLE AND TARGET tavelo)
  set_target_properties(tavelo PROPERTIES
    MACOSX_BUNDLE ON
    MACOSX_BUNDLE_INFO_PLIST ${CMAKE_BINARY_DIR}/macos/Info.plist)
  # The assistant runner finds the MCP server beside the executable, inside the bundle.
  set_target_properties(tavelo-mcp PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY $<TARGET_BUNDLE_CONTENT_DIR:tavelo>/MacOS)
  install(TARGETS tavelo BUNDLE DESTINATION .)
else()
  if(TARGET tavelo)
    install(TARGETS tavelo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  # The assistant runner looks for the MCP server beside `tavelo`.
  install(TARGETS tavelo-mcp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(UNIX AND NOT APPLE)
  set(_pkg ${CMAKE_SOURCE_DIR}/packaging)
  # The manual page and the bash completion are made from the help texts the verbs print.
  if(TARGET tavelo)
    set(_man ${CMAKE_BINARY_DIR}/doc/tavelo.1)
    set(_completion ${CMAKE_BINARY_DIR}/doc/tavelo.bash)
    add_custom_command(OUTPUT ${_man} ${_completion}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
      COMMAND bash ${_pkg}/linux/make-manpage.sh $<TARGET_FILE:tavelo> ${TAVELO_VERSION}
              ${_man} ${_completion}
      DEPENDS tavelo ${_pkg}/linux/make-manpage.sh
      COMMENT "Manual page and bash completion from the help texts")
    add_custom_target(tavelo_manpage ALL DEPENDS ${_man} ${_completion})
    install(FILES ${_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${_completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
            RENAME tavelo)
  endif()
  install(FILES ${_pkg}/linux/tavelo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${_pkg}/linux/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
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
# One argument: several quoted pieces would make a list, joined by semicolons in the control file.
set(CPACK_PACKAGE_DESCRIPTION "Build, edit and share the organisation chart of a team or \
company: a chart or a level table, member forms with undo, an unassigned pool, versions with a \
side-by-side diff, roster import and PNG, PDF and Markdown export.")
set(CPACK_PACKAGE_VERSION ${TAVELO_VERSION})
# Debian sorts "~" before everything, so 0.1.0~beta.9 comes before the 0.1.0 release.
string(REPLACE "-" "~" CPACK_DEBIAN_PACKAGE_VERSION "${TAVELO_VERSION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY tavelo)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tavelo.invalid")
# Library dependencies come from the binaries themselves (dpkg-shlibdeps); the CJK font is what
# the Japanese interface is drawn with, the colour emoji font draws the emoji in the assistant's
# replies, chat titles and attachment marks.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, fonts-noto-color-emoji, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)
