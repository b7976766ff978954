# What an installed copy holds: the two programs, the desktop menu entry with its icons,
# the S-record file type the entry opens, and the manual page. The help file's rule sits beside its build (resources/help).
include(GNUInstallDirs)

install(TARGETS mot2hex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/mot2hex.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(TARGET talvane-rom-tool)
    install(TARGETS talvane-rom-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/resources/talvane-rom-tool.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/talvane-rom-tool.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
    # The window's own 32x32 icon, and the other sizes drawn from it by scripts/app_icon_sizes.py.
    install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/app.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps
            RENAME talvane-rom-tool.png)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/icons/hicolor
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()
