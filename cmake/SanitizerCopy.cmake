include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/UnityBuild.cmake)

# quorvale_sanitizer_copy(<library> <ubsan|asan>)
#
# A sanitizer's copy of <library>'s objects, built once however many such
# tests link it: <library>_<kind>, an object library compiled with
# <library>'s own include folders and definitions. Sources the library
# generates in its build folder stay the library's own: the copy leaves them
# out and the test finds them in the library, which it still links.
function(quorvale_sanitizer_copy lib kind)
  if(TARGET ${lib}_${kind})
    return()
  endif()
  if(kind STREQUAL "ubsan")
    # Any undefined behaviour ends the test where it happens, named.
    set(flags -fsanitize=undefined -fno-sanitize-recover=undefined -g1)
  elseif(kind STREQUAL "asan")
    # A read or write of memory already freed (or never the object's) ends
    # the test where it happens, with where the memory was freed.
    set(flags -fsanitize=address -fno-omit-frame-pointer -g1)
  else()
    message(FATAL_ERROR "quorvale_sanitizer_copy: no sanitizer named ${kind}")
  endif()
  get_target_property(lib_srcs ${lib} SOURCES)
  get_target_property(src_dir ${lib} SOURCE_DIR)
  list(TRANSFORM lib_srcs PREPEND ${src_dir}/ REGEX "^[^/]")
  list(FILTER lib_srcs EXCLUDE REGEX "^${CMAKE_BINARY_DIR}/")
  add_library(${lib}_${kind} OBJECT ${lib_srcs})
  target_link_libraries(${lib}_${kind} PUBLIC ${lib})
  target_include_directories(${lib}_${kind} PRIVATE $<TARGET_PROPERTY:${lib},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${lib}_${kind} PRIVATE $<TARGET_PROPERTY:${lib},COMPILE_DEFINITIONS>)
  target_compile_options(${lib}_${kind} PRIVATE $<TARGET_PROPERTY:${lib},COMPILE_OPTIONS>)
  target_compile_options(${lib}_${kind} PRIVATE ${flags})
  quorvale_unity_build(${lib}_${kind})
endfunction()
