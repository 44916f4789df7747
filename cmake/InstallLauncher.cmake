# Run by `cmake --install`: the link <prefix>/bin/quorvale and the launcher
# naming the program under the prefix given at install time. Given
# QUORVALE_DESKTOP_IN (the launcher's template) and QUORVALE_INSTALL_DIR
# (the program's folder under the prefix).
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
file(MAKE_DIRECTORY "${root}/bin" "${root}/share/applications")
message(STATUS "Installing: ${root}/bin/quorvale")
file(CREATE_LINK "../${QUORVALE_INSTALL_DIR}/quorvale" "${root}/bin/quorvale" SYMBOLIC)

# Exec= holds the path quoted as the desktop-entry format asks: a prefix
# may hold blanks; inside the quotes \ " ` $ take a backslash, and each
# backslash is doubled again by the format's string escapes; % is doubled.
set(exec "${CMAKE_INSTALL_PREFIX}/bin/quorvale")
string(REPLACE "\\" "\\\\\\\\" exec "${exec}")
foreach(special "\"" "`" "$")
  string(REPLACE "${special}" "\\\\${special}" exec "${exec}")
endforeach()
string(REPLACE "%" "%%" exec "${exec}")
set(QUORVALE_INSTALLED_PROGRAM "\"${exec}\"")
message(STATUS "Installing: ${root}/share/applications/quorvale.desktop")
configure_file("${QUORVALE_DESKTOP_IN}" "${root}/share/applications/quorvale.desktop" @ONLY)

# In the install manifest with the other files, so that one list removes all.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${root}/bin/quorvale" "${root}/share/applications/quorvale.desktop")
