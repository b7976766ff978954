# The Windows download: `cpack` in a Windows build folder (scripts/package.sh windows) writes
# talvane-rom-tool-<version>-win64.zip: mot2hex.exe, the README and the licence.
install(TARGETS mot2hex RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
# With an extension, so that Windows opens it with a double click.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME talvane-rom-tool)
set(CPACK_PACKAGE_VENDOR "Talvane ROM Tool maintainers")
set(CPACK_PACKAGE_FILE_NAME talvane-rom-tool-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
