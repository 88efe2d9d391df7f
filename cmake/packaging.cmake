# What a system install holds (the Debian package is made from it by CPack): the program, its
# menu entry under the same desktop id as the one "Add to Applications" writes (so a user's
# own entry replaces the packaged one instead of adding a second), the icon as SVG and PNG in
# hicolor, the AppStream metainfo, the manual page, the changelog and the copyright file.
include(GNUInstallDirs)
set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging/linux)
set(app_id io.github.tidewell.Tidewell)

install(TARGETS tidewell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging_dir}/tidewell.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging_dir}/${app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging_dir}/tidewell.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${packaging_dir}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Debian wants the changelog and manual page compressed, without a time stamp.
set(generated ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${generated})
find_program(TIDEWELL_GZIP gzip REQUIRED)
foreach(pair "changelog;changelog.gz" "tidewell.1;tidewell.1.gz")
  list(GET pair 0 source)
  list(GET pair 1 output)
  add_custom_command(OUTPUT ${generated}/${output}
    COMMAND ${TIDEWELL_GZIP} -9nc ${packaging_dir}/${source} > ${generated}/${output}
    DEPENDS ${packaging_dir}/${source} VERBATIM)
  list(APPEND compressed ${generated}/${output})
endforeach()

# PNG sizes drawn from the SVG where rsvg-convert is at hand (scripts/package installs it).
find_program(TIDEWELL_RSVG_CONVERT rsvg-convert)
set(icon_sizes 16 24 32 48 64 128 256)
if(TIDEWELL_RSVG_CONVERT)
  foreach(size IN LISTS icon_sizes)
    set(png ${generated}/icons/${size}x${size}/tidewell.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/icons/${size}x${size}
      COMMAND ${TIDEWELL_RSVG_CONVERT} -w ${size} -h ${size} ${packaging_dir}/tidewell.svg -o ${png}
      DEPENDS ${packaging_dir}/tidewell.svg VERBATIM)
    list(APPEND pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()
add_custom_target(tidewell_packaging_files ALL DEPENDS ${compressed} ${pngs})
install(FILES ${generated}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${generated}/tidewell.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tidewell)
set(CPACK_PACKAGE_VENDOR "Tidewell developers")
set(CPACK_PACKAGE_CONTACT "Tidewell developers <tidewell@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "dual-pane SFTP client")
# CPack puts the summary first and indents every line of this.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tidewell is a desktop file manager for servers reached over SSH: local files
on the left, the server's files on the right, one connection per tab.
.
It logs in by password, key file or the SSH agent, optionally through one
jump host, checks server keys against OpenSSH's known_hosts, keeps saved
connections and bookmarks (passwords in the system keyring), transfers files
with progress and a queue, and restores its tabs at the next start.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries come from the binary; Qt's platform plugins are loaded at run time, so no
# library dependency names them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, fonts-dejavu-core")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
