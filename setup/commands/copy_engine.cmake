# The file copy and delete engine (CT_COPY_FILE, CT_DELETE_FILE, the copy
# list) and its tests.
add_library(setup_copy STATIC
  copy_file.cpp
  file_primitives.cpp
  file_system.cpp
  install_history.cpp
  section_filter.cpp)
target_include_directories(setup_copy PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_libraries(setup_copy PUBLIC setup_env setup_registry setup_log setup_profile machine)
korvane_warnings(setup_copy)

add_executable(copy_engine_tests
  tests/copy_engine_fixture.h
  tests/copy_engine_tests.cpp)
target_link_libraries(copy_engine_tests PRIVATE setup_copy machine_testing setup_log_testing
  GTest::gtest_main)
korvane_warnings(copy_engine_tests)
gtest_discover_tests(copy_engine_tests DISCOVERY_TIMEOUT 30)

# Runs a copy section under a file size limit: the full disk of the tests.
add_executable(copy_section_runner tests/copy_section_runner.cpp)
target_link_libraries(copy_section_runner PRIVATE setup_copy)
korvane_warnings(copy_section_runner)
target_compile_definitions(copy_engine_tests PRIVATE
  COPY_SECTION_RUNNER="$<TARGET_FILE:copy_section_runner>")
add_dependencies(copy_engine_tests copy_section_runner)
