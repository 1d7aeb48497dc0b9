# The tray on a desktop of its own: the icon's start, the idle cost, the window's memory.
find_package(GTest REQUIRED)
murla_benchmark(bench_tray_desktop SOURCES ${CMAKE_CURRENT_LIST_DIR}/tray_desktop.cpp
  LIBS murla_gui murla_test_support murla_desktop_test_support murla_web_engine_linked PkgConfig::GTK GTest::gtest fmt::fmt)
target_compile_definitions(bench_tray_desktop PRIVATE MURLA_TRAY_PROGRAM="$<TARGET_FILE:murla-tray>")
add_dependencies(bench_tray_desktop murla-tray)
