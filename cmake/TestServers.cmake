include_guard(GLOBAL)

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
