# The WebKitGTK 4.1 / GTK 3 back end, the desktop program built on it, and
# the tests that run both under a display (scripts/test.sh brings up Xvfb
# when there is none).

if(NOT TARGET qv_platform_gtk)
  pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
  file(GLOB qv_platform_gtk_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*.cpp")
  add_library(qv_platform_gtk STATIC ${qv_platform_gtk_sources})
  target_include_directories(qv_platform_gtk PUBLIC "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/src/lib")
  target_link_libraries(qv_platform_gtk PUBLIC qv_host PkgConfig::WEBKITGTK PRIVATE qv_warnings)
endif()

if(NOT TARGET quorvandelle)
  add_executable(quorvandelle "${CMAKE_SOURCE_DIR}/src/main.cpp")
  target_link_libraries(quorvandelle PRIVATE qv_host qv_web_catalogue qv_platform_gtk qv_warnings)
endif()
# scripts/run.sh starts <build>/src/quorvandelle.
set_target_properties(quorvandelle PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/src")

if(QV_BUILD_TESTS)
  set(qv_gtk_tests "${CMAKE_SOURCE_DIR}/src/tests/gtk")
  qv_add_catalogue(qv_gtk_fixture_catalogue DIR "${qv_gtk_tests}/fixture-site" NAMESPACE qv::gtk_fixture QUALITY 5)

  add_executable(gtk_storage_tests "${qv_gtk_tests}/storage_test.cpp")
  target_link_libraries(gtk_storage_tests PRIVATE qv_platform_gtk qv_warnings GTest::gtest_main)
  gtest_discover_tests(gtk_storage_tests)

  # Each case runs in a process of its own (one event loop, one web
  # context per process), serves on the program's port 9527 and needs a
  # display. WebKitGTK's sandbox works as root here, under Xvfb and
  # without a session bus, so the cases need no environment of their own.
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
  add_executable(desktop_window_tests
    "${qv_gtk_tests}/desktop_window_test.cpp"
    "${qv_gtk_tests}/desktop_program_test.cpp"
    "${qv_gtk_tests}/harness.cpp")
  target_link_libraries(desktop_window_tests PRIVATE qv_platform_gtk qv_gtk_fixture_catalogue PkgConfig::X11
                                                     qv_warnings GTest::gtest_main)
  target_compile_definitions(desktop_window_tests PRIVATE QV_DESKTOP_PROGRAM="$<TARGET_FILE:quorvandelle>")
  add_dependencies(desktop_window_tests quorvandelle)
  gtest_discover_tests(desktop_window_tests PROPERTIES RESOURCE_LOCK port9527 TIMEOUT 180)
endif()

include("${CMAKE_CURRENT_LIST_DIR}/automation/automation.cmake")
