include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/UnityBuild.cmake)

# quorvale_ubsan_copy(<library>)
#
# An UndefinedBehaviorSanitizer copy of <library>'s objects, built once
# however many such tests link it: <library>_ubsan, an object library
# compiled with <library>'s own include folders and definitions. Sources the
# library generates in its build folder stay the library's own: the copy
# leaves them out and the test finds them in the library, which it still
# links.
function(quorvale_ubsan_copy lib)
  if(TARGET ${lib}_ubsan)
    return()
  endif()
  get_target_property(lib_srcs ${lib} SOURCES)
  get_target_property(src_dir ${lib} SOURCE_DIR)
  list(TRANSFORM lib_srcs PREPEND ${src_dir}/ REGEX "^[^/]")
  list(FILTER lib_srcs EXCLUDE REGEX "^${CMAKE_BINARY_DIR}/")
  add_library(${lib}_ubsan OBJECT ${lib_srcs})
  target_link_libraries(${lib}_ubsan PUBLIC ${lib})
  target_include_directories(${lib}_ubsan PRIVATE $<TARGET_PROPERTY:${lib},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${lib}_ubsan PRIVATE $<TARGET_PROPERTY:${lib},COMPILE_DEFINITIONS>)
  target_compile_options(${lib}_ubsan PRIVATE $<TARGET_PROPERTY:${lib},COMPILE_OPTIONS>)
  # Any undefined behaviour ends the test where it happens, named.
  target_compile_options(${lib}_ubsan PRIVATE -fsanitize=undefined -fno-sanitize-recover=undefined -g1)
  quorvale_unity_build(${lib}_ubsan)
endfunction()
