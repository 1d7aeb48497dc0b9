# The tray under five daemons that flood it with huge statuses, on a desktop of its own.
find_package(GTest REQUIRED)
murla_benchmark(bench_hostile_daemons SOURCES ${CMAKE_CURRENT_LIST_DIR}/hostile_daemons.cpp
  LIBS murla_main murla_gui murla_test_support murla_desktop_test_support murla_web_engine_linked PkgConfig::GTK GTest::gtest fmt::fmt)
