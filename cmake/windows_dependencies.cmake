# The Windows cross build's dependencies: OpenSSL, libssh, libargon2 and Qt from the prefix
# scripts/windows-deps builds (TIDEWELL_WINDOWS_DEPS), nlohmann-json's headers and GoogleTest
# from Debian's packages. Each gets the target name the Linux build's packages give it.
set(TIDEWELL_WINDOWS_DEPS "" CACHE PATH "Prefix built by scripts/windows-deps")
if(NOT EXISTS "${TIDEWELL_WINDOWS_DEPS}/lib/libssh.a")
  message(FATAL_ERROR "TIDEWELL_WINDOWS_DEPS (${TIDEWELL_WINDOWS_DEPS}) holds no libssh.a: "
                      "run scripts/windows-deps and pass the prefix it prints")
endif()
set(deps "${TIDEWELL_WINDOWS_DEPS}")

set(OPENSSL_ROOT_DIR "${deps}")
set(OPENSSL_USE_STATIC_LIBS ON)
find_package(OpenSSL REQUIRED)
# The static libcrypto's own system libraries.
target_link_libraries(OpenSSL::Crypto INTERFACE ws2_32 crypt32 bcrypt)

# Plain imported targets: the prefix holds static archives and no pkg-config for Windows.
# libargon2 and the static QtCore each carry their own BLAKE2b under the same global names, with
# different state layouts; a copy of libargon2 with its own renamed keeps both whole.
find_program(TIDEWELL_MINGW_OBJCOPY NAMES x86_64-w64-mingw32-objcopy REQUIRED)
set(argon2_archive ${PROJECT_BINARY_DIR}/argon2/libargon2.a)
if(NOT EXISTS ${argon2_archive} OR "${deps}/lib/libargon2.a" IS_NEWER_THAN ${argon2_archive})
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/argon2)
  set(renames)
  foreach(name blake2b blake2b_final blake2b_init blake2b_init_key blake2b_init_param
               blake2b_long blake2b_update)
    list(APPEND renames --redefine-sym ${name}=tidewell_argon2_${name})
  endforeach()
  execute_process(
    COMMAND ${TIDEWELL_MINGW_OBJCOPY} ${renames} "${deps}/lib/libargon2.a" ${argon2_archive}
    RESULT_VARIABLE renamed)
  if(NOT renamed EQUAL 0)
    message(FATAL_ERROR "objcopy could not rename libargon2's BLAKE2b symbols")
  endif()
endif()
add_library(PkgConfig::ARGON2 INTERFACE IMPORTED)
target_include_directories(PkgConfig::ARGON2 SYSTEM INTERFACE "${deps}/include")
target_link_libraries(PkgConfig::ARGON2 INTERFACE ${argon2_archive})

add_library(PkgConfig::LIBSSH INTERFACE IMPORTED)
target_include_directories(PkgConfig::LIBSSH SYSTEM INTERFACE "${deps}/include")
target_compile_definitions(PkgConfig::LIBSSH INTERFACE LIBSSH_STATIC)
target_link_libraries(PkgConfig::LIBSSH INTERFACE "${deps}/lib/libssh.a" OpenSSL::Crypto
  ws2_32 iphlpapi)

# nlohmann-json is header-only: its headers alone, not the rest of /usr/include.
set(json_root ${PROJECT_BINARY_DIR}/json_include)
file(MAKE_DIRECTORY ${json_root})
if(NOT EXISTS ${json_root}/nlohmann)
  file(CREATE_LINK /usr/include/nlohmann ${json_root}/nlohmann SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${json_root})

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

if(TIDEWELL_UI)
  # Qt's host tools (moc, rcc, uic) are Debian's of the same version.
  set(QT_HOST_PATH /usr CACHE PATH "")
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
  # No Svg: Debian's registry does not serve qt6-svg's source (see ui/toolkit).
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
endif()
