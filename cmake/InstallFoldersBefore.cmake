# Run by `cmake --install` before anything is installed: notes which of the
# folders the install may make already exist, so that the record written at
# the end (InstallRecord.cmake) names only the folders this install made.
cmake_policy(VERSION 3.25)  # an install script runs with no policies set
set(QUORVALE_INSTALL_ROOT "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(QUORVALE_FOLDERS_BEFORE "")
set(QUORVALE_FOLDERS_WATCHED "")
foreach(dir "" bin lib share share/applications share/icons lib/quorvale share/icons/hicolor)
  set(path "${QUORVALE_INSTALL_ROOT}")
  if(dir)
    string(APPEND path "/${dir}")
  endif()
  list(APPEND QUORVALE_FOLDERS_WATCHED "${path}")
  if(IS_DIRECTORY "${path}")
    list(APPEND QUORVALE_FOLDERS_BEFORE "${path}")
  endif()
endforeach()
# Below the program's folder and the icon theme's, every folder there is.
foreach(dir lib/quorvale share/icons/hicolor)
  if(IS_DIRECTORY "${QUORVALE_INSTALL_ROOT}/${dir}")
    file(GLOB_RECURSE below LIST_DIRECTORIES true "${QUORVALE_INSTALL_ROOT}/${dir}/*")
    foreach(path IN LISTS below)
      if(IS_DIRECTORY "${path}")
        list(APPEND QUORVALE_FOLDERS_BEFORE "${path}")
      endif()
    endforeach()
  endif()
endforeach()
