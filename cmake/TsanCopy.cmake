include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/UnityBuild.cmake)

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
  # The sanitizer does not model a lone fence and says so at each one (the
  # waveform's picture pool has one): the notice is not a fault of the code,
  # and a race the fence would order still shows as a report when run.
  target_compile_options(${lib}_tsan PRIVATE -Wno-tsan)
  quorvale_unity_build(${lib}_tsan)
endfunction()
