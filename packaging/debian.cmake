# The Debian packages that `make package` builds with CPack from the install
# rules, one per component: kestrava (the desktop program) and
# kestrava-service (the web service with its systemd unit). Only the normal
# build includes this: sanitizer binaries are never packaged.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrava)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kestrava developers")
set(CPACK_PACKAGE_CONTACT "Kestrava developers <support@kestrava.com>")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The build carries debug information; the packages do not.
set(CPACK_STRIP_FILES ON)

# The changelog's newest entry names the version the packages carry; a
# version raised in project() without an entry stops the configuration.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog newest_entry LIMIT_COUNT 1)
if(NOT newest_entry MATCHES "^kestrava \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog: the newest entry is \"${newest_entry}\"; "
    "add one for version ${PROJECT_VERSION}")
endif()

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL kestrava kestrava-service)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://www.kestrava.com/")
# Both packages come from this one source tree (and its changelog).
set(CPACK_DEBIAN_PACKAGE_SOURCE kestrava)
# Depends computed by dpkg-shlibdeps from the libraries the binaries link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Maintainer scripts 0755 and owned by root, whatever the checkout gave them.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_KESTRAVA_PACKAGE_NAME kestrava)
set(CPACK_DEBIAN_KESTRAVA_PACKAGE_SECTION video)
# Qt loads its X11 platform plugin at run time, so no linked library names
# it; xdg-open opens the service's pages and the mail links.
set(CPACK_DEBIAN_KESTRAVA_PACKAGE_DEPENDS qt6-qpa-plugins)
set(CPACK_DEBIAN_KESTRAVA_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_DEBIAN_KESTRAVA_DESCRIPTION
  "broadcast the game you play as a live game camera
Kestrava shows the game you play to the Kestrava web site as a live game
camera. Every 30 seconds, while the game's window is in front, it grabs the
window, adds a caption, encodes a JPEG and uploads it with your message;
the site shows the latest pictures to everyone who watches.

It can also save every grab as a JPEG file, with or without uploading,
as a timed game grabber. It needs an X11 session (or XWayland).")

set(CPACK_DEBIAN_KESTRAVA-SERVICE_PACKAGE_NAME kestrava-service)
set(CPACK_DEBIAN_KESTRAVA-SERVICE_PACKAGE_SECTION web)
set(CPACK_DEBIAN_KESTRAVA-SERVICE_PACKAGE_DEPENDS adduser)
set(CPACK_DEBIAN_KESTRAVA-SERVICE_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_LIST_DIR}/debian/kestrava-service/postinst
  ${CMAKE_CURRENT_LIST_DIR}/debian/kestrava-service/prerm
  ${CMAKE_CURRENT_LIST_DIR}/debian/kestrava-service/postrm)
set(CPACK_DEBIAN_KESTRAVA-SERVICE_DESCRIPTION
  "web service for the Kestrava live game camera
kestrava-service is the web side of Kestrava: accounts, the program's
sign-in and picture uploads, the list of games, and the live cam pages
that show the latest pictures of every player who broadcasts.

It keeps its data in one folder (a SQLite database and the pictures).
The package runs it as a systemd service under its own user, listening
on 127.0.0.1:8080 with its data in /var/lib/kestrava-service.")

include(CPack)
