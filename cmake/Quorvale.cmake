# Helpers shared by every folder's CMakeLists.txt.

set(QUORVALE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

# quorvale_test(NAME <name> SOURCES <files...> [LIBS <targets...>]
#               [LABELS unit|audio|display|net ...] [TIMEOUT <s>] [TSAN])
#
# One GoogleTest executable run by CTest inside scripts/with-fresh-home, so
# every test sees a fresh HOME and XDG folders. Tests labelled `audio` get a
# sound server and tests labelled `display` an X server (quorvale_test_servers).
# TSAN builds the test (and the sources listed in it) with ThreadSanitizer.
function(quorvale_test)
  cmake_parse_arguments(T "TSAN" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} test_support GTest::gtest GTest::gtest_main GTest::gmock
                        Threads::Threads)
  if(T_TSAN)
    target_compile_options(${T_NAME} PRIVATE -fsanitize=thread -g1 -O1)
    target_link_options(${T_NAME} PRIVATE -fsanitize=thread)
  endif()
  add_test(NAME ${T_NAME}
           COMMAND ${QUORVALE_ROOT}/scripts/with-fresh-home $<TARGET_FILE:${T_NAME}>)
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
  quorvale_test_servers(${T_NAME} ${T_LABELS})
  if(T_TSAN)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
  endif()
endfunction()

# Where the PulseAudio daemon and Xvfb are installed, every test that needs
# a sound server or a display gets one of its own, started and stopped
# around it by scripts/with-fresh-home: such tests never play into or click
# on each other and run side by side. Otherwise (or with this option off)
# they share the servers scripts/test starts, one at a time.
# The program alone (scripts/run) looks for none of them: they are the
# tests' packages.
if(QUORVALE_BUILD_TESTS)
  find_program(QUORVALE_PULSEAUDIO_DAEMON pulseaudio)
  find_program(QUORVALE_PIPEWIRE_DAEMON pipewire)
  find_program(QUORVALE_XVFB Xvfb)
endif()
option(QUORVALE_TEST_OWN_SERVERS "Give each audio and display test servers of its own" ON)

# quorvale_test_servers(<test> <labels...>)
#
# Labels <test> and gives it the servers its labels need: `audio` a sound
# server, `display` an X server, each of its own (QV_TEST_SERVERS for
# scripts/with-fresh-home), or else the shared one under a resource lock
# (pulseaudio, xdisplay). A test run on a shared server all the same
# (QV_SHARED_SOUND_SERVER=1: the run on a PipeWire session) waits for a lock
# the wrapper takes.
function(quorvale_test_servers test)
  set(labels ${ARGN})
  set(locks "")
  set(own "")
  set(env "")
  if("audio" IN_LIST labels)
    if(QUORVALE_TEST_OWN_SERVERS AND (QUORVALE_PULSEAUDIO_DAEMON OR QUORVALE_PIPEWIRE_DAEMON))
      list(APPEND own sound)
    else()
      list(APPEND locks pulseaudio)
    endif()
  endif()
  if("display" IN_LIST labels)
    if(QUORVALE_TEST_OWN_SERVERS AND QUORVALE_XVFB)
      list(APPEND own display)
    else()
      list(APPEND locks xdisplay)
    endif()
  else()
    # Only display tests see an X server: anything else that opened a window
    # or searched the server's windows would meet the display tests' windows.
    list(APPEND env "DISPLAY=unset:")
  endif()
  if(own)
    list(JOIN own "," own)
    list(APPEND env "QV_TEST_SERVERS=set:${own}")
  endif()
  set_tests_properties(${test} PROPERTIES LABELS "${labels}")
  # Before a first run has recorded how long each test takes, CTest starts
  # the likely long ones first, so that none of them is left running alone
  # at the end: the sound tests that play and record in real time, then the
  # program's own tests, then those with a display. The real-time ones come
  # first so that they mostly overlap one another and the light tests, not the
  # program's (each a program, an X server, a window manager, a tray and a
  # sound server), whose load can starve a tone player and put a hole into
  # the tone it plays.
  if("audio" IN_LIST labels AND "display" IN_LIST labels)
    set_tests_properties(${test} PROPERTIES COST 20)
  elseif("audio" IN_LIST labels)
    set_tests_properties(${test} PROPERTIES COST 30)
  elseif("display" IN_LIST labels)
    set_tests_properties(${test} PROPERTIES COST 10)
  elseif("long" IN_LIST labels)
    set_tests_properties(${test} PROPERTIES COST 40)
  endif()
  if(locks)
    set_tests_properties(${test} PROPERTIES RESOURCE_LOCK "${locks}")
  endif()
  if(env)
    set_tests_properties(${test} PROPERTIES ENVIRONMENT_MODIFICATION "${env}")
  endif()
endfunction()

# quorvale_tsan_copy(<library>)
#
# A ThreadSanitizer copy of <library>'s objects, built once however many
# ThreadSanitizer tests link it: <library>_tsan, an object library compiled
# with <library>'s own include folders and definitions.
function(quorvale_tsan_copy lib)
  if(TARGET ${lib}_tsan)
    return()
  endif()
  get_target_property(lib_srcs ${lib} SOURCES)
  get_target_property(src_dir ${lib} SOURCE_DIR)
  list(TRANSFORM lib_srcs PREPEND ${src_dir}/ REGEX "^[^/]")
  add_library(${lib}_tsan OBJECT ${lib_srcs})
  target_link_libraries(${lib}_tsan PUBLIC ${lib})
  target_include_directories(${lib}_tsan PRIVATE $<TARGET_PROPERTY:${lib},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${lib}_tsan PRIVATE $<TARGET_PROPERTY:${lib},COMPILE_DEFINITIONS>)
  target_compile_options(${lib}_tsan PRIVATE $<TARGET_PROPERTY:${lib},COMPILE_OPTIONS>)
  # Line tables are all a race report needs to name its frames.
  target_compile_options(${lib}_tsan PRIVATE -fsanitize=thread -g1 -O1)
  quorvale_unity_build(${lib}_tsan)
endfunction()

# quorvale_library(NAME <target> DIR <folder> [DEPS <targets...>])
#
# A static library of every .cpp below <folder>/src, with <folder>/include as
# its public include folder. A folder without sources yet gives an
# interface library, so that targets depending on it always configure.
function(quorvale_library)
  cmake_parse_arguments(L "" "NAME;DIR" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${L_DIR}/src/*.cpp ${L_DIR}/src/*.c)
  if(srcs)
    add_library(${L_NAME} STATIC ${srcs})
    target_include_directories(${L_NAME} PUBLIC ${L_DIR}/include PRIVATE ${L_DIR}/src)
    target_link_libraries(${L_NAME} PUBLIC ${L_DEPS} Threads::Threads)
  else()
    add_library(${L_NAME} INTERFACE)
    target_include_directories(${L_NAME} INTERFACE ${L_DIR}/include)
    target_link_libraries(${L_NAME} INTERFACE ${L_DEPS} Threads::Threads)
  endif()
endfunction()

# quorvale_test_dir(LIBS <targets...>)
#
# One test per <name>_test.cpp in the calling folder. The file name gives
# the label: *_audio_test.cpp needs PulseAudio, *_display_test.cpp an X
# display, *_net_test.cpp a local server, *_app_test.cpp (the program
# itself, sound and windows) both PulseAudio and the display,
# *_long_test.cpp runs that take minutes (`long`: run by scripts/test with
# the rest, started first, left out with -L unit), anything else is `unit`; *_display_net_test.cpp needs both the display and a local server.
# *_tsan_test.cpp is built with ThreadSanitizer, together with the sources
# of the first library in LIBS so that their races are seen too; it may carry
# a label before the suffix (*_audio_tsan_test.cpp, *_display_tsan_test.cpp).
# TSAN_LIBS names the libraries to build into it instead, where the races
# worth seeing span a library and what it builds on.
# Files named *_helper.cpp are compiled once, into the object library
# <prefix>_test_helpers that every test of the folder links (and that tests
# of other folders may link too); a ThreadSanitizer test compiles them
# itself, with its own flags.
function(quorvale_test_dir)
  cmake_parse_arguments(D "" "PREFIX" "LIBS;TSAN_LIBS" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(NOT D_PREFIX)
    string(REPLACE "-" "_" D_PREFIX ${folder})
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_helper.cpp)
  set(helper_lib "")
  if(helpers)
    # Objects, not an archive: a helper may act through a global object
    # alone (clearing variables of the environment), and every test must
    # still get it.
    set(helper_lib ${D_PREFIX}_test_helpers)
    add_library(${helper_lib} OBJECT ${helpers})
    target_link_libraries(${helper_lib} PUBLIC ${D_LIBS} test_support GTest::gtest GTest::gmock Threads::Threads)
  endif()
  foreach(test ${tests})
    get_filename_component(stem ${test} NAME_WE)
    set(label unit)
    set(tsan "")
    set(extra "")
    if(stem MATCHES "_tsan_test$")
      set(tsan TSAN)
    endif()
    if(stem MATCHES "_app_test$")
      set(label display audio)
    elseif(stem MATCHES "_display_net_test$")
      set(label display net)
    elseif(stem MATCHES "_audio(_tsan)?_test$")
      set(label audio)
    elseif(stem MATCHES "_display(_tsan)?_test$")
      set(label display)
    elseif(stem MATCHES "_net(_tsan)?_test$")
      set(label net)
    elseif(stem MATCHES "_long_test$")
      set(label long)
    endif()
    set(instrumented "")
    set(own_helpers "")
    set(linked ${D_LIBS} ${helper_lib})
    if(tsan)
      set(instrumented ${D_TSAN_LIBS})
      if(NOT instrumented)
        list(GET D_LIBS 0 instrumented)
      endif()
      set(own_helpers ${helpers})
      set(linked ${D_LIBS})
      foreach(lib ${instrumented})
        quorvale_tsan_copy(${lib})
        list(APPEND extra $<TARGET_OBJECTS:${lib}_tsan>)
      endforeach()
    endif()
    quorvale_test(NAME ${D_PREFIX}_${stem} SOURCES ${test} ${own_helpers} ${extra}
                  LIBS ${linked} LABELS ${label} ${tsan})
    if(tsan)
      # The libraries are still linked for what they build on, and an archive
      # member pulled in for a shared template brings its code a second
      # time: the instrumented copies come first on the link line and win.
      target_link_options(${D_PREFIX}_${stem} PRIVATE -Wl,--allow-multiple-definition)
    endif()
    foreach(lib ${instrumented})
      get_target_property(incs ${lib} INCLUDE_DIRECTORIES)
      target_include_directories(${D_PREFIX}_${stem} PRIVATE ${incs})
    endforeach()
  endforeach()
endfunction()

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
