# The tray menu built through the desktop's own menus (GTK) and set on the icon; needs a display
# (run it under `xvfb-run -a`).
murla_benchmark(bench_tray_menu_gtk SOURCES ${CMAKE_CURRENT_LIST_DIR}/tray_menu_gtk.cpp
  LIBS murla_tray murla_desktop murla_glyph fmt::fmt PkgConfig::GTK)
