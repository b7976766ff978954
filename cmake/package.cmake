# The Debian package: `cpack` in the build folder (scripts/package.sh) writes
# talvane-rom-tool_<version>_<arch>.deb from the install rules.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvane-rom-tool)
set(CPACK_PACKAGE_VENDOR "Talvane ROM Tool maintainers")
set(CPACK_PACKAGE_CONTACT
    "Talvane ROM Tool maintainers <maintainers@users.noreply.c-seed-d70a3d50.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Motorola S-record to Intel HEX converter for ROM programmers")
set(CPACK_PACKAGE_DESCRIPTION
    "Turns Motorola S-record object files (.mot, records S0 S1 S2 S8 S9) into Intel HEX
files (.HEX) that a ROM programmer accepts, in 8BIT mode or in 16BIT mode (the two
bytes of every word swapped). A Japanese desktop window chooses the files and shows
the outcome; a text viewer prints any file with line numbers; the command mot2hex
converts from build scripts.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The C++ and Qt libraries come from dpkg-shlibdeps; what the running window needs
# besides them: a Japanese face for its texts, a viewer for PELTRIX.chm, and
# xdg-open, which hands the help file to that viewer.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, xchm, xdg-utils, qt6-translations-l10n")
include(CPack)
