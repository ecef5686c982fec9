# The Debian package (cpack -G DEB in the release build): what `cmake --install` puts in place,
# under /usr. Its dependencies come from the shared libraries the programs link
# (dpkg-shlibdeps), plus what is only loaded at run time: the Secret Service client library that
# QtKeychain opens and Qt's X11 platform plug-in.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvelle)
set(CPACK_PACKAGE_VENDOR "Corvelle")
set(CPACK_PACKAGE_CONTACT "Corvelle <support@corvelle.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Writing assistant that polishes what you write in any application")
set(CPACK_PACKAGE_DESCRIPTION
    "Corvelle reads the focused text field over the accessibility bus, offers a polished version in a small card beside it and writes it back on accept. It also polishes the messages AI agent tools send through their messaging MCP servers.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsecret-1-0, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "at-spi2-core, gnome-keyring | kwalletmanager, fonts-inter, fonts-ebgaramond, fonts-dejavu-core, libqt6svg6")
include(CPack)
