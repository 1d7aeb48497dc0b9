# The tray menu built through the desktop's own menus (GTK) and set on the icon, on the tests'
# desktop (an Xvfb of its own).
murla_benchmark(bench_tray_menu_gtk SOURCES ${CMAKE_CURRENT_LIST_DIR}/tray_menu_gtk.cpp
  LIBS murla_tray murla_desktop murla_glyph murla_desktop_test_support fmt::fmt PkgConfig::GTK)
