# Desktop integration files and the Debian package: `cpack -G DEB` in the build folder makes
# tellora_<version>_<arch>.deb with the three programs in /usr/bin.
add_subdirectory(${PROJECT_SOURCE_DIR}/desktop ${PROJECT_BINARY_DIR}/desktop)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tellora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tellora developers")
set(CPACK_PACKAGE_CONTACT "Tellora developers <tellora@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "talking clock and alarm scheduler in the notification area")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tellora developers <tellora@localhost>")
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
