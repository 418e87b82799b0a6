# What `cmake --install` puts where. Stripping is the caller's choice:
# `make install` passes --strip, a distribution's packaging strips with its
# own tools and keeps the symbols in a debug package.
include(GNUInstallDirs)

# udev reads rules from /usr/lib/udev/rules.d (and, from systemd 252 on, from
# /usr/local/lib/udev/rules.d), so the rules follow the prefix; not LIBDIR,
# which is multiarch on Debian.
set(VXPROG_UDEV_RULES_DIR lib/udev/rules.d CACHE STRING
  "Where the udev rules are installed, relative to the prefix or absolute")

install(TARGETS vxprog RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES man/vxprog.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Each adapter's rules, as its vxprog_adapter() call names them.
install(FILES ${VXPROG_UDEV_RULES} DESTINATION ${VXPROG_UDEV_RULES_DIR})
# The user's guide: the README and its pages, read where they are installed
# (the README's links point into doc/).
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB VXPROG_DOC_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/doc/*.md)
install(FILES ${VXPROG_DOC_PAGES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc)
# An example only: an active blacklist would take every parallel printer of
# the machine away from the lp driver.
install(FILES packaging/modprobe/blacklist-lp.conf DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
