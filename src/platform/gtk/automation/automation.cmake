# The desktop program with the client's test build and automation allowed,
# for the end-to-end specs that drive it through WebKitWebDriver. It is a
# program of its own: nothing here is compiled into the shipped one. Built
# when the test build of the client is (see src/e2e.cmake).

if(TARGET qv_web_e2e_catalogue)
  add_executable(quorvandelle-automation "${CMAKE_CURRENT_LIST_DIR}/automation_main.cpp"
                                         "${CMAKE_CURRENT_LIST_DIR}/gtk_automation.cpp")
  target_link_libraries(quorvandelle-automation PRIVATE qv_host qv_web_catalogue qv_web_e2e_catalogue
                                                        qv_platform_gtk qv_warnings)
  set_target_properties(quorvandelle-automation PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/src")
endif()
