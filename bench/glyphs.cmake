# The tray's pictures and its menu: the icon, one symbol, and whole menus through the recording shell.
murla_benchmark(bench_glyphs SOURCES ${CMAKE_CURRENT_LIST_DIR}/glyphs.cpp LIBS murla_tray murla_glyph murla_test_menu fmt::fmt)
