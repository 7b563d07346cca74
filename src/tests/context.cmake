# Catalogue look-up and context assembly.
qv_add_catalogue(qv_fixture_catalogue DIR "${CMAKE_CURRENT_SOURCE_DIR}/fixtures/catalogue-dist"
                 NAMESPACE qv::fixture QUALITY 5)

add_executable(context_tests
  "${CMAKE_CURRENT_SOURCE_DIR}/asset_catalogue_test.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/catalogue_generator_test.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/app_context_test.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/url_test.cpp")
target_link_libraries(context_tests PRIVATE qv_fixture_catalogue qv_generated_context qv_warnings
                                            GTest::gtest_main)
target_compile_definitions(context_tests PRIVATE QV_GEN_PATH="$<TARGET_FILE:qv-gen>")
add_dependencies(context_tests qv-gen)
gtest_discover_tests(context_tests)
