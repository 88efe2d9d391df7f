# One static library per folder, and each folder sees only the folders it declares.
#
#   tidewell_library(<target> <folder> [USES <tidewell targets>...] [LINKS <other libraries>...]
#                    [EXCLUDE <file names>...])
#
# Every .cpp in the folder belongs to the library, so adding a file needs no edit here, except
# the other system's variants: a name ending in _windows.cpp is built only for Windows and
# one ending in _posix.cpp only elsewhere. EXCLUDE drops further variants by name. Its
# headers are reached as "<folder>/name.hpp" through an include root of its own that holds a
# link to that one folder; a library's root reaches the libraries that use it, and no other
# path into the source tree is on any include path. So a file can include only headers of
# its own folder and of the folders its library USES (and, through their public headers,
# what those use): an include of any other folder fails to build. A library may only USE
# libraries defined before it, which keeps the folders free of cycles.
function(tidewell_library target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "USES;LINKS;EXCLUDE")
  foreach(used IN LISTS arg_USES)
    if(NOT TARGET ${used})
      message(FATAL_ERROR "${target} (${folder}) uses ${used}, which is not defined before it")
    endif()
  endforeach()
  tidewell_include_root(root ${target} ${folder})
  file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${folder}/*.cpp")
  tidewell_platform_variants(sources)
  foreach(name IN LISTS arg_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "/${name}$")
  endforeach()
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

# Drops from the list the source files written for the other operating system.
function(tidewell_platform_variants list)
  if(WIN32)
    list(FILTER ${list} EXCLUDE REGEX "_posix(_test)?\\.cpp$")
  else()
    list(FILTER ${list} EXCLUDE REGEX "_windows(_test)?\\.cpp$")
  endif()
  set(${list} "${${list}}" PARENT_SCOPE)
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
  tidewell_platform_variants(sources)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  tidewell_tests_root(root)
  target_include_directories(${target} PRIVATE ${root})
  tidewell_discover_tests(${target})
endfunction()

# The Windows tests of a folder whose other tests need Linux peers: its *_windows_test.cpp.
function(tidewell_windows_tests target folder)
  file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${folder}/*_windows_test.cpp")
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
  # The scripts build test executables through one target (test_executables), so their lists
  # cannot drift from what CMake defines.
  set_property(GLOBAL APPEND PROPERTY TIDEWELL_TEST_EXECUTABLES ${target})
  if(CMAKE_CROSSCOMPILING)
    # One run of the emulator per executable: each start of Wine costs seconds.
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES TIMEOUT 600)
    return()
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ENVIRONMENT_MODIFICATION "TIDEWELL_SOURCE_DIR=set:${PROJECT_SOURCE_DIR}"
               TIMEOUT 300)
endfunction()

include(GoogleTest)
