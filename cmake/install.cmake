# What an installed copy holds: the two programs, the desktop menu entry with its icons,
# the S-record file type the entry opens, the manual pages, the licence and the change log.
# The help file's rule sits beside its build (resources/help).
include(GNUInstallDirs)

# Manual pages and the change log go in compressed as Debian wants them: gzip -9n, no name
# and no time stamp in the file, so that two builds give the same bytes.
find_program(GZIP gzip REQUIRED)
set(TALVANE_DOC_STAGE ${CMAKE_BINARY_DIR}/doc)
set(TALVANE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/talvane-rom-tool)
add_custom_target(talvane_docs ALL)

# talvane_gzip(SOURCE NAME DESTINATION): installs SOURCE as DESTINATION/NAME.gz.
function(talvane_gzip source name destination)
    set(staged ${TALVANE_DOC_STAGE}/${name})
    add_custom_command(
        OUTPUT ${staged}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${staged}
        COMMAND ${GZIP} -9nf ${staged}
        DEPENDS ${source}
        VERBATIM)
    add_custom_target(talvane_doc_${name} DEPENDS ${staged}.gz)
    add_dependencies(talvane_docs talvane_doc_${name})
    install(FILES ${staged}.gz DESTINATION ${destination})
endfunction()

# The first entry of the change log names the version being built.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog TALVANE_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT TALVANE_CHANGELOG_TOP MATCHES "^talvane-rom-tool \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog starts with '${TALVANE_CHANGELOG_TOP}', "
                        "not with an entry for version ${PROJECT_VERSION}")
endif()
talvane_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog changelog ${TALVANE_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${TALVANE_DOC_DIR})

# talvane_install_program(TARGET): a stripped install (the package's) also drops the
# compiler's notes (.comment), as Debian's own stripping does.
function(talvane_install_program target)
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(CMAKE_STRIP)
        set(file "${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>")
        install(CODE "if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}\"
                            COMMAND_ERROR_IS_FATAL ANY)
        endif()")
    endif()
endfunction()

talvane_install_program(mot2hex)
talvane_gzip(${PROJECT_SOURCE_DIR}/resources/mot2hex.1 mot2hex.1 ${CMAKE_INSTALL_MANDIR}/man1)

if(TARGET talvane-rom-tool)
    talvane_install_program(talvane-rom-tool)
    talvane_gzip(${PROJECT_SOURCE_DIR}/resources/talvane-rom-tool.1 talvane-rom-tool.1
                 ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/talvane-rom-tool.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/talvane-rom-tool.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
    # The window's own 32x32 icon, and the other sizes drawn from it by scripts/app_icon_sizes.py.
    install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/app.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps
            RENAME talvane-rom-tool.png)
    # Modes as for install(FILES), not those of the checkout (which follow its umask).
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/icons/hicolor
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
            FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

# What `cmake --install` takes, and no test: ./run.sh builds it.
add_custom_target(installable)
add_dependencies(installable mot2hex talvane_docs)
if(TARGET talvane-rom-tool)
    add_dependencies(installable talvane-rom-tool help_chm)
endif()
