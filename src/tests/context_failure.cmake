# The start-up's fatal path for a context that fails while it is built.
if(TARGET qv_host AND TARGET qv_platform_headless)
  add_executable(context_failure_fixture "${CMAKE_CURRENT_SOURCE_DIR}/context_failure_fixture.cpp")
  target_link_libraries(context_failure_fixture PRIVATE qv_host qv_platform_headless qv_fixture_catalogue qv_warnings)

  add_executable(context_failure_tests "${CMAKE_CURRENT_SOURCE_DIR}/context_failure_test.cpp")
  target_link_libraries(context_failure_tests PRIVATE GTest::gtest_main)
  target_compile_definitions(context_failure_tests PRIVATE QV_FIXTURE_PATH="$<TARGET_FILE:context_failure_fixture>")
  add_dependencies(context_failure_tests context_failure_fixture)
  gtest_discover_tests(context_failure_tests)
endif()
