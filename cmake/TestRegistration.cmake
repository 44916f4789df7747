# How a test is made and registered: one GoogleTest program per test, run
# by CTest inside scripts/with-fresh-home, with the servers its labels need.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/TestServers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/TsanCopy.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/SanitizerCopy.cmake)

# quorvale_test(NAME <name> SOURCES <files...> [LIBS <targets...>]
#               [LABELS unit|audio|display|net ...] [TIMEOUT <s>] [TSAN] [UBSAN] [ASAN]
#               [CASES <case>...])
#
# One GoogleTest executable run by CTest inside scripts/with-fresh-home, so
# every test sees a fresh HOME and XDG folders. Tests labelled `audio` get a
# sound server and tests labelled `display` an X server (quorvale_test_servers).
# TSAN builds the test (and the sources listed in it) with ThreadSanitizer,
# UBSAN with UndefinedBehaviorSanitizer, ASAN with AddressSanitizer; an
# UBSAN test exports its symbols, so that a plug-in it loads calls the
# instrumented copies it holds of the libraries the plug-in uses.
# CASES runs a long table as one CTest entry per case, each far from the
# time limit and run beside the others: <name>_<case> runs the tests whose
# parameter is named <case> (GoogleTest's name ends in "/<case>"); a case
# with a dot in it names tests instead (Suite.Test, or Suite.* for a whole
# suite), run as <name>_Suite_Test or <name>_Suite. <name>_others runs
# whatever no case names, so that nothing added to the program is left out.
function(quorvale_test)
  cmake_parse_arguments(T "TSAN;UBSAN;ASAN" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;CASES" ${ARGN})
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
  if(T_UBSAN)
    target_compile_options(${T_NAME} PRIVATE -fsanitize=undefined -fno-sanitize-recover=undefined -g1)
    target_link_options(${T_NAME} PRIVATE -fsanitize=undefined)
    set_target_properties(${T_NAME} PROPERTIES ENABLE_EXPORTS ON)
  endif()
  if(T_ASAN)
    target_compile_options(${T_NAME} PRIVATE -fsanitize=address -fno-omit-frame-pointer -g1)
    target_link_options(${T_NAME} PRIVATE -fsanitize=address)
  endif()
  set(run ${QUORVALE_ROOT}/scripts/with-fresh-home $<TARGET_FILE:${T_NAME}>)
  set(entries "")
  if(T_CASES)
    set(listed "")
    foreach(case ${T_CASES})
      if(case MATCHES "\\.")
        set(filter ${case})
        string(REGEX REPLACE "\\.\\*$" "" entry ${case})
        string(REPLACE "." "_" entry ${entry})
      else()
        set(filter "*/${case}")
        set(entry ${case})
      endif()
      add_test(NAME ${T_NAME}_${entry} COMMAND ${run} --gtest_filter=${filter})
      list(APPEND entries ${T_NAME}_${entry})
      list(APPEND listed ${filter})
    endforeach()
    list(JOIN listed ":" listed)
    add_test(NAME ${T_NAME}_others COMMAND ${run} --gtest_filter=-${listed})
    list(APPEND entries ${T_NAME}_others)
  else()
    add_test(NAME ${T_NAME} COMMAND ${run})
    list(APPEND entries ${T_NAME})
  endif()
  foreach(entry ${entries})
    set_tests_properties(${entry} PROPERTIES TIMEOUT ${T_TIMEOUT})
    quorvale_test_servers(${entry} ${T_LABELS})
    if(T_TSAN)
      set_tests_properties(${entry} PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
    endif()
    if(T_UBSAN)
      set_tests_properties(${entry} PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
    endif()
    if(T_ASAN)
      set_tests_properties(${entry} PROPERTIES ENVIRONMENT "ASAN_OPTIONS=halt_on_error=1:detect_stack_use_after_return=1")
    endif()
  endforeach()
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
# *_ubsan_test.cpp is built with UndefinedBehaviorSanitizer in the same way,
# with copies of UBSAN_LIBS (else the first library in LIBS); it may carry a
# label before the suffix (*_audio_ubsan_test.cpp). *_asan_test.cpp is built
# with AddressSanitizer so, with copies of ASAN_LIBS (else the first library
# in LIBS).
# A variable <stem>_CASES set in the folder's CMakeLists.txt runs the test
# <stem>.cpp as one CTest entry per case (see CASES of quorvale_test).
# Files named *_helper.cpp are compiled once, into the object library
# <prefix>_test_helpers that every test of the folder links (and that tests
# of other folders may link too); a ThreadSanitizer test compiles them
# itself, with its own flags.
function(quorvale_test_dir)
  cmake_parse_arguments(D "" "PREFIX" "LIBS;TSAN_LIBS;UBSAN_LIBS;ASAN_LIBS" ${ARGN})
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
    set(ubsan "")
    set(asan "")
    set(extra "")
    if(stem MATCHES "_tsan_test$")
      set(tsan TSAN)
    elseif(stem MATCHES "_ubsan_test$")
      set(ubsan UBSAN)
    elseif(stem MATCHES "_asan_test$")
      set(asan ASAN)
    endif()
    if(stem MATCHES "_app_test$")
      set(label display audio)
    elseif(stem MATCHES "_display_net_test$")
      set(label display net)
    elseif(stem MATCHES "_audio(_tsan|_ubsan|_asan)?_test$")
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
    elseif(ubsan)
      set(instrumented ${D_UBSAN_LIBS})
      if(NOT instrumented)
        list(GET D_LIBS 0 instrumented)
      endif()
      foreach(lib ${instrumented})
        quorvale_sanitizer_copy(${lib} ubsan)
        list(APPEND extra $<TARGET_OBJECTS:${lib}_ubsan>)
      endforeach()
    elseif(asan)
      set(instrumented ${D_ASAN_LIBS})
      if(NOT instrumented)
        list(GET D_LIBS 0 instrumented)
      endif()
      foreach(lib ${instrumented})
        quorvale_sanitizer_copy(${lib} asan)
        list(APPEND extra $<TARGET_OBJECTS:${lib}_asan>)
      endforeach()
    endif()
    set(cases "")
    if(DEFINED ${stem}_CASES)
      set(cases CASES ${${stem}_CASES})
    endif()
    quorvale_test(NAME ${D_PREFIX}_${stem} SOURCES ${test} ${own_helpers} ${extra}
                  LIBS ${linked} LABELS ${label} ${tsan} ${ubsan} ${asan} ${cases})
    if(tsan OR ubsan OR asan)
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

# quorvale_test_entries(<name> <var>)
#
# The CTest entries of the test <name> in the calling folder: <name> itself,
# or its entries per case (<name>_<case>, <name>_others), for properties
# set on all of them.
function(quorvale_test_entries name var)
  get_property(all DIRECTORY PROPERTY TESTS)
  set(found "")
  foreach(test ${all})
    if(test STREQUAL name OR test MATCHES "^${name}_")
      list(APPEND found ${test})
    endif()
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()
