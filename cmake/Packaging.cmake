# Desktop integration files and the Debian package: `cpack -G DEB` in the build folder makes
# tellora_<version>_<arch>.deb with the three programs in /usr/bin.
add_subdirectory(${PROJECT_SOURCE_DIR}/desktop ${PROJECT_BINARY_DIR}/desktop)

# What a distribution puts beside the programs: the licence terms of every file (docs/copyright,
# machine-readable), the release history (NEWS, in Debian's changelog form) and a manual page for
# each program, compressed as Debian keeps them (gzip -n: no name or time inside, so the package
# does not change from one build to the next).
find_program(TELLORA_GZIP gzip REQUIRED)
set(tellora_docs ${PROJECT_BINARY_DIR}/doc)
set(tellora_gzipped "")
foreach(pair "NEWS:changelog.gz" "docs/man/tellora.1:man/tellora.1.gz" "docs/man/tlorder.1:man/tlorder.1.gz"
        "docs/man/TLUnstal.1:man/TLUnstal.1.gz")
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 target)
    get_filename_component(target_dir ${tellora_docs}/${target} DIRECTORY)
    add_custom_command(OUTPUT ${tellora_docs}/${target}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${target_dir}
        COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${TELLORA_GZIP} ${PROJECT_SOURCE_DIR}/${source}
                ${tellora_docs}/${target}
        DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
    list(APPEND tellora_gzipped ${tellora_docs}/${target})
endforeach()
add_custom_target(tellora_docs ALL DEPENDS ${tellora_gzipped})
install(FILES ${PROJECT_SOURCE_DIR}/docs/copyright ${tellora_docs}/changelog.gz DESTINATION share/doc/tellora)
install(FILES ${tellora_docs}/man/tellora.1.gz ${tellora_docs}/man/tlorder.1.gz ${tellora_docs}/man/TLUnstal.1.gz
    DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tellora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tellora developers")
# The project has no public address yet: the reserved .invalid domain says so honestly, and lintian
# takes it as a well-formed address.
set(CPACK_PACKAGE_CONTACT "Tellora developers <developers@tellora.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "talking clock and alarm scheduler in the notification area")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The summary line comes from CPACK_PACKAGE_DESCRIPTION_SUMMARY.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tellora lives as an icon in the notification area and speaks the time aloud
at a chosen interval in a female or a male voice, with an optional chime and
a daily quiet period. It also carries out alarms: a message, a sound and a
program, once, hourly, daily, weekly or monthly.
.
It needs a desktop with a notification area (system tray). On GNOME, install
an AppIndicator/KStatusNotifierItem extension such as
gnome-shell-extension-appindicator.
.
Also included: tlorder, a wizard that prints a mail-in purchase form, and
TLUnstal, which removes Tellora 2.0 from a Wine prefix.")
# Libraries the programs link are found by dpkg-shlibdeps; what Qt loads at run time is not.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, fonts-liberation")
# qt6-wayland: Qt's Wayland platform plugin, without which nothing shows in a Wayland session that
# has no Xwayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pipewire-pulse | pulseaudio, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-shell-extension-appindicator, cups")

include(CPack)
