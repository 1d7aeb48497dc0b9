# "--probe" over 100 roots with live test daemons: the built program run as a child process.
murla_benchmark(bench_probe SOURCES ${CMAKE_CURRENT_LIST_DIR}/probe.cpp LIBS murla_test_support fmt::fmt)
target_compile_definitions(bench_probe PRIVATE MURLA_TRAY_PROGRAM="$<TARGET_FILE:murla-tray>")
add_dependencies(bench_probe murla-tray)
