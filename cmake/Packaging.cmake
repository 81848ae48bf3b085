# The Debian package: `cpack -G DEB` in a build folder (scripts/package.sh makes one for
# /usr). Dependencies are computed by dpkg-shlibdeps. Installing the loader into gdk-pixbuf's
# loaders folder sets off gdk-pixbuf's own trigger on that folder, which refreshes its loader
# cache; the shared library gets a shlibs file and sets off ldconfig's trigger
# (resources/debian/triggers; CPack's maintainer scripts call ldconfig as well).
set(CPACK_PACKAGE_NAME "tessaro")
set(CPACK_PACKAGE_VENDOR "Brunhalt")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Macintosh PICT picture converter and desktop reader")
set(CPACK_PACKAGE_DESCRIPTION
    "Tessaro converts Macintosh PICT pictures, also inside MacBinary, BinHex,
resource forks, archives, Office documents and HFS disk images, into 23 image
formats, from a window or the command line. Its PICT decoder is also installed
as a library with a C interface (libtessaro-pict), a gdk-pixbuf loader and a Qt
image format plugin, so that GTK and Qt programs and file managers' thumbnails
show PICT pictures.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Brunhalt <${TESSARO_SUPPORT_EMAIL}>")
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TESSARO_SITE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/resources/debian/triggers")
# Text in pictures is drawn with these faces; libavcodec (opened when a picture holds
# QuickTime-compressed pixels) and ImageMagick's convert (for the drawing the decoder leaves to
# it) are used when there.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-urw-base35")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libavcodec59, imagemagick, fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
