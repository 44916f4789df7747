include_guard(GLOBAL)

# Unity builds: each library compiles its sources in batches, several files
# to one compiler run, which parses their shared headers once. That takes
# the libraries' compile time to about half.
option(QUORVALE_UNITY_BUILD "Compile the libraries' sources in batches (unity build)" ON)
set(QUORVALE_UNITY_BATCH 8)

# Sources compiled on their own all the same: their file-local helpers take
# names a neighbour's already have (SGridLayout.cpp: its class holds
# file-local types, which the compiler warns about in a batch, where the
# file reads as an included header). A file that includes Xlib's headers is
# found by itself (quorvale_unity_alone) and need not be listed.
set(QUORVALE_UNITY_ALONE
    base/src/ini/IniWriteGuard.cpp
    base/src/sqlite/DALSQLite.cpp
    mediaconvert/src/MCMergeHook.cpp
    mediaconvert/src/MCStatesRun.cpp
    oriel/src/control/SCalendarEx.cpp
    oriel/src/control/SListCtrl.cpp
    oriel/src/control/SMenuExItem.cpp
    oriel/src/control/SScrollBar.cpp
    oriel/src/control/srichedit/SRichEditAttributes.cpp
    oriel/src/core/SHostWndPaint.cpp
    oriel/src/layout/SGridLayout.cpp
    plugins/render-cairo/src/RenderTargetClip.cpp
    plugins/render-cairo/src/RenderTargetShapes.cpp
    windows/src/CAdpaterTimerTasks.cpp)

# quorvale_unity_alone(<source> <result variable>)
#
# TRUE when <source> must be compiled alone: it is listed above, or it
# includes Xlib's headers, directly or through a header of its own folder
# tree that does (Xlib's macros None, Bool, Status and its type Window would
# rename or hide the other files' names).
function(quorvale_unity_alone src out)
  file(RELATIVE_PATH rel ${QUORVALE_ROOT} ${src})
  if(rel IN_LIST QUORVALE_UNITY_ALONE)
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  file(STRINGS ${src} includes REGEX "^#include [<\"]")
  foreach(line ${includes})
    if(line MATCHES "^#include <X11/")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(line MATCHES "^#include \"(\\.\\./)*([^\"]+\\.h)\"")
      set(inc "${CMAKE_MATCH_2}")
      get_property(x11_headers GLOBAL PROPERTY QUORVALE_X11_HEADERS)
      foreach(header ${x11_headers})
        string(LENGTH "${inc}" n)
        string(LENGTH "${header}" m)
        if(m GREATER_EQUAL n)
          math(EXPR start "${m} - ${n}")
          string(SUBSTRING "${header}" ${start} -1 tail)
          if(tail STREQUAL "/${inc}" OR tail STREQUAL "${inc}")
            set(${out} TRUE PARENT_SCOPE)
            return()
          endif()
        endif()
      endforeach()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# The project's headers that include Xlib's, directly or through another
# such header: a global property for quorvale_unity_alone.
function(quorvale_find_x11_headers)
  file(GLOB_RECURSE headers ${QUORVALE_ROOT}/platform/*.h ${QUORVALE_ROOT}/oriel/*.h
       ${QUORVALE_ROOT}/controls/*.h ${QUORVALE_ROOT}/windows/*.h ${QUORVALE_ROOT}/audio/*.h
       ${QUORVALE_ROOT}/base/*.h ${QUORVALE_ROOT}/plugins/*.h)
  set(found "")
  foreach(header ${headers})
    file(STRINGS ${header} x11 REGEX "^#include <X11/")
    if(x11)
      list(APPEND found ${header})
    endif()
  endforeach()
  # Headers that include those, until nothing more is found.
  set(changed TRUE)
  while(changed)
    set(changed FALSE)
    set_property(GLOBAL PROPERTY QUORVALE_X11_HEADERS ${found})
    foreach(header ${headers})
      if(header IN_LIST found)
        continue()
      endif()
      quorvale_unity_alone(${header} alone)
      if(alone)
        list(APPEND found ${header})
        set(changed TRUE)
      endif()
    endforeach()
  endwhile()
  set_property(GLOBAL PROPERTY QUORVALE_X11_HEADERS ${found})
endfunction()

# quorvale_unity_build(<target>)
#
# Turns the unity build on for <target> (a library or the program), with the
# sources that must compile alone left out of the batches.
function(quorvale_unity_build target)
  if(NOT QUORVALE_UNITY_BUILD)
    return()
  endif()
  # The display layer is Xlib through and through, and its own Window type
  # meets Xlib's in every batch: it compiles file by file.
  if(target MATCHES "^platform_win32(_tsan)?$")
    return()
  endif()
  get_property(x11_known GLOBAL PROPERTY QUORVALE_X11_HEADERS_FOUND)
  if(NOT x11_known)
    quorvale_find_x11_headers()
    set_property(GLOBAL PROPERTY QUORVALE_X11_HEADERS_FOUND TRUE)
  endif()
  get_target_property(srcs ${target} SOURCES)
  get_target_property(src_dir ${target} SOURCE_DIR)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUORVALE_UNITY_BATCH})
  foreach(src ${srcs})
    if(src MATCHES "^\\$<")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${src})
      set(src ${src_dir}/${src})
    endif()
    # Generated sources (declarations of their own for what others define)
    # compile alone too.
    string(FIND "${src}" "${CMAKE_BINARY_DIR}/" in_build)
    if(in_build EQUAL 0)
      set_source_files_properties(${src} DIRECTORY ${src_dir} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      continue()
    endif()
    if(NOT src MATCHES "\\.(cpp|cc|c)$" OR NOT EXISTS ${src})
      continue()
    endif()
    quorvale_unity_alone(${src} alone)
    if(alone)
      set_source_files_properties(${src} DIRECTORY ${src_dir} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# quorvale_unity_build_tree(<folder>)
#
# quorvale_unity_build for every library and executable defined in <folder>
# and below it.
function(quorvale_unity_build_tree dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      quorvale_unity_build(${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    quorvale_unity_build_tree(${sub})
  endforeach()
endfunction()
