# The Windows download: `cpack` in a Windows build folder (scripts/package.sh windows) writes
# talvane-rom-tool-<version>-win64.zip: the programs, the help file, a README for Windows,
# the licence, and with the window Qt's licences and a notice about the Qt linked in. Built
# without the window, it holds mot2hex.exe alone and is named for it: ...-win64-cli.zip.
install(TARGETS mot2hex RUNTIME DESTINATION .)
# With an extension, so that Windows opens it with a double click.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

if(TALVANE_BUILD_UI)
    install(TARGETS talvane-rom-tool RUNTIME DESTINATION .)
    install(FILES ${CMAKE_BINARY_DIR}/ui/PELTRIX.chm DESTINATION .)
    get_filename_component(TALVANE_QT_PREFIX ${Qt6_DIR}/../../.. ABSOLUTE)
    install(DIRECTORY ${TALVANE_QT_PREFIX}/LICENSES/ DESTINATION Qt-licenses
            FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    set(notice ${CMAKE_CURRENT_BINARY_DIR}/Qt-NOTICE.txt)
    configure_file(${TALVANE_WINDOWS_DIR}/qt-notice.txt.in ${notice} @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${notice} DESTINATION .)
    string(JOIN "\r\n" TALVANE_README_FILES
           "talvane-rom-tool.exe    the window: start it with a double click, or drop a .mot on it"
           "mot2hex.exe             the command-line converter"
           "PELTRIX.chm             the help, opened by ヘルプ → トピックの検索 in the window"
           "Qt-NOTICE.txt           which Qt the window contains and where its source is"
           "Qt-licenses\\            Qt's licence texts")
    string(JOIN "\r\n" TALVANE_README_START
           "Start talvane-rom-tool.exe, choose the .mot file (ファイル → 変換元ソース) and press"
           "変換開始. The help file PELTRIX.chm opens from ヘルプ → トピックの検索; it must stay"
           "beside the program.\r\n")
else()
    set(TALVANE_README_FILES
        "mot2hex.exe             the command-line converter")
    set(TALVANE_README_START "")
endif()
set(readme ${CMAKE_CURRENT_BINARY_DIR}/README.txt)
configure_file(${TALVANE_WINDOWS_DIR}/README.txt.in ${readme} @ONLY NEWLINE_STYLE CRLF)
install(FILES ${readme} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME talvane-rom-tool)
set(CPACK_PACKAGE_VENDOR "Talvane ROM Tool maintainers")
if(TALVANE_BUILD_UI)
    set(CPACK_PACKAGE_FILE_NAME talvane-rom-tool-${PROJECT_VERSION}-win64)
else()
    set(CPACK_PACKAGE_FILE_NAME talvane-rom-tool-${PROJECT_VERSION}-win64-cli)
endif()
set(CPACK_STRIP_FILES ON)
# Written again by that script, the same bytes from every build of one commit.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/windows_zip.cmake)
include(CPack)
