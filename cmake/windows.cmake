# Windows builds: version information, icon and UTF-8 manifest for the programs, and, when
# cross-compiling, Wine to run what was built (the tests).

set(TALVANE_WINDOWS_DIR ${PROJECT_SOURCE_DIR}/resources/windows)

# Gives a program its version information, the application icon and the manifest that makes
# the active code page UTF-8, so that argv and every narrow file name are UTF-8.
function(talvane_windows_program target description)
    set(TALVANE_RC_NAME ${target})
    set(TALVANE_RC_DESCRIPTION "${description}")
    set(TALVANE_RC_ICON ${PROJECT_SOURCE_DIR}/resources/icons/talvane-rom-tool.ico)
    set(manifest ${TALVANE_WINDOWS_DIR}/utf8.manifest)
    if(MSVC)
        # The linker merges a listed manifest into the one it writes itself.
        set(TALVANE_RC_MANIFEST "")
        target_sources(${target} PRIVATE ${manifest})
    else()
        set(TALVANE_RC_MANIFEST "1 24 \"${manifest}\"")  # CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST
    endif()
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    configure_file(${TALVANE_WINDOWS_DIR}/program.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${manifest} ${TALVANE_RC_ICON})
endfunction()

# A program that runs from any folder on its own: the C and C++ runtimes linked in.
function(talvane_windows_standalone target)
    if(MINGW)
        target_link_options(${target} PRIVATE -static)
    endif()
endfunction()

if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(TALVANE_WINE64 NAMES wine64 wine HINTS /usr/lib/wine)
    find_program(TALVANE_WINESERVER NAMES wineserver64 wineserver HINTS /usr/lib/wine)
    if(TALVANE_WINE64 AND TALVANE_WINESERVER)
        set(TALVANE_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
        configure_file(${PROJECT_SOURCE_DIR}/cmake/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run
                       @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                              GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
    endif()
endif()

# The stack protector of the hardened build (cmake/hardening.cmake) calls into libssp with
# MinGW; linked statically like the rest of the run-time libraries.
if(MINGW AND TALVANE_HARDENING_FLAGS MATCHES "-fstack-protector")
    link_libraries(ssp)
endif()

# The window. A static Qt defines its targets once per build: every Qt component the build
# uses is found here, in one call (a second find_package(Qt6) in another folder fails).
if(TALVANE_BUILD_UI)
    set(TALVANE_QT_COMPONENTS Widgets PrintSupport)
    if(TALVANE_BUILD_TESTS)
        list(APPEND TALVANE_QT_COMPONENTS Test)
    endif()
    find_package(Qt6 REQUIRED COMPONENTS ${TALVANE_QT_COMPONENTS} GLOBAL)
    # Qt's own dialogs in Japanese, built into the program: Debian's qt6-translations-l10n
    # when cross-building, else the Qt's own translations.
    find_file(TALVANE_QTBASE_JA qtbase_ja.qm
              PATHS /usr/share/qt6/translations ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS}
              NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
endif()
