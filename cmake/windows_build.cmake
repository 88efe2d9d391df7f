# The Windows cross build: every library that needs neither Qt nor libssh, and the tests of
# those libraries that hold for Windows, run under Wine.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

add_subdirectory(core/base)
add_subdirectory(core/platform)
add_subdirectory(core/known_hosts)
add_subdirectory(core/sftp)
add_subdirectory(core/desktop_integration)

# nlohmann-json is header-only: its headers alone, not the rest of /usr/include.
set(json_root ${PROJECT_BINARY_DIR}/json_include)
file(MAKE_DIRECTORY ${json_root})
if(NOT EXISTS ${json_root}/nlohmann)
  file(CREATE_LINK /usr/include/nlohmann ${json_root}/nlohmann SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${json_root})

add_subdirectory(ui/helpers)
add_subdirectory(ui/elements)
add_subdirectory(ui/app/saved)
add_subdirectory(ui/app/persist)

# One test executable per folder, from the files listed: the platform-neutral Linux tests and
# the *_windows_test.cpp files. The rest need POSIX calls or Linux peers.
function(tidewell_windows_tests target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "FILES;LINKS")
  list(TRANSFORM arg_FILES PREPEND "${PROJECT_SOURCE_DIR}/tests/${folder}/")
  add_executable(${target} ${arg_FILES})
  target_link_libraries(${target} PRIVATE ${arg_LINKS} GTest::gtest GTest::gmock
                        GTest::gtest_main)
  tidewell_tests_root(root)
  target_include_directories(${target} PRIVATE ${root})
  tidewell_discover_tests(${target})
endfunction()

tidewell_windows_tests(base_tests base LINKS tidewell_base
  FILES utf8_test.cpp text_conversion_test.cpp)
tidewell_windows_tests(platform_tests platform LINKS tidewell_platform
  FILES local_name_test.cpp local_name_windows_test.cpp lower_case_test.cpp powershell_script_test.cpp
        platform_windows_test.cpp socket_pair_windows_test.cpp)
tidewell_windows_tests(known_hosts_tests known_hosts LINKS tidewell_known_hosts
  FILES known_hosts_grammar_test.cpp known_hosts_robustness_test.cpp
        known_hosts_windows_test.cpp)
tidewell_windows_tests(helpers_tests helpers LINKS tidewell_helpers FILES format_test.cpp)
tidewell_windows_tests(elements_tests elements LINKS tidewell_elements FILES theme_test.cpp)
tidewell_windows_tests(app_persist_tests app/persist LINKS tidewell_app_persist
  FILES persist_windows_test.cpp)
