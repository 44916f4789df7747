# Installing the program: `cmake --install <build> --prefix <prefix>`.
#
#   <prefix>/lib/quorvale/          the program, its helper, its plug-ins and
#                                   its resource bundle (res/), side by side:
#                                   the program loads its modules and reads
#                                   its resources from its own folder
#   <prefix>/bin/quorvale           a link to the program
#   <prefix>/share/applications/quorvale.desktop
#   <prefix>/share/icons/hicolor/<n>x<n>/apps/quorvale.png (16 to 256 px)
#   <prefix>/share/icons/hicolor/scalable/apps/quorvale.svg
#   <prefix>/lib/quorvale/installed-files.txt
#                                   what the install put there, the folders
#                                   it made included: scripts/uninstall
#                                   <prefix> removes exactly that
#
# The launcher names the program by its full installed path, so a prefix
# outside PATH works as well as /usr/local.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(QUORVALE_INSTALL_DIR lib/quorvale)
# First of all, the folders that are there before the install.
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallFoldersBefore.cmake)
set(QUORVALE_HICOLOR_SIZES 16 22 24 32 48 64 128 256)
set(QUORVALE_LOGO_SVG ${CMAKE_CURRENT_LIST_DIR}/../res/ICON/ICON_LOGO.svg)

# The launcher's icons, drawn from the program's logo at build time.
set(hicolor_pngs "")
foreach(size ${QUORVALE_HICOLOR_SIZES})
  set(png ${CMAKE_BINARY_DIR}/hicolor/${size}x${size}/apps/quorvale.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/hicolor/${size}x${size}/apps
    COMMAND ${RSVG_CONVERT} -f png -w ${size} -h ${size} -o ${png} ${QUORVALE_LOGO_SVG}
    DEPENDS ${QUORVALE_LOGO_SVG}
    COMMENT "Drawing the launcher icon at ${size} px"
    VERBATIM)
  list(APPEND hicolor_pngs ${png})
endforeach()
add_custom_target(quorvale_launcher_icons DEPENDS ${hicolor_pngs})
# Built with the program, so that a build of the program alone installs.
add_dependencies(quorvale quorvale_launcher_icons)

install(TARGETS quorvale quorvale-crash-upload
        RUNTIME DESTINATION ${QUORVALE_INSTALL_DIR})
install(TARGETS platform_gdi render-cairo imgdecoder-pixbuf Trevalin Palvane webengine-webkitgtk
        LIBRARY DESTINATION ${QUORVALE_INSTALL_DIR})
install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/res DESTINATION ${QUORVALE_INSTALL_DIR})
install(DIRECTORY ${CMAKE_BINARY_DIR}/hicolor/ DESTINATION share/icons/hicolor)
install(FILES ${QUORVALE_LOGO_SVG} DESTINATION share/icons/hicolor/scalable/apps RENAME quorvale.svg)

# The link and the launcher name the prefix given at install time, which
# may differ from the one the build was configured with.
install(CODE "set(QUORVALE_DESKTOP_IN \"${CMAKE_CURRENT_LIST_DIR}/../desktop/quorvale.desktop.in\")
              set(QUORVALE_INSTALL_DIR \"${QUORVALE_INSTALL_DIR}\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallLauncher.cmake)
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallRecord.cmake)
