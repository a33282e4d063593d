# cmake --install: the programs, the web page, the manual pages and the
# documentation, where a Debian system keeps them (prefix /usr for the
# package, /usr/local by default).
if(NOT DEFINED CMAKE_INSTALL_DOCDIR)
  set(CMAKE_INSTALL_DOCDIR share/doc/flintmarlin CACHE PATH "Documentation (README, CHANGELOG, examples)")
endif()
include(GNUInstallDirs)

install(TARGETS flintmarlin flintmarlin-admin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The web session is run by the web front, not by a user: it lives beside
# a link to the door, which it runs by default as "flintmarlin beside me".
set(FM_INSTALL_WEB_LIBEXEC ${CMAKE_INSTALL_LIBEXECDIR}/flintmarlin)
install(TARGETS flintmarlin-web-session RUNTIME DESTINATION ${FM_INSTALL_WEB_LIBEXEC})
file(RELATIVE_PATH FM_DOOR_FROM_LIBEXEC ${CMAKE_INSTALL_FULL_LIBEXECDIR}/flintmarlin
     ${CMAKE_INSTALL_FULL_BINDIR}/flintmarlin)
# The link's place is taken when installing, so that --prefix moves it too.
install(CODE "
  set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${FM_INSTALL_WEB_LIBEXEC}/flintmarlin\")
  message(STATUS \"Installing: \${link} -> ${FM_DOOR_FROM_LIBEXEC}\")
  file(CREATE_LINK \"${FM_DOOR_FROM_LIBEXEC}\" \"\${link}\" SYMBOLIC)
")

# The browser page, and xterm.js from web/node_modules when
# scripts/install-web-deps.sh has put it there.
option(FM_REQUIRE_XTERM "Stop when xterm.js for the web page is missing (the Debian package's build)" OFF)
set(FM_INSTALL_WEBDIR ${CMAKE_INSTALL_DATADIR}/flintmarlin/web)
install(FILES web/index.html web/play.js DESTINATION ${FM_INSTALL_WEBDIR})
# The web front's Node.js server serves the page beside itself.
if(EXISTS ${PROJECT_SOURCE_DIR}/web/flintmarlin-web.js)
  install(PROGRAMS web/flintmarlin-web.js DESTINATION ${FM_INSTALL_WEBDIR})
  install(DIRECTORY web/server DESTINATION ${FM_INSTALL_WEBDIR} FILES_MATCHING PATTERN "*.js")
endif()
set(FM_XTERM ${PROJECT_SOURCE_DIR}/web/node_modules/@xterm/xterm)
if(EXISTS ${FM_XTERM}/lib/xterm.js)
  install(FILES ${FM_XTERM}/lib/xterm.js DESTINATION ${FM_INSTALL_WEBDIR}/node_modules/@xterm/xterm/lib)
  install(FILES ${FM_XTERM}/css/xterm.css DESTINATION ${FM_INSTALL_WEBDIR}/node_modules/@xterm/xterm/css)
elseif(FM_REQUIRE_XTERM)
  message(FATAL_ERROR "web/node_modules has no xterm.js (scripts/install-web-deps.sh puts it there): the web page needs it")
else()
  message(STATUS "web/node_modules has no xterm.js (scripts/install-web-deps.sh): the web page is installed without it")
endif()

install(FILES man/flintmarlin.1 man/flintmarlin-admin.1 man/flintmarlin-web-session.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# README links into docs/: its pages and pictures keep the same places.
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
install(FILES examples/local/flintmarlin.cfg DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/local)

# Debian 12 keeps units in /lib/systemd/system.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(FM_UNIT_DIR /lib/systemd/system)
else()
  set(FM_UNIT_DIR lib/systemd/system)
endif()

# The daily job: a script that runs flintmarlin-admin daily in door
# directories as their owner, and a timer for each door directory.
set(FM_DOOR_HOME /var/lib/flintmarlin)
set(FM_ADMIN ${CMAKE_INSTALL_FULL_BINDIR}/flintmarlin-admin)
set(FM_DAILY ${CMAKE_INSTALL_FULL_LIBEXECDIR}/flintmarlin/flintmarlin-daily)
set(FM_DOCDIR ${CMAKE_INSTALL_FULL_DOCDIR})
configure_file(daily/flintmarlin-daily.in ${CMAKE_CURRENT_BINARY_DIR}/flintmarlin-daily @ONLY)
configure_file(daily/flintmarlin-daily@.service.in ${CMAKE_CURRENT_BINARY_DIR}/flintmarlin-daily@.service @ONLY)
install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/flintmarlin-daily DESTINATION ${FM_INSTALL_WEB_LIBEXEC})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/flintmarlin-daily@.service daily/flintmarlin-daily@.timer
        DESTINATION ${FM_UNIT_DIR})

# The web front's systemd unit, with the installed programs' paths in place
# of those of a hand installation under /opt/flintmarlin, and a dynamic
# user of that name: the package then makes no user and has nothing of the
# service's to remove. Installed, not enabled.
set(FM_WEB_UNIT ${PROJECT_SOURCE_DIR}/web/flintmarlin-web.service)
if(EXISTS ${FM_WEB_UNIT})
  file(READ ${FM_WEB_UNIT} unit)
  string(REPLACE "/opt/flintmarlin/web/" "${CMAKE_INSTALL_FULL_DATADIR}/flintmarlin/web/" unit "${unit}")
  string(REPLACE "/opt/flintmarlin/bin/flintmarlin-web-session"
         "${CMAKE_INSTALL_FULL_LIBEXECDIR}/flintmarlin/flintmarlin-web-session" unit "${unit}")
  string(REPLACE "/opt/flintmarlin/bin/flintmarlin" "${CMAKE_INSTALL_FULL_BINDIR}/flintmarlin" unit "${unit}")
  string(REGEX REPLACE "\n(User=[^\n]*)\n" "\n\\1\nDynamicUser=yes\n" unit "${unit}")
  string(REPLACE "[Unit]\n" "[Unit]\nDocumentation=man:flintmarlin-web-session(1) file:${CMAKE_INSTALL_FULL_DOCDIR}/docs/web.md\n"
         unit "${unit}")
  if(unit MATCHES "/opt/flintmarlin")
    message(WARNING "web/flintmarlin-web.service names /opt/flintmarlin paths this install does not know; it is not installed")
  else()
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/flintmarlin-web.service
         "# As installed: not enabled; with nodejs and node-ws installed,\n"
         "#   systemctl enable --now flintmarlin-web\n"
         "# runs it with a dynamic user (DynamicUser=yes) and its door directory\n"
         "# in /var/lib/flintmarlin-web.\n${unit}")
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/flintmarlin-web.service DESTINATION ${FM_UNIT_DIR})
  endif()
endif()
