# One static library per folder, and each folder sees only the folders it declares.
#
#   tidewell_library(<target> <folder> [USES <tidewell targets>...] [LINKS <other libraries>...])
#
# Every .cpp in the folder belongs to the library, so adding a file needs no edit here. Its
# headers are reached as "<folder>/name.hpp" through an include root of its own that holds a
# link to that one folder; a library's root reaches the libraries that use it, and no other
# path into the source tree is on any include path. So a file can include only headers of
# its own folder and of the folders its library USES (and, through their public headers,
# what those use): an include of any other folder fails to build. A library may only USE
# libraries defined before it, which keeps the folders free of cycles.
function(tidewell_library target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "USES;LINKS")
  foreach(used IN LISTS arg_USES)
    if(NOT TARGET ${used})
      message(FATAL_ERROR "${target} (${folder}) uses ${used}, which is not defined before it")
    endif()
  endforeach()
  tidewell_include_root(root ${target} ${folder})
  file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${folder}/*.cpp")
  if(sources)
    add_library(${target} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${root})
  target_link_libraries(${target} ${scope} ${arg_USES} ${arg_LINKS})
  set_property(GLOBAL APPEND PROPERTY TIDEWELL_LIBRARIES ${target})
endfunction()

# A folder under the build tree holding one link: <root>/<folder> -> the source folder.
function(tidewell_include_root out target folder)
  set(root "${PROJECT_BINARY_DIR}/include_roots/${target}")
  get_filename_component(parent "${root}/${folder}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  if(NOT EXISTS "${root}/${folder}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
  endif()
  set(${out} "${root}" PARENT_SCOPE)
endfunction()

# Test code sees the whole tests/ folder (fixtures are shared between test folders) and, of
# the product, only what it links.
function(tidewell_tests_root out)
  tidewell_include_root(root tidewell_tests_tree tests)
  set(${out} "${root}" PARENT_SCOPE)
endfunction()

# One GoogleTest executable per test folder: every *_test.cpp in it. Tests run with the
# offscreen Qt platform and a private runtime dir so no display is ever needed.
function(tidewell_tests target folder)
  file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${folder}/*_test.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  tidewell_tests_root(root)
  target_include_directories(${target} PRIVATE ${root})
  tidewell_discover_tests(${target})
endfunction()

function(tidewell_discover_tests target)
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ENVIRONMENT_MODIFICATION "TIDEWELL_SOURCE_DIR=set:${PROJECT_SOURCE_DIR}"
               TIMEOUT 300)
endfunction()

include(GoogleTest)
