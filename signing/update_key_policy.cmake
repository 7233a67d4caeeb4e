# Which public key the build's updates must be signed with.
#
# The demo key's private half lies in the repository (demo/demo-only-signing-key), so anyone can
# sign a release that a build trusting it accepts. Only a build that says it is a demo
# (QUORVANE_DEMO_KEY, set by the development presets and the run and test scripts) may take it,
# and a package (QUORVANE_PACKAGE, the "package" preset) never does: a packager passes the
# release key with -DQUORVANE_UPDATE_PUBLIC_KEY=<base64 of the 32-byte Ed25519 public key>.
set(QUORVANE_DEMO_UPDATE_PUBLIC_KEY "AA0fDanoHWLl46+cv68aYI2TdybhWOHGqZ8rE6McvKs=")
option(QUORVANE_DEMO_KEY "Trust the demo update key (demo server and tests only; never for a package)" OFF)
option(QUORVANE_PACKAGE "Configure for a package that users get: needs the release update key" OFF)

if(NOT DEFINED CACHE{QUORVANE_UPDATE_PUBLIC_KEY})
  if(QUORVANE_DEMO_KEY)
    set(initial_update_key "${QUORVANE_DEMO_UPDATE_PUBLIC_KEY}")
  else()
    message(FATAL_ERROR
      "No update key: pass the release key with -DQUORVANE_UPDATE_PUBLIC_KEY=<base64 public key> "
      "(see README.md, \"Build settings\"), or configure a demo build with -DQUORVANE_DEMO_KEY=ON "
      "(the \"default\" preset does).")
  endif()
  set(QUORVANE_UPDATE_PUBLIC_KEY "${initial_update_key}" CACHE STRING
    "Ed25519 public key (base64 of 32 bytes) that updates must be signed with; empty: unsigned updates")
endif()

string(LENGTH "${QUORVANE_UPDATE_PUBLIC_KEY}" update_key_length)
if(NOT QUORVANE_UPDATE_PUBLIC_KEY STREQUAL "" AND
   (NOT update_key_length EQUAL 44 OR NOT QUORVANE_UPDATE_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+=$"))
  message(FATAL_ERROR "QUORVANE_UPDATE_PUBLIC_KEY is not the base64 of a 32-byte key: ${QUORVANE_UPDATE_PUBLIC_KEY}")
endif()
if(QUORVANE_UPDATE_PUBLIC_KEY STREQUAL QUORVANE_DEMO_UPDATE_PUBLIC_KEY)
  if(QUORVANE_PACKAGE)
    message(FATAL_ERROR
      "A package never trusts the demo update key: its private half is public, so anyone could "
      "sign updates the package accepts. Pass the release key with "
      "-DQUORVANE_UPDATE_PUBLIC_KEY=<base64 public key>.")
  elseif(NOT QUORVANE_DEMO_KEY)
    message(FATAL_ERROR
      "QUORVANE_UPDATE_PUBLIC_KEY is the demo key, whose private half is public. Pass the release "
      "key with -DQUORVANE_UPDATE_PUBLIC_KEY=<base64 public key>, or say that this is a demo build "
      "with -DQUORVANE_DEMO_KEY=ON.")
  endif()
  message(STATUS "Demo build: updates are checked against the demo key (QUORVANE_DEMO_KEY)")
endif()
if(QUORVANE_UPDATE_PUBLIC_KEY STREQUAL "")
  if(QUORVANE_PACKAGE)
    message(FATAL_ERROR "A package needs the release update key: -DQUORVANE_UPDATE_PUBLIC_KEY=<base64 public key>.")
  endif()
  message(STATUS "Updates of this build are not signature-checked (QUORVANE_UPDATE_PUBLIC_KEY is empty)")
endif()
