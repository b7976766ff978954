# The Debian package: `cpack` in the build folder (scripts/package.sh) writes
# talvane-rom-tool_<version>_<arch>.deb from the install rules. A native package: its
# change log and copyright file come from packaging/.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvane-rom-tool)
set(CPACK_PACKAGE_VENDOR "Talvane ROM Tool maintainers")
set(CPACK_PACKAGE_CONTACT
    "Talvane ROM Tool maintainers <maintainers@users.noreply.c-seed-d70a3d50.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Motorola S-record to Intel HEX converter for ROM programmers")
# Every line at most 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Turns Motorola S-record object files (.mot, records S0 S1 S2 S8 S9) into
Intel HEX files (.HEX) that a ROM programmer accepts, in 8BIT mode or in
16BIT mode (the two bytes of every word swapped). A Japanese desktop window
chooses the files and shows the outcome; a text viewer prints any file with
line numbers; the command mot2hex converts from build scripts.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The C++ and Qt libraries come from dpkg-shlibdeps. The window's texts need a Japanese
# face; its help menu needs a viewer for PELTRIX.chm, and xdg-mime with `file` (to tell the
# file's type) to find that viewer, and says so when they are missing.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(TALVANE_DEPENDS
    "fonts-ipafont-gothic | fonts-japanese-gothic"
    qt6-translations-l10n
)
set(TALVANE_RECOMMENDS
    xchm
    xdg-utils
    file
)
list(JOIN TALVANE_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
list(JOIN TALVANE_RECOMMENDS ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)
include(CPack)
