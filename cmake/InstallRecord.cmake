# Run by `cmake --install` last: writes <prefix>/lib/quorvale/installed-files.txt,
# what the installs into this prefix put there, one path a line relative to
# the prefix: "f <file>" for each file and link, "d <folder>" for each folder
# an install made (not one that was there before the first). An install over
# an earlier one (an update) keeps the earlier record's lines: the folders the
# first install made are there before the second and would otherwise be
# forgotten, and so would a file the update no longer installs.
# scripts/uninstall <prefix> removes exactly those. Given QUORVALE_INSTALL_DIR,
# and what InstallFoldersBefore.cmake noted.
cmake_policy(VERSION 3.25)  # an install script runs with no policies set
set(record_rel "${QUORVALE_INSTALL_DIR}/installed-files.txt")
set(record "${QUORVALE_INSTALL_ROOT}/${record_rel}")
set(lines "")
set(made "")
string(LENGTH "${QUORVALE_INSTALL_ROOT}/" root_length)

# A folder counts as made when it is one the first step watched and it was
# not there then.
function(_quorvale_folder_made path out)
  set(${out} FALSE PARENT_SCOPE)
  if(path IN_LIST QUORVALE_FOLDERS_BEFORE)
    return()
  endif()
  if(path IN_LIST QUORVALE_FOLDERS_WATCHED)
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  foreach(dir lib/quorvale share/icons/hicolor)
    string(FIND "${path}" "${QUORVALE_INSTALL_ROOT}/${dir}/" at)
    if(at EQUAL 0)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

list(REMOVE_DUPLICATES CMAKE_INSTALL_MANIFEST_FILES)
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES record)
  string(FIND "${file}" "${QUORVALE_INSTALL_ROOT}/" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "Installed outside the prefix: ${file}")
  endif()
  string(SUBSTRING "${file}" ${root_length} -1 rel)
  list(APPEND lines "f ${rel}")
  # Its folders up to the prefix itself.
  get_filename_component(dir "${file}" DIRECTORY)
  while(TRUE)
    _quorvale_folder_made("${dir}" is_made)
    if(is_made AND NOT dir IN_LIST made)
      list(APPEND made "${dir}")
    endif()
    if(dir STREQUAL QUORVALE_INSTALL_ROOT)
      break()
    endif()
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()
foreach(dir IN LISTS made)
  if(dir STREQUAL QUORVALE_INSTALL_ROOT)
    list(APPEND lines "d .")
  else()
    string(SUBSTRING "${dir}" ${root_length} -1 rel)
    list(APPEND lines "d ${rel}")
  endif()
endforeach()
# The earlier installs' lines, after this one's; a line of another form (a
# record damaged by hand) is left out, since the removal would refuse it.
if(EXISTS "${record}" AND NOT IS_SYMLINK "${record}" AND NOT IS_DIRECTORY "${record}")
  file(STRINGS "${record}" earlier)
  foreach(line IN LISTS earlier)
    if(line MATCHES "^[fd] ." AND NOT line IN_LIST lines)
      list(APPEND lines "${line}")
    endif()
  endforeach()
endif()
list(JOIN lines "\n" text)
message(STATUS "Installing: ${record}")
file(WRITE "${record}" "${text}\n")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${record}")
